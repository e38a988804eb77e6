// The audio thread's path: control periods, the full oversampled circuit path, the
// delay-only bypass, the output mix and the economy-switch fade.

#include "processor/engine/TarvelEngine.h"

#include "processor/engine/AtomicPeak.h"
#include "processor/engine/ControlGlide.h"
#include "processor/engine/EqKnobs.h"
#include "processor/engine/FullScale.h"

#include <algorithm>
#include <cmath>

namespace
{
    double moveTowards (double value, double target, double step) noexcept
    {
        return value < target ? std::min (value + step, target) : std::max (value - step, target);
    }
}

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
    pathSwitchState = 0;
    pathSwitchGain = 1.0;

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

    if (pathSwitchState == 0 && settings.economy != economyActive)
        pathSwitchState = 1;

    if (controlPosition == 0)
        updateControls();

    // Back from bypass, the dry signal stays in full until the restarted path
    // gives real output; only then does the cross-fade to it begin.
    const double bypassTarget = settings.hostBypass ? 1.0 : 0.0;
    double mix = bypassMix;
    for (int i = 0; i < k; ++i)
    {
        if (i >= warmUpLeft || bypassTarget > mix)
            mix = moveTowards (mix, bypassTarget, bypassStep);
        bypassRamp[i] = mix;
    }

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

    if (pathSwitchState != 0)
        applyPathSwitchFade (channels, numChannels, start, k, warming);
}

void TarvelEngine::endPiece (int k)
{
    calibration.advance (k);
    controlPosition += k;

    if (controlPosition == controlPeriod)
    {
        controlPosition = 0;
        inputScale = rampStart[0] = rampEnd[0];
        extraScale = rampStart[1] = rampEnd[1];
        outputScale = rampStart[2] = rampEnd[2];
    }
}

//==============================================================================
void TarvelEngine::updateControls()
{
    glideTowardsSettings();

    if (economyActive)
    {
        updateEconomyModel();
        return;
    }

    updateNetworkModel();
    updateCircuitModel();
}

void TarvelEngine::glideTowardsSettings()
{
    const double c = smoothing;

    auto knobs = eqKnobValues (smoothedEq);
    const auto targets = eqKnobValues (settings.eq);
    for (size_t i = 0; i < knobs.size(); ++i)
        glide (knobs[i], targets[i], c);
    setEqKnobs (smoothedEq, knobs);

    const CircuitSettings& goal = settings.circuit;
    glide (smoothedCircuit.rv1, goal.rv1, c);
    glide (smoothedCircuit.feedbackPart, goal.feedbackPart, c);
    glide (smoothedCircuit.rv2, goal.rv2, c);
    glide (smoothedCircuit.biasOffset, goal.biasOffset, c);
    glide (smoothedCircuit.calibrationR, goal.calibrationR, c);
    glide (smoothedCircuit.ironR, goal.ironR, c);

    const double reference = fullScaleVolts (settings.referenceDbu);
    const double gainTargets[3] = { std::pow (10.0, settings.inputGainDb / 20.0) * reference,
                                    std::pow (10.0, settings.extraGainDb / 20.0),
                                    std::pow (10.0, settings.outputGainDb / 20.0) / reference };
    const double current[3] = { inputScale, extraScale, outputScale };
    for (int i = 0; i < 3; ++i)
    {
        rampStart[i] = current[i];
        rampEnd[i] = (gainTargets[i] - current[i]) * c + current[i];
    }

    ironBiasTarget = settings.circuit.ferOn ? ironBiasCurrent (smoothedCircuit.ironR, table) : 0.0;
}

void TarvelEngine::updateEconomyModel()
{
    // A switch change waits while a cross-fade runs, so the output never jumps
    // from a half-faded mix to a new model.
    const bool switched = eqSwitchesDiffer (settings.eq, economy.getBuiltEq())
                          || settings.netBypass != economy.getBuiltBypass();

    if (switched && ! economy.isFading())
    {
        economy.startCrossFade();
        rebuildEqNetwork (false);
        return;
    }

    const auto knobs = eqKnobValues (smoothedEq);
    const auto built = eqKnobValues (economy.getBuiltEq());
    if (maxAbsDifference (knobs.data(), built.data()) > 1e-7)
        rebuildEqNetwork (false, switched);
}

