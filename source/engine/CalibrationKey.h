// The key of the settings the calibration resistance depends on.
#pragma once

#include "engine/EngineSettings.h"

#include <cstdint>

namespace tarvengine
{

// Identifies the settings that the calibration resistance depends on. The low
// 8 bits hold variant, grades and input transformer; rv1, rv2 and the feedback
// part follow in steps of 1/16 ohm. Bias, iron and the calibration resistance
// itself are not part of it.
std::uint64_t makeCalibrationKey (const EngineSettings& settings) noexcept;

// True when two keys share variant, grades and transformer.
inline bool sameCalibrationBase (std::uint64_t a, std::uint64_t b) noexcept
{
    return (a & 0xffu) == (b & 0xffu);
}

} // namespace tarvengine
