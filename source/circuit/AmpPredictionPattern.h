#pragma once

#include <cstdint>

namespace tarvcircuit
{

// Where step = [Ad | Bd] and Cdev may be nonzero, a bit per column, row by
// row: each state meets only the few others it shares a node with, and the
// last input none (it reaches the states through the device currents). Every
// grade, trim and rate has these zeros; a model that does not is predicted
// in full.
inline constexpr std::uint32_t stepPattern[7] = { 0x2f09, 0x3266, 0x3266, 0x2f09, 0x0c10, 0x3266, 0x3266 };
inline constexpr std::uint32_t cdevPattern[6] = { 0x66, 0x6f, 0x19, 0x11, 0x67, 0x66 };

inline constexpr bool inPattern (const std::uint32_t* pattern, int row, int column) noexcept
{
    return ((pattern[row] >> column) & 1u) != 0;
}

} // namespace tarvcircuit