// A switch change cross-fades, a knob glide rebuilds in place.
void TarvelEngine::updateNetworkModel()
{
    const bool switched = eqSwitchesDiffer (settings.eq, appliedEq) || settings.netBypass != appliedNetBypass;

    if (switched && ! network.isFading())
    {
        network.startCrossFade();
        appliedEq.variant = settings.eq.variant;
        appliedEq.lowFreq = settings.eq.lowFreq;
        appliedEq.lowAttenFreq = settings.eq.lowAttenFreq;
        appliedEq.midFreq = settings.eq.midFreq;
        appliedEq.highFreq = settings.eq.highFreq;
        appliedEq.xfOn = settings.eq.xfOn;
        appliedNetBypass = settings.netBypass;
        rebuildNetworkModel();
        return;
    }

    const auto knobs = eqKnobValues (smoothedEq);
    const auto applied = eqKnobValues (appliedEq);
    if (maxAbsDifference (knobs.data(), applied.data()) > 1e-7)
        rebuildNetworkModel();
}

// A grade, model-switch, variant or transformer change cross-fades; a resistance
// that has moved by more than half an ohm rebuilds in place.
void TarvelEngine::updateCircuitModel()
{
    const CircuitSettings& goal = settings.circuit;
    const bool switched = settings.ampModelOn != appliedModelSwitch
                          || goal.q1Type != appliedCircuit.q1Type || goal.q2Type != appliedCircuit.q2Type
                          || amplifier.getVariant() != appliedEq.variant || amplifier.getTransformerOn() != appliedEq.xfOn;

    if (switched && ! amplifier.isFading())
    {
        amplifier.startCrossFade();
        appliedModelSwitch = settings.ampModelOn;
        appliedCircuit = smoothedCircuit;
        appliedCircuit.q1Type = goal.q1Type;
        appliedCircuit.q2Type = goal.q2Type;
        rebuildCircuitModel (true);
        return;
    }

    if (! amplifier.isActive())
        return;

    const CircuitSettings& s = smoothedCircuit;
    const CircuitSettings& a = appliedCircuit;
    const double moved = std::max ({ std::abs (s.rv1 - a.rv1), std::abs (s.feedbackPart - a.feedbackPart),
                                     std::abs (s.rv2 - a.rv2), std::abs (s.biasOffset - a.biasOffset),
                                     std::abs (s.calibrationR - a.calibrationR),
                                     0.01 * std::abs (s.ironR - a.ironR) });
    if (moved > 0.5)
    {
        const int q1 = appliedCircuit.q1Type, q2 = appliedCircuit.q2Type;
        appliedCircuit = smoothedCircuit;
        appliedCircuit.q1Type = q1;
        appliedCircuit.q2Type = q2;
        rebuildCircuitModel (false);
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
    double hostRate[N][controlPeriod];
    const float* input[N];
    double *atNetwork[N], *atCircuit[N], *atHost[N];
    double inPeak[N] {};

    for (int c = 0; c < N; ++c)
    {
        input[c] = channels[c] + start;
        atNetwork[c] = networkRate[c];
        atCircuit[c] = circuitRate[c];
        atHost[c] = hostRate[c];
    }

    double opMin[3] = { 1.0e9, 1.0e9, 1.0e9 }, opMax[3] = { -1.0e9, -1.0e9, -1.0e9 };

    resamplers.upsample<N> (input, gainIn, k, atNetwork);

    for (int c = 0; c < N; ++c)
        for (int n = 0; n < k * L; ++n)
            inPeak[c] = std::max (inPeak[c], std::abs (atNetwork[c][n]));

    network.process<N> (atNetwork, k * L, L, gainExtra);
    resamplers.halve<N> (atNetwork, k, atCircuit);
    amplifier.process<N> (atCircuit, k * M, ironBiasTarget, opMin, opMax);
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

//==============================================================================
// `warming`: samples of this piece during which the restarted path still fills its
// latency; the fade-in waits for them at gain 0.
void TarvelEngine::applyPathSwitchFade (float* const* channels, int numChannels, int start, int k, int warming)
{
    bool switched = false;

    for (int i = 0; i < k; ++i)
    {
        const float g = switched ? 0.0f : (float) pathSwitchGain;
        for (int c = 0; c < numChannels; ++c)
            channels[c][start + i] *= g;

        // After the restart the rest of the piece stays silent and the fade-in starts
        // from zero with the next piece, so it rises without a step.
        if (switched)
            continue;

        if (pathSwitchState == 1)
        {
            pathSwitchGain = std::max (pathSwitchGain - pathSwitchStep, 0.0);

            if (pathSwitchGain <= 0.0)
            {
                pathSwitchState = 2;
                switched = true;
            }
        }
        else if (pathSwitchState == 2 && i >= warming)
        {
            pathSwitchGain = std::min (pathSwitchGain + pathSwitchStep, 1.0);

            if (pathSwitchGain >= 1.0)
            {
                pathSwitchState = 0;
                break;
            }
        }
    }

    // The rest of the piece is silent by now, so the restart can wait for its end.
    if (switched)
        selectOversamplingPath();
}
