/*
 * Turns a tick's test-point extremes, or an output peak, into a lamp glow level, and lets that
 * level fall between frames. Each lit value passes through litGlow, so a lit lamp never shows
 * below 0.75.
 */
#include "editor/LampGlow.h"

#include <algorithm>
#include <cmath>

namespace tarvui
{

namespace
{
// Above the threshold the glow starts at 0.75 and saturates at 1.
float litGlow (double v) noexcept
{
    return v < 0.75 ? 0.75f : (float) std::min (1.0, v);
}
} // namespace

float testPointGlow (const std::array<float, 3>& minima, const std::array<float, 3>& maxima,
                     const std::array<double, 3>& low, const std::array<double, 3>& high) noexcept
{
    float glow = 0.0f;

    for (size_t i = 0; i < 3; ++i)
    {
        // A point whose maxima is not above minima − 1 has no extremes this tick and is skipped.
        if (! (maxima[i] > minima[i] - 1.0f))
            continue;

        const double lo = low[i] + 0.05;
        const double hi = high[i] - 0.05;

        if ((double) maxima[i] > hi || (double) minima[i] < lo)
        {
            // An excess of 0.1 V past the margin gives 0.1 × 0.25 / 0.3 + 0.75 ≈ 0.833, and 0.3 V
            // gives 1. The brightest point wins.
            const double excess = std::max (lo - minima[i], maxima[i] - hi);
            glow = std::max (glow, litGlow (excess * 0.25 / 0.3 + 0.75));
        }
    }

    return glow;
}

float overloadGlow (float peak) noexcept
{
    if (! (peak > 1.0f))
        return 0.0f;

    // A peak of 1.122 is about +1 dB: log10 ≈ 0.05, times 5 gives 0.25, and plus 0.75 reaches full
    // glow.
    return litGlow (5.0 * std::log10 ((double) peak) + 0.75);
}

float decayedGlow (float glow, double elapsedMs) noexcept
{
    // A clock that stepped back must not raise the glow.
    return (float) std::max (0.0, glow - std::max (0.0, elapsedMs) / 200.0);
}

} // namespace tarvui
