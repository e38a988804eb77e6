// The five equaliser knob values as one array, for gliding and comparing them.
#pragma once

#include "circuit/EqSettings.h"

#include <array>
#include <cmath>

namespace tarvengine
{

// The five knob values of an EqSettings in a fixed order, for gliding and comparing.
inline std::array<double, 5> eqKnobValues (const tarvcircuit::EqSettings& eq) noexcept
{
    return { eq.lowBoost, eq.lowAtten, eq.midLevel, eq.midWidth, eq.highLevel };
}

// Largest |a[i] - b[i]| over the five values.
inline double maxAbsDifference (const double* a, const double* b) noexcept
{
    double largest = 0.0;
    for (int i = 0; i < 5; ++i)
        largest = std::fmax (largest, std::abs (a[i] - b[i]));
    return largest;
}

// True when two settings select different switch positions, variant or transformer.
inline bool eqSwitchesDiffer (const tarvcircuit::EqSettings& a, const tarvcircuit::EqSettings& b) noexcept
{
    return a.variant != b.variant || a.lowFreq != b.lowFreq || a.lowAttenFreq != b.lowAttenFreq
           || a.midFreq != b.midFreq || a.highFreq != b.highFreq || a.xfOn != b.xfOn;
}

// Sets the five knob values of an EqSettings, in the order of eqKnobValues.
inline void setEqKnobs (tarvcircuit::EqSettings& eq, const std::array<double, 5>& knobs) noexcept
{
    eq.lowBoost = knobs[0];
    eq.lowAtten = knobs[1];
    eq.midLevel = knobs[2];
    eq.midWidth = knobs[3];
    eq.highLevel = knobs[4];
}

} // namespace tarvengine
