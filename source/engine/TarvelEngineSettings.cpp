// Settings hand-over, calibration, model rebuilds and the engine's internal restarts.

#include "engine/TarvelEngine.h"

#include "circuit/EqNetworkResponse.h"
#include "engine/EqKnobs.h"
#include "engine/FullScale.h"

#include <algorithm>
#include <cmath>

namespace tarvengine
{

void TarvelEngine::setSettings (const EngineSettings& newSettings)
{
    settings = newSettings;

    // Before preparation there are no rates to build for; prepare picks the record up.
    if (! prepared)
        return;

    updateCalibration (rebuildPending);

    if (rebuildPending)
        completeRebuild();
}

// After preparation, a fault or a routing change nothing of the old path is audible:
// every setting applies at once, the economy switch included. After a fault or a
// preparation while signal was playing, the restarted path fades in once it has
// filled its latency, so that no step is heard when the signal comes through. A
// routing change is faded by the router, which waits for the latency too: a fade
// of the engine's own would multiply with its ramp and, in mid or side mode, put
// the processed half on another curve than the half that passes.
void TarvelEngine::completeRebuild()
{
    economyActive = settings.economy;
    latency.store (pathLatency());
    dry.jumpTo (latency.load());
    warmUpLeft = fadeInAfterRestart ? latency.load() : 0;
    if (fadeInAfterRestart)
        pathSwitch.startFadeIn();
    else
        pathSwitch.reset();

    bypassMix = settings.hostBypass ? 1.0 : 0.0;
    restartFullPath();
}

// Applies every setting at once and rebuilds all models with fresh channels.
void TarvelEngine::restartFullPath()
{
    appliedEq = smoothedEq = settings.eq;
    appliedCircuit = smoothedCircuit = settings.circuit;
    appliedNetBypass = settings.netBypass;
    appliedModelSwitch = settings.ampModelOn;

    applyScales();

    rebuildNetworkModel();
    rebuildCircuitModel (true);
    rebuildPending = false;

    // The economy filter depends on the rate too: after preparation or a fault it is
    // rebuilt from the present settings rather than trusted.
    if (economyActive)
        rebuildEqNetwork (true);

    ironBiasTarget = settings.circuit.ferOn ? tarvcircuit::ironBiasCurrent (smoothedCircuit.ironR, table) : 0.0;
}

// The input, extra and output gains the settings ask for, as scales.
void TarvelEngine::gainTargets (double (&targets)[3]) const noexcept
{
    const double reference = fullScaleVolts (settings.referenceDbu);
    targets[0] = std::pow (10.0, settings.inputGainDb / 20.0) * reference;
    targets[1] = std::pow (10.0, settings.extraGainDb / 20.0);
    targets[2] = std::pow (10.0, settings.outputGainDb / 20.0) / reference;
}

void TarvelEngine::applyScales()
{
    double targets[3];
    gainTargets (targets);
    for (int i = 0; i < 3; ++i)
        rampStart[i] = rampEnd[i] = targets[i];
}

//==============================================================================
void TarvelEngine::rebuildNetworkModel()
{
    tarvcircuit::EqSettings eq = appliedEq;
    setEqKnobs (eq, eqKnobValues (smoothedEq));

    // Whatever happens below, the knobs count as served so that a model that cannot
    // be built is not retried on every control period.
    appliedEq = eq;
    network.rebuild (eq, appliedNetBypass, table);
}

void TarvelEngine::rebuildCircuitModel (bool restartChannels)
{
    amplifier.rebuild (appliedModelSwitch, appliedEq.variant, appliedEq.xfOn, appliedCircuit, table, restartChannels);
}

void TarvelEngine::rebuildEqNetwork (bool clearStates, bool keepSwitches)
{
    // An in-place rebuild while a switch change waits for the running cross-fade keeps
    // the switches the current filter was built with.
    tarvcircuit::EqSettings eq = keepSwitches ? economy.getBuiltEq() : settings.eq;
    const bool netBypass = keepSwitches ? economy.getBuiltBypass() : settings.netBypass;
    setEqKnobs (eq, eqKnobValues (smoothedEq));

    // As for the full path: a failed build keeps the old filter but counts as served.
    economy.rebuild (eq, netBypass, table);

    if (clearStates)
        economy.clearStates();
}

//==============================================================================
void TarvelEngine::selectOversamplingPath()
{
    economyActive = settings.economy;
    latency.store (pathLatency());
    warmUpLeft = latency.load();

    if (economyActive)
    {
        economy.endCrossFade();
        rebuildEqNetwork (true);
        return;
    }

    resetFullPathState();
    updateCalibration (true);
    restartFullPath();
}

void TarvelEngine::resetState()
{
    resetFullPathState();
    updateCalibration (true);
    restartFullPath();
    bypassPathRan = false;
    warmUpLeft = latency.load();
}

void TarvelEngine::resetFullPathState()
{
    resamplers.reset();
    network.reset();
    amplifier.reset();
    chainFade = false;
}

} // namespace tarvengine
