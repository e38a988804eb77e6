/*
 * Picks the up factor L and down factor M from the host rate, designs the three Kaiser lowpasses
 * around one pass edge, prepares every one- and two-channel resampler from them, and totals their
 * delays as the latency.
 */
#include "engine/ResamplerChain.h"

#include <algorithm>

namespace tarvengine
{

void ResamplerChain::prepare (double fs, int maxBlock)
{
    // At 44.1 kHz, L = 8 gives a network rate of 352.8 kHz and M = 4 gives a circuit rate of 176.4
    // kHz.
    if (fs <= 50000.0)
    {
        networkFactor = 8;
        circuitFactor = 4;
    }
    else if (fs <= 100000.0)
    {
        networkFactor = 4;
        circuitFactor = 2;
    }
    else if (fs <= 200000.0)
    {
        networkFactor = 2;
        circuitFactor = 1;
    }
    else
    {
        networkFactor = 1;
        circuitFactor = 1;
    }

    const int L = networkFactor, M = circuitFactor;
    // At 48 kHz the pass edge is 0.4535 fs = 21768 Hz, so the stop edge fs - passEdge is 26232 Hz.
    const double passEdge = std::min (0.4535 * fs, 40000.0);

    designKaiserLowpass (upDesign, L * fs, L, passEdge, fs - passEdge, 100.0, 0);

    if (L >= 2)
        designKaiserLowpass (halfDesign, L * fs, 2, passEdge, M * fs - passEdge, 100.0, 2 * L);
    else
        designKaiserLowpass (halfDesign, fs, 1, passEdge, fs - passEdge, 100.0, 0);

    designKaiserLowpass (downDesign, M * fs, M, passEdge, fs - passEdge, 100.0, 0);

    up.prepare (upDesign);
    half.prepare (halfDesign, maxBlock * M);
    down.prepare (downDesign, maxBlock);
    upPair.preparePair (upDesign);
    halfPair.preparePair (halfDesign, maxBlock * M);
    halfApart.prepare (halfDesign, maxBlock * M);
    halfPairApart.preparePair (halfDesign, maxBlock * M);
    downPair.preparePair (downDesign, maxBlock);

    const int upTaps = (int) upDesign.taps.size();
    const int halfTaps = (int) halfDesign.taps.size();
    const int downTaps = (int) downDesign.taps.size();
    // Each filter's centre delay, (taps - 1) / 2 at its input rate, is divided by that rate's
    // factor to give host samples; integer division truncates.
    latency = (upTaps - 1) / (2 * L)
              + (L >= 2 ? (halfTaps - 1) / (2 * L) : 0)
              + (M >= 2 ? (downTaps - 1) / (2 * M) : 0);
}

void ResamplerChain::reset()
{
    for (auto* r : { &up, &half, &down, &upPair, &halfPair, &downPair, &halfApart, &halfPairApart })
        r->clear();
}

} // namespace tarvengine
