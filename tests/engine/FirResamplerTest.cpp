/*
 * Tests the Kaiser-window FIR design and the polyphase resampler built from it.
 * designKaiserLowpass fills a FirDesign with a factor and symmetric taps; FirResampler::prepare or
 * preparePair splits those taps into one phase per output sample. The resampler then interpolates
 * one host sample into factor fast samples, or decimates factor fast samples into one. The tests
 * check tap counts, response shape and delay. They also check that the pair, narrow-vector,
 * two-pair and block forms reproduce the single-channel results exactly, and that clear empties
 * the history.
 */
#include "engine/FirDesign.h"
#include "engine/FirResampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

using namespace tarvengine;

namespace
{
// Used to build the tone phases in the frequency response sum.
constexpr double pi = 3.14159265358979323846;

// The interpolation filter the engine designs for a 48 kHz host.
FirDesign upDesignAt48k()
{
    FirDesign d;
    // Fast rate 384 kHz at factor 8 with 100 dB attenuation; pass and stop edges add to 48000, so
    // the transition band sits symmetrically around 24 kHz.
    designKaiserLowpass (d, 8 * 48000.0, 8, 21768.0, 26232.0, 100.0, 0);
    return d;
}
} // namespace

TEST (FirDesign, BesselI0MatchesKnownValues)
{
    EXPECT_DOUBLE_EQ (besselI0 (0.0), 1.0);
    EXPECT_NEAR (besselI0 (1.0), 1.2660658777520082, 1e-15);
    // I0(10) is about 2816, so the check is relative rather than absolute.
    EXPECT_NEAR (besselI0 (10.0) / 2815.7166284662544, 1.0, 1e-14);
}

TEST (FirDesign, EngineUpDesignAt48kHasTheExpectedShape)
{
    const FirDesign d = upDesignAt48k();
    ASSERT_EQ (d.factor, 8);
    // 561 taps: with multiple 0 the length follows 2 * factor = 16, and 560 is a multiple of 16.
    ASSERT_EQ (d.taps.size(), 561u);

    // Taps summing to 1 give the prototype unit gain at zero frequency.
    EXPECT_NEAR (std::accumulate (d.taps.begin(), d.taps.end(), 0.0), 1.0, 1e-13);

    // Exact mirror symmetry is what makes the filter linear phase.
    for (size_t n = 0; n < d.taps.size(); ++n)
        EXPECT_EQ (d.taps[n], d.taps[d.taps.size() - 1 - n]) << n;

    FirResampler r;
    r.prepare (d);
    // 561 = 8 * 70 + 1, so phase 0 holds one extra tap (71) and phases 1 to 7 hold 70 each; the
    // phase length is the longest of these.
    EXPECT_EQ (r.getPhaseLength(), 71);
    EXPECT_EQ (r.getPhaseCount (0), 71);

    for (int p = 1; p < 8; ++p)
        EXPECT_EQ (r.getPhaseCount (p), 70) << p;
}

TEST (FirDesign, TapCountsFollowTheLengthMultiple)
{
    struct Case
    {
        double rate;
        int factor;
        double pass, stop;
        int multiple;
        size_t taps;
    };
    // The engine's designs at 48, 88.2 and 96 kHz (up, half and down filters).
    const Case cases[] = {
        { 384000.0, 2, 21768.0, 4 * 48000.0 - 21768.0, 16, 33 },
        { 192000.0, 4, 21768.0, 26232.0, 0, 281 },
        { 384000.0, 4, 40000.0, 56000.0, 0, 161 },
        { 384000.0, 2, 40000.0, 2 * 96000.0 - 40000.0, 8, 25 },
        { 192000.0, 2, 40000.0, 56000.0, 0, 81 },
        { 352800.0, 4, 40000.0, 48200.0, 0, 281 },
        { 176400.0, 2, 40000.0, 48200.0, 0, 141 },
    };

    for (const auto& c : cases)
    {
        FirDesign d;
        designKaiserLowpass (d, c.rate, c.factor, c.pass, c.stop, 100.0, c.multiple);
        EXPECT_EQ (d.taps.size(), c.taps) << c.rate << " x" << c.factor;
        // A multiple below 1 means 2 * factor. For example, 281 taps at factor 4 give 280 % 8 ==
        // 0, and 25 taps with multiple 8 give 24 % 8 == 0.
        const int multiple = c.multiple >= 1 ? c.multiple : 2 * c.factor;
        EXPECT_EQ ((d.taps.size() - 1) % (size_t) multiple, 0u);
    }
}

