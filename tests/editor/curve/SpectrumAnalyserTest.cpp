/*
 * Checks the spectrum analyser that turns a channel's sample ring into smoothed per-band levels,
 * and the helpers that draw those levels. Tests fill a ring laid out as the processor keeps it,
 * call analyseRing for one channel, and read the band power and the shown dB; setSampleRate must
 * come first, since it builds the weights that spread FFT bins over 480 log-spaced bands from 20
 * Hz to 20 kHz. The drawing tests place band levels on a CurvePlot, build a smooth path through
 * them and highlight where the side trace rises above the mid.
 */
#include "editor/curve/SpectrumAnalyser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

using namespace tarvui;

namespace
{

constexpr double pi = 3.14159265358979323846;

// A ring as the processor keeps it, with the index of the slot written next.
struct TestRing
{
    // Atomic floats, the sample type analyseRing reads, ringLength of them.
    std::unique_ptr<std::atomic<float>[]> samples { new std::atomic<float>[ SpectrumAnalyser::ringLength ] };
    std::int32_t writeIndex = 0;

    // Atomics made by new[] hold no set value, so the ring starts as silence.
    TestRing()
    {
        fill ([] (int) { return 0.0f; });
    }

    // Writes the whole ring oldest first, ending just before writeIndex.
    template <typename Fn>
    void fill (Fn sampleAt)
    {
        // Sample j goes to slot (writeIndex + j) mod ringLength: j = 0 lands on writeIndex, the
        // oldest slot, and the last j on the slot just before it, the newest.
        for (int j = 0; j < SpectrumAnalyser::ringLength; ++j)
            samples[(size_t) ((writeIndex + j) % SpectrumAnalyser::ringLength)].store (sampleAt (j));
    }
};

// A sine of amplitude 1 that falls exactly on a bin.
auto binSine (int bin)
{
    // bin·j/fftSize cycles per sample centres the sine on that bin; bin 7 with the 48000/16384 bin
    // width used below is about 20.5 Hz.
    return [bin] (int j) { return (float) std::sin (2.0 * pi * bin * j / SpectrumAnalyser::fftSize); };
}

} // namespace

TEST (SpectrumAnalyser, BandCentresAndStartLevels)
{
    SpectrumAnalyser analyser;
    const auto& centres = analyser.getBandCentres();
    // The last centre is only near 20000 because log spacing builds up rounding.
    ASSERT_EQ (centres.size(), 480u);
    EXPECT_DOUBLE_EQ (centres.front(), 20.0);
    EXPECT_NEAR (centres.back(), 20000.0, 1e-9);

    for (int ch : { 0, 1 })
    {
        // Before any pass every band shows −120 dB with zero power, and no weights exist until a
        // sample rate is set.
        EXPECT_EQ (analyser.getShownDb (ch), std::vector<float> (480, -120.0f));
        EXPECT_EQ (analyser.getBandPower (ch), std::vector<float> (480, 0.0f));
    }

    EXPECT_TRUE (analyser.getBandWeights().empty());
    EXPECT_EQ (analyser.getWeightsSampleRate(), 0.0);
}

TEST (SpectrumAnalyser, LowestBandWeightsAtEachRate)
{
    struct Entry
    {
        int bin;
        float weight;
    };
    struct Case
    {
        double rate;
        std::vector<Entry> expected;
    };
    // At 48 kHz bin 7 (20.5 Hz) is the one bin within an eighth of an octave of 20 Hz and takes
    // its Gaussian weight, 0.69. At 96 and 192 kHz no bin is that close, and the expected weights
    // split 20 Hz linearly between its two neighbours: 20/5.86 = 3.41 gives 0.59 on bin 3 and 0.41
    // on bin 4.
    const Case cases[] = {
        { 48000.0, { { 7, 0.69f } } },
        { 96000.0, { { 3, 0.59f }, { 4, 0.41f } } },
        { 192000.0, { { 1, 0.29f }, { 2, 0.71f } } },
    };

    for (const auto& c : cases)
    {
        const auto weights = SpectrumAnalyser::makeBandWeights (logSpacedFrequencies (480), c.rate);
        ASSERT_EQ (weights.size(), 480u);
        const auto& band = weights[0];
        ASSERT_EQ (band.size(), c.expected.size()) << c.rate;

        for (size_t i = 0; i < band.size(); ++i)
        {
            EXPECT_EQ (band[i].bin, c.expected[i].bin) << c.rate;
            EXPECT_NEAR (band[i].weight, c.expected[i].weight, 0.01f) << c.rate;
        }
    }
}

