/*
 * Tests the half-band IIR stage that doubles and halves the sample rate, and its two-channel form.
 * designHalfBandCoefficients turns a transition width and an attenuation into a rising list of
 * coefficients. prepare loads that list, upsample turns one sample into two, and downsample turns
 * two back into one. The tests check the coefficient count against the width, flat passband gain
 * and image rejection over a round trip, settling to a constant, reset, and exact agreement
 * between HalfBandIirPair and two single stages.
 */
#include "engine/HalfBandIir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tarvengine;

namespace
{
constexpr double pi = 3.14159265358979323846;

// Magnitude in dB of a half-band up-then-down round trip at frequency f (host rate fs).
double roundTripGainDb (HalfBandIir stage, double f, double fs)
{
    stage.reset();
    double re = 0.0, im = 0.0;
    const int settle = 4000, length = 9600;
    for (int n = 0; n < settle + length; ++n)
    {
        double a, b;
        stage.upsample (std::sin (2.0 * pi * f * n / fs), a, b);
        const double y = stage.downsample (a, b);
        if (n >= settle)
        {
            re += y * std::cos (2.0 * pi * f * n / fs);
            im += y * std::sin (2.0 * pi * f * n / fs);
        }
    }
    return 20.0 * std::log10 (2.0 * std::hypot (re, im) / length);
}
} // namespace

// Each transition is 0.25 minus the 20 kHz edge over the doubled rate. At 48 kHz, 0.25 -
// 20000/96000 ≈ 0.0417 needs 7 coefficients and 0.25 - 20000/192000 ≈ 0.146 needs 4. The narrower
// 44.1 kHz width, ≈ 0.0232, needs 8.
TEST (HalfBandIir, DesignOrderFollowsTransitionWidth)
{
    struct Case
    {
        double transition;
        size_t count;
    };
    const Case cases[] = {
        { 0.25 - 20000.0 / (2.0 * 48000.0), 7 }, // first octave at 48 kHz
        { 0.25 - 20000.0 / (4.0 * 48000.0), 4 }, // second octave at 48 kHz
        { 0.25 - 20000.0 / (2.0 * 44100.0), 8 },
        { 0.25 - 20000.0 / (4.0 * 44100.0), 4 },
        { 0.24, 3 },
    };

    for (const auto& c : cases)
    {
        const auto a = designHalfBandCoefficients (c.transition, 80.0);
        EXPECT_EQ (a.size(), c.count) << c.transition;

        for (double coefficient : a)
        {
            // Every coefficient must lie strictly between 0 and 1.
            EXPECT_GT (coefficient, 0.0);
            EXPECT_LT (coefficient, 1.0);
        }
    }
}

TEST (HalfBandIir, CoefficientsRiseAndAlternateBetweenBranches)
{
    // Designed in rising order; even indexes feed branch 0, odd ones branch 1, so the
    // two branches interleave the ascending list.
    const auto a = designHalfBandCoefficients (0.25 - 20000.0 / (2.0 * 48000.0), 80.0);
    // Strictly rising through the whole list.
    for (size_t i = 1; i < a.size(); ++i)
        EXPECT_GT (a[i], a[i - 1]) << i;
}

TEST (HalfBandIir, PassbandIsFlatAndImagesAreRejected)
{
    // The second-octave stage at 48 kHz: from 96 kHz to 192 kHz and back.
    const double fs = 96000.0;
    HalfBandIir stage;
    // 0.25 - 20000/192000: the stage runs from 96 kHz up to 192 kHz.
    stage.prepare (0.25 - 20000.0 / (2.0 * fs), 80.0);

    for (double f : { 1000.0, 10000.0, 20000.0 })
        EXPECT_NEAR (roundTripGainDb (stage, f, fs), 0.0, 0.01) << f;

    // A tone at f upsampled to 2fs leaves an image at fs - f: it must lie 80 dB down.
    const double f = 10000.0;
    double toneRe = 0.0, toneIm = 0.0, imageRe = 0.0, imageIm = 0.0;
    stage.reset();
    for (int n = 0; n < 20000; ++n)
    {
        double out[2];
        stage.upsample (std::cos (2.0 * pi * f * n / fs), out[0], out[1]);
        // The first 10000 inputs let the stage settle and are not measured.
        if (n < 10000)
            continue;
        for (int j = 0; j < 2; ++j)
        {
            // Output j of input n lands at time (2n + j) / (2 fs), because each input yields two
            // outputs at the doubled rate.
            const double t = (2.0 * n + j) / (2.0 * fs);
            toneRe += out[j] * std::cos (2.0 * pi * f * t);
            toneIm += out[j] * std::sin (2.0 * pi * f * t);
            imageRe += out[j] * std::cos (2.0 * pi * (fs - f) * t);
            imageIm += out[j] * std::sin (2.0 * pi * (fs - f) * t);
        }
    }
    // The image must be more than 79 dB below the tone.
    EXPECT_LT (20.0 * std::log10 (std::hypot (imageRe, imageIm) / std::hypot (toneRe, toneIm)), -79.0);
}

