/*
 * Tests the chain that takes host audio up to the network rate, halves it to the circuit rate, and
 * brings it back down to the host rate. prepare picks both factors and three FIR designs from the
 * host rate, and these determine a fixed latency in host samples. impulseThrough pushes one host
 * sample at a time through upsample, halve and downsample, in that order, for one or two channels.
 * The tests check each factor, tap count and latency, that an impulse peaks exactly at the latency
 * with a symmetric response, and that reset leaves every stage silent.
 */
#include "engine/ResamplerChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace tarvengine;

namespace
{
// The expected factors, the tap counts of the three designs, and the latency in host samples for
// one host rate.
struct ChainCase
{
    double rate;
    int networkFactor, circuitFactor;
    size_t upTaps, halfTaps, downTaps;
    int latency;
};

// At 384 kHz both factors are 1 and every design is a single tap, so the latency is 0. At 192 kHz
// the circuit factor is 1 and only the down design collapses.
const ChainCase chainCases[] = {
    { 44100.0, 8, 4, 561, 33, 281, 72 },
    { 48000.0, 8, 4, 561, 33, 281, 72 },
    { 88200.0, 4, 2, 281, 25, 141, 73 },
    { 96000.0, 4, 2, 161, 25, 81, 43 },
    { 192000.0, 2, 1, 25, 25, 1, 12 },
    { 384000.0, 1, 1, 1, 1, 1, 0 },
};

// An impulse through the whole chain, one host sample at a time, on `channels` channels.
template <int channels>
std::vector<double> impulseThrough (ResamplerChain& chain, int length, bool impulse = true)
{
    std::vector<double> out;

    for (int n = 0; n < length; ++n)
    {
        const float x[2] = { n == 0 && impulse ? 1.0f : 0.0f, n == 0 && impulse ? -1.0f : 0.0f };
        const float* input[2] = { &x[0], &x[1] };
        const double gain = 1.0;
        // Sized for the largest factors, 8 at the network rate and 4 at the circuit rate, with one
        // host sample per call.
        double network[2][8], circuit[2][4], host[2][1];
        double* atNetwork[2] = { network[0], network[1] };
        double* atCircuit[2] = { circuit[0], circuit[1] };
        double* atHost[2] = { host[0], host[1] };

        chain.upsample<channels> (input, &gain, 1, atNetwork);
        chain.halve<channels> (atNetwork, 1, atCircuit);
        chain.downsample<channels> (atCircuit, 1, atHost);
        out.push_back (host[0][0]);

        if (channels == 2)
        {
            EXPECT_EQ (host[1][0], -host[0][0]) << n;
        }
    }

    return out;
}
} // namespace

TEST (ResamplerChain, FactorsDesignsAndLatencyFollowTheHostRate)
{
    for (const auto& c : chainCases)
    {
        SCOPED_TRACE (c.rate);
        ResamplerChain chain;
        chain.prepare (c.rate, 16);

        EXPECT_EQ (chain.getNetworkFactor(), c.networkFactor);
        EXPECT_EQ (chain.getCircuitFactor(), c.circuitFactor);
        EXPECT_EQ (chain.getUpDesign().taps.size(), c.upTaps);
        EXPECT_EQ (chain.getHalfDesign().taps.size(), c.halfTaps);
        EXPECT_EQ (chain.getDownDesign().taps.size(), c.downTaps);
        EXPECT_EQ (chain.getLatency(), c.latency);
    }
}

TEST (ResamplerChain, AnImpulseArrivesExactlyAfterTheLatencyWithLinearPhase)
{
    for (const auto& c : chainCases)
    {
        SCOPED_TRACE (c.rate);
        ResamplerChain chain;
        chain.prepare (c.rate, 16);

        // The comma operator resets the chain between the mono run and the stereo run; braced-list
        // elements are evaluated in order, so the stereo run starts from silence.
        for (const auto& out : { impulseThrough<1> (chain, 200), (chain.reset(), impulseThrough<2> (chain, 200)) })
        {
            const auto peak = std::max_element (out.begin(), out.end(),
                                                [] (double a, double b) { return std::abs (a) < std::abs (b); });
            EXPECT_EQ (peak - out.begin(), chain.getLatency());
            EXPECT_GT (*peak, 0.8);

            // Linear phase: the response is symmetric about its peak.
            const int centre = (int) (peak - out.begin());
            // At latency 0 the loop is empty, and only the peak itself is checked.
            for (int d = 1; d <= centre; ++d)
                EXPECT_NEAR (out[(size_t) (centre - d)], out[(size_t) (centre + d)], 1e-9) << d;
        }
    }
}

TEST (ResamplerChain, ResetSilencesEveryStage)
{
    ResamplerChain chain;
    chain.prepare (48000.0, 16);
    (void) impulseThrough<2> (chain, 30);
    chain.reset();

    // With impulse false, every input is zero, so any nonzero output could only come from history
    // that reset failed to clear.
    for (double y : impulseThrough<2> (chain, 200, false))
        ASSERT_EQ (y, 0.0);
}
