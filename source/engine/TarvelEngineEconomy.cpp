// The economy path's piece: the input level, the path itself and the output mix.

#include "engine/TarvelEngine.h"

#include <algorithm>
#include <cmath>

namespace tarvengine
{

void TarvelEngine::processEconomy (float* const* channels, int numChannels, int start, int k)
{
    if (numChannels == 2)
        processEconomyChannels<2> (channels, start, k);
    else if (numChannels == 1)
        processEconomyChannels<1> (channels, start, k);

    // Runs even when no channel was processed (a count of 0), so the economy section's sample
    // count stays in step with the host.
    economy.advance (k);
}

template <int N>
void TarvelEngine::processEconomyChannels (float* const* channels, int start, int k)
{
    // A piece is never longer than controlPeriod samples, because process cuts pieces at the
    // control-period boundary, so these fixed arrays are enough.
    double gainIn[controlPeriod], gainExtra[controlPeriod], gainOut[controlPeriod];
    fillGainRamps (k, gainIn, gainExtra, gainOut);

    double hostRate[N][controlPeriod];
    double* samples[N];
    double inPeak[N] {};

    for (int c = 0; c < N; ++c)
    {
        samples[c] = hostRate[c];

        for (int i = 0; i < k; ++i)
        {
            // The input gain is applied here at the host rate, and the input meter reads the level
            // after that gain.
            samples[c][i] = channels[c][start + i] * gainIn[i];
            inPeak[c] = std::max (inPeak[c], std::abs (samples[c][i]));
        }
    }

    economy.process<N> (samples, k, gainExtra, settings.ampModelOn, settings.eq.variant);
    // The buffers handed to economy.process are passed on as the wet signal.
    mixOutput<N, false> (channels, start, k, samples, gainOut, inPeak);
}

template void TarvelEngine::processEconomyChannels<1> (float* const*, int, int);
template void TarvelEngine::processEconomyChannels<2> (float* const*, int, int);

} // namespace tarvengine
