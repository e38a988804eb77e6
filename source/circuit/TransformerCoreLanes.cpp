// Two cores' Newton solves side by side. Each line below is the one-core solve's
// (TransformerStage.cpp) written for two lanes: the same operations in the same
// order, branches turned into lane selections, so that the bits do not change.

#include "circuit/TransformerCoreLanes.h"

#include "circuit/ExponentialPair.h"
#include "circuit/LaneNumbers.h"
#include "circuit/VectorSupport.h"

#include <cmath>

#if TARVEL_PAIR_VECTORS
namespace tarvcircuit
{
namespace coresolve
{
namespace
{
using Lanes = DoublePair;
const LaneNumbers& numbers = laneNumbers;

TARVEL_LANE_INLINE Lanes both (double x) noexcept { return _mm_set1_pd (x); }
TARVEL_LANE_INLINE Lanes none() noexcept { return _mm_setzero_pd(); }
TARVEL_LANE_INLINE Lanes allLanes() noexcept { return _mm_castsi128_pd (_mm_set1_epi32 (-1)); }
constexpr int bothLanes = 3; // a movemask with both lanes set

// Per lane: ifTrue where the mask is set, ifFalse elsewhere.
TARVEL_LANE_INLINE Lanes select (Lanes mask, Lanes ifTrue, Lanes ifFalse) noexcept
{
    return _mm_or_pd (_mm_and_pd (mask, ifTrue), _mm_andnot_pd (mask, ifFalse));
}

// std::abs: the sign bit cleared.
TARVEL_LANE_INLINE Lanes magnitude (Lanes x) noexcept { return _mm_andnot_pd (numbers.signBit, x); }

// y with the sign of x, for a y that is not negative: -y where x is negative.
TARVEL_LANE_INLINE Lanes withSignOf (Lanes x, Lanes y) noexcept
{
    return _mm_xor_pd (y, _mm_and_pd (x, numbers.signBit));
}

struct LangevinLanes
{
    Lanes value, slope;
};

// langevin (TransformerCore.cpp) per lane, both lanes' exponentials in one
// call; a lane on the series, whose values come from the series below, takes
// e = 0 as before. Where both lanes lie between the series and the asymptote,
// as nearly every sample's do, the selections are made before the work.
TARVEL_LANE_INLINE LangevinLanes langevinLanes (const CoreLaneConstants& k, Lanes x) noexcept
{
    const Lanes ax = magnitude (x);
    const Lanes ordinary = _mm_and_pd (_mm_cmpge_pd (ax, k.seriesEdge), _mm_cmple_pd (ax, k.asymptoteEdge));
    if (_mm_movemask_pd (ordinary) == bothLanes)
    {
        // 2 |x| is within 0.002..40, inside the exponential's range.
        const Lanes e = exponentialPairInRange (numbers.two * ax);
        const Lanes inverseX = numbers.one / x;
        const Lanes q = numbers.one / (e - numbers.one);
        const Lanes coth = withSignOf (x, (e + numbers.one) * q);
        const Lanes csch2 = numbers.four * e * q * q;
        return { coth - inverseX, inverseX * inverseX - csch2 };
    }

    const Lanes series = _mm_cmplt_pd (ax, both (0.001));
    const Lanes asymptote = _mm_cmpgt_pd (ax, both (20.0));
    const int seriesLanes = _mm_movemask_pd (series);

    const Lanes twiceAx = both (2.0) * ax;
    const Lanes exponents = select (asymptote, -twiceAx, twiceAx);
    const Lanes e = select (series, none(), exponentialPair (exponents));

    const Lanes inverseX = both (1.0) / x;
    const Lanes q = both (1.0) / (e - both (1.0));
    Lanes coth = select (asymptote, both (1.0), (e + both (1.0)) * q);
    const Lanes csch2 = select (asymptote, both (4.0) * e, both (4.0) * e * q * q);
    coth = select (_mm_cmplt_pd (x, none()), -coth, coth);

    LangevinLanes l { coth - inverseX, inverseX * inverseX - csch2 };
    if (seriesLanes != 0)
    {
        const Lanes xx = x * x;
        l.value = select (series, x / both (3.0) - xx * x / both (45.0), l.value);
        l.slope = select (series, both (1.0 / 3.0) - xx / both (15.0), l.slope);
    }
    return l;
}

// The core at the start of the sample: what every flux step of it starts from.
struct CoreStart
{
    Lanes h, m, dMan, lag;
};

// coreSlope (TransformerCore.cpp) per lane, each lane's flux step in its own
// direction: dH/dB = field / denominator and dM/dB = magnetisation / denominator.
// The guess gives the direction before the Langevin function gives the core's
// slopes, so that one side is worked out, not both.
struct StepSlope
{
    Lanes field, magnetisation, denominator;
};

TARVEL_LANE_INLINE StepSlope stepSlope (const CoreLaneConstants& k, const CoreStart& start, Lanes risingLanes) noexcept
{
    const Lanes dir = _mm_xor_pd (numbers.minusOne, _mm_and_pd (risingLanes, numbers.signBit));
    const Lanes lag = start.lag;

    // The pinning denominator keeps the sign of the sweep and never vanishes:
    // |d| at least k 1e-12, as d dir; the maximum returns its second operand
    // on a NaN or a tie, as the one-core solve's comparison keeps it. Where
    // the irreversible part is off, d is the direction.
    const Lanes irreversibleOn = _mm_cmpgt_pd (lag * dir, none());
    const Lanes pinned = dir * _mm_max_pd (k.pinningFloor, (k.pinning * dir - k.alpha * lag) * dir);
    const Lanes d = select (irreversibleOn, pinned, dir);
    const Lanes n = k.reversibility * start.dMan * d + _mm_and_pd (irreversibleOn, k.irreversibleShare * lag);
    const Lanes held = _mm_cmple_pd (n * dir, none());
    const Lanes magnetisation = _mm_andnot_pd (held, n);
    return { d, magnetisation, magnetisation + k.backgroundInductance * d };
}

// One residual evaluation at v and the Newton step from it: the core's state
// there, the stepped voltage and whether it stops the solve (converged), or is
// taken with its own flux step without a further evaluation (accepted).
struct Evaluation
{
    Lanes h, m, dHdB, inverseSlope, next, converged, accepted, steppedH, steppedM;
};

TARVEL_LANE_INLINE Evaluation evaluate (const CoreLaneConstants& k, const CoreStart& start, Lanes y1, Lanes v,
                                        Lanes vSource, Lanes iPartial, Lanes toleranceScale) noexcept
{
    const Lanes dB = (y1 + v) * k.halfPeriod;
    const Lanes rising = _mm_cmpge_pd (dB, none());
    const StepSlope side = stepSlope (k, start, rising);
    Evaluation e;
    e.dHdB = side.field / side.denominator;
    const Lanes dMdB = side.magnetisation / side.denominator;
    e.h = start.h + dB * e.dHdB;
    e.m = start.m + dB * dMdB;

    // The excess loss and its slope, with one division for the root's reciprocal.
    const Lanes ay = magnitude (v);
    const Lanes inverseRoot = numbers.one / _mm_sqrt_pd (ay + k.knee);
    const Lanes inverseKnee = inverseRoot * inverseRoot;
    const Lanes excessSlope = k.excessLoss * (ay + k.twiceKnee) * numbers.half * inverseKnee * inverseRoot;

    // The residual and its slope less their parts through the core's field;
    // the Newton step one division after the core's slope.
    const Lanes z = k.zSeries;
    const Lanes iRest = v * k.lossConductance + start.h + k.excessLoss * v * inverseRoot;
    const Lanes fRest = vSource - z * (iRest + k.ratio * (iPartial + k.gn * v)) - v;
    const Lanes slopeRest = k.negatedZSeries * (k.lossConductance + excessSlope + k.reflected) - numbers.one;
    const Lanes stepNumerator = fRest * side.denominator - z * dB * side.field;
    const Lanes slopeTimesDenominator = slopeRest * side.denominator - k.zHalfPeriod * side.field;
    e.inverseSlope = side.denominator / slopeTimesDenominator;
    const Lanes step = _mm_xor_pd (stepNumerator, numbers.signBit) / slopeTimesDenominator; // -stepNumerator

    e.next = v + step;
    const Lanes tolerance = toleranceScale * (k.relativeTolerance * magnitude (e.next) + k.absoluteTolerance);
    e.converged = _mm_cmplt_pd (magnitude (step), tolerance);

    // The stepped voltage taken with its own flux step when the remaining
    // error estimate allows and the flux step keeps its direction.
    const Lanes dBStepped = (y1 + e.next) * k.halfPeriod;
    const Lanes turned = _mm_xor_pd (_mm_cmpge_pd (dBStepped, none()), rising);
    const Lanes curvature = k.zExcessLoss * (ay + k.fourTimesKnee) * numbers.quarter * inverseKnee * inverseKnee
                            * inverseRoot;
    const Lanes remaining = numbers.half * curvature * step * step * magnitude (e.inverseSlope);
    const Lanes within = _mm_cmplt_pd (remaining, both (remainingErrorShare) * tolerance);
    e.accepted = _mm_andnot_pd (e.converged, _mm_andnot_pd (turned, within));
    e.steppedH = start.h + dBStepped * e.dHdB;
    e.steppedM = start.m + dBStepped * dMdB;
    return e;
}

// The first guess: the Newton step from y1 at the last slope, or with no
// slope yet the extrapolation of the last three voltages.
TARVEL_LANE_INLINE Lanes firstGuess (const CoreLaneConstants& k, const CoreLaneState& s, Lanes vSource,
                                     Lanes iPartial) noexcept
{
    const Lanes fluxField = s.y1 * k.period * s.lastDhDb;
    const Lanes fGuess = (vSource - s.lastSource) - k.zSeries * (k.ratio * (iPartial - s.lastPartial) + fluxField);
    const Lanes newton = s.y1 - fGuess * s.lastInverseSlope;
    const Lanes noSlope = _mm_cmpeq_pd (s.lastInverseSlope, none());
    if (_mm_movemask_pd (noSlope) == 0)
        return newton;
    return select (noSlope, numbers.three * s.y1 - numbers.three * s.y2 + s.y3, newton);
}

// What a solve ends with: the voltage at which the last flux step was
// evaluated (or the accepted stepped one) with that step's core.
struct Result
{
    Lanes y, h, m, inverseSlope, dHdB;
};

// What every evaluation of a sample shares: the last voltage, the drive, the
// partial current and the tolerance's scale.
struct SampleInputs
{
    Lanes y1, vSource, iPartial, toleranceScale;
};

// The rest of a solve whose first evaluation left a lane running: the lanes
// iterate on from v, each held once it stops. Rarely reached, and out of line,
// taking copies, so that the first evaluation keeps its values in registers
// and takes its constants from memory rather than spilling both for this loop.
#if defined(__GNUC__)
#define TARVEL_COLD __attribute__ ((noinline, cold))
#define TARVEL_NOINLINE __attribute__ ((noinline))
#else
#define TARVEL_COLD
#define TARVEL_NOINLINE
#endif

TARVEL_COLD Result iterateOn (const CoreLaneConstants& k, const CoreStart start, const SampleInputs in, Lanes v,
                              Lanes active, Result r, CoreLaneState& s) noexcept
{
    int activeLanes = _mm_movemask_pd (active);
    for (int iteration = 1; iteration < maxIterations && activeLanes != 0; ++iteration)
    {
        const Evaluation e = evaluate (k, start, in.y1, v, in.vSource, in.iPartial, in.toleranceScale);
        r.y = select (active, v, r.y);
        r.h = select (active, e.h, r.h);
        r.m = select (active, e.m, r.m);
        r.inverseSlope = select (active, e.inverseSlope, r.inverseSlope);
        r.dHdB = select (active, e.dHdB, r.dHdB);
        for (int lane = 0; lane < 2; ++lane)
            if ((activeLanes & (1 << lane)) != 0)
                ++s.extraIterations[lane];

        const Lanes accepted = _mm_and_pd (active, e.accepted);
        r.y = select (accepted, e.next, r.y);
        r.h = select (accepted, e.steppedH, r.h);
        r.m = select (accepted, e.steppedM, r.m);

        v = select (active, e.next, v);
        active = _mm_andnot_pd (_mm_or_pd (e.converged, accepted), active);
        activeLanes = _mm_movemask_pd (active);
    }
    return r;
}
} // namespace

CoreLaneConstants makeCoreLaneConstants (const TransformerParams& core, double zSeries, double ratio, double gSecondary,
                                         double period) noexcept
{
    const double halfPeriod = period / 2.0;
    const double gn = gSecondary * ratio;

    CoreLaneConstants k;
    k.alpha = both (core.alpha);
    k.inverseShape = both (core.inverseShape);
    k.msOverShape = both (core.msOverShape);
    k.ms = both (core.ms);
    k.pinning = both (core.k);
    k.pinningFloor = both (core.k * 1e-12);
    k.reversibility = both (core.c);
    k.irreversibleShare = both (1.0 - core.c);
    k.backgroundInductance = both (core.backgroundInductance);
    k.halfPeriod = both (halfPeriod);
    k.period = both (2.0 * halfPeriod);
    k.zSeries = both (zSeries);
    k.negatedZSeries = both (-zSeries);
    k.ratio = both (ratio);
    k.gn = both (gn);
    k.reflected = both (gn * ratio);
    k.zHalfPeriod = both (zSeries * halfPeriod);
    k.excessLoss = both (core.excessLoss);
    k.zExcessLoss = both (zSeries * core.excessLoss);
    k.lossConductance = both (core.lossConductance);
    k.seriesEdge = both (0.001);
    k.asymptoteEdge = both (20.0);
    k.knee = both (excessLossKneeVoltage);
    k.twiceKnee = both (2.0 * excessLossKneeVoltage);
    k.fourTimesKnee = both (4.0 * excessLossKneeVoltage);
    k.relativeTolerance = both (1e-7);
    k.absoluteTolerance = both (1e-11);
    k.wide = hasWideVectors();
    return k;
}

namespace
{
// The solve itself, inlined into a narrow and a wide form below.
TARVEL_LANE_INLINE DoublePair solveInLanes (const CoreLaneConstants& k, CoreLaneState& s, DoublePair vSource,
                                            DoublePair iPartial, SolverTolerance solverTolerance) noexcept
{
    // The core's start first: it waits on the last sample's core only, not on
    // this sample's drive.
    CoreStart start;
    start.h = s.h;
    start.m = s.m;
    const LangevinLanes l = langevinLanes (k, (start.h + k.alpha * start.m) * k.inverseShape);
    start.dMan = k.msOverShape * l.slope;
    start.lag = k.ms * l.value - start.m;

    const Lanes toleranceScale = both (solverTolerance.scale);
    const Lanes y1 = s.y1;
    const Lanes v = firstGuess (k, s, vSource, iPartial);

    // The first evaluation, which nearly always ends the solve, needs no
    // selection of lanes still running: both are.
    const Evaluation first = evaluate (k, start, y1, v, vSource, iPartial, toleranceScale);
    Result r { select (first.accepted, first.next, v), select (first.accepted, first.steppedH, first.h),
               select (first.accepted, first.steppedM, first.m), first.inverseSlope, first.dHdB };
    const Lanes active = _mm_andnot_pd (_mm_or_pd (first.converged, first.accepted), allLanes());
    if (maxIterations > 1 && _mm_movemask_pd (active) != 0)
        r = iterateOn (k, start, { y1, vSource, iPartial, toleranceScale }, first.next, active, r, s);

    s.b = s.b + (y1 + r.y) * k.halfPeriod;
    s.h = r.h;
    s.m = r.m;
    s.y3 = s.y2;
    s.y2 = y1;
    s.y1 = r.y;
    s.lastSource = vSource;
    s.lastPartial = iPartial;
    s.lastInverseSlope = r.inverseSlope;
    s.lastDhDb = r.dHdB;
    ++s.solves;
    return r.y;
}

// Each form out of line, so that the choice between them costs a test and a jump
// rather than the frame of the one inlined into solveLanes.
TARVEL_NOINLINE DoublePair solveNarrow (const CoreLaneConstants& k, CoreLaneState& s, DoublePair vSource,
                                        DoublePair iPartial, SolverTolerance tolerance) noexcept
{
    return solveInLanes (k, s, vSource, iPartial, tolerance);
}

#if TARVEL_WIDE_VECTORS
// The same instructions in their three-operand (VEX) encoding, where the
// processor has it: the narrow form's copies of registers that its
// two-operand instructions overwrite are gone. The same IEEE operations on
// 128-bit vectors, so the same bits.
TARVEL_NOINLINE TARVEL_WIDE_TARGET DoublePair solveWide (const CoreLaneConstants& k, CoreLaneState& s, DoublePair vSource,
                                                         DoublePair iPartial, SolverTolerance tolerance) noexcept
{
    return solveInLanes (k, s, vSource, iPartial, tolerance);
}
#endif
} // namespace

DoublePair solveLanes (const CoreLaneConstants& k, CoreLaneState& s, DoublePair vSource, DoublePair iPartial,
                       SolverTolerance tolerance) noexcept
{
#if TARVEL_WIDE_VECTORS
    if (k.wide)
        return solveWide (k, s, vSource, iPartial, tolerance);
#endif
    return solveNarrow (k, s, vSource, iPartial, tolerance);
}
} // namespace coresolve
} // namespace tarvcircuit
#endif
