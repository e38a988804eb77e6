/*
 * Checks the editor's pure helpers one at a time: how the display zoom and child layout follow
 * from screen and content sizes, how test-point swings and output peaks map to a lamp glow that
 * then decays, the six-tick ring of operating extremes, the 20 ms panel cross-fade, the falling
 * circuit level meter and the key that identifies a set of circuit settings. No test shares state
 * with another; each builds its inputs and reads the results directly.
 */
#include "editor/AmplifierKey.h"
#include "editor/CircuitLevel.h"
#include "editor/EditorGeometry.h"
#include "editor/LampGlow.h"
#include "editor/OperatingSwing.h"
#include "editor/PanelCrossFade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tarvcircuit;

using namespace tarvui;

namespace
{
// Display size and geometry

TEST (EditorGeometry, AutomaticDisplaySizeNeedsRoomForTheWholeEditor)
{
    struct Case
    {
        int width, height, expected;
    };

    // The full editor is 1192 × 578 at 100 %, 1490 × 722 at 125 %.
    const Case cases[] = {
        { 1920, 1040, 125 },
        { 1552, 1040, 100 }, // 1490 does not fit into 1489
        { 1553, 785, 125 },
        { 1553, 784, 100 },  // 722 does not fit into 721
        { 3840, 2160, 125 }, // 150 is never chosen automatically
        { 800, 600, 100 },   // 100 even when it does not fit
        { 0, 0, 100 },
    };

    // The cases imply 63 pixels kept free on each axis: a 1552-wide screen leaves 1489 for the
    // 1490-wide editor at 125 %, and a 784-high one leaves 721 for its 722 height, so both fall
    // back to 100.
    for (const auto& c : cases)
        EXPECT_EQ (chooseDisplaySize (c.width, c.height, 1112, 294), c.expected) << c.width << " x " << c.height;
}

TEST (EditorGeometry, EditorSizeIsTheScaledContentWithHalvesToEven)
{
    struct Case
    {
        int zoom;
        bool curve;
        int width, height;
    };

    const Case cases[] = {
        { 100, true, 1192, 578 },
        { 100, false, 1192, 338 },
        { 125, true, 1490, 722 },
        { 125, false, 1490, 422 },
        { 150, true, 1788, 867 },
        { 150, false, 1788, 507 },
    };

    for (const auto& c : cases)
    {
        const auto content = contentSize (1112, 294, c.curve);
        EXPECT_EQ (content, juce::Point<int> (1192, c.curve ? 578 : 338));
        // Scaling rounds halves to even: 578 × 1.25 = 722.5 gives 722 and 338 × 1.25 = 422.5 gives
        // 422, while 578 × 1.5 = 867 is exact.
        EXPECT_EQ (scaledEditorSize (content, c.zoom), juce::Point<int> (c.width, c.height)) << c.zoom << " " << c.curve;
    }
}

TEST (EditorGeometry, ChildrenStackUnderTheTopBarAndShrinkWithTheContent)
{
    // A full layout stacks a 44-pixel bar, the 294-pixel panel strip and the rest for the curve,
    // 578 − 338 = 240; the overlay covers the panels exactly.
    const auto full = layoutContent (1192, 578, 294);
    EXPECT_EQ (full.systemBar, juce::Rectangle<int> (0, 0, 1192, 44));
    EXPECT_EQ (full.panels, juce::Rectangle<int> (0, 44, 1192, 294));
    EXPECT_EQ (full.curveView, juce::Rectangle<int> (0, 338, 1192, 240));
    EXPECT_EQ (full.overlay, full.panels);

    const auto noCurve = layoutContent (1192, 338, 294);
    EXPECT_EQ (noCurve.panels, full.panels);
    EXPECT_EQ (noCurve.curveView, juce::Rectangle<int> (0, 338, 1192, 0));

    // When the height cannot hold the bar, the bar takes all 30 pixels and the panels and curve
    // collapse to zero height at its bottom edge.
    const auto tiny = layoutContent (300, 30, 294);
    EXPECT_EQ (tiny.systemBar, juce::Rectangle<int> (0, 0, 300, 30));
    EXPECT_EQ (tiny.panels, juce::Rectangle<int> (0, 30, 300, 0));
    EXPECT_EQ (tiny.curveView, juce::Rectangle<int> (0, 30, 300, 0));
}

// Lamp glow

TEST (LampGlow, TestPointsLightTheGlowNearTheEndsOfTheirRange)
{
    const std::array<double, 3> low { 1.0, 1.0, -4.0 };
    const std::array<double, 3> high { 8.05, 8.05, 4.0 };
    const std::array<float, 3> quietMin { 3.0f, 3.0f, -1.0f }, quietMax { 5.0f, 5.0f, 1.0f };

    struct Case
    {
        const char* name;
        int point;
        float min, max;
        float expected;
    };

    // A point glows once its extreme passes within 0.05 V of an end; the glow then starts at 0.75
    // and rises linearly to 1 over the next 0.3 V, so 0.01 V past gives 0.75 + 0.01 × 0.25 / 0.3 ≈
    // 0.758.
    const Case cases[] = {
        { "inside the range", 0, 2.0f, 7.0f, 0.0f },
        { "exactly at high - 0.05", 0, 3.0f, 8.0f, 0.0f },
        { "0.01 V past high - 0.05", 0, 3.0f, 8.01f, 0.75f + 0.01f * 0.25f / 0.3f },
        { "0.3 V past high - 0.05", 1, 3.0f, 8.3f, 1.0f },
        { "far past the top", 1, 3.0f, 30.0f, 1.0f },
        { "0.15 V below low + 0.05", 2, -4.1f, 0.0f, 0.75f + 0.15f * 0.25f / 0.3f },
    };

    for (const auto& c : cases)
    {
        // Only the point under test leaves its quiet range; the other two stay inside and add no
        // glow.
        auto minima = quietMin, maxima = quietMax;
        minima[(size_t) c.point] = c.min;
        maxima[(size_t) c.point] = c.max;
        EXPECT_NEAR (testPointGlow (minima, maxima, low, high), c.expected, 1.0e-4f) << c.name;
    }

    // No extremes this tick (the engine's reset values) is not a swing.
    const std::array<float, 3> resetMin { 1.0e9f, 1.0e9f, 1.0e9f }, resetMax { -1.0e9f, -1.0e9f, -1.0e9f };
    EXPECT_EQ (testPointGlow (resetMin, resetMax, low, high), 0.0f);

    // Two points out of range: the larger glow wins.
    EXPECT_NEAR (testPointGlow ({ 3.0f, 3.0f, -1.0f }, { 8.01f, 8.3f, 1.0f }, low, high), 1.0f, 1.0e-6f);
}

TEST (LampGlow, OutputPeaksAboveFullScaleLightTheGlow)
{
    struct Case
    {
        float peak, expected;
    };

    // Above full scale the glow is 0.75 + 5 · log10 (peak), reaching 1 where log10 (peak) = 0.05,
    // a peak of about 1.122; a NaN peak gives no glow.
    const Case cases[] = {
        { 0.5f, 0.0f },
        { 1.0f, 0.0f },                                   // exactly full scale
        { 1.0001f, 0.75f + 5.0f * std::log10 (1.0001f) }, // just above: from 0.75 on
        { 1.06f, 0.75f + 5.0f * std::log10 (1.06f) },     // about 0.88
        { 1.122f, 0.75f + 5.0f * std::log10 (1.122f) },   // about 1 dB over: nearly full
        { 4.0f, 1.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (overloadGlow (c.peak), c.expected, 1.0e-4f) << c.peak;
}

TEST (LampGlow, DecaysFromFullToNothingIn200Milliseconds)
{
    float glow = 1.0f;

    // Eleven 16.7 ms frames make 183.7 ms and leave some glow; the twelfth brings the total past
    // 200 ms and clears it.
    for (int frame = 1; frame <= 11; ++frame)
        glow = decayedGlow (glow, 16.7);

    EXPECT_GT (glow, 0.0f);
    EXPECT_EQ (decayedGlow (glow, 16.7), 0.0f);
    // Zero elapsed time leaves the glow as it is.
    EXPECT_EQ (decayedGlow (0.5f, 0.0f), 0.5f);
    EXPECT_EQ (decayedGlow (0.5f, -100.0), 0.5f); // a clock stepping back never raises it
}

// Swing ring

TEST (OperatingSwing, CoversTheLastSixTicksThatHeldExtremes)
{
    OperatingSwing swing;
    // An empty ring reports the same sentinels as a tick without extremes, lowest 1e9 and highest
    // −1e9, so testPointGlow would read it as no swing.
    EXPECT_FALSE (swing.anyValid());
    EXPECT_EQ (swing.lowest(), (OperatingSwing::Values { 1.0e9f, 1.0e9f, 1.0e9f }));
    EXPECT_EQ (swing.highest(), (OperatingSwing::Values { -1.0e9f, -1.0e9f, -1.0e9f }));

    swing.push (true, { 1.0f, 2.0f, 3.0f }, { 4.0f, 5.0f, 6.0f });
    swing.push (true, { 0.5f, 2.5f, 3.5f }, { 4.5f, 4.0f, 7.0f });
    // A tick without extremes carries values that must not count.
    swing.push (false, { -100.0f, -100.0f, -100.0f }, { 100.0f, 100.0f, 100.0f });

    EXPECT_TRUE (swing.anyValid());
    // Each column takes its minimum and maximum over the valid rows only; the invalid row's ±100
    // values are ignored.
    EXPECT_EQ (swing.lowest(), (OperatingSwing::Values { 0.5f, 2.0f, 3.0f }));
    EXPECT_EQ (swing.highest(), (OperatingSwing::Values { 4.5f, 5.0f, 7.0f }));

    // Four more ticks push the first row out; the second is still in.
    for (int i = 0; i < 4; ++i)
        swing.push (false, {}, {});

    // Seven pushes in all: the ring keeps six ticks, so the first row has gone and only the second
    // one sets the extremes.
    EXPECT_EQ (swing.lowest(), (OperatingSwing::Values { 0.5f, 2.5f, 3.5f }));
    EXPECT_EQ (swing.highest(), (OperatingSwing::Values { 4.5f, 4.0f, 7.0f }));

    swing.push (false, {}, {});
    // The eighth push drops the second row, leaving no valid tick in the window.
    EXPECT_FALSE (swing.anyValid());
}

// Cross-fade

TEST (PanelCrossFade, FadesInTwentyMillisecondsAndReversesFromTheAlphaReached)
{
    PanelCrossFade fade;
    EXPECT_FALSE (fade.advance (1000.0)); // at its target: nothing to do

    // Alpha moves linearly from its value at the start to the target over 20 ms, so 10 ms in gives
    // 0.5 and any later time clamps to 1; advance reports true right after a start and false at
    // 1030 ms, once the target is held.
    fade.start (true, 1000.0);
    ASSERT_TRUE (fade.advance (1000.0));
    EXPECT_FLOAT_EQ (fade.calibrationAlpha, 0.0f);
    fade.advance (1010.0);
    EXPECT_FLOAT_EQ (fade.calibrationAlpha, 0.5f);
    fade.advance (1025.0);
    EXPECT_FLOAT_EQ (fade.calibrationAlpha, 1.0f);
    EXPECT_FALSE (fade.advance (1030.0));

    // A second click 5 ms into the fade out: back from 0.75 over a full 20 ms.
    fade.start (false, 2000.0);
    fade.advance (2005.0);
    EXPECT_FLOAT_EQ (fade.calibrationAlpha, 0.75f);
    fade.start (true, 2005.0);
    fade.advance (2015.0);
    // The reversal starts from 0.75 and still takes 20 ms, so 10 ms in it is halfway to 1: 0.75 +
    // 0.25 × 0.5 = 0.875.
    EXPECT_FLOAT_EQ (fade.calibrationAlpha, 0.875f);
    fade.advance (2025.0);
    EXPECT_FLOAT_EQ (fade.calibrationAlpha, 1.0f);

    // A frame that comes before the fade's start holds the start alpha.
    fade.start (false, 3000.0);
    fade.advance (2990.0);
    EXPECT_FLOAT_EQ (fade.calibrationAlpha, 1.0f);
}

// Circuit level

TEST (CircuitLevel, RisesAtOnceAndFallsAtMost1Point2DbPerTick)
{
    // 1 V peak is 20·log10 (1 / √2 / 0.7745967) dBu.
    const double oneVolt = 20.0 * std::log10 (1.0 / std::sqrt (2.0) / 0.7745967);
    // A peak above the previous level is taken at once, converted to dBu as its RMS over 0.7745967
    // V: 1 V peak is about −0.79 dBu.
    EXPECT_NEAR (fallingCircuitLevel (-200.0, 1.0), oneVolt, 1.0e-12);
    EXPECT_NEAR (fallingCircuitLevel (oneVolt, 0.0), oneVolt - 1.2, 1.0e-12);
    EXPECT_NEAR (fallingCircuitLevel (oneVolt, 0.5), oneVolt - 1.2, 1.0e-12); // -6 dB falls only 1.2
    // The floor is −200: −199 falls by 1.2 to −200.2 and is clamped, and a 1e-9 V peak also reads
    // as the floor.
    EXPECT_EQ (fallingCircuitLevel (-199.0, 0.0), -200.0);
    EXPECT_EQ (fallingCircuitLevel (-200.0, 1.0e-9), -200.0);

    double level = 0.0;
    int ticks = 0;

    while (level > -200.0 && ticks < 1000)
    {
        level = fallingCircuitLevel (level, 0.0);
        ++ticks;
    }

    // From 0, 166 ticks reach −199.2 and the 167th is clamped to −200, which ends the loop.
    EXPECT_EQ (ticks, 167); // 200 dB at 1.2 dB per tick
}

TEST (CircuitLevel, RoundsToTenthsWithHalvesAwayFromZero)
{
    EXPECT_DOUBLE_EQ (roundedToTenth (0.25), 0.3);
    EXPECT_DOUBLE_EQ (roundedToTenth (-0.25), -0.3);
    EXPECT_DOUBLE_EQ (roundedToTenth (-12.34), -12.3);
    EXPECT_DOUBLE_EQ (roundedToTenth (-200.0), -200.0);
}

// Circuit key

TEST (AmplifierKey, ChangesWithEveryCircuitSettingAndOnlyThen)
{
    const CircuitSettings base;
    const auto key = amplifierKey (base);
    // The key depends only on the settings: the same settings give the same key.
    EXPECT_EQ (amplifierKey (base), key);

    struct Case
    {
        const char* name;
        void (*change) (CircuitSettings&);
    };

    // Each case changes one field by a small step and must give a different key, so no field may
    // be left out of it or rounded too coarsely.
    const Case cases[] = {
        { "q1Type", [] (CircuitSettings& s) { s.q1Type = 2; } },
        { "q2Type", [] (CircuitSettings& s) { s.q2Type = 0; } },
        { "rv1", [] (CircuitSettings& s) { s.rv1 += 0.001; } },
        { "feedbackPart", [] (CircuitSettings& s) { s.feedbackPart += 1.0e-6; } },
        { "rv2", [] (CircuitSettings& s) { s.rv2 += 0.001; } },
        { "biasOffset", [] (CircuitSettings& s) { s.biasOffset += 1.0e-6; } },
        { "calibrationR", [] (CircuitSettings& s) { s.calibrationR += 1.0; } },
        { "ferOn", [] (CircuitSettings& s) { s.ferOn = ! s.ferOn; } },
        // Beyond six significant digits, which a default number text would drop.
        { "ironR", [] (CircuitSettings& s) { s.ironR = 23500.1; } },
    };

    for (const auto& c : cases)
    {
        auto changed = base;
        c.change (changed);
        EXPECT_NE (amplifierKey (changed), key) << c.name;
    }

    auto ironA = base, ironB = base;
    ironA.ironR = 23500.1;
    ironB.ironR = 23500.12;
    // 23500.1 and 23500.12 differ only in the seventh significant digit, yet their keys must still
    // differ.
    EXPECT_NE (amplifierKey (ironA), amplifierKey (ironB));

    // The calibration resistance counts to the ohm only.
    auto nearR = base;
    nearR.calibrationR += 0.2;
    EXPECT_EQ (amplifierKey (nearR), key);
}

} // namespace
