#pragma once

#include "circuit/CircuitSettings.h"
#include "circuit/EqSettings.h"

#include <array>
#include <cstdint>

namespace tarvshell
{

// The 24 parameter values as the processor read them at one moment, each in
// the type its users need: plain values as float, switches as bool, selector
// and grade positions as int, already rounded and clamped to their positions.
// A fresh snapshot holds every parameter's default. Which parameter fills which
// field, and its default, is the parameter table's row (ParameterTable.h).
struct ParameterSnapshot
{
    ParameterSnapshot() noexcept;

    float lowBoost;
    float lowAtten;
    std::int32_t lowFreq;
    std::int32_t lowAttenFreq;
    float midLevel;
    float midWidth;
    std::int32_t midFreq;
    float highLevel;
    std::int32_t highFreq;
    bool netBypass;
    bool xfOn;
    std::int32_t refLevel;
    float gainIn;
    float gainOut;
    bool gainLink;
    bool economy;
    float fbDose;
    std::int32_t q1Type;
    std::int32_t q2Type;
    float rv1;
    float rv2;
    float character;
    bool ferOn;
    float ferDose;
};

// The eight reference levels behind "refLevel", in dBu.
inline constexpr std::array<float, 8> referenceLevelsDbu { 10.0f, 12.0f, 14.0f, 16.0f, 18.0f, 20.0f, 22.0f, 24.0f };

// Nearest position (halves away from zero), clamped to 0..highest; a NaN counts
// as 0. Inline: every snapshot, on the audio thread too, reads each switch through it.
inline std::int32_t clampSwitch (float x, int highest) noexcept
{
    if (! (x > 0.0f))
        return 0;
    if (x >= (float) highest)
        return highest;

    // Below a switch's few positions a float plus one half is exact in double
    // wherever it is near a whole number, so truncating rounds halves up.
    return (std::int32_t) ((double) x + 0.5);
}

// Reference level in dBu for a "refLevel" position of a snapshot.
double referenceLevelAt (std::int32_t position) noexcept;

tarvcircuit::EqSettings makeEqSettings (const ParameterSnapshot& s) noexcept;
tarvcircuit::CircuitSettings makeCircuitSettings (const ParameterSnapshot& s, double calibrationR) noexcept;

} // namespace tarvshell
