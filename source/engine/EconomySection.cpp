/*
 * Runs the EQ network at a raised rate: each host sample is upsampled by 1, 2 or 4 through two
 * half-band stages, filtered, downsampled back, then optionally passed through two high-pass loss
 * sections. prepare picks the factor from the host rate, designs the half-bands and loss sections
 * and measures the resampling latency; rebuild replaces the present filter, and startCrossFade
 * copies it with its state into the old slot so filter can blend both. One channel uses the mono
 * filters and states, two use the pair kernels and pair states.
 */
#include "engine/EconomySection.h"

#include "circuit/LowFrequencyLoss.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

using namespace tarvcircuit;

namespace tarvengine
{

void EconomySection::prepare (double fs, const ComponentTable& table)
{
    sampleRate = fs;
    // Example: 48 kHz gives mode 2 and factor 4 (192 kHz); 96 kHz gives mode 1 and factor 2; 176.4
    // kHz runs unchanged.
    mode = fs <= 50000.0 ? 2 : (fs <= 100000.0 ? 1 : 0);
    factor = mode == 2 ? 4 : (mode == 1 ? 2 : 1);

    // At 48 kHz the first stage's width is 0.25 − 20000/96000 ≈ 0.042 and the second's 0.25 −
    // 20000/192000 ≈ 0.146; the clamp keeps both within 0.01..0.24.
    const double firstWidth = std::clamp (0.25 - 20000.0 / (2.0 * fs), 0.01, 0.24);
    const double secondWidth = std::clamp (0.25 - 20000.0 / (4.0 * fs), 0.01, 0.24);

    up1.prepare (firstWidth, 80.0);
    down1.prepare (firstWidth, 80.0);
    up2.prepare (secondWidth, 80.0);
    down2.prepare (secondWidth, 80.0);
    // The pair half-bands get the same widths as the mono ones, so both paths resample alike.
    pairUp1.prepare (firstWidth, 80.0);
    pairDown1.prepare (firstWidth, 80.0);
    pairUp2.prepare (secondWidth, 80.0);
    pairDown2.prepare (secondWidth, 80.0);

    // Must follow the half-band design, since it runs copies of those filters.
    measureLatency();
    designLossSections (table);
    // The EQ fade counts raised-rate samples, as filter indexes it: at 48 kHz, 0.02 × 48000 × 4 =
    // 3840.
    fade.length = std::max (1, (int) std::lround (0.02 * fs * factor));
}

void EconomySection::measureLatency()
{
    // Reset copies, so measuring leaves the running filters' history alone.
    HalfBandIir u1 = up1, u2 = up2, d2 = down2, d1 = down1;
    u1.reset();
    u2.reset();
    d2.reset();
    d1.reset();

    std::vector<double> h (4096);

    for (size_t n = 0; n < h.size(); ++n)
    {
        // A unit impulse through the same chain process uses for one channel; in mode 0 the
        // response is the impulse itself, which gives latency 0.
        const double x = n == 0 ? 1.0 : 0.0;

        if (mode == 2)
        {
            double a, b, s[4];
            u1.upsample (x, a, b);
            u2.upsample (a, s[0], s[1]);
            u2.upsample (b, s[2], s[3]);
            const double p = d2.downsample (s[0], s[1]);
            const double q = d2.downsample (s[2], s[3]);
            h[n] = d1.downsample (p, q);
        }
        else if (mode == 1)
        {
            double a, b;
            u1.upsample (x, a, b);
            h[n] = d1.downsample (a, b);
        }
        else
        {
            h[n] = x;
        }
    }

    // The response's transform at angular frequency omega, in radians per second.
    auto spectrum = [&] (double omega) {
        std::complex<double> sum;
        for (size_t n = 0; n < h.size(); ++n)
            sum += h[n] * std::complex<double> (std::cos (-omega * (double) n / sampleRate), std::sin (-omega * (double) n / sampleRate));
        return sum;
    };

    const std::complex<double> ratio = spectrum (6289.468492486766) / spectrum (6276.9021218724065);
    const double phase = std::atan2 (ratio.imag(), ratio.real());
    // The phase step between the two frequencies, divided by their spacing (which equals this
    // constant), is the group delay in seconds; times the rate it becomes samples, rounded and
    // never negative.
    latency = std::max (0, (int) std::lround (-phase / 12.566370614359172 * sampleRate));
}

void EconomySection::designLossSections (const ComponentTable& table)
{
    // The curve view draws the same cut-offs, so that curve and sound agree. A
    // stage whose loss could not be worked out gets a neutral section rather than
    // an invented loss.
    auto sectionFor = [this] (double cutoffHz) {
        return cutoffHz > 0.0 ? makeHighPassSection (cutoffHz, sampleRate) : HighPassSection {};
    };

    for (int v = 0; v < 2; ++v)
    {
        // Slots 0 and 1 hold the amplifier loss of the two variants, 2 and 3 the iron loss;
        // process picks v and 2 + v.
        const LowFrequencyLoss loss = lowFrequencyLossCutoffs (v, table);
        lossSections[v] = sectionFor (loss.amplifierHz);
        lossSections[2 + v] = sectionFor (loss.ironHz);
    }
}

// Clears both slots and ends any fade, unlike clearStates, which leaves slot 1 and the fade alone.
void EconomySection::reset()
{
    for (auto* h : { &up1, &up2, &down2, &down1 })
        h->reset();

    for (auto* h : { &pairUp1, &pairUp2, &pairDown2, &pairDown1 })
        h->reset();

    for (auto& set : states)
        for (auto& state : set)
            state = EqFilterState {};

    for (auto& state : pairStates)
        state = EqFilterPairState {};

    for (auto& channel : lossStates)
        for (auto& state : channel)
            state = HighPassState {};

    fade.active = false;
}

// Clears only the present slot's EQ state, the loss states and the half-bands; the old slot and a
// running fade keep theirs.
void EconomySection::clearStates()
{
    for (auto* h : { &pairUp1, &pairUp2, &pairDown2, &pairDown1 })
        h->reset();

    for (auto* h : { &up1, &up2, &down2, &down1 })
        h->reset();

    pairStates[0] = EqFilterPairState {};

    for (int c = 0; c < 2; ++c)
    {
        states[0][c] = EqFilterState {};

        for (auto& state : lossStates[c])
            state = HighPassState {};
    }
}

void EconomySection::rebuild (const EqSettings& eq, bool netBypass, const ComponentTable& table)
{
    // The filter is designed for the raised rate; a build that yields nothing leaves filters[0]
    // and its pair kernel as they were.
    if (const auto built = buildEqNetworkFilter (eq, netBypass, table, sampleRate * factor))
    {
        filters[0] = *built;
        makeEqFilterPairKernel (filters[0], pairKernels[0]);
    }

    // Recorded whether or not the build succeeded.
    builtEq = eq;
    builtBypass = netBypass;
}

void EconomySection::startCrossFade()
{
    // Filter, kernel and state are copied together, so the old slot carries on exactly where the
    // present one stood.
    filters[1] = filters[0];
    pairKernels[1] = pairKernels[0];
    for (int c = 0; c < 2; ++c)
        states[1][c] = states[0][c];
    pairStates[1] = pairStates[0];
    fade.start();
}

//==============================================================================
template <int N>
void EconomySection::upsample (const double* x, double (*s)[4]) noexcept
{
    if constexpr (N == 2)
    {
        // Each phase of the first stage goes through the second stage separately, filling
        // s[c][0..1] and then s[c][2..3], in the same order as the mono path.
        if (mode == 2)
        {
            double first[2][2];
            pairUp1.upsample (x[0], x[1], first[0], first[1]);
            pairUp2.upsample (first[0][0], first[1][0], s[0], s[1]);
            pairUp2.upsample (first[0][1], first[1][1], s[0] + 2, s[1] + 2);
        }
        else if (mode == 1)
        {
            pairUp1.upsample (x[0], x[1], s[0], s[1]);
        }
        else
        {
            s[0][0] = x[0];
            s[1][0] = x[1];
        }
    }
    else
    {
        if (mode == 2)
        {
            double a, b;
            up1.upsample (x[0], a, b);
            up2.upsample (a, s[0][0], s[0][1]);
            up2.upsample (b, s[0][2], s[0][3]);
        }
        else if (mode == 1)
        {
            up1.upsample (x[0], s[0][0], s[0][1]);
        }
        else
        {
            s[0][0] = x[0];
        }
    }
}

// The filter at the raised rate; `sample` is the host sample's place in the piece.
template <int N>
void EconomySection::filter (double (*s)[4], int sample, double extraGain) noexcept
{
    const bool fading = fade.active;

    // factor raised-rate samples per host sample; only s[c][0..factor − 1] hold data.
    for (int j = 0; j < factor; ++j)
    {
        if constexpr (N == 2)
        {
            double y[2];
            processEqFilterPair (pairKernels[0], pairStates[0], s[0][j], s[1][j], y[0], y[1]);

            if (fading)
            {
                double old[2];
                processEqFilterPair (pairKernels[1], pairStates[1], s[0][j], s[1][j], old[0], old[1]);
                // Example: host sample 10 at factor 4, sub-sample 2, reads the weight at 42.
                const double w = fade.weight (sample * factor + j);
                for (int c = 0; c < 2; ++c)
                    y[c] = (1.0 - w) * old[c] + w * y[c];
            }

            // extraGain scales the blend of both slots, not each slot alone.
            s[0][j] = y[0] * extraGain;
            s[1][j] = y[1] * extraGain;
        }
        else
        {
            double y = EqNetworkFilter::processSample (filters[0], states[0][0], s[0][j]);

            if (fading)
            {
                const double old = EqNetworkFilter::processSample (filters[1], states[1][0], s[0][j]);
                const double w = fade.weight (sample * factor + j);
                y = (1.0 - w) * old + w * y;
            }

            s[0][j] = y * extraGain;
        }
    }
}

template <int N>
void EconomySection::downsample (double (*s)[4], double* z) noexcept
{
    if constexpr (N == 2)
    {
        if (mode == 2)
        {
            double p[2], q[2];
            // Returns the first channel and writes the second through its last argument.
            p[0] = pairDown2.downsample (s[0], s[1], p[1]);
            q[0] = pairDown2.downsample (s[0] + 2, s[1] + 2, q[1]);
            const double first[2] = { p[0], q[0] }, second[2] = { p[1], q[1] };
            z[0] = pairDown1.downsample (first, second, z[1]);
        }
        else if (mode == 1)
        {
            z[0] = pairDown1.downsample (s[0], s[1], z[1]);
        }
        else
        {
            z[0] = s[0][0];
            z[1] = s[1][0];
        }
    }
    else
    {
        if (mode == 2)
        {
            const double p = down2.downsample (s[0][0], s[0][1]);
            const double q = down2.downsample (s[0][2], s[0][3]);
            z[0] = down1.downsample (p, q);
        }
        else if (mode == 1)
        {
            z[0] = down1.downsample (s[0][0], s[0][1]);
        }
        else
        {
            z[0] = s[0][0];
        }
    }
}

template <int N>
void EconomySection::process (double* const* samples, int k, const double* extraGain, bool lossOn, int variant) noexcept
{
    // Any nonzero variant uses the second pair of loss sections.
    const int v = variant == 0 ? 0 : 1;

    for (int i = 0; i < k; ++i)
    {
        double x[N], s[N][4], z[N];

        for (int c = 0; c < N; ++c)
            x[c] = samples[c][i];

        upsample<N> (x, s);
        filter<N> (s, i, extraGain[i]);
        downsample<N> (s, z);

        for (int c = 0; c < N; ++c)
        {
            // Loss states are per channel: [c][0] for the amplifier section, [c][1] for the iron
            // one.
            if (lossOn)
            {
                z[c] = processHighPass (lossSections[v], lossStates[c][0], z[c]);
                z[c] = processHighPass (lossSections[2 + v], lossStates[c][1], z[c]);
            }

            samples[c][i] = z[c];
        }
    }
}

template void EconomySection::process<1> (double* const*, int, const double*, bool, int) noexcept;
template void EconomySection::process<2> (double* const*, int, const double*, bool, int) noexcept;

} // namespace tarvengine
