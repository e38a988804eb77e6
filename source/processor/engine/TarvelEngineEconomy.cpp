// The economy path: the linear network filter between half-band resamplers, with two
// first-order high-pass sections standing in for the amplifier's and the iron
// stage's low-frequency loss.

#include "processor/engine/TarvelEngine.h"

#include "processor/engine/AtomicPeak.h"
#include "processor/engine/EqFilterPair.h"

#include <algorithm>
#include <cmath>

// Any other channel count processes nothing, but the fade still advances. It moves k times the
// upsampling factor, matching the weight index i * factor + j used for each sample.
void TarvelEngine::processEconomy (float* const* channels, int numChannels, int start, int k)
{
    if (numChannels == 2)
        processEconomyChannels<2> (channels, start, k);
    else if (numChannels == 1)
        processEconomyChannels<1> (channels, start, k);

    economyFade.advance (k * (iirMode == 2 ? 4 : (iirMode == 1 ? 2 : 1)));
}

// Channels never interact, so both are stepped together sample by sample: the pair
// kernels give each channel exactly what the one-channel kernels would.
template <int N>
void TarvelEngine::processEconomyChannels (float* const* channels, int start, int k)
{
    // factor is the number of oversampled samples per host sample: 4, 2 or 1 for iirMode 2, 1 or
    // 0. Any nonzero EQ variant selects loss sections 1.
    const int factor = iirMode == 2 ? 4 : (iirMode == 1 ? 2 : 1);
    const bool fading = economyFade.active;
    const bool lossOn = settings.ampModelOn;
    const int v = settings.eq.variant == 0 ? 0 : 1;

    double gainIn[controlPeriod], gainExtra[controlPeriod], gainOut[controlPeriod];
    fillGainRamps (k, gainIn, gainExtra, gainOut);

    double inPeak[N] {}, circuitPeakValue[N] {}, outPeak[N] {};

    for (int i = 0; i < k; ++i)
    {
        // s[c] holds up to four oversampled samples of channel c, and only the first factor
        // entries are used.
        double x[N], s[N][4];

        for (int c = 0; c < N; ++c)
        {
            x[c] = channels[c][start + i] * gainIn[i];
            inPeak[c] = std::max (inPeak[c], std::abs (x[c]));
        }

        if constexpr (N == 2)
        {
            // The first stage gives two samples per channel, and each is upsampled again, filling
            // s[c][0..1] and then s[c][2..3] in time order.
            if (iirMode == 2)
            {
                double first[2][2];
                halfBandPairUp1.upsample (x[0], x[1], first[0], first[1]);
                halfBandPairUp2.upsample (first[0][0], first[1][0], s[0], s[1]);
                halfBandPairUp2.upsample (first[0][1], first[1][1], s[0] + 2, s[1] + 2);
            }
            else if (iirMode == 1)
            {
                halfBandPairUp1.upsample (x[0], x[1], s[0], s[1]);
            }
            else
            {
                s[0][0] = x[0];
                s[1][0] = x[1];
            }

            for (int j = 0; j < factor; ++j)
            {
                double y[2];
                // Kernel and state 0 hold the current network and 1 the one being faded out. Both
                // run on the same samples while the fade lasts, and w weights the new network
                // against 1 - w for the old.
                processEqFilterPair (economyKernels[0], economyPairStates[0], s[0][j], s[1][j], y[0], y[1]);

                if (fading)
                {
                    double old[2];
                    processEqFilterPair (economyKernels[1], economyPairStates[1], s[0][j], s[1][j], old[0], old[1]);
                    const double w = economyFade.weight (i * factor + j);
                    for (int c = 0; c < 2; ++c)
                        y[c] = (1.0 - w) * old[c] + w * y[c];
                }

                // The extra gain of host sample i applies to all of its oversampled samples.
                s[0][j] = y[0] * gainExtra[i];
                s[1][j] = y[1] * gainExtra[i];
            }
        }
        else
        {
            if (iirMode == 2)
            {
                double a, b;
                halfBandUp1[0].upsample (x[0], a, b);
                halfBandUp2[0].upsample (a, s[0][0], s[0][1]);
                halfBandUp2[0].upsample (b, s[0][2], s[0][3]);
            }
            else if (iirMode == 1)
            {
                halfBandUp1[0].upsample (x[0], s[0][0], s[0][1]);
            }
            else
            {
                s[0][0] = x[0];
            }

            for (int j = 0; j < factor; ++j)
            {
                double y = EqNetworkFilter::processSample (economyFilters[0], economyStates[0][0], s[0][j]);

                if (fading)
                {
                    const double old = EqNetworkFilter::processSample (economyFilters[1], economyStates[1][0], s[0][j]);
                    const double w = economyFade.weight (i * factor + j);
                    y = (1.0 - w) * old + w * y;
                }

                s[0][j] = y * gainExtra[i];
            }
        }

        double z[N];

        if constexpr (N == 2)
        {
            if (iirMode == 2)
            {
                double p[2], q[2];
                // Each down-stage takes two samples per channel, returns channel 0's result and
                // writes channel 1's into its last argument. p and q then form each channel's pair
                // for the final stage.
                p[0] = halfBandPairDown2.downsample (s[0], s[1], p[1]);
                q[0] = halfBandPairDown2.downsample (s[0] + 2, s[1] + 2, q[1]);
                const double first[2] = { p[0], q[0] }, second[2] = { p[1], q[1] };
                z[0] = halfBandPairDown1.downsample (first, second, z[1]);
            }
            else if (iirMode == 1)
            {
                z[0] = halfBandPairDown1.downsample (s[0], s[1], z[1]);
            }
            else
            {
                z[0] = s[0][0];
                z[1] = s[1][0];
            }
        }
        else
        {
            if (iirMode == 2)
            {
                const double p = halfBandDown2[0].downsample (s[0][0], s[0][1]);
                const double q = halfBandDown2[0].downsample (s[0][2], s[0][3]);
                z[0] = halfBandDown1[0].downsample (p, q);
            }
            else if (iirMode == 1)
            {
                z[0] = halfBandDown1[0].downsample (s[0][0], s[0][1]);
            }
            else
            {
                z[0] = s[0][0];
            }
        }

        // b is this sample's bypass mix, filled in before the piece runs: 0 keeps only the path
        // and 1 only the delayed dry signal.
        const double b = bypassRamp[i];

        for (int c = 0; c < N; ++c)
        {
            // Both sections run at the host rate after downsampling, amplifier section first, and
            // each channel has its own two states.
            if (lossOn)
            {
                z[c] = processHighPass (lossHighPass[v], lossHighPassState[c][0], z[c]);
                z[c] = processHighPass (lossHighPass[2 + v], lossHighPassState[c][1], z[c]);
            }

            circuitPeakValue[c] = std::max (circuitPeakValue[c], std::abs (z[c]));

            float& sample = channels[c][start + i];
            // readDry receives the input before the sample is overwritten, so the ring stores the
            // input and returns it delayed.
            const double dry = readDry (c, sample, i);
            sample = (float) ((1.0 - b) * z[c] * gainOut[i] + b * dry);
            outPeak[c] = std::max (outPeak[c], (double) std::abs (sample));
        }
    }

    // Peaks are gathered locally and raised on the shared atomics once per piece.
    for (int c = 0; c < N; ++c)
    {
        raisePeak (inputPeak[c], (float) inPeak[c]);
        raisePeak (circuitPeak[c], (float) circuitPeakValue[c]);
        raisePeak (outputPeak[c], (float) outPeak[c]);
    }
}

template void TarvelEngine::processEconomyChannels<1> (float* const*, int, int);
template void TarvelEngine::processEconomyChannels<2> (float* const*, int, int);
