/*
 * Tests the level helpers behind the bar's meters. Peaks are turned into dBu and dBFS with a floor
 * for silence. MeterBallistics makes the bars rise at once, fall at a fixed rate and hold a
 * maximum. Levels map to clamped x positions, and holds to reading texts and colours by distance
 * from a mark. The last test covers the bar's text keys and how the stereo selector splits by x
 * offset.
 */
#include "editor/bar/MeterLevels.h"
#include "editor/Palette.h"
#include "editor/bar/SystemBarTexts.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarvui;

TEST (MeterLevels, PeaksBecomeDbuAndDbfsWithAFloorForSilence)
{
    // 0 dBu is 0.7745967 V RMS, and a sine with that RMS peaks √2 times higher, about 1.0954 V.
    const double zeroDbuPeak = std::sqrt (2.0) * 0.7745967;

    struct Case
    {
        double peak;
        double dbu;
        double dbfs;
    };
    // A peak of 1.0 reads about -0.79 dBu and 0 dBFS. Halving it loses 6.0206 dB on both scales.
    const Case cases[] = {
        { zeroDbuPeak, 0.0, 20.0 * std::log10 (zeroDbuPeak) },
        { 1.0, -20.0 * std::log10 (zeroDbuPeak), 0.0 },
        { 0.5, -20.0 * std::log10 (zeroDbuPeak) - 6.0206, -6.0206 },
        { 1e-9, meterFloorDb, meterFloorDb }, // at the threshold: silence
        { 0.0, meterFloorDb, meterFloorDb },
        { -1.0, meterFloorDb, meterFloorDb },
    };

    for (const auto& c : cases)
    {
        EXPECT_NEAR (peakVoltsToDbu (c.peak), c.dbu, 1e-4) << c.peak;
        EXPECT_NEAR (peakToDbfs (c.peak), c.dbfs, 1e-4) << c.peak;
    }

    // Just above the 1e-9 threshold the real level returns: 20·log10(1.1e-9) ≈ -179.2.
    EXPECT_GT (peakToDbfs (1.1e-9), -180.0);
}

TEST (MeterLevels, FullScaleAtTheReferenceLevelReadsTheReferenceLevel)
{
    for (const float ref : { 10.0f, 18.0f, 24.0f })
    {
        // fullScaleVolts gives the peak voltage that reads as the reference in dBu. The reading
        // text keeps one decimal with a plus sign.
        const double level = peakVoltsToDbu (fullScaleVolts (ref));
        EXPECT_NEAR (level, ref, 1e-5);
        EXPECT_EQ (holdReadingText (level), "+" + juce::String (ref, 1));
    }
}

TEST (MeterLevels, BarsRiseAtOnceAndFallFromFullScaleToTheScaleBottomIn60Ticks)
{
    MeterBallistics meter;
    // The first reading of 0 dB lifts slot 0's level and the hold at once, and slot 1 stays at the
    // floor.
    EXPECT_TRUE (meter.advance (0, 0.0, true));
    EXPECT_EQ (meter.levelDb[0], 0.0);
    EXPECT_EQ (meter.holdDb, 0.0);
    EXPECT_EQ (meter.levelDb[1], meterFloorDb);

    int ticks = 0;
    // The 1000-tick cap stops a bar that never reaches -48 dB from hanging the test.
    while (meter.levelDb[0] > -48.0 + 1e-9 && ticks < 1000)
    {
        EXPECT_TRUE (meter.advance (0, meterFloorDb, true));
        ++ticks;
    }

    // Falling 48 dB in 60 ticks works out to 0.8 dB a tick.
    EXPECT_EQ (ticks, 60); // 2 s at 33 ms a tick
    // At the -48 dB bottom of that scale, the position is the bar's left edge x.
    EXPECT_NEAR (meterPosition (meter.levelDb[0], -48.0, 6.0, 626.0f, 142.0f), 626.0f, 1e-3f);
    EXPECT_EQ (meter.holdDb, 0.0); // holds never fall by themselves

    meter.resetHold();
    EXPECT_EQ (meter.holdDb, meterFloorDb);
}

