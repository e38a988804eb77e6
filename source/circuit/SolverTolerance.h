#pragma once

#include <atomic>
#include <cstdint>

namespace tarvcircuit
{

// Scale of the per-sample Newton tolerances of the amplifier and the
// transformer cores: 1 in use. A test sets it smaller (with no audio running)
// to get a converged reference of the same model; every solve reads it once.
struct SolverTolerance
{
    static inline std::atomic<double> scale { 1.0 };

    static double current() noexcept { return scale.load (std::memory_order_relaxed); }

    // How many times the work a sample's solves may spend grows with the
    // tolerances tightened: the budget that keeps the solves ahead of real
    // time is set for the tolerance in use, and a converged reference that
    // ran into it would fail samples that need only a few more steps.
    static constexpr std::uint64_t referenceWorkScale = 16;

    static std::uint64_t workScale() noexcept { return current() < 1.0 ? referenceWorkScale : 1; }
};

} // namespace tarvcircuit