TEST (SpectrumAnalyser, BandWeightsStayWithinTheUsableBins)
{
    // Bands past the usable bins (20 kHz at 32 kHz, 20 Hz at 400 kHz) lean on the
    // nearest bin instead of a weight outside 0..1.
    for (double rate : { 22050.0, 32000.0, 44100.0, 48000.0, 400000.0 })
    {
        // Each band needs at least one bin, all in 1..8191, so bin 0 and the bins from half the
        // FFT size up are never used, and weights stay within 0..1.
        const auto weights = SpectrumAnalyser::makeBandWeights (logSpacedFrequencies (480), rate);

        for (const auto& band : weights)
        {
            ASSERT_FALSE (band.empty()) << rate;
            float sum = 0.0f;

            for (const auto& e : band)
            {
                EXPECT_GE (e.bin, 1) << rate;
                EXPECT_LE (e.bin, 8191) << rate;
                EXPECT_GE (e.weight, 0.0f) << rate;
                EXPECT_LE (e.weight, 1.0f) << rate;
                sum += e.weight;
            }

            EXPECT_GT (sum, 0.0f) << rate;
        }
    }

    // At 1 kHz and 48 kHz the band spans bins within an eighth of an octave,
    // weighted as a Gaussian 1/24 octave wide.
    const auto weights = SpectrumAnalyser::makeBandWeights ({ 1000.0 }, 48000.0);
    // Bin width 2.93 Hz: the band spans bins ceil(917/2.93) = 314 to floor(1091/2.93) = 372.
    const auto binWidth = 48000.0 / 16384.0;
    EXPECT_EQ (weights[0].front().bin, (int) std::ceil (std::pow (2.0, -0.125) * 1000.0 / binWidth));
    EXPECT_EQ (weights[0].back().bin, (int) std::floor (std::pow (2.0, 0.125) * 1000.0 / binWidth));
    // The edge bin lies about 1/8 octave out, three deviations of 1/24 octave, so its weight is
    // about exp(−4.5) ≈ 0.011.
    EXPECT_NEAR (weights[0].front().weight, std::exp (-0.5 * 9.0), 0.005);
}

TEST (SpectrumAnalyser, SmoothedPowerRisesAndTheShownLevelFallsOneDecibelPerPass)
{
    SpectrumAnalyser analyser;
    analyser.setSampleRate (48000.0);
    TestRing ring;
    ring.writeIndex = 12345;
    ring.fill (binSine (7)); // the 20 Hz band's only bin at 48 kHz

    analyser.analyseRing (0, ring.samples.get(), ring.writeIndex, false);
    // Each pass moves the power 30 % of the way to its target, so the first pass from 0 holds
    // 0.3·p and dividing by 0.3 recovers the full band power p.
    const auto p = analyser.getBandPower (0)[0] / 0.3f;
    // A unit sine on the band's bin reads full scale.
    EXPECT_NEAR (10.0 * std::log10 (p), 0.0, 0.05);
    // 10·log10 0.3 = −5.23: while the power rises, the shown level is simply the power in dB.
    EXPECT_NEAR (analyser.getShownDb (0)[0], 10.0 * std::log10 (p) - 5.23, 0.01);

    for (int n = 2; n <= 6; ++n)
    {
        analyser.analyseRing (0, ring.samples.get(), ring.writeIndex, false);
        // After n passes the power is p·(1 − 0.7ⁿ), e.g. 0.91·p after the second.
        EXPECT_NEAR (analyser.getBandPower (0)[0], p * (1.0 - std::pow (0.7, n)), 1e-4 * p) << n;
        EXPECT_NEAR (analyser.getShownDb (0)[0], 10.0 * std::log10 (analyser.getBandPower (0)[0]), 1e-3) << n;
    }

    // Silence drops the target far below; the shown level may then fall only 1 dB per pass,
    // exactly.
    ring.fill ([] (int) { return 0.0f; });
    auto previous = analyser.getShownDb (0)[0];

    for (int n = 0; n < 5; ++n)
    {
        analyser.analyseRing (0, ring.samples.get(), ring.writeIndex, false);
        EXPECT_FLOAT_EQ (analyser.getShownDb (0)[0], previous - 1.0f) << n;
        previous = analyser.getShownDb (0)[0];
    }

    // The other channel was never touched.
    EXPECT_EQ (analyser.getShownDb (1), std::vector<float> (480, -120.0f));
}

