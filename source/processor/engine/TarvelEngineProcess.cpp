// The audio thread's path: control periods, the full oversampled circuit path, the
// delay-only bypass and the economy-switch fade.

#include "processor/engine/TarvelEngine.h"

#include "processor/engine/AtomicPeak.h"
#include "processor/engine/EqKnobs.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
    // v glides towards target and snaps onto it once within a millionth.
    void glide (double& v, double target, double c) noexcept
    {
        v = (target - v) * c + v;
        if (std::abs (target - v) < (std::abs (target) + 1.0) * 1e-6)
            v = target;
    }

    double moveTowards (double value, double target, double step) noexcept
    {
        return value < target ? std::min (value + step, target) : std::max (value - step, target);
    }

    void setKnobs (EqSettings& eq, const std::array<double, 5>& knobs) noexcept
    {
        eq.lowBoost = knobs[0];
        eq.lowAtten = knobs[1];
        eq.midLevel = knobs[2];
        eq.midWidth = knobs[3];
        eq.highLevel = knobs[4];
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

        dryFade.request (latency.load (std::memory_order_relaxed));

        if (settings.hostBypass && bypassMix >= 1.0)
        {
            processDelayOnly (channels, nCh, start, k);
            bypassPathRan = true;

            // Nothing of the path is heard here, so a pending fade has nothing left to do
            // and an economy change is taken over at once; the dry delay follows the new
            // latency through its cross-fade.
            pathSwitchState = 0;
            pathSwitchGain = 1.0;

            if (settings.economy != economyActive)
            {
                economyActive = settings.economy;
                latency.store (economyActive ? iirLatency : firLatency);
            }
        }
        else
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
                processEconomy (channels, nCh, start, k);
            else if (nCh == 2)
                processFull<2> (channels, start, k);
            else if (nCh == 1)
                processFull<1> (channels, start, k);

            bypassMix = mix;
            networkFade.advance (k * networkFactor);
            circuitFade.advance (k * circuitFactor);

            const int warming = warmUpLeft;
            warmUpLeft = std::max (warmUpLeft - k, 0);

            if (pathSwitchState != 0)
                applyPathSwitchFade (channels, nCh, start, k, warming);
        }

        dryFade.advance (k);

        samplesSinceCalibration += k;
        controlPosition += k;

        if (controlPosition == controlPeriod)
        {
            controlPosition = 0;
            inputScale = rampStart[0] = rampEnd[0];
            extraScale = rampStart[1] = rampEnd[1];
            outputScale = rampStart[2] = rampEnd[2];
        }

        start += k;
    }
}

