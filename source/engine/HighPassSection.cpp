/*
 * Computes first-order high-pass coefficients for a cutoff and sample rate by the pre-warped
 * bilinear transform.
 */
#include "engine/HighPassSection.h"

#include <cmath>

namespace tarvengine
{

HighPassSection makeHighPassSection (double cutoff, double sampleRate) noexcept
{
    constexpr double pi = 3.14159265358979323846;
    const double t = std::tan (pi * cutoff / sampleRate);
    HighPassSection s;
    s.b0 = 1.0 / (t + 1.0);
    // With b1 = -b0, the gain at DC is zero.
    s.b1 = -s.b0;
    s.a1 = (t - 1.0) / (t + 1.0);
    return s;
}

} // namespace tarvengine
