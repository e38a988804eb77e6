#pragma once

#include "engine/FirDesign.h"
#include "engine/FirResampler.h"

namespace tarvengine
{

// The full path's linear-phase resamplers: up by L from the host rate to the
// network rate, down by two to the circuit rate (when L is 2 or more) and down by
// M back to the host rate. L and M follow the host rate, so that the network
// runs near 350 kHz and the amplifier near 175 kHz whatever the host sends. One
// channel runs alone, two are stepped together by the resamplers' pair forms.
class ResamplerChain
{
public:
    static constexpr int maxNetworkFactor = 8;

    // Message thread. `maxBlock`: the most host samples one call is given.
    void prepare (double sampleRate, int maxBlock);
    void reset();

    int getNetworkFactor() const noexcept { return networkFactor; }
    int getCircuitFactor() const noexcept { return circuitFactor; }
    // Host samples from an impulse at the input to its peak at the output.
    int getLatency() const noexcept { return latency; }

    const FirDesign& getUpDesign() const noexcept { return upDesign; }
    const FirDesign& getHalfDesign() const noexcept { return halfDesign; }
    const FirDesign& getDownDesign() const noexcept { return downDesign; }

    // k host samples, each times its gain, to k * L network samples per channel.
    template <int numChannels>
    void upsample (const float* const* input, const double* gain, int k, double* const* network) noexcept
    {
        const int L = networkFactor;
        int i = 0;
        if constexpr (numChannels == 2)
        {
            for (; i + 2 <= k; i += 2)
            {
                const double x[4] = { input[0][i] * gain[i], input[1][i] * gain[i], input[0][i + 1] * gain[i + 1],
                                      input[1][i + 1] * gain[i + 1] };
                double* const out[4] = { network[0] + i * L, network[1] + i * L, network[0] + (i + 1) * L,
                                         network[1] + (i + 1) * L };
                upPair.upsampleTwoPairs (x, out);
            }
        }

        for (; i < k; ++i)
        {
            if constexpr (numChannels == 2)
                upPair.upsamplePair (input[0][i] * gain[i], input[1][i] * gain[i], network[0] + i * L, network[1] + i * L);
            else
                up.upsample (input[0][i] * gain[i], network[0] + i * L);
        }
    }

    // k * L network samples to k * M circuit samples per channel.
    template <int numChannels>
    void halve (const double* const* network, int k, double* const* circuit) noexcept
    {
        halveThrough<numChannels> (half, halfPair, network, k, circuit);
    }

    // The old chain of a fade of the network and the amplifier together has its own
    // decimation by two, which starts from the same past as the present one.
    void forkHalve() noexcept
    {
        halfApart.copyHistoryFrom (half);
        halfPairApart.copyHistoryFrom (halfPair);
    }

    // As halve, through the old chain's decimator.
    template <int numChannels>
    void halveApart (const double* const* network, int k, double* const* circuit) noexcept
    {
        halveThrough<numChannels> (halfApart, halfPairApart, network, k, circuit);
    }

    // k * M circuit samples back to k host samples per channel.
    template <int numChannels>
    void downsample (const double* const* circuit, int k, double* const* host) noexcept
    {
        if constexpr (numChannels == 2)
            downPair.downsamplePairBlock (circuit[0], circuit[1], k, host[0], host[1]);
        else
            down.downsampleBlock (circuit[0], k, host[0]);
    }

private:
    template <int numChannels>
    void halveThrough (FirResampler& one, FirResampler& pair, const double* const* network, int k,
                       double* const* circuit) noexcept
    {
        if (networkFactor >= 2)
        {
            if constexpr (numChannels == 2)
                pair.downsamplePairBlock (network[0], network[1], k * circuitFactor, circuit[0], circuit[1]);
            else
                one.downsampleBlock (network[0], k * circuitFactor, circuit[0]);
        }
        else
        {
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < k; ++i)
                    circuit[c][i] = network[c][i];
        }
    }

    int networkFactor = 8, circuitFactor = 4;
    int latency = 0;
    FirDesign upDesign, halfDesign, downDesign;
    FirResampler up, half, down;             // one channel
    FirResampler upPair, halfPair, downPair; // two channels, interleaved
    FirResampler halfApart, halfPairApart;   // the old chain's, during a joint fade
};

} // namespace tarvengine