TEST (FirDesign, StopbandIsAttenuatedAndPassbandFlat)
{
    const FirDesign d = upDesignAt48k();
    const double rate = 8 * 48000.0;

    // Evaluates the filter's frequency response at f Hz against the 384 kHz tap rate and returns
    // its magnitude in dB.
    auto gainDb = [&] (double f) {
        double re = 0.0, im = 0.0;
        for (size_t n = 0; n < d.taps.size(); ++n)
        {
            re += d.taps[n] * std::cos (2.0 * pi * f * (double) n / rate);
            im -= d.taps[n] * std::sin (2.0 * pi * f * (double) n / rate);
        }
        return 20.0 * std::log10 (std::hypot (re, im));
    };

    // Flat to within 0.001 dB up to the 21768 Hz pass edge.
    for (double f : { 100.0, 1000.0, 10000.0, 20000.0, 21768.0 })
        EXPECT_NEAR (gainDb (f), 0.0, 0.001) << f;

    // From the 26232 Hz stop edge to near the 192 kHz Nyquist limit, each test frequency must be
    // at least 99 dB down, 1 dB short of the requested 100.
    for (double f : { 26232.0, 30000.0, 48000.0, 100000.0, 191000.0 })
        EXPECT_LT (gainDb (f), -99.0) << f;
}

// A factor of 0 is raised to 1, and the design collapses to a single unit tap.
TEST (FirDesign, FactorOneIsASingleUnitTap)
{
    FirDesign d;
    designKaiserLowpass (d, 48000.0, 0, 20000.0, 28000.0, 100.0, 0);
    EXPECT_EQ (d.factor, 1);
    ASSERT_EQ (d.taps.size(), 1u);
    EXPECT_EQ (d.taps[0], 1.0);
}

TEST (FirResampler, FactorOnePassesSamplesUnchangedBothWays)
{
    FirDesign d;
    designKaiserLowpass (d, 48000.0, 1, 20000.0, 28000.0, 100.0, 0);

    // The mono and pair forms are each checked for pass-through at factor 1.
    FirResampler mono, pair;
    mono.prepare (d);
    pair.preparePair (d);

    for (double x : { 0.25, -1.5, 3.0e-9 })
    {
        double out = 0.0, left = 0.0, right = 0.0;
        mono.upsample (x, &out);
        EXPECT_EQ (out, x);
        // At factor 1, downsample reads a single fast sample, the one just written.
        EXPECT_EQ (mono.downsample (&x), x);

        const double other = -x;
        pair.upsamplePair (x, other, &left, &right);
        EXPECT_EQ (left, x);
        EXPECT_EQ (right, other);
        // downsamplePair writes its two results through the reference arguments, here left and
        // right.
        pair.downsamplePair (&x, &other, left, right);
        EXPECT_EQ (left, x);
        EXPECT_EQ (right, other);
    }
}

// 200 host samples fill the 71-tap phase history with the constant, so every one of the 8 outputs
// settles near 0.5.
TEST (FirResampler, InterpolatorPassesAConstantAtItsLevel)
{
    const FirDesign d = upDesignAt48k();
    FirResampler r;
    r.prepare (d);

    double out[8] {};
    for (int n = 0; n < 200; ++n)
        r.upsample (0.5, out);

    // The 1e-4 tolerance allows for the small differences in gain between phases.
    for (double y : out)
        EXPECT_NEAR (y, 0.5, 1e-4);
}

// A 161-tap design has 80 fast samples of group delay, which is 20 host samples at factor 4. Up
// then down adds to 40.
TEST (FirResampler, UpThenDownDelaysAnImpulseByTheSumOfGroupDelays)
{
    // Up by 4 then down by 4 with 161/161-tap designs: 20 + 20 host samples.
    FirDesign up, down;
    designKaiserLowpass (up, 4 * 96000.0, 4, 40000.0, 56000.0, 100.0, 0);
    designKaiserLowpass (down, 4 * 96000.0, 4, 40000.0, 56000.0, 100.0, 0);
    FirResampler u, dn;
    u.prepare (up);
    dn.prepare (down);

    std::vector<double> out;
    for (int n = 0; n < 100; ++n)
    {
        double fast[4];
        u.upsample (n == 0 ? 1.0 : 0.0, fast);
        out.push_back (dn.downsample (fast));
    }

    const auto peak = std::max_element (out.begin(), out.end(),
                                        [] (double a, double b) { return std::abs (a) < std::abs (b); });
    EXPECT_EQ (peak - out.begin(), 40);
    // The peak falls within 0.8 plus or minus 0.2, not at exactly 1, because the impulse is spread
    // over the fast rate.
    EXPECT_NEAR (*peak, 0.8, 0.2);
}

