#pragma once

#include "circuit/CircuitSettings.h"
#include "circuit/ComponentTable.h"
#include "circuit/SolverTolerance.h"
#include "engine/EngineModels.h"
#include "engine/FadeState.h"
#include "engine/NormalisationGainCache.h"

#include <cstdint>

namespace tarvengine
{

// The amplifier with its iron stage at the circuit rate, or the network's plain
// normalisation gain when the amplifier model is switched off. Resistance moves
// rebuild in place; a grade, variant, transformer or model-switch change
// cross-fades from the old model, which runs on beside the new one.
class AmplifierSection
{
public:
    // Message thread.
    void prepare (double circuitRate);
    // Ends a fade; the channels restart with the next rebuild that asks for it.
    void reset();
    // The amplifier's and the iron core's solve tolerance, for the models
    // built from here on and those already built (see
    // TarvelEngine::setSolverTolerance).
    void setSolverTolerance (tarvcircuit::SolverTolerance newTolerance) noexcept;

    // Solves the operating point for `circuit` and discretises it; a model that
    // cannot be solved keeps the previous one. `restartChannels` sets both
    // channels to the new operating point.
    void rebuild (bool modelOn, int variant, bool xfOn, const tarvcircuit::CircuitSettings& circuit, const tarvcircuit::ComponentTable& table,
                  bool restartChannels);
    bool isActive() const noexcept { return models[0].active; }
    int getVariant() const noexcept { return models[0].variant; }
    bool getTransformerOn() const noexcept { return models[0].xfOn; }

    // The present model goes on as the old one, faded out from here over 20 ms.
    void startCrossFade();
    // The running fade lasts `seconds` from its start instead.
    void lengthenCrossFade (double seconds) noexcept;
    bool isFading() const noexcept { return fade.active; }
    void advance (int circuitSamples) noexcept { fade.advance (circuitSamples); }

    // At the start of each host callback: bounds what the callback may draw
    // from the channels' work reserve (AmpCircuit::beginCallback).
    void beginCallback() noexcept;

    // Adds the amplifier's and the iron core's work since the section was made
    // to `work`; read on the audio thread or while it is idle.
    void addSolverWork (SolverWork& work) const noexcept;

    // `count` circuit samples in place, each channel, with the iron stage biased by
    // `ironBias`; the amplifier's three operating voltages widen [minima, maxima].
    // With `oldInput`, the old model of a fade runs on that signal rather than on
    // `samples` (the old network's output, when both fade together).
    template <int numChannels>
    void process (double* const* samples, int count, double ironBias, double* minima, double* maxima,
                  double* const* oldInput = nullptr) noexcept;

private:
    // Adds a channel's counters to the retired ones and clears them.
    void retireCounts (CircuitChannel& channel) noexcept;

    double rate = 176400.0;
    CircuitModel models[2];        // the present model and, while fading, the old one
    CircuitChannel channels[2][2]; // [model][channel]
    FadeState fade;
    int switchFadeLength = 1;
    tarvcircuit::SolverTolerance tolerance;
    SolverWork retired; // of channel states since overwritten or restarted
    NormalisationGainCache normalisationGain;
};

} // namespace tarvengine
