// The economy path: the linear network filter between half-band resamplers, with two
// first-order high-pass sections standing in for the amplifier's and the iron
// stage's low-frequency loss.

#include "processor/TarvelEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Raises the cell to at least value without a lock: a failed compare_exchange_weak, spurious
    // or not, reloads current, and the loop ends once the cell holds value or more.
    void raiseCell (std::atomic<float>& cell, float value) noexcept
    {
        float current = cell.load (std::memory_order_relaxed);
        while (current < value && ! cell.compare_exchange_weak (current, value, std::memory_order_relaxed))
        {
        }
    }
}

void TarvelEngine::processEconomy (float* const* channels, int numChannels, int start, int k)
{
    // The oversampling factor: mode 2 runs two half-band stages (4x), mode 1 one stage (2x), and
    // any other mode none.
    const int factor = iirMode == 2 ? 4 : (iirMode == 1 ? 2 : 1);
    const int delay = latency.load (std::memory_order_relaxed);
    const bool fading = economyFade.active;
    const bool lossOn = settings.ampModelOn;
    const int v = settings.eq.variant == 0 ? 0 : 1;

    for (int c = 0; c < numChannels; ++c)
    {
        float* samples = channels[c] + start;
        double inPeak = 0.0, circuitPeakValue = 0.0, outPeak = 0.0;

        for (int i = 0; i < k; ++i)
        {
            const int offset = controlPosition + i;
            const double x = samples[i] * gainAt (0, offset);
            const double gainExtra = gainAt (1, offset);
            inPeak = std::max (inPeak, std::abs (x));

            // Holds the block's oversampled samples; only the first factor entries are filled and
            // used.
            double s[4];

            if (iirMode == 2)
            {
                double a, b;
                halfBandUp1[c].upsample (x, a, b);
                halfBandUp2[c].upsample (a, s[0], s[1]);
                // The second stage's upsampler for this channel runs on a and then on b, so its
                // state carries from the first call into the second.
                halfBandUp2[c].upsample (b, s[2], s[3]);
            }
            else if (iirMode == 1)
            {
                halfBandUp1[c].upsample (x, s[0], s[1]);
            }
            else
            {
                s[0] = x;
            }

            for (int j = 0; j < factor; ++j)
            {
                double y = EqNetworkFilter::processSample (economyFilters[0], economyStates[0][c], s[j]);

                if (fading)
                {
                    const double old = EqNetworkFilter::processSample (economyFilters[1], economyStates[1][c], s[j]);
                    // The fade weight counts oversampled samples from the block's start: with
                    // factor 4, input sample 2 and sub-sample 1 give weight index 9.
                    const double w = economyFade.weight (i * factor + j);
                    y = (1.0 - w) * old + w * y;
                }

                s[j] = y * gainExtra;
            }

            double z;

            if (iirMode == 2)
            {
                const double p = halfBandDown2[c].downsample (s[0], s[1]);
                const double q = halfBandDown2[c].downsample (s[2], s[3]);
                z = halfBandDown1[c].downsample (p, q);
            }
            else if (iirMode == 1)
            {
                z = halfBandDown1[c].downsample (s[0], s[1]);
            }
            else
            {
                z = s[0];
            }

            // v picks the variant's pair: sections 0 and 2 for variant 0, or sections 1 and 3
            // otherwise.
            if (lossOn)
            {
                z = processHighPass (lossHighPass[v], lossHighPassState[c][0], z);
                z = processHighPass (lossHighPass[2 + v], lossHighPassState[c][1], z);
            }

            circuitPeakValue = std::max (circuitPeakValue, std::abs (z));

            // The dry signal is read latency samples late, so it lines up with the wet path's
            // resampler delay in the bypass mix.
            const double dry = readDry (c, samples[i], delay);
            const double b = bypassRamp[i];
            samples[i] = (float) ((1.0 - b) * z * gainAt (2, offset) + b * dry);
            outPeak = std::max (outPeak, (double) std::abs (samples[i]));
        }

        // Here the peak cells are only ever raised, never lowered.
        raiseCell (inputPeak[c], (float) inPeak);
        raiseCell (circuitPeak[c], (float) circuitPeakValue);
        raiseCell (outputPeak[c], (float) outPeak);
    }

    // Advanced once for all channels, because each channel reads the same weights from index 0.
    economyFade.advance (k * factor);
}
