// The network section's two-channel step carries both channels' states in the
// lanes of vectors through a block and writes them back at its end: each channel
// gets, bit for bit, what a one-channel section gives it, across blocks of any
// length, a switch's cross-fade (mixed or apart), in the SSE2 and the AVX
// encoding, and the input core's work counts.

#include "engine/NetworkSection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace tarvengine;

namespace
{
bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof (double)) == 0; }

TEST (NetworkSection, TheTwoChannelStepGivesEachChannelTheOneChannelBits)
{
    const tarvcircuit::ComponentTable& table = *tarvcircuit::defaultComponentTable();
    const double rate = 8 * 44100.0;
    tarvcircuit::EqSettings eq;
    eq.lowBoost = 0.7;
    eq.highLevel = 0.6;

    for (const int variant : { 0, 1, 2 })
    {
        // The stereo step in either encoding, the fade mixed or apart.
        const bool apartWhileFading = variant == 1, narrow = variant == 2;
        NetworkSection pair, single[2];
        pair.useNarrowVectors (narrow);
        for (auto* s : { &pair, &single[0], &single[1] })
        {
            s->prepare (rate);
            s->rebuild (eq, false, table);
        }

        const int blocks[] = { 64, 1, 37, 128, 8, 200 };
        int n = 0;
        for (int b = 0; b < 40; ++b)
        {
            const int count = blocks[b % 6];
            if (b == 12 || b == 30) // a switch: the input transformer out, then back in
                for (auto* s : { &pair, &single[0], &single[1] })
                {
                    s->startCrossFade();
                    tarvcircuit::EqSettings changed = eq;
                    changed.midFreq = b == 12 ? 4 : 1;
                    changed.xfOn = b != 12;
                    s->rebuild (changed, false, table);
                }

            // Loud, different on the two sides, so the cores work in both directions.
            std::vector<double> x[2], y[2], oldX[2], oldY[2];
            for (int c = 0; c < 2; ++c)
            {
                for (int i = 0; i < count; ++i)
                    x[c].push_back (8.0 * std::sin (0.003 * (n + i) * (1 + c)) + 0.5 * std::sin (0.9 * (n + i) + c));
                y[c] = x[c];
                oldX[c].assign ((size_t) count, 0.0);
                oldY[c].assign ((size_t) count, 0.0);
            }
            const std::vector<double> extra ((size_t) count, 0.9);
            const bool apart = apartWhileFading && pair.isFading();

            double* pairSamples[2] = { x[0].data(), x[1].data() };
            double* pairApart[2] = { oldX[0].data(), oldX[1].data() };
            pair.process<2> (pairSamples, count, 1, extra.data(), apart ? pairApart : nullptr);
            pair.advance (count);
            for (int c = 0; c < 2; ++c)
            {
                double* samples[1] = { y[c].data() };
                double* old[1] = { oldY[c].data() };
                single[c].process<1> (samples, count, 1, extra.data(), apart ? old : nullptr);
                single[c].advance (count);
            }

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < count; ++i)
                {
                    ASSERT_TRUE (sameBits (x[c][(size_t) i], y[c][(size_t) i])) << c << " " << n + i;
                    ASSERT_TRUE (sameBits (oldX[c][(size_t) i], oldY[c][(size_t) i])) << c << " " << n + i;
                }
            n += count;
        }

        SolverWork pairWork, singleWork;
        pair.addSolverWork (pairWork);
        single[0].addSolverWork (singleWork);
        single[1].addSolverWork (singleWork);
        EXPECT_GT (pairWork.inputCoreSolves, 0u);
        EXPECT_EQ (pairWork.inputCoreSolves, singleWork.inputCoreSolves);
        EXPECT_EQ (pairWork.inputCoreIterations, singleWork.inputCoreIterations);
    }
}
} // namespace