TEST (SpectrumAnalyser, ReadsTheNewestHalfOfTheRingAcrossTheWrap)
{
    // Write indexes at the start, inside, past half and on the last slot, so the newest half
    // sometimes wraps past the end of the ring.
    for (std::int32_t index : { 0, 5000, 20000, 32767 })
    {
        TestRing newest, oldest;
        newest.writeIndex = oldest.writeIndex = index;
        // One ring holds the sine only in its newer half, the other only in its older half; only
        // the first may register.
        newest.fill ([] (int j) { return j >= 16384 ? binSine (7) (j - 16384) : 0.0f; });
        oldest.fill ([] (int j) { return j < 16384 ? binSine (7) (j) : 0.0f; });

        SpectrumAnalyser a, b;
        a.setSampleRate (48000.0);
        b.setSampleRate (48000.0);
        a.analyseRing (0, newest.samples.get(), index, false);
        b.analyseRing (0, oldest.samples.get(), index, false);

        EXPECT_NEAR (a.getShownDb (0)[0], -5.23f, 0.05f) << index;
        EXPECT_FLOAT_EQ (b.getShownDb (0)[0], -121.0f) << index; // silence sinks from the start level
    }
}

TEST (SpectrumAnalyser, TiltTurnsAboutOneKilohertzAtThreeDecibelsPerOctave)
{
    // A fixed seed makes the noise, and so every level compared, the same on each run.
    std::mt19937 random (7);
    std::normal_distribution<float> noise (0.0f, 0.3f);
    TestRing ring;
    ring.fill ([&] (int) { return noise (random); });

    SpectrumAnalyser flat, tilted;
    flat.setSampleRate (44100.0);
    tilted.setSampleRate (44100.0);
    flat.analyseRing (0, ring.samples.get(), 0, false);
    tilted.analyseRing (0, ring.samples.get(), 0, true);

    const auto& centres = flat.getBandCentres();

    // Every 17th band: the tilted level is the flat one plus 3·log2(f/1000) dB, 0 at 1 kHz, +3 at
    // 2 kHz and −3 at 500 Hz.
    for (size_t b = 0; b < 480; b += 17)
        EXPECT_NEAR (tilted.getShownDb (0)[b] - flat.getShownDb (0)[b], 3.0 * std::log2 (centres[b] / 1000.0), 1e-3) << b;

    EXPECT_NEAR (3.0 * std::log2 (centres.back() / 1000.0), 12.97, 0.01);
    EXPECT_NEAR (3.0 * std::log2 (centres.front() / 1000.0), -16.93, 0.01);

    // Switching the tilt on afterwards lifts the top at once, while the bottom
    // sinks by 1 dB per pass towards its tilted level.
    const auto before = flat.getShownDb (0);
    // The tilt raises the top band's target by about 13 dB, and rises show at once; the bottom
    // band's target falls about 17 dB, but its shown level drops only 1 dB.
    flat.analyseRing (0, ring.samples.get(), 0, true);
    // The 1e-20 keeps log10 finite when the power is zero.
    const auto topLevel = 10.0 * std::log10 ((double) flat.getBandPower (0).back() + 1e-20);
    EXPECT_NEAR (flat.getShownDb (0).back(), topLevel + 3.0 * std::log2 (centres.back() / 1000.0), 1e-3);
    EXPECT_GT (flat.getShownDb (0).back(), before.back() + 10.0f);
    EXPECT_FLOAT_EQ (flat.getShownDb (0).front(), before.front() - 1.0f);
}

