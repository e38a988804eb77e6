// The nominal frequencies of the four frequency switches' six positions.
#pragma once

#include <array>

namespace tarvshell
{

// The nominal frequencies of the four frequency switches' six positions, in Hz,
// in switch order. The host's choice texts and the curve view's handles both
// come from these.
using SteppedFrequencies = std::array<double, 6>;

inline constexpr SteppedFrequencies lowBoostFrequenciesHz { 38.0, 55.0, 80.0, 113.0, 170.0, 249.0 };
inline constexpr SteppedFrequencies lowAttenFrequenciesHz { 58.0, 84.0, 120.0, 175.0, 250.0, 370.0 };
inline constexpr SteppedFrequencies midFrequenciesHz { 520.0, 760.0, 1100.0, 1600.0, 2300.0, 3400.0 };
inline constexpr SteppedFrequencies highFrequenciesHz { 2600.0, 3600.0, 5100.0, 7000.0, 10000.0, 13600.0 };

} // namespace tarvshell
