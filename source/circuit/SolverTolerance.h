#pragma once

#include <atomic>

namespace tarvcircuit
{

// Scale of the per-sample Newton tolerances of the amplifier and the
// transformer cores: 1 in use. A test sets it smaller (with no audio running)
// to get a converged reference of the same model; every solve reads it once.
struct SolverTolerance
{
    static inline std::atomic<double> scale { 1.0 };

    static double current() noexcept { return scale.load (std::memory_order_relaxed); }
};

} // namespace tarvcircuit
