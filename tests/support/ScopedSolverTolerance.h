#pragma once

#include "circuit/SolverTolerance.h"

// Sets the solvers' tolerance scale for one scope and puts the previous one
// back on leaving it, whatever way the scope is left: a failed assertion in
// a converged-reference test must not leave every later test converging
// 1000 times tighter.
class ScopedSolverTolerance
{
public:
    explicit ScopedSolverTolerance (double scale) noexcept : previous (tarvcircuit::SolverTolerance::scale.exchange (scale)) {}
    ~ScopedSolverTolerance() { tarvcircuit::SolverTolerance::scale.store (previous); }

    ScopedSolverTolerance (const ScopedSolverTolerance&) = delete;
    ScopedSolverTolerance& operator= (const ScopedSolverTolerance&) = delete;

private:
    const double previous;
};
