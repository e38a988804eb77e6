#pragma once

#include "circuit/ComponentTable.h"
#include "circuit/EqSettings.h"
#include "circuit/SolverTolerance.h"
#include "engine/EngineModels.h"
#include "engine/FadeState.h"

namespace tarvengine
{

// The passive network with its input transformer, in discrete form at the network
// rate. Knob moves rebuild the model in place; a switch change cross-fades from
// the old model, which runs on beside the new one until the fade ends.
class NetworkSection
{
public:
    // Message thread.
    void prepare (double networkRate);
    // Fresh channels, no fade.
    void reset();
    // The input core's solve tolerance (see TarvelEngine::setSolverTolerance).
    void setSolverTolerance (tarvcircuit::SolverTolerance newTolerance) noexcept { tolerance = newTolerance; }

    // Builds the model for `eq` (switches and knobs); one that cannot be built
    // leaves the running model as it was.
    void rebuild (const tarvcircuit::EqSettings& eq, bool netBypass, const tarvcircuit::ComponentTable& table);

    // The present model goes on as the old one, faded out from here over 20 ms.
    void startCrossFade();
    // The running fade lasts `seconds` from its start instead.
    void lengthenCrossFade (double seconds) noexcept;
    bool isFading() const noexcept { return fade.active; }
    void advance (int networkSamples) noexcept { fade.advance (networkSamples); }

    // Runs the two-channel step in its SSE2 form even where AVX exists, so that
    // tests can compare the two.
    void useNarrowVectors (bool narrow) noexcept;

    // Adds the running model's input-core work to `work`.
    void addSolverWork (SolverWork& work) const noexcept;

    // `count` network samples in place, each channel; sample n is then multiplied by
    // extraGain[n / factor]. With `apart`, a fade does not mix: the old model's output
    // goes there and the new one's stays in `samples` (and with no fade running, a copy).
    template <int numChannels>
    void process (double* const* samples, int count, int factor, const double* extraGain,
                  double* const* apart = nullptr) noexcept;

private:
    double processStage (const NetworkStage& stage, NetworkChannelState& state, double u) const noexcept;
    // process for two channels side by side, their states in the lanes of vectors.
    void processPair (double* const* samples, int count, int factor, const double* extraGain,
                      double* const* apart) noexcept;

    double rate = 352800.0;
    double sourceResistance = 50.0;
    double networkPeriod = 1.0 / 352800.0;
    tarvcircuit::SolverTolerance tolerance;
    NetworkStage stages[2];           // the present model and, while fading, the old one
    NetworkChannelState states[2][2]; // [model][channel]
    FadeState fade;
    int switchFadeLength = 1;
    bool narrowOnly = false;
};

} // namespace tarvengine
