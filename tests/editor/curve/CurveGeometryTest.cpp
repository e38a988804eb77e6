/*
 * Checks the pure helpers behind the curve view, with no processor or component involved. They
 * cover the plot's mapping between frequency/level and screen points, the fixed frequency lists,
 * handle picking and dragging, snapping to switch positions, the per-section peak gain and label
 * formatting. Every geometric number assumes a 1192 × 240 view, whose plot spans x 44 to 1148 and
 * y 34 to 222.
 */
#include "editor/curve/CurveHandles.h"
#include "editor/curve/CurveLabels.h"
#include "editor/curve/CurvePlot.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarvui;

TEST (CurvePlot, CornersAndClampAtEachRange)
{
    // Each case gives the range, a level in dB and the y expected at 1000 Hz.
    struct Case
    {
        double range, level;
        float expectedY;
    };
    // Level maps linearly around y 128, 94 px per full range, clamped to ±range: 6 dB at range 12
    // gives 128 − 47 = 81, -3 dB at range 6 gives 128 + 47 = 175, and 30 dB at range 12 stops at
    // the top, 34.
    const Case cases[] = {
        { 12.0, 12.0, 34.0f },
        { 12.0, -12.0, 222.0f },
        { 12.0, 0.0, 128.0f },
        { 12.0, 30.0, 34.0f },
        { 12.0, -30.0, 222.0f },
        { 12.0, 6.0, 81.0f },
        { 6.0, 6.0, 34.0f },
        { 6.0, -3.0, 175.0f },
        { 18.0, -18.0, 222.0f },
    };

    for (const auto& c : cases)
    {
        const CurvePlot plot { 1192.0f, 240.0f, c.range };
        EXPECT_FLOAT_EQ (plot.toScreen (1000.0, c.level).y, c.expectedY) << c.range << " " << c.level;
    }

    const CurvePlot plot { 1192.0f, 240.0f, 12.0 };
    // 20 Hz and 20 kHz lie on the left and right plot edges; the margins are 44 px at each side,
    // 34 above and 18 below.
    EXPECT_EQ (plot.toScreen (20.0, 12.0), juce::Point<float> (44.0f, 34.0f));
    EXPECT_EQ (plot.toScreen (20000.0, -12.0), juce::Point<float> (1192.0f - 44.0f, 240.0f - 18.0f));
    EXPECT_EQ (plot.area(), juce::Rectangle<float> (44.0f, 34.0f, 1104.0f, 188.0f));
    // The frequency is not clamped: 10 Hz lies left of the plot.
    EXPECT_LT (plot.toScreen (10.0, 0.0).x, 44.0f);
}

TEST (CurvePlot, PointerFrequencyIsClampedAndNeedsAPlot)
{
    const CurvePlot plot { 1192.0f, 240.0f, 12.0 };
    // frequencyAt inverts the log mapping and clamps to 20 Hz–20 kHz; 200 Hz is one decade of
    // three, so it sits a third of the way across the 1104 px width.
    EXPECT_DOUBLE_EQ (*plot.frequencyAt (44.0f), 20.0);
    EXPECT_DOUBLE_EQ (*plot.frequencyAt (0.0f), 20.0);
    EXPECT_NEAR (*plot.frequencyAt (1148.0f), 20000.0, 1e-9);
    EXPECT_NEAR (*plot.frequencyAt (5000.0f), 20000.0, 1e-9);
    EXPECT_NEAR (*plot.frequencyAt (44.0f + 1104.0f / 3.0f), 200.0, 1e-3);

    // A view narrower than the margins has no plot, so the pointer picks no frequency.
    EXPECT_FALSE (CurvePlot ({ 80.0f, 240.0f, 12.0 }).frequencyAt (50.0f).has_value());
    // area keeps its corner at the margins and clamps width and height to zero.
    EXPECT_EQ (CurvePlot ({ 80.0f, 40.0f, 12.0 }).area(), juce::Rectangle<float> (44.0f, 34.0f, 0.0f, 0.0f));
}

TEST (CurvePlot, FrequencyLists)
{
    const auto& curve = curveFrequencies();
    // 240 points spaced evenly on a log scale, so each point is 1000^(1/239) times the one before.
    ASSERT_EQ (curve.size(), 240u);
    EXPECT_DOUBLE_EQ (curve.front(), 20.0);
    EXPECT_NEAR (curve.back(), 20000.0, 1e-9);
    EXPECT_NEAR (curve[1] / curve[0], std::pow (1000.0, 1.0 / 239.0), 1e-12);

    const auto& peaks = peakSearchFrequencies();
    // 73 points give 24 per decade over three decades, so index 24 is 20 × 10 = 200 Hz.
    ASSERT_EQ (peaks.size(), 73u);
    EXPECT_NEAR (peaks[24], 200.0, 1e-9);
    // Every call returns the same object.
    EXPECT_EQ (&peaks, &peakSearchFrequencies());
}