//==============================================================================
void TarvelEngine::updateControls()
{
    const double c = smoothing;

    auto knobs = eqKnobValues (smoothedEq);
    const auto targets = eqKnobValues (settings.eq);
    for (size_t i = 0; i < knobs.size(); ++i)
        glide (knobs[i], targets[i], c);
    setKnobs (smoothedEq, knobs);

    const CircuitSettings& goal = settings.circuit;
    glide (smoothedCircuit.rv1, goal.rv1, c);
    glide (smoothedCircuit.feedbackPart, goal.feedbackPart, c);
    glide (smoothedCircuit.rv2, goal.rv2, c);
    glide (smoothedCircuit.biasOffset, goal.biasOffset, c);
    glide (smoothedCircuit.calibrationR, goal.calibrationR, c);
    glide (smoothedCircuit.ironR, goal.ironR, c);

    const double reference = std::pow (10.0, settings.referenceDbu / 20.0) * std::sqrt (2.0) * 0.7745967;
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

    if (economyActive)
    {
        // A switch change waits while a cross-fade runs, so the output never jumps
        // from a half-faded mix to a new model.
        const bool switched = eqSwitchesDiffer (settings.eq, economyBuildEq) || settings.netBypass != economyBuildBypass;

        if (switched && ! economyFade.active)
        {
            economyFilters[1] = economyFilters[0];
            economyKernels[1] = economyKernels[0];
            for (int ch = 0; ch < 2; ++ch)
                economyStates[1][ch] = economyStates[0][ch];
            economyPairStates[1] = economyPairStates[0];
            economyFade.start();
            rebuildEqNetwork (false);
        }
        else
        {
            const auto built = eqKnobValues (economyBuildEq);
            if (maxAbsDifference (knobs.data(), built.data()) > 1e-7)
                rebuildEqNetwork (false, switched);
        }

        return;
    }

    // Network: a switch change cross-fades, a knob glide rebuilds in place.
    const bool networkSwitched = eqSwitchesDiffer (settings.eq, appliedEq) || settings.netBypass != appliedNetBypass;

    if (networkSwitched && ! networkFade.active)
    {
        networkStages[1] = networkStages[0];
        for (int ch = 0; ch < 2; ++ch)
            networkStates[1][ch] = networkStates[0][ch];
        networkFade.start();

        appliedEq.variant = settings.eq.variant;
        appliedEq.lowFreq = settings.eq.lowFreq;
        appliedEq.lowAttenFreq = settings.eq.lowAttenFreq;
        appliedEq.midFreq = settings.eq.midFreq;
        appliedEq.highFreq = settings.eq.highFreq;
        appliedEq.xfOn = settings.eq.xfOn;
        appliedNetBypass = settings.netBypass;
        rebuildNetworkModel();
    }
    else
    {
        const auto applied = eqKnobValues (appliedEq);
        if (maxAbsDifference (knobs.data(), applied.data()) > 1e-7)
            rebuildNetworkModel();
    }

    // Circuit: a grade, model-switch, variant or transformer change cross-fades; a
    // resistance that has moved by more than half an ohm rebuilds in place.
    const CircuitModel& model = circuitModels[0];
    const bool circuitSwitched = settings.ampModelOn != appliedModelSwitch
                                 || goal.q1Type != appliedCircuit.q1Type || goal.q2Type != appliedCircuit.q2Type
                                 || model.variant != appliedEq.variant || model.xfOn != appliedEq.xfOn;

    if (circuitSwitched && ! circuitFade.active)
    {
        circuitModels[1] = circuitModels[0];
        for (int ch = 0; ch < 2; ++ch)
            circuitChannels[1][ch] = circuitChannels[0][ch];
        circuitFade.start();

        appliedModelSwitch = settings.ampModelOn;
        appliedCircuit = smoothedCircuit;
        appliedCircuit.q1Type = goal.q1Type;
        appliedCircuit.q2Type = goal.q2Type;
        rebuildCircuitModel (true);
    }
    else if (model.active)
    {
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
}

//==============================================================================
float TarvelEngine::readDry (int channel, float input, int offset) noexcept
{
    // The ring is one longer than any latency, so the read never meets the write.
    auto& ring = dryDelay[channel];
    const int size = (int) ring.size();
    const int write = dryWriteIndex[channel];
    ring[(size_t) write] = input;
    dryWriteIndex[channel] = write + 1 < size ? write + 1 : 0;

    auto readAt = [&] (int delay) {
        return ring[(size_t) (write >= delay ? write - delay : write - delay + size)];
    };

    const float now = readAt (dryFade.current);
    if (! dryFade.active)
        return now;

    const float before = readAt (dryFade.previous);
    return before + dryFade.weight (offset) * (now - before);
}

void TarvelEngine::processDelayOnly (float* const* channels, int numChannels, int start, int k)
{
    for (int c = 0; c < numChannels; ++c)
    {
        float* samples = channels[c] + start;
        float peak = 0.0f;

        for (int i = 0; i < k; ++i)
        {
            samples[i] = readDry (c, samples[i], i);
            peak = std::max (peak, std::abs (samples[i]));
        }

        raisePeak (outputPeak[c], peak);
    }
}

double TarvelEngine::processStage (const NetworkStage& stage, NetworkChannelState& state, double u) const noexcept
{
    const auto& m = stage.model;

    // Each row's sum runs over j in order; the rows advance together.
    double p[6] {};
   #pragma GCC unroll 6
    for (int j = 0; j < 6; ++j)
    {
       #pragma GCC unroll 6
        for (int i = 0; i < 6; ++i)
            p[i] += m.ad[(size_t) (6 * i + j)] * state.x[j];
    }

   #pragma GCC unroll 6
    for (int i = 0; i < 6; ++i)
        p[i] += m.bd[(size_t) i] * state.previousInput;

    double e = u;

    if (stage.coreOn)
    {
        double current = 0.0;
        for (int i = 0; i < 6; ++i)
            current += m.c2d[(size_t) i] * p[i];

        const auto& t = stage.transformer;
        const CoreSolution solution = TransformerStage::solveCore (t, state.core, u, t.primaryResistance + sourceResistance,
                                                                   t.inverseRatio, current, stage.feedThroughConductance,
                                                                   networkPeriod, 1);
        e = solution.y / t.inverseRatio;
    }

    double y = 0.0;
    for (int i = 0; i < 6; ++i)
    {
        state.x[i] = p[i] + m.bd[(size_t) i] * e;
        y += m.c1d[(size_t) i] * state.x[i];
    }

    state.previousInput = e;
    return y + m.d1d * e;
}

// Both channels through one stage: the linear parts in the two lanes of a vector, the
// two input-transformer cores solved in step. Bit for bit processStage on a, then on b.
void TarvelEngine::processStagePair (const NetworkStage& stage, NetworkChannelState& a, NetworkChannelState& b,
                                     double ua, double ub, double& ya, double& yb) const noexcept
{
   #if defined(__SSE2__)
    if (! stage.coreOn)
   #endif
    {
        ya = processStage (stage, a, ua);
        yb = processStage (stage, b, ub);
        return;
    }

   #if defined(__SSE2__)
    const NetworkPairKernel& k = stage.pairKernel;

    __m128d x[6];
   #pragma GCC unroll 6
    for (int j = 0; j < 6; ++j)
        x[j] = _mm_set_pd (b.x[j], a.x[j]);

    __m128d p[6];
   #pragma GCC unroll 6
    for (int i = 0; i < 6; ++i)
        p[i] = _mm_setzero_pd();

   #pragma GCC unroll 6
    for (int j = 0; j < 6; ++j)
    {
       #pragma GCC unroll 6
        for (int i = 0; i < 6; ++i)
            p[i] = _mm_add_pd (p[i], _mm_mul_pd (_mm_load_pd (k.ad + 2 * (6 * i + j)), x[j]));
    }

    const __m128d previous = _mm_set_pd (b.previousInput, a.previousInput);
    __m128d current = _mm_setzero_pd();
   #pragma GCC unroll 6
    for (int i = 0; i < 6; ++i)
    {
        p[i] = _mm_add_pd (p[i], _mm_mul_pd (_mm_load_pd (k.bd + 2 * i), previous));
        current = _mm_add_pd (current, _mm_mul_pd (_mm_load_pd (k.c2d + 2 * i), p[i]));
    }

    double currents[2];
    _mm_storeu_pd (currents, current);

    const auto& t = stage.transformer;
    CoreSolution solutionA, solutionB;
    TransformerStage::solveCorePair (t, a.core, b.core, ua, ub, t.primaryResistance + sourceResistance, t.inverseRatio,
                                     currents[0], currents[1], stage.feedThroughConductance, networkPeriod, 1,
                                     solutionA, solutionB);

    const __m128d e = _mm_div_pd (_mm_set_pd (solutionB.y, solutionA.y), _mm_set1_pd (t.inverseRatio));
    __m128d y = _mm_setzero_pd();

   #pragma GCC unroll 6
    for (int i = 0; i < 6; ++i)
    {
        const __m128d next = _mm_add_pd (p[i], _mm_mul_pd (_mm_load_pd (k.bd + 2 * i), e));
        _mm_storel_pd (&a.x[i], next);
        _mm_storeh_pd (&b.x[i], next);
        y = _mm_add_pd (y, _mm_mul_pd (_mm_load_pd (k.c1d + 2 * i), next));
    }

    _mm_storel_pd (&a.previousInput, e);
    _mm_storeh_pd (&b.previousInput, e);
    y = _mm_add_pd (y, _mm_mul_pd (_mm_load_pd (k.d1d), e));
    _mm_storel_pd (&ya, y);
    _mm_storeh_pd (&yb, y);
   #endif
}

// The piece runs stage by stage (upsampling, network, halving, amplifier, decimation,
// output) rather than host sample by host sample: every stage still sees its samples
// in order, so the results are the same, and the decimators can sum a whole piece's
// outputs side by side.
template <int N>
void TarvelEngine::processFull (float* const* channels, int start, int k)
{
    constexpr int maxFactor = 8;
    const int L = networkFactor, M = circuitFactor;
    const bool networkFading = networkFade.active;
    const bool circuitFading = circuitFade.active;
    const CircuitModel& current = circuitModels[0];
    const CircuitModel& previous = circuitModels[1];

    double gainIn[controlPeriod], gainExtra[controlPeriod], gainOut[controlPeriod];
    fillGainRamps (k, gainIn, gainExtra, gainOut);

    double inPeak[N] {}, circuitPeakValue[N] {}, outPeak[N] {};
    double opMin[3] = { 1.0e9, 1.0e9, 1.0e9 }, opMax[3] = { -1.0e9, -1.0e9, -1.0e9 };

    double network[N][controlPeriod * maxFactor];
    double circuit[N][controlPeriod * maxFactor / 2];
    double host[N][controlPeriod];

    // Up to the network rate.
    for (int i = 0; i < k; ++i)
    {
        if constexpr (N == 2)
            upSamplerPair.upsamplePair (channels[0][start + i] * gainIn[i], channels[1][start + i] * gainIn[i],
                                        network[0] + i * L, network[1] + i * L);
        else
            upSamplers[0].upsample (channels[0][start + i] * gainIn[i], network[0] + i * L);
    }

    // The passive network with its input transformer.
    for (int n = 0; n < k * L; ++n)
    {
        const double extra = gainExtra[n / L];

        for (int c = 0; c < N; ++c)
            inPeak[c] = std::max (inPeak[c], std::abs (network[c][n]));

        if constexpr (N == 2)
        {
            double y[2];
            processStagePair (networkStages[0], networkStates[0][0], networkStates[0][1],
                              network[0][n], network[1][n], y[0], y[1]);

            if (networkFading)
            {
                double old[2];
                processStagePair (networkStages[1], networkStates[1][0], networkStates[1][1],
                                  network[0][n], network[1][n], old[0], old[1]);
                const double w = networkFade.weight (n);
                for (int c = 0; c < 2; ++c)
                    y[c] = w * y[c] + (1.0 - w) * old[c];
            }

            network[0][n] = y[0] * extra;
            network[1][n] = y[1] * extra;
        }
        else
        {
            const double v = network[0][n];
            double y = processStage (networkStages[0], networkStates[0][0], v);

            if (networkFading)
            {
                const double old = processStage (networkStages[1], networkStates[1][0], v);
                const double w = networkFade.weight (n);
                y = w * y + (1.0 - w) * old;
            }

            network[0][n] = y * extra;
        }
    }

    // Halve the rate.
    if (L >= 2)
    {
        if constexpr (N == 2)
            halfSamplerPair.downsamplePairBlock (network[0], network[1], k * M, circuit[0], circuit[1]);
        else
            halfSamplers[0].downsampleBlock (network[0], k * M, circuit[0]);
    }
    else
    {
        for (int c = 0; c < N; ++c)
            std::copy (network[c], network[c] + k, circuit[c]);
    }

    // The amplifier and its iron stage.
    for (int n = 0; n < k * M; ++n)
    {
        double y[N];

        if (current.active)
        {
            double amp[N], ops[N][3];

            if constexpr (N == 2)
            {
                current.amp.processSamplePair (circuitChannels[0][0].amp, circuitChannels[0][1].amp,
                                               circuit[0][n], circuit[1][n], &amp[0], &amp[1], ops[0], ops[1]);
                current.iron.processSamplePair (circuitChannels[0][0].iron, circuitChannels[0][1].iron,
                                                amp[0], amp[1], ironBiasTarget, y[0], y[1]);
            }
            else
            {
                amp[0] = current.amp.processSample (circuitChannels[0][0].amp, circuit[0][n], ops[0]);
                y[0] = current.iron.processSample (circuitChannels[0][0].iron, amp[0], ironBiasTarget);
            }

            for (int c = 0; c < N; ++c)
            {
                for (int j = 0; j < 3; ++j)
                {
                    opMin[j] = std::min (opMin[j], ops[c][j]);
                    opMax[j] = std::max (opMax[j], ops[c][j]);
                }
            }
        }
        else
        {
            for (int c = 0; c < N; ++c)
                y[c] = current.gain * circuit[c][n];
        }

        if (circuitFading)
        {
            double old[N];

            if (previous.active)
            {
                double amp[N];

                if constexpr (N == 2)
                {
                    previous.amp.processSamplePair (circuitChannels[1][0].amp, circuitChannels[1][1].amp,
                                                    circuit[0][n], circuit[1][n], &amp[0], &amp[1], nullptr, nullptr);
                    previous.iron.processSamplePair (circuitChannels[1][0].iron, circuitChannels[1][1].iron,
                                                     amp[0], amp[1], ironBiasTarget, old[0], old[1]);
                }
                else
                {
                    amp[0] = previous.amp.processSample (circuitChannels[1][0].amp, circuit[0][n], nullptr);
                    old[0] = previous.iron.processSample (circuitChannels[1][0].iron, amp[0], ironBiasTarget);
                }
            }
            else
            {
                for (int c = 0; c < N; ++c)
                    old[c] = previous.gain * circuit[c][n];
            }

            const double w = circuitFade.weight (n);
            for (int c = 0; c < N; ++c)
                y[c] = w * y[c] + (1.0 - w) * old[c];
        }

        for (int c = 0; c < N; ++c)
            circuit[c][n] = y[c];
    }

    // Back to the host rate.
    if constexpr (N == 2)
        downSamplerPair.downsamplePairBlock (circuit[0], circuit[1], k, host[0], host[1]);
    else
        downSamplers[0].downsampleBlock (circuit[0], k, host[0]);

    // Output level and the bypass mix with the latency-aligned dry input.
    for (int i = 0; i < k; ++i)
    {
        const double b = bypassRamp[i];

        for (int c = 0; c < N; ++c)
        {
            float& sample = channels[c][start + i];
            const double dry = readDry (c, sample, i);
            circuitPeakValue[c] = std::max (circuitPeakValue[c], std::abs (host[c][i]));
            sample = (float) ((host[c][i] * gainOut[i]) * (1.0 - b) + dry * b);
            outPeak[c] = std::max (outPeak[c], (double) std::abs (sample));
        }
    }

    for (int c = 0; c < N; ++c)
    {
        raisePeak (inputPeak[c], (float) inPeak[c]);
        raisePeak (circuitPeak[c], (float) circuitPeakValue[c]);
        raisePeak (outputPeak[c], (float) outPeak[c]);
    }

    if (current.active)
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
                selectOversamplingPath();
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
}
