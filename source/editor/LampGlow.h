#pragma once

#include <array>

namespace tarvui
{

// The overload glow of the front-panel lamp, 0..1. A 50 ms tick raises it from what
// the engine measured; each display frame lets it fall.

// The glow that a tick's operating-voltage extremes call for: a test point that came
// within 0.05 V of either end of its allowed range lights it at 0.75, rising linearly
// to full 0.3 V past that point; 0 when none did. A test point with no extremes this
// tick (maximum not above minimum − 1) is passed over.
float testPointGlow (const std::array<float, 3>& minima, const std::array<float, 3>& maxima,
                     const std::array<double, 3>& low, const std::array<double, 3>& high) noexcept;

// The glow that an output peak calls for in economy mode (full scale 1): 0.75 just
// above full scale, full at 1 dB over; 0 at or below full scale.
float overloadGlow (float peak) noexcept;

// The glow after elapsedMs of decay: from full to nothing in 200 ms, never below 0.
float decayedGlow (float glow, double elapsedMs) noexcept;

} // namespace tarvui
