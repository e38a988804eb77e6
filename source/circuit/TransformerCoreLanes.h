// The transformer core's Newton solve for two channels side by side, and the stopping
// rules every core solve shares.
#pragma once

#include "circuit/SolverTolerance.h"
#include "circuit/TransformerCore.h"
#include "circuit/VectorLanes.h"

// The stopping rules that every Newton solve of a core shares, whether it runs
// alone or beside another.
namespace tarvcircuit
{
namespace coresolve
{
// At most this many residual evaluations per solve; one in a benchmark
// build of the one-step limit (TARVEL_ONE_STEP_LIMIT, see AmpNewtonSolve.cpp).
#if TARVEL_ONE_STEP_LIMIT
constexpr int maxIterations = 1;
#else
constexpr int maxIterations = 12;
#endif

// The estimated error of a stepped voltage must be within the stopping
// tolerance for it to be taken without a further evaluation: the answer is
// then as close as the stopping rule's own (the last evaluated voltage, whose
// error is about the last step).
constexpr double remainingErrorShare = 1.0;

#if TARVEL_PAIR_VECTORS
// Two cores' one-sub-step Newton solves in the two lanes of a vector: every lane
// runs exactly the IEEE operations, in the order, of the one-core solve, so each
// core's result, iteration count and state are those of solving it alone, bit for
// bit; a lane that has finished is held while the other goes on. The drives and
// partial currents come lane by lane, and the voltages y go back so, in registers
// rather than through memory, which the next sample would wait on. `ratio` is the
// turns ratio that 1 / inverseRatio gives. Writes the iterations per lane.
DoublePair solveLanes (const TransformerParams& core, TransformerCoreState& stateA, TransformerCoreState& stateB,
                       DoublePair vSource, DoublePair iPartial, double zSeries, double ratio, double gSecondary,
                       double period, SolverTolerance tolerance, int iterations[2]) noexcept;
#endif
} // namespace coresolve
} // namespace tarvcircuit
