// The start of each control period: settings glide, gain ramps, and the model
// rebuilds and cross-fades that the glided settings ask for.

#include "engine/TarvelEngine.h"

#include "engine/ControlGlide.h"
#include "engine/EqKnobs.h"
#include "engine/FullScale.h"

#include <algorithm>
#include <cmath>

namespace tarvengine
{

void TarvelEngine::updateControls()
{
    glideTowardsSettings();

    if (economyActive)
    {
        updateEconomyModel();
        return;
    }

    const bool networkSwitched = updateNetworkModel();
    const bool circuitSwitched = updateCircuitModel();

    if (networkSwitched || circuitSwitched)
    {
        chainFade = networkSwitched && circuitSwitched;
        if (chainFade)
            startChainFade();
    }
}

// A change of the input transformer or the variant moves the network's level and,
// through the calibration, the amplifier's gain the other way. Mixed at the network
// and again at the amplifier, the two fades would multiply into a bump of a dB or
// more; and the new chain takes longer than 20 ms to settle from the states it
// starts with (copied network states, an amplifier at its operating point, a core
// that was idle). So the old chain runs on whole beside the new one, and the two
// are mixed once, at the amplifier, over a longer fade.
void TarvelEngine::startChainFade()
{
    network.lengthenCrossFade (chainFadeSeconds);
    amplifier.lengthenCrossFade (chainFadeSeconds);
    resamplers.forkHalve();
}

void TarvelEngine::glideTowardsSettings()
{
    const double c = smoothing;

    auto knobs = eqKnobValues (smoothedEq);
    const auto targets = eqKnobValues (settings.eq);
    for (size_t i = 0; i < knobs.size(); ++i)
        glide (knobs[i], targets[i], c);
    setEqKnobs (smoothedEq, knobs);

    const tarvcircuit::CircuitSettings& goal = settings.circuit;
    glide (smoothedCircuit.rv1, goal.rv1, c);
    glide (smoothedCircuit.feedbackPart, goal.feedbackPart, c);
    glide (smoothedCircuit.rv2, goal.rv2, c);
    glide (smoothedCircuit.biasOffset, goal.biasOffset, c);
    glide (smoothedCircuit.calibrationR, goal.calibrationR, c);
    glide (smoothedCircuit.ironR, goal.ironR, c);

    // The ramp starts where the last one ended.
    double gains[3];
    gainTargets (gains);
    for (int i = 0; i < 3; ++i)
        rampEnd[i] = (gains[i] - rampStart[i]) * c + rampStart[i];

    // Linked gains ride one ramp: their product glides on its own and the output
    // gain follows the input's glide. Two glides apart would let the level rise by
    // several dB while the input gain moves, and settle only some 150 ms later.
    if (settings.gainsLinked && rampEnd[0] > 0.0)
    {
        const double overall = rampStart[0] * rampStart[2];
        rampEnd[2] = ((gains[0] * gains[2] - overall) * c + overall) / rampEnd[0];
    }

    ironBiasTarget = settings.circuit.ferOn ? tarvcircuit::ironBiasCurrent (smoothedCircuit.ironR, table) : 0.0;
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

// A switch change cross-fades (true), a knob glide rebuilds in place.
bool TarvelEngine::updateNetworkModel()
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
        return true;
    }

    const auto knobs = eqKnobValues (smoothedEq);
    const auto applied = eqKnobValues (appliedEq);
    if (maxAbsDifference (knobs.data(), applied.data()) > 1e-7)
        rebuildNetworkModel();
    return false;
}

// A grade, model-switch, variant or transformer change cross-fades (true); a
// resistance that has moved by more than half an ohm rebuilds in place.
bool TarvelEngine::updateCircuitModel()
{
    const tarvcircuit::CircuitSettings& goal = settings.circuit;
    const bool transformerSwitched = amplifier.getTransformerOn() != appliedEq.xfOn;
    const bool switched = settings.ampModelOn != appliedModelSwitch
                          || goal.q1Type != appliedCircuit.q1Type || goal.q2Type != appliedCircuit.q2Type
                          || amplifier.getVariant() != appliedEq.variant || transformerSwitched;

    if (switched && ! amplifier.isFading())
    {
        amplifier.startCrossFade();
        appliedModelSwitch = settings.ampModelOn;
        // A switch of the input transformer starts the new model calibrated for
        // what it now is: in the 30 ms glide after the fade, a 100 Hz tone rose by
        // 4 dB for some 150 ms (switched off) or dipped by 1.4 dB (on). Every
        // other change takes its resistance in the glide, as the knobs do.
        if (transformerSwitched)
            smoothedCircuit.calibrationR = goal.calibrationR;
        appliedCircuit = smoothedCircuit;
        appliedCircuit.q1Type = goal.q1Type;
        appliedCircuit.q2Type = goal.q2Type;
        rebuildCircuitModel (true);
        return true;
    }

    if (! amplifier.isActive())
        return false;

    const tarvcircuit::CircuitSettings& s = smoothedCircuit;
    const tarvcircuit::CircuitSettings& a = appliedCircuit;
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
    return false;
}

} // namespace tarvengine
