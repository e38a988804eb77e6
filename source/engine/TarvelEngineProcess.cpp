// The audio thread's path: control periods, the full oversampled circuit path, the
// delay-only bypass and the output mix.

#include "engine/TarvelEngine.h"

#include "engine/AtomicPeak.h"

#include <algorithm>
#include <cmath>

namespace tarvengine
{

namespace
{
double moveTowards (double value, double target, double step) noexcept
{
    return value < target ? std::min (value + step, target) : std::max (value - step, target);
}
} // namespace

void TarvelEngine::process (float* const* channels, int numChannels, int numSamples)
{
    // A deferred calibration search is retried at the control-period boundaries below,
    // so that it lands on the same sample whatever the host's block size.
    if (numSamples < 1 || ! prepared)
    {
        updateCalibration (false);
        return;
    }

    // A reset between the block's settings and its processing (the router does so on a
    // routing change) is served here rather than run stale models.
    if (rebuildPending)
    {
        updateCalibration (true);
        completeRebuild();
    }

    const int nCh = std::clamp (numChannels, 0, channelCount);
    amplifier.beginCallback();

    for (int start = 0; start < numSamples;)
    {
        const int k = std::min (numSamples - start, controlPeriod - controlPosition);

        if (controlPosition == 0)
            updateCalibration (false);

        dry.moveTo (latency.load (std::memory_order_relaxed));

        if (settings.hostBypass && bypassMix >= 1.0)
            processBypassed (channels, nCh, start, k);
        else
            processPiece (channels, nCh, start, k);

        dry.advance (k);
        endPiece (k);
        start += k;
    }
}

void TarvelEngine::processBypassed (float* const* channels, int numChannels, int start, int k)
{
    processDelayOnly (channels, numChannels, start, k);
    bypassPathRan = true;

    // Nothing of the path is heard here, so a pending fade has nothing left to do
    // and an economy change is taken over at once; the dry delay follows the new
    // latency through its cross-fade.
    pathSwitch.reset();

    if (settings.economy != economyActive)
    {
        economyActive = settings.economy;
        latency.store (pathLatency());
    }
}

void TarvelEngine::processPiece (float* const* channels, int numChannels, int start, int k)
{
    if (bypassPathRan)
        resetState();

    if (pathSwitch.isIdle() && settings.economy != economyActive)
        pathSwitch.startFadeOut();

    if (controlPosition == 0)
        updateControls();

    const double mix = fillBypassRamp (k);

    if (economyActive)
        processEconomy (channels, numChannels, start, k);
    else if (numChannels == 2)
        processFull<2> (channels, start, k);
    else if (numChannels == 1)
        processFull<1> (channels, start, k);

    bypassMix = mix;
    network.advance (k * resamplers.getNetworkFactor());
    amplifier.advance (k * resamplers.getCircuitFactor());

    const int warming = warmUpLeft;
    warmUpLeft = std::max (warmUpLeft - k, 0);

    // The rest of the piece is silent once the switch has faded out, so the
    // restart on the other path can wait for its end.
    if (! pathSwitch.isIdle() && pathSwitch.apply (channels, numChannels, start, k, warming))
        selectOversamplingPath();
}

// Back from bypass, the dry signal stays in full until the restarted path
// gives real output; only then does the cross-fade to it begin.
double TarvelEngine::fillBypassRamp (int k) noexcept
{
    const double bypassTarget = settings.hostBypass ? 1.0 : 0.0;
    double mix = bypassMix;
    for (int i = 0; i < k; ++i)
    {
        if (i >= warmUpLeft || bypassTarget > mix)
            mix = moveTowards (mix, bypassTarget, bypassStep);
        bypassRamp[i] = mix;
    }
    return mix;
}

void TarvelEngine::endPiece (int k)
{
    calibration.advance (k);
    controlPosition += k;

    if (controlPosition == controlPeriod)
    {
        controlPosition = 0;
        for (int i = 0; i < 3; ++i)
            rampStart[i] = rampEnd[i];
    }
}

//==============================================================================
void TarvelEngine::processDelayOnly (float* const* channels, int numChannels, int start, int k)
{
    for (int c = 0; c < numChannels; ++c)
    {
        float* samples = channels[c] + start;
        float peak = 0.0f;

        for (int i = 0; i < k; ++i)
        {
            samples[i] = dry.process (c, samples[i], i);
            peak = std::max (peak, std::abs (samples[i]));
        }

        raisePeak (outputPeak[c], peak);
    }
}

// The piece runs stage by stage rather than host sample by host sample: every
// stage still sees its samples in order, so the results are the same, and the
// decimators can sum a whole piece's outputs side by side.
template <int N>
void TarvelEngine::processFull (float* const* channels, int start, int k)
{
    constexpr int maxFactor = ResamplerChain::maxNetworkFactor;
    const int L = resamplers.getNetworkFactor(), M = resamplers.getCircuitFactor();

    double gainIn[controlPeriod], gainExtra[controlPeriod], gainOut[controlPeriod];
    fillGainRamps (k, gainIn, gainExtra, gainOut);

    double networkRate[N][controlPeriod * maxFactor], circuitRate[N][controlPeriod * maxFactor / 2];
    double oldNetworkRate[N][controlPeriod * maxFactor], oldCircuitRate[N][controlPeriod * maxFactor / 2];
    double hostRate[N][controlPeriod];
    const float* input[N];
    double *atNetwork[N], *atCircuit[N], *atHost[N], *atOldNetwork[N], *atOldCircuit[N];
    double inPeak[N] {};

    for (int c = 0; c < N; ++c)
    {
        input[c] = channels[c] + start;
        atNetwork[c] = networkRate[c];
        atCircuit[c] = circuitRate[c];
        atHost[c] = hostRate[c];
        atOldNetwork[c] = oldNetworkRate[c];
        atOldCircuit[c] = oldCircuitRate[c];
    }

    // During a chain fade the old network feeds the old amplifier through a decimator
    // of its own; once the network's part of it has ended, the old amplifier's last
    // few samples of weight take the new network's output.
    const bool apart = chainFade && amplifier.isFading();

    double opMin[3] = { 1.0e9, 1.0e9, 1.0e9 }, opMax[3] = { -1.0e9, -1.0e9, -1.0e9 };

    resamplers.upsample<N> (input, gainIn, k, atNetwork);

    for (int c = 0; c < N; ++c)
        for (int n = 0; n < k * L; ++n)
            inPeak[c] = std::max (inPeak[c], std::abs (atNetwork[c][n]));

    network.process<N> (atNetwork, k * L, L, gainExtra, apart ? atOldNetwork : nullptr);
    resamplers.halve<N> (atNetwork, k, atCircuit);
    if (apart)
        resamplers.halveApart<N> (atOldNetwork, k, atOldCircuit);
    amplifier.process<N> (atCircuit, k * M, ironBiasTarget, opMin, opMax, apart ? atOldCircuit : nullptr);
    resamplers.downsample<N> (atCircuit, k, atHost);
    mixOutput<N, true> (channels, start, k, atHost, gainOut, inPeak);

    if (amplifier.isActive())
    {
        for (int j = 0; j < 3; ++j)
        {
            lowerPeak (operatingMin[j], (float) opMin[j]);
            raisePeak (operatingMax[j], (float) opMax[j]);
        }
    }
}

template void TarvelEngine::processFull<1> (float* const*, int, int);
template void TarvelEngine::processFull<2> (float* const*, int, int);

// The path's output `wet` at the host rate times the output gain, mixed with the
// latency-aligned dry input by the bypass ramp. The two paths have always rounded
// the product in their own order (`outputGainFirst` for the full path), which
// their output keeps bit for bit.
template <int N, bool outputGainFirst>
void TarvelEngine::mixOutput (float* const* channels, int start, int k, const double* const* wet,
                              const double* gainOut, const double* inPeak)
{
    double circuitPeakValue[N] {}, outPeak[N] {};

    for (int i = 0; i < k; ++i)
    {
        const double b = bypassRamp[i];

        for (int c = 0; c < N; ++c)
        {
            float& sample = channels[c][start + i];
            const double delayed = dry.process (c, sample, i);
            const double w = wet[c][i];
            circuitPeakValue[c] = std::max (circuitPeakValue[c], std::abs (w));

            if constexpr (outputGainFirst)
                sample = (float) ((w * gainOut[i]) * (1.0 - b) + delayed * b);
            else
                sample = (float) ((1.0 - b) * w * gainOut[i] + b * delayed);

            outPeak[c] = std::max (outPeak[c], (double) std::abs (sample));
        }
    }

    for (int c = 0; c < N; ++c)
    {
        raisePeak (inputPeak[c], (float) inPeak[c]);
        raisePeak (circuitPeak[c], (float) circuitPeakValue[c]);
        raisePeak (outputPeak[c], (float) outPeak[c]);
    }
}

template void TarvelEngine::mixOutput<1, true> (float* const*, int, int, const double* const*, const double*, const double*);
template void TarvelEngine::mixOutput<2, true> (float* const*, int, int, const double* const*, const double*, const double*);
template void TarvelEngine::mixOutput<1, false> (float* const*, int, int, const double* const*, const double*, const double*);
template void TarvelEngine::mixOutput<2, false> (float* const*, int, int, const double* const*, const double*, const double*);

} // namespace tarvengine
