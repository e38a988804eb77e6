#include "engine/CalibrationKey.h"

#include <cmath>

namespace tarvengine
{

namespace
{
// A resistance in 1/16 ohm steps; negative or non-finite values count as 0 and
// absurdly large ones are capped so the rounding stays defined.
std::uint64_t sixteenths (double ohms) noexcept
{
    const double r = std::fmin (std::fmax (ohms, 0.0), 1.0e15);
    return (std::uint64_t) std::llround (r * 16.0);
}
} // namespace

std::uint64_t makeCalibrationKey (const EngineSettings& s) noexcept
{
    const auto& c = s.circuit;
    const std::uint64_t base = ((std::uint64_t) (s.eq.variant + 2 * (3 * c.q1Type + c.q2Type)) * 2u)
                               | (s.eq.xfOn ? 1u : 0u);

    return base ^ (sixteenths (c.rv1) << 8) ^ (sixteenths (c.rv2) << 28) ^ (sixteenths (c.feedbackPart) << 44);
}

} // namespace tarvengine
