#pragma once

#include <cstdint>

namespace tarvcircuit
{

// Scale of the per-sample Newton tolerances of the amplifier and the
// transformer cores: 1 in use. A test gives a model a smaller one to get a
// converged reference of the same model. The object that owns a solve holds
// its own copy, set where the model is built, and hands it to every solve.
struct SolverTolerance
{
    double scale = 1.0;

    // How many times the work a sample's solves may spend grows with the
    // tolerances tightened: the budget that keeps the solves ahead of real
    // time is set for the tolerance in use, and a converged reference that
    // ran into it would fail samples that need only a few more steps.
    static constexpr std::uint64_t referenceWorkScale = 16;

    std::uint64_t workScale() const noexcept { return scale < 1.0 ? referenceWorkScale : 1; }
};

} // namespace tarvcircuit
