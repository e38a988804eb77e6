// The transformer core's Newton solve for two channels side by side, and the stopping
// rules every core solve shares.
#pragma once

#include "circuit/SolverTolerance.h"
#include "circuit/TransformerCore.h"
#include "circuit/VectorLanes.h"

#include <cstdint>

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
// What the two-lane solve needs of a core and of the circuit around it, each
// value in both lanes: worked out once where the model is built, not on every
// sample. Each is the one-core solve's own expression (TransformerStage.cpp),
// so the bits agree.
struct CoreLaneConstants
{
    // The core: its Langevin argument and anhysteretic curve, its pinning.
    DoublePair alpha, inverseShape, msOverShape, ms;
    DoublePair pinning, pinningFloor, reversibility, irreversibleShare, backgroundInductance;

    // The circuit: the flux step's half period T/2 and T, the series
    // impedance z (and -z), the turns ratio n, the secondary's conductance as
    // g n and g n^2, z T/2, the excess loss K and z K, the core-loss conductance.
    DoublePair halfPeriod, period, zSeries, negatedZSeries, ratio, gn, reflected, zHalfPeriod;
    DoublePair excessLoss, zExcessLoss, lossConductance;

    // Fixed numbers of the solve, here so that each is one operand read from
    // memory rather than a pair built from a literal: the Langevin function's
    // series and asymptote edges, the excess loss's knee voltage y0, 2 y0 and
    // 4 y0, and the stopping rule's relative and absolute parts.
    DoublePair seriesEdge, asymptoteEdge, knee, twiceKnee, fourTimesKnee;
    DoublePair relativeTolerance, absoluteTolerance;

    // Whether the solve runs in the wide form's encoding (hasWideVectors ()), asked once here.
    bool wide = false;
};

CoreLaneConstants makeCoreLaneConstants (const TransformerParams& core, double zSeries, double ratio, double gSecondary,
                                         double period) noexcept;

// Two cores' states (TransformerCoreState), lane 0 and lane 1, as a run of
// two-lane solves carries them from sample to sample; loaded once before the
// run and stored once after it rather than gathered and scattered field by
// field on every sample. The work counts: solves (both lanes solve every
// time) and, per lane, iterations beyond a solve's first.
struct CoreLaneState
{
    DoublePair h, m, b, y1, y2, y3;
    DoublePair lastSource, lastPartial, lastInverseSlope, lastDhDb;
    std::uint64_t solves = 0;
    std::uint64_t extraIterations[2] {};
};

inline CoreLaneState loadCoreLanes (const TransformerCoreState& a, const TransformerCoreState& b) noexcept
{
    CoreLaneState s;
    s.h = pairOf (a.h, b.h);
    s.m = pairOf (a.m, b.m);
    s.b = pairOf (a.b, b.b);
    s.y1 = pairOf (a.y1, b.y1);
    s.y2 = pairOf (a.y2, b.y2);
    s.y3 = pairOf (a.y3, b.y3);
    s.lastSource = pairOf (a.lastSource, b.lastSource);
    s.lastPartial = pairOf (a.lastPartial, b.lastPartial);
    s.lastInverseSlope = pairOf (a.lastInverseSlope, b.lastInverseSlope);
    s.lastDhDb = pairOf (a.lastDhDb, b.lastDhDb);
    return s;
}

// Writes the lanes back and adds their work counts, which start again from zero.
inline void storeCoreLanes (CoreLaneState& s, TransformerCoreState& a, TransformerCoreState& b) noexcept
{
    const auto store = [&a, &b] (double TransformerCoreState::*field, DoublePair v) {
        pairStoreLow (&(a.*field), v);
        pairStoreHigh (&(b.*field), v);
    };
    store (&TransformerCoreState::h, s.h);
    store (&TransformerCoreState::m, s.m);
    store (&TransformerCoreState::b, s.b);
    store (&TransformerCoreState::y1, s.y1);
    store (&TransformerCoreState::y2, s.y2);
    store (&TransformerCoreState::y3, s.y3);
    store (&TransformerCoreState::lastSource, s.lastSource);
    store (&TransformerCoreState::lastPartial, s.lastPartial);
    store (&TransformerCoreState::lastInverseSlope, s.lastInverseSlope);
    store (&TransformerCoreState::lastDhDb, s.lastDhDb);
    a.solves += s.solves;
    b.solves += s.solves;
    a.iterations += s.solves + s.extraIterations[0];
    b.iterations += s.solves + s.extraIterations[1];
    s.solves = s.extraIterations[0] = s.extraIterations[1] = 0;
}

// Two cores' one-sub-step Newton solves in the two lanes of a vector: every lane
// runs exactly the IEEE operations, in the order, of the one-core solve, so each
// core's result, iteration count and state are those of solving it alone, bit for
// bit; a lane that has finished is held while the other goes on. The drives and
// partial currents come lane by lane, and the voltages y go back so, in registers
// rather than through memory, which the next sample would wait on.
DoublePair solveLanes (const CoreLaneConstants& constants, CoreLaneState& state, DoublePair vSource,
                       DoublePair iPartial, SolverTolerance tolerance) noexcept;
#endif
} // namespace coresolve
} // namespace tarvcircuit