TEST (FirResampler, PairFormsMatchTwoSingleChannels)
{
    // The engine's interpolators and decimators at 48, 96 and 192 kHz; the pair form
    // runs in 128-bit and, where the processor has them, 256-bit vectors.
    struct Case
    {
        double rate;
        int factor;
        double pass, stop;
    };
    // The third case's stop edge is 192000 - 40000.
    const Case cases[] = { { 8 * 48000.0, 8, 21768.0, 26232.0 }, { 4 * 96000.0, 4, 40000.0, 56000.0 }, { 2 * 192000.0, 2, 40000.0, 152000.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.factor);
        FirDesign up, down;
        designKaiserLowpass (up, c.rate, c.factor, c.pass, c.stop, 100.0, 0);
        designKaiserLowpass (down, c.rate, c.factor, c.pass, c.stop, 100.0, 0);

        FirResampler upL, upR, upPair, upNarrow, downL, downR, downPair;
        upL.prepare (up);
        upR.prepare (up);
        upPair.preparePair (up);
        upNarrow.preparePair (up);
        // Forces the pair form onto 128-bit vectors, so both encodings are compared against the
        // single channels.
        upNarrow.useNarrowVectors (true);

        // The same inputs two at a time: each odd n completes a pair, whose first
        // outputs must be the last sample's.
        FirResampler upTwo[2];
        // Two-pair upsamplers, one wide and one forced narrow, fed the same inputs two host
        // samples at a time.
        for (auto& r : upTwo)
            r.preparePair (up);
        upTwo[1].useNarrowVectors (true);
        double twoInput[4], twoOut[2][4][8], lastA[8], lastB[8];
        downL.prepare (down);
        downR.prepare (down);
        downPair.preparePair (down);

        for (int n = 0; n < 300; ++n)
        {
            const double xl = std::sin (0.05 * n), xr = (n % 7) * 0.1 - 0.3;
            double a[8], b[8], pl[8], pr[8], nl[8], nr[8];
            upL.upsample (xl, a);
            upR.upsample (xr, b);
            upPair.upsamplePair (xl, xr, pl, pr);
            upNarrow.upsamplePair (xl, xr, nl, nr);

            for (int p = 0; p < c.factor; ++p)
            {
                ASSERT_EQ (a[p], pl[p]);
                ASSERT_EQ (b[p], pr[p]);
                ASSERT_EQ (a[p], nl[p]);
                ASSERT_EQ (b[p], nr[p]);
            }

            // twoInput is laid out as left then right for the even sample, followed by left then
            // right for the odd one.
            twoInput[2 * (n % 2)] = xl;
            twoInput[2 * (n % 2) + 1] = xr;
            // Runs only on odd n, once both samples of the pair have been stored.
            for (int w = 0; w < 2 && n % 2 == 1; ++w)
            {
                // The output rows are the first sample's left and right, then the second sample's
                // left and right.
                double* const out[4] = { twoOut[w][0], twoOut[w][1], twoOut[w][2], twoOut[w][3] };
                upTwo[w].upsampleTwoPairs (twoInput, out);
                for (int p = 0; p < c.factor; ++p)
                {
                    ASSERT_EQ (twoOut[w][0][p], lastA[p]) << w;
                    ASSERT_EQ (twoOut[w][1][p], lastB[p]) << w;
                    ASSERT_EQ (twoOut[w][2][p], a[p]) << w;
                    ASSERT_EQ (twoOut[w][3][p], b[p]) << w;
                }
            }
            // Saved after the check, so at the next odd n lastA and lastB hold the outputs of the
            // even sample before it.
            std::copy (a, a + c.factor, lastA);
            std::copy (b, b + c.factor, lastB);

            // The decimators take the single-channel upsampler outputs, so both decimator forms
            // see identical fast samples.
            const double yl = downL.downsample (a), yr = downR.downsample (b);
            double ql = 0.0, qr = 0.0;
            downPair.downsamplePair (a, b, ql, qr);
            ASSERT_EQ (yl, ql);
            ASSERT_EQ (yr, qr);
        }
    }
}