TEST (CurveHandles, NearestSwitchPositionTiesKeepTheLowerOne)
{
    // 66.33 Hz lies halfway between 55 and 80 Hz on a log scale (to the display's
    // precision); 66.34 Hz is past the midpoint.
    struct Case
    {
        int row;
        double frequency;
        int expected;
    };
    // Row 0's positions 1 and 2 are 55 Hz and 80 Hz, whose geometric mean is about 66.33 Hz;
    // frequencies past either end snap to the end position.
    const Case cases[] = {
        { 0, 66.33, 1 },
        { 0, 66.34, 2 },
        { 0, 10.0, 0 },
        { 0, 20000.0, 5 },
        { 0, 113.0, 3 },
        { 1, 175.0, 3 },
        { 2, 1100.0, 2 },
        { 2, 1650.0, 3 },
        { 3, 11661.0, 4 },
        { 3, 11663.0, 5 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (nearestSwitchPosition (curveHandleSpecs[(size_t) c.row], c.frequency), c.expected)
            << c.row << " " << c.frequency;

    // An exact tie (2 Hz between 1 and 4 Hz) keeps the lower position.
    const CurveHandleSpec octaves { "T", "a", "b", { 1.0, 4.0, 16.0, 64.0, 256.0, 1024.0 }, false, false };
    EXPECT_EQ (nearestSwitchPosition (octaves, 2.0), 0);
    EXPECT_EQ (nearestSwitchPosition (octaves, 8.0), 1);
}

TEST (CurveHandles, DragLevelDirectionsAndLimits)
{
    const auto& boost = curveHandleSpecs[0];
    const auto& atten = curveHandleSpecs[1];
    const auto& mid = curveHandleSpecs[2];

    struct Case
    {
        const CurveHandleSpec* spec;
        double start;
        float dy;
        bool fine;
        double expected;
    };
    // The level moves by dy / plotHeight of its range, upward for every section but ATTEN, a tenth
    // as far when fine, and is clamped to 0–1: ATTEN gives 0.2 + 47/188 = 0.45, boost gives 0.5 −
    // 0.25 = 0.25, and mid with fine gives 0.5 + 0.05 = 0.55.
    const Case cases[] = {
        { &atten, 0.2, 47.0f, false, 0.45 },  // down raises the attenuation
        { &boost, 0.5, 47.0f, false, 0.25 },  // down lowers the others
        { &mid, 0.5, -94.0f, false, 1.0 },    // half the plot up: half the range
        { &mid, 0.5, -94.0f, true, 0.55 },    // Ctrl: a tenth as far
        { &boost, 0.5, 1000.0f, false, 0.0 }, // stops at 0
        { &atten, 0.5, 1000.0f, false, 1.0 }, // stops at 1
        { &boost, 0.5, 0.0f, false, 0.5 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (draggedLevel (*c.spec, c.start, c.dy, 188.0f, c.fine), c.expected, 1e-6) << c.spec->label << c.dy;

    // A plot without height still moves by whole pixels rather than dividing by zero.
    EXPECT_DOUBLE_EQ (draggedLevel (boost, 0.5, 0.25f, 0.0f, false), 0.25);
}

TEST (CurveHandles, FindHandleTakesTheFirstWithinElevenPixels)
{
    const std::array<juce::Point<float>, numCurveHandles> positions {
        { { 100.0f, 100.0f }, { 105.0f, 100.0f }, { 300.0f, 50.0f }, { 400.0f, 50.0f } }
    };

    // Handle 1 is nearer (2 px against 3), but handle 0 is checked first and is within range, so
    // it wins.
    EXPECT_EQ (findHandleAt (positions, { 103.0f, 100.0f }), 0); // both near: the first wins
    EXPECT_EQ (findHandleAt (positions, { 115.0f, 100.0f }), 1);
    // 10.9 px away is picked and exactly 11 px is not, so a handle is picked only strictly under
    // 11 px.
    EXPECT_EQ (findHandleAt (positions, { 300.0f, 60.9f }), 2);
    EXPECT_EQ (findHandleAt (positions, { 300.0f, 61.0f }), -1); // exactly 11 px is outside
    EXPECT_EQ (findHandleAt (positions, { 0.0f, 0.0f }), -1);
}

TEST (CurveHandles, SectionPeaksSitOnZeroAtNeutralLevelsWhateverTheSwitches)
{
    // Non-default width and switch positions show that the neutral result does not depend on them.
    tarvcircuit::EqSettings eq;
    eq.midWidth = 0.7;
    eq.lowFreq = 5;
    eq.highFreq = 0;

    for (int variant : { 0, 1 })
        for (bool xf : { false, true })
            for (int s = 0; s < numCurveHandles; ++s)
                for (int step : { 0, 3, 5 })
                {
                    eq.variant = variant;
                    eq.xfOn = xf;
                    // Neutral is 0.5 for bipolar sections and 0 for the others.
                    const auto neutralLevel = curveHandleSpecs[(size_t) s].bipolar ? 0.5 : 0.0;
                    EXPECT_NEAR (sectionPeakGainDb (eq, s, neutralLevel, step), 0.0, 1e-9) << s << " " << step;
                }
}

TEST (CurveHandles, SectionPeaksHaveTheSectionsSign)
{
    tarvcircuit::EqSettings eq; // other sections' levels are replaced by neutral ones anyway
    eq.lowBoost = 1.0;
    eq.highLevel = 0.0;

    for (int step = 0; step < 6; ++step)
    {
        // At level 0.8, boost peaks above +3 dB and atten below -3 dB at every switch step.
        const auto boost = sectionPeakGainDb (eq, 0, 0.8, step);
        const auto atten = sectionPeakGainDb (eq, 1, 0.8, step);
        EXPECT_GT (boost, 3.0) << step;
        EXPECT_LT (atten, -3.0) << step;

        for (int s : { 2, 3 })
        {
            // Mid and high cut by more than 1 dB at 0.2 and lift by more than 1 dB at 0.8.
            EXPECT_LT (sectionPeakGainDb (eq, s, 0.2, step), -1.0) << s << " " << step;
            EXPECT_GT (sectionPeakGainDb (eq, s, 0.8, step), 1.0) << s << " " << step;
        }
    }

    // More level, more effect; the sign never flips.
    EXPECT_GT (sectionPeakGainDb (eq, 0, 1.0, 2), sectionPeakGainDb (eq, 0, 0.5, 2));
    EXPECT_LT (sectionPeakGainDb (eq, 1, 1.0, 2), sectionPeakGainDb (eq, 1, 0.5, 2));
    // Even a tiny level keeps boost at or above 0 dB and atten at or below 0 dB.
    EXPECT_GE (sectionPeakGainDb (eq, 0, 0.01, 2), 0.0);
    EXPECT_LE (sectionPeakGainDb (eq, 1, 0.01, 2), 0.0);
}

TEST (CurveLabels, Texts)
{
    struct Case
    {
        juce::String actual, expected;
    };
    // Below 1 kHz frequencies show whole hertz; from 1 kHz up they show kilohertz to one decimal,
    // with a trailing .0 dropped. Readouts give the level signed to one decimal, so 0.04 rounds to
    // an unsigned 0.0 and 0.05 to +0.1. Grid labels write thousands with k, and positive levels
    // and phases carry a plus sign.
    const Case cases[] = {
        { handleFrequencyText (38.0), "38 Hz" },
        { handleFrequencyText (249.0), "249 Hz" },
        { handleFrequencyText (1100.0), "1.1 kHz" },
        { handleFrequencyText (1600.0), "1.6 kHz" },
        { handleFrequencyText (10000.0), "10 kHz" },
        { handleFrequencyText (13600.0), "13.6 kHz" },
        { handleFrequencyText (2000.0), "2 kHz" },
        { handleFrequencyText (20000.0), "20 kHz" },
        { handleReadoutText (4.5, 80.0), "+4.5 dB @ 80 Hz" },
        { handleReadoutText (-6.0, 175.0), "-6.0 dB @ 175 Hz" },
        { handleReadoutText (0.04, 1600.0), "0.0 dB @ 1.6 kHz" },
        { handleReadoutText (0.05, 1600.0), "+0.1 dB @ 1.6 kHz" },
        { gridFrequencyLabel (20.0), "20" },
        { gridFrequencyLabel (500.0), "500" },
        { gridFrequencyLabel (1000.0), "1k" },
        { gridFrequencyLabel (10000.0), "10k" },
        { gridFrequencyLabel (20000.0), "20k" },
        { gridLevelLabel (12.0), "+12" },
        { gridLevelLabel (4.0), "+4" },
        { gridLevelLabel (0.0), "0" },
        { gridLevelLabel (-8.0), "-8" },
        { gridLevelLabel (2.0), "+2" },
        { gridLevelLabel (-18.0), "-18" },
        { phaseScaleLabel (-90), juce::String (juce::CharPointer_UTF8 ("-90\xc2\xb0")) },
        { phaseScaleLabel (0), juce::String (juce::CharPointer_UTF8 ("0\xc2\xb0")) },
        { phaseScaleLabel (45), juce::String (juce::CharPointer_UTF8 ("+45\xc2\xb0")) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.actual, c.expected);
}