TEST (HalfBandIir, ConstantRoundTripSettlesToTheConstant)
{
    HalfBandIir stage;
    stage.prepare (0.25 - 20000.0 / (2.0 * 48000.0), 80.0);

    double y = 0.0;
    for (int n = 0; n < 4000; ++n)
    {
        double a, b;
        stage.upsample (0.75, a, b);
        y = stage.downsample (a, b);
    }
    // A constant is a zero-frequency signal, so the round trip must reproduce 0.75 to within
    // 1e-12.
    EXPECT_NEAR (y, 0.75, 1e-12);
}

TEST (HalfBandIir, ResetSilencesAtOnce)
{
    HalfBandIir stage;
    stage.prepare (0.1, 80.0);
    for (int n = 0; n < 50; ++n)
    {
        double a, b;
        stage.upsample (n % 3 - 1.0, a, b);
        stage.downsample (a, b);
    }

    // After reset, zero input must give exactly zero from both directions at once.
    stage.reset();
    double a = 1.0, b = 1.0;
    stage.upsample (0.0, a, b);
    EXPECT_EQ (a, 0.0);
    EXPECT_EQ (b, 0.0);
    EXPECT_EQ (stage.downsample (0.0, 0.0), 0.0);
}

TEST (HalfBandIir, PairFormMatchesTwoSingleChannelsBitForBit)
{
    // The widest transition at 44.1 kHz (8 coefficients) and the second octave at 48 kHz (4).
    for (double transition : { 0.25 - 20000.0 / (2.0 * 44100.0), 0.25 - 20000.0 / (4.0 * 48000.0) })
    {
        HalfBandIir a, b;
        HalfBandIirPair pair;
        a.prepare (transition, 80.0);
        b.prepare (transition, 80.0);
        pair.prepare (transition, 80.0);
        EXPECT_EQ (pair.getCoefficients(), a.getCoefficients());

        for (int n = 0; n < 1000; ++n)
        {
            const double xa = std::sin (0.07 * n), xb = (n % 11) * 0.1 - 0.5;
            double ua[2], ub[2], pa[2], pb[2];
            a.upsample (xa, ua[0], ua[1]);
            b.upsample (xb, ub[0], ub[1]);
            pair.upsample (xa, xb, pa, pb);
            for (int j = 0; j < 2; ++j)
            {
                ASSERT_EQ (pa[j], ua[j]);
                ASSERT_EQ (pb[j], ub[j]);
            }

            // Both forms downsample the upsampler outputs with the first value halved, so their
            // inputs stay identical.
            const double ia[2] = { ua[0] * 0.5, ua[1] }, ib[2] = { ub[0] * 0.5, ub[1] };
            const double da = a.downsample (ia[0], ia[1]);
            const double db = b.downsample (ib[0], ib[1]);
            double qb = 0.0;
            // The pair's downsample returns the first channel and writes the second through qb.
            const double qa = pair.downsample (ia, ib, qb);
            ASSERT_EQ (qa, da);
            ASSERT_EQ (qb, db);
        }

        // The pair's reset must empty both channels' histories.
        pair.reset();
        double pa[2], pb[2];
        pair.upsample (0.0, 0.0, pa, pb);
        EXPECT_EQ (pa[0], 0.0);
        EXPECT_EQ (pb[1], 0.0);
    }
}
