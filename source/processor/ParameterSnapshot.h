#pragma once

#include "circuit/CircuitSettings.h"
#include "circuit/EqSettings.h"

#include <array>
#include <cstdint>

// The 24 raw parameter values as the processor read them at one moment.
// This order is fixed and differs from the host order: always fill and read
// the fields by name.
struct ParameterSnapshot
{
    float lowBoost = 0.0f;
    float lowAtten = 0.0f;
    float lowFreq = 3.0f;
    float lowAttenFreq = 3.0f;
    float midLevel = 5.0f;
    float midWidth = 0.0f;
    float midFreq = 3.0f;
    float highLevel = 5.0f;
    float highFreq = 1.0f;
    float netBypass = 0.0f;
    float xfOn = 1.0f;
    float refLevel = 4.0f;
    float gainIn = 0.0f;
    float gainOut = 0.0f;
    float gainLink = 1.0f;
    float economy = 0.0f;
    float fbDose = 10.0f;
    float q1Type = 1.0f;
    float q2Type = 1.0f;
    float rv1 = 1200.0f;
    float rv2 = 124.0f;
    float character = 0.0f;
    float ferOn = 0.0f;
    float ferDose = 5.0f;
};

// The eight reference levels behind "refLevel", in dBu.
inline constexpr std::array<float, 8> referenceLevelsDbu { 10.0f, 12.0f, 14.0f, 16.0f, 18.0f, 20.0f, 22.0f, 24.0f };

// Nearest position (halves away from zero), clamped to 0..highest.
std::int32_t clampSwitch (float x, int highest) noexcept;

// Reference level in dBu for a raw "refLevel" value (any float, clamped).
double referenceLevelForIndex (float rawRefLevel) noexcept;

EqSettings makeEqSettings (const ParameterSnapshot& s) noexcept;
CircuitSettings makeCircuitSettings (const ParameterSnapshot& s, double calibrationR) noexcept;
