// The passive network's normalisation gain at 1 kHz and its normalised magnitude curve.
#pragma once

#include "circuit/ComponentTable.h"
#include "circuit/EqSettings.h"

#include <optional>
#include <vector>

namespace tarvcircuit
{

// Normalisation of the passive network: the gain that brings the neutral
// settings back to unity at 1 kHz, and the normalised magnitude curve.

// lowBoost 0, lowAtten 0, midLevel 0.5, midWidth 0, highLevel 0.5, all four
// switches at 2, with the given variant and input transformer switch.
EqSettings neutralEqSettings (int variant, bool xfOn) noexcept;

// 1 / |H(1 kHz)| of the network at the neutral settings; nullopt when the
// table makes a solve singular.
std::optional<double> eqNeutralGain (const ComponentTable& table, int variant, bool xfOn) noexcept;

// The same value. For the built-in table object (recognised by address) the
// four gains are computed once, thread-safely, and then read without a lock;
// any other table (the engine's own copy included) is computed afresh and
// never touches the cache, so the audio thread never waits on it.
std::optional<double> eqNormalisationGain (int variant, bool xfOn, const ComponentTable& table) noexcept;

// Resizes out to the length of frequencies and fills it with the normalised
// magnitudes in dB. Returns false when a solve failed; the points without a
// value then read 0 dB. Message thread: out may allocate when it grows.
bool eqMagnitudeDb (const EqSettings& eq, const std::vector<double>& frequencies, std::vector<double>& out,
                    bool netBypass, const ComponentTable& table);

} // namespace tarvcircuit