TEST (MeterLevels, AChangeIsAMoveAbove001DbOrAReadingAboveTheHold)
{
    MeterBallistics meter;
    // advance reports a change beyond 0.01 dB, or a reading above the hold.
    meter.advance (0, -10.0, true);

    EXPECT_FALSE (meter.advance (0, -9.995, true)); // moved 0.005 dB
    EXPECT_TRUE (meter.advance (0, -9.98, true));   // moved 0.015 dB
    EXPECT_FALSE (meter.advance (0, -9.98, true));  // steady: no repaint

    // After a click the steady reading no longer moves the bar but must refill the hold.
    meter.resetHold();
    EXPECT_TRUE (meter.advance (0, -9.98, true));
    EXPECT_NEAR (meter.holdDb, -9.98, 1e-12);

    // A bar that does not raise the hold still shows its level.
    MeterBallistics unassigned;
    // The third argument false keeps the reading out of the hold. The level is still taken and
    // reported as a change.
    EXPECT_TRUE (unassigned.advance (1, -3.0, false));
    EXPECT_EQ (unassigned.levelDb[1], -3.0);
    EXPECT_EQ (unassigned.holdDb, meterFloorDb);
}

TEST (MeterLevels, PositionsClampToTheScale)
{
    struct Case
    {
        double level;
        float x;
    };
    const float x = 414.0f, barW = 142.0f;
    // Linear on the -30 to 30 scale: x + (level + 30) / 60 × barW, clamped to [x, x + barW].
    // Example: 0 dB gives 414 + 71, and 18 dB gives 414 + 113.6.
    const Case cases[] = {
        { -200.0, x },
        { -30.0, x },
        { 0.0, x + 71.0f },
        { 18.0, x + 48.0f / 60.0f * barW },
        { 30.0, x + barW },
        { 45.0, x + barW },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (meterPosition (c.level, -30.0, 30.0, x, barW), c.x, 1e-4f) << c.level;
}

TEST (MeterLevels, HoldReadingsAndTheirColours)
{
    struct Case
    {
        double hold;
        const char* text;
        juce::Colour colour;
    };
    // On a mark of 0: green up to 3 dB under it inclusive, orange above that up to the mark
    // inclusive, red above the mark. 0.04 rounds to "0.0" with no plus sign yet is red. Very low
    // holds show the placeholder text.
    const Case cases[] = {
        { -200.0, "\xe2\x80\x94", palette::taupe },
        { -150.0, "\xe2\x80\x94", palette::bar::green },
        { -120.0, "-120.0", palette::bar::green },
        { -3.5, "-3.5", palette::bar::green },
        { -3.0, "-3.0", palette::bar::green }, // exactly 3 dB under the mark
        { -2.0, "-2.0", palette::bar::orange },
        { 0.0, "0.0", palette::bar::orange }, // on the mark
        { 0.04, "0.0", palette::bar::red },
        { 0.4, "+0.4", palette::bar::red },
        { 6.3, "+6.3", palette::bar::red },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (holdReadingText (c.hold), juce::String (juce::CharPointer_UTF8 (c.text))) << c.hold;
        EXPECT_EQ (holdReadingColour (c.hold, 0.0), c.colour) << c.hold;
    }

    // The input meter's mark is the reference level.
    EXPECT_EQ (holdReadingColour (18.0, 18.0), palette::bar::orange);
    EXPECT_EQ (holdReadingColour (18.2, 18.0), palette::bar::red);
}

TEST (SystemBarTexts, MarkLatencyEconomyAndSelectorSegments)
{
    // The mark text shows the reference as a signed whole number in dBu.
    EXPECT_EQ (referenceMarkText (18.0f), "+18 dBu");
    EXPECT_EQ (referenceMarkText (10.0f), "+10 dBu");
    EXPECT_EQ (referenceMarkText (24.0f), "+24 dBu");

    EXPECT_EQ (latencyText (0), "0 samples");
    EXPECT_EQ (latencyText (1), "1 sample");
    EXPECT_EQ (latencyText (130), "130 samples");

    EXPECT_EQ (economyKey (true, 12), "ECO 12");
    EXPECT_EQ (economyKey (false, 130), "FULL 130");
    // The key carries the full latency, so two latencies that share leading digits still differ.
    EXPECT_NE (economyKey (false, 13), economyKey (false, 130));

    struct Case
    {
        float x;
        int mode;
    };
    // Offsets from the selector's left edge at 838 split into [0, 62) for mode 0, [62, 100) for
    // mode 1 and [100, 140) for mode 2. Example: 900 is offset 62, so mode 1.
    const Case cases[] = { { 838.0f, 0 }, { 899.9f, 0 }, { 900.0f, 1 }, { 937.9f, 1 }, { 938.0f, 2 }, { 977.9f, 2 } };
    for (const auto& c : cases)
        EXPECT_EQ (stereoModeAtOffset (c.x - 838.0f), c.mode) << c.x;
}