TEST (FirResampler, BlockDecimationMatchesOneGroupAtATime)
{
    // Blocks of every size up to the prepared maximum (and one beyond it, which falls
    // back to single groups), for one channel and for a pair, whose block form runs in
    // 128-bit and, where the processor has them, 256-bit vectors.
    FirDesign down;
    designKaiserLowpass (down, 4 * 48000.0, 4, 21768.0, 26232.0, 100.0, 0);

    FirResampler single, block, pairSingle, pairBlock, pairNarrow;
    single.prepare (down);
    // The second argument is the largest block, in groups, that the block form handles at once.
    block.prepare (down, 16);
    pairSingle.preparePair (down);
    pairBlock.preparePair (down, 16);
    pairNarrow.preparePair (down, 16);
    pairNarrow.useNarrowVectors (true);

    std::vector<double> left, right;
    for (int n = 0; n < 4 * 400; ++n)
    {
        left.push_back (std::sin (0.013 * n) + 0.1 * std::sin (1.7 * n));
        right.push_back ((n % 9) * 0.07 - 0.3);
    }

    int position = 0;
    // 17 exceeds the prepared 16, which exercises the fallback to single groups. The mix of sizes
    // also moves the history across block edges.
    for (int groups : { 1, 16, 3, 7, 17, 16, 2, 5, 8, 12, 16, 4, 9 })
    {
        double expectedL[32], expectedR[32], expectedMono[32], gotL[32], gotR[32], gotMono[32], narrowL[32], narrowR[32];
        for (int g = 0; g < groups; ++g)
        {
            // Each group is 4 fast samples at factor 4, starting at position + 4 * g.
            expectedMono[g] = single.downsample (left.data() + position + 4 * g);
            pairSingle.downsamplePair (left.data() + position + 4 * g, right.data() + position + 4 * g,
                                       expectedL[g], expectedR[g]);
        }

        block.downsampleBlock (left.data() + position, groups, gotMono);
        pairBlock.downsamplePairBlock (left.data() + position, right.data() + position, groups, gotL, gotR);
        pairNarrow.downsamplePairBlock (left.data() + position, right.data() + position, groups, narrowL, narrowR);

        for (int g = 0; g < groups; ++g)
        {
            ASSERT_EQ (gotMono[g], expectedMono[g]) << groups << " " << g;
            ASSERT_EQ (gotL[g], expectedL[g]) << groups << " " << g;
            ASSERT_EQ (gotR[g], expectedR[g]) << groups << " " << g;
            ASSERT_EQ (narrowL[g], expectedL[g]) << groups << " " << g;
            // The pair's left channel gets the same input as the mono decimator, so these results
            // must match too.
            ASSERT_EQ (expectedL[g], expectedMono[g]) << groups << " " << g;
            ASSERT_EQ (narrowR[g], expectedR[g]) << groups << " " << g;
        }

        // Advances past the fast samples consumed by this round.
        position += 4 * groups;
    }
}

TEST (FirResampler, ClearSilencesAtOnce)
{
    const FirDesign d = upDesignAt48k();
    FirResampler r, pair;
    r.prepare (d);
    pair.preparePair (d);

    double out[8], right[8];
    for (int n = 0; n < 50; ++n)
    {
        r.upsample (1.0, out);
        pair.upsamplePair (1.0, -1.0, out, right);
        r.downsample (out);
        // out[0] and right[0] only receive the unused decimator outputs.
        pair.downsamplePair (out, right, out[0], right[0]);
    }

    // After clear, the next outputs must be exactly zero, without any decaying tail from the
    // earlier constant input.
    r.clear();
    pair.clear();
    r.upsample (0.0, out);
    for (double y : out)
        EXPECT_EQ (y, 0.0);
    const double zeros[8] {};
    EXPECT_EQ (r.downsample (zeros), 0.0);

    pair.upsamplePair (0.0, 0.0, out, right);
    for (int p = 0; p < 8; ++p)
    {
        EXPECT_EQ (out[p], 0.0);
        EXPECT_EQ (right[p], 0.0);
    }
}