TEST (SpectrumAnalyser, SampleRateChangesRebuildTheWeightsOnly)
{
    SpectrumAnalyser analyser;
    analyser.setSampleRate (48000.0);
    EXPECT_EQ (analyser.getWeightsSampleRate(), 48000.0);
    const auto weights48 = analyser.getBandWeights()[0].front().bin;

    // A 0.4 Hz shift is taken as the same rate: the weights are kept and their rate stays 48000.
    analyser.setSampleRate (48000.4);
    EXPECT_EQ (analyser.getWeightsSampleRate(), 48000.0);

    analyser.setSampleRate (96000.0);
    EXPECT_EQ (analyser.getWeightsSampleRate(), 96000.0);
    EXPECT_NE (analyser.getBandWeights()[0].front().bin, weights48);
}

TEST (AnalyserDrawing, PointsSpanMinus90ToMinus6)
{
    // Expected mapping: x runs from 44 at 20 Hz to 1148 at 20 kHz, y from 222 at −90 dB to 34 at
    // −6 dB; −48 dB, halfway, lands 94 px up, while −120 and 0 dB clamp to the floor and the top.
    const CurvePlot plot { 1192.0f, 240.0f, 12.0 };
    const std::vector<double> centres { 20.0, 1000.0, 20000.0, 200.0 };
    const std::vector<float> levels { -120.0f, -48.0f, 0.0f, -90.0f };
    const auto points = analyzerPoints (plot, centres, levels);

    ASSERT_EQ (points.size(), 4u);
    EXPECT_FLOAT_EQ (points[0].x, 44.0f);
    EXPECT_FLOAT_EQ (points[2].x, 1148.0f);
    EXPECT_FLOAT_EQ (points[0].y, 222.0f);
    EXPECT_FLOAT_EQ (points[1].y, 222.0f - 188.0f * 0.5f);
    EXPECT_FLOAT_EQ (points[2].y, 34.0f);
    EXPECT_FLOAT_EQ (points[3].y, 222.0f);
}

TEST (AnalyserDrawing, SmoothPathNeedsThreePoints)
{
    // Fewer than three points give an empty path; four span the first to the last x and end on the
    // last point.
    EXPECT_TRUE (makeSmoothPath ({}).isEmpty());
    EXPECT_TRUE (makeSmoothPath ({ { 0.0f, 0.0f }, { 10.0f, 10.0f } }).isEmpty());

    const auto path = makeSmoothPath ({ { 0.0f, 0.0f }, { 10.0f, 10.0f }, { 20.0f, 0.0f }, { 30.0f, 5.0f } });
    EXPECT_FALSE (path.isEmpty());
    EXPECT_EQ (path.getBounds().getX(), 0.0f);
    EXPECT_EQ (path.getBounds().getRight(), 30.0f);
    EXPECT_EQ (path.getCurrentPosition(), juce::Point<float> (30.0f, 5.0f));
}

TEST (AnalyserDrawing, SideAboveMidHighlightsEachRun)
{
    // Smaller y is higher: side at 90 and 80 stands above mid at 100, 110 lies below, and 99.6 is
    // within half a pixel, so band 0 is not a run.
    const std::vector<juce::Point<float>> mid { { 0, 100 }, { 1, 100 }, { 2, 100 }, { 3, 100 }, { 4, 100 }, { 5, 100 } };
    const std::vector<juce::Point<float>> side { { 0, 99.6f }, { 1, 90 }, { 2, 90 }, { 3, 110 }, { 4, 80 }, { 5, 80 } };

    const auto path = makeSideAboveMidPath (mid, side);
    // Two runs: bands 1-2 and bands 4-5 (band 0 is within half a pixel).
    int subPaths = 0;

    // Each run starts a sub-path of its own, so counting sub-path starts counts the runs.
    for (juce::Path::Iterator it (path); it.next();)
        subPaths += it.elementType == juce::Path::Iterator::startNewSubPath ? 1 : 0;

    EXPECT_EQ (subPaths, 2);
    // The runs cover x 1 to 5 and y from the side's 80 down to the mid's 100.
    EXPECT_EQ (path.getBounds(), juce::Rectangle<float> (1.0f, 80.0f, 4.0f, 20.0f));
    EXPECT_TRUE (makeSideAboveMidPath (mid, mid).isEmpty());
}
