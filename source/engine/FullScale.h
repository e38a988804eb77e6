// Digital full scale as peak volts for a reference level in dBu.
#pragma once

#include <cmath>

namespace tarvengine
{

// Digital full scale as peak volts in the circuit for a reference level in dBu.
inline double fullScaleVolts (double referenceDbu) noexcept
{
    return std::pow (10.0, referenceDbu / 20.0) * std::sqrt (2.0) * 0.7745967;
}

} // namespace tarvengine
