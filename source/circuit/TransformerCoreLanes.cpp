// Two cores' Newton solves side by side. Each line below is the one-core solve's
// (TransformerStage.cpp) written for two lanes: the same operations in the same
// order, branches turned into lane selections, so that the bits do not change.

#include "circuit/TransformerCoreLanes.h"

#include "circuit/ExponentialPair.h"

#include <cmath>

#if TARVEL_PAIR_VECTORS
namespace tarvcircuit
{
namespace coresolve
{
namespace
{
using Lanes = DoublePair;
using Field = double TransformerCoreState::*;

TARVEL_LANE_INLINE Lanes both (double x) noexcept { return _mm_set1_pd (x); }
TARVEL_LANE_INLINE Lanes none() noexcept { return _mm_setzero_pd(); }
TARVEL_LANE_INLINE Lanes allLanes() noexcept { return _mm_castsi128_pd (_mm_set1_epi32 (-1)); }

// Per lane: ifTrue where the mask is set, ifFalse elsewhere.
TARVEL_LANE_INLINE Lanes select (Lanes mask, Lanes ifTrue, Lanes ifFalse) noexcept
{
    return _mm_or_pd (_mm_and_pd (mask, ifTrue), _mm_andnot_pd (mask, ifFalse));
}

// std::abs: the sign bit cleared.
TARVEL_LANE_INLINE Lanes magnitude (Lanes x) noexcept { return _mm_andnot_pd (both (-0.0), x); }

TARVEL_LANE_INLINE Lanes gather (const TransformerCoreState& a, const TransformerCoreState& b, Field field) noexcept
{
    return _mm_set_pd (b.*field, a.*field);
}

TARVEL_LANE_INLINE void scatter (TransformerCoreState& a, TransformerCoreState& b, Field field, Lanes v) noexcept
{
    _mm_storel_pd (&(a.*field), v);
    _mm_storeh_pd (&(b.*field), v);
}

struct LangevinLanes
{
    Lanes value, slope;
};

// langevin (TransformerCore.cpp) per lane, both lanes' exponentials in one
// call; a lane on the series, whose values come from the series below, takes
// e = 0 as before.
LangevinLanes langevinLanes (Lanes x) noexcept
{
    const Lanes ax = magnitude (x);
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

StepSlope stepSlope (const TransformerParams& core, const CoreStart& start, Lanes risingLanes) noexcept
{
    const Lanes dir = _mm_xor_pd (both (-1.0), _mm_and_pd (risingLanes, both (-0.0)));
    const Lanes lag = start.lag;

    // The pinning denominator keeps the sign of the sweep and never vanishes:
    // |d| at least k 1e-12, as d dir; the maximum returns its second operand
    // on a NaN or a tie, as the one-core solve's comparison keeps it. Where
    // the irreversible part is off, d is the direction.
    const Lanes irreversibleOn = _mm_cmpgt_pd (lag * dir, none());
    const Lanes pinned = dir * _mm_max_pd (both (core.k * 1e-12), (both (core.k) * dir - both (core.alpha) * lag) * dir);
    const Lanes d = select (irreversibleOn, pinned, dir);
    const Lanes n = both (core.c) * start.dMan * d + _mm_and_pd (irreversibleOn, both (1.0 - core.c) * lag);
    const Lanes held = _mm_cmple_pd (n * dir, none());
    const Lanes magnetisation = _mm_andnot_pd (held, n);
    return { d, magnetisation, magnetisation + both (core.backgroundInductance) * d };
}
} // namespace

DoublePair solveLanes (const TransformerParams& core, TransformerCoreState& stateA, TransformerCoreState& stateB,
                       DoublePair vSource, DoublePair iPartial, double zSeries, double ratio, double gSecondary,
                       double period, SolverTolerance solverTolerance, int iterations[2]) noexcept
{
    using S = TransformerCoreState;
    // The core's start first: it waits on the last sample's core only, not on
    // this sample's drive.
    CoreStart start;
    start.h = gather (stateA, stateB, &S::h);
    start.m = gather (stateA, stateB, &S::m);
    const LangevinLanes l = langevinLanes ((start.h + both (core.alpha) * start.m) * both (core.inverseShape));
    start.dMan = both (core.msOverShape) * l.slope;
    start.lag = both (core.ms) * l.value - start.m;

    const double halfPeriodValue = period / 2.0;
    const double gnValue = gSecondary * ratio;
    const Lanes halfPeriod = both (halfPeriodValue), z = both (zSeries), n = both (ratio), gn = both (gnValue);
    const Lanes zHalfPeriod = both (zSeries * halfPeriodValue);
    const Lanes reflected = both (gnValue * ratio), kx = both (core.excessLoss), lossG = both (core.lossConductance);
    const Lanes toleranceScale = both (solverTolerance.scale);
    const Lanes y1 = gather (stateA, stateB, &S::y1), y2 = gather (stateA, stateB, &S::y2);
    const Lanes lastInverseSlope = gather (stateA, stateB, &S::lastInverseSlope);

    // The first guess: the Newton step from y1 at the last slope, or with no
    // slope yet the extrapolation of the last three voltages.
    const Lanes fluxField = y1 * both (2.0 * halfPeriodValue) * gather (stateA, stateB, &S::lastDhDb);
    const Lanes fGuess = (vSource - gather (stateA, stateB, &S::lastSource))
                         - z * (n * (iPartial - gather (stateA, stateB, &S::lastPartial)) + fluxField);
    Lanes v = select (_mm_cmpeq_pd (lastInverseSlope, none()),
                      both (3.0) * y1 - both (3.0) * y2 + gather (stateA, stateB, &S::y3),
                      y1 - fGuess * lastInverseSlope);

    Lanes evaluatedY = v, evaluatedH = start.h, evaluatedM = start.m;
    Lanes evaluatedInverseSlope = none(), evaluatedDhDb = none();
    Lanes active = allLanes();
    int activeLanes = 3;
    iterations[0] = iterations[1] = 0;

    for (int iteration = 0; iteration < maxIterations && activeLanes != 0; ++iteration)
    {
        const Lanes dB = (y1 + v) * halfPeriod;
        const Lanes rising = _mm_cmpge_pd (dB, none());
        const StepSlope side = stepSlope (core, start, rising);
        const Lanes dHdB = side.field / side.denominator;
        const Lanes dMdB = side.magnetisation / side.denominator;
        const Lanes h = start.h + dB * dHdB;
        const Lanes m = start.m + dB * dMdB;

        // The excess loss and its slope, with one division for the root's reciprocal.
        const Lanes ay = magnitude (v);
        const Lanes inverseRoot = both (1.0) / _mm_sqrt_pd (ay + both (excessLossKneeVoltage));
        const Lanes inverseKnee = inverseRoot * inverseRoot;
        const Lanes excessSlope = kx * (ay + both (2.0 * excessLossKneeVoltage)) * both (0.5) * inverseKnee * inverseRoot;

        // The residual and its slope less their parts through the core's field;
        // the Newton step one division after the core's slope.
        const Lanes iRest = v * lossG + start.h + kx * v * inverseRoot;
        const Lanes fRest = vSource - z * (iRest + n * (iPartial + gn * v)) - v;
        const Lanes slopeRest = -z * (lossG + excessSlope + reflected) - both (1.0);
        const Lanes stepNumerator = fRest * side.denominator - z * dB * side.field;
        const Lanes slopeTimesDenominator = slopeRest * side.denominator - zHalfPeriod * side.field;
        const Lanes inverseSlope = side.denominator / slopeTimesDenominator;
        const Lanes step = -stepNumerator / slopeTimesDenominator;

        evaluatedY = select (active, v, evaluatedY);
        evaluatedH = select (active, h, evaluatedH);
        evaluatedM = select (active, m, evaluatedM);
        evaluatedInverseSlope = select (active, inverseSlope, evaluatedInverseSlope);
        evaluatedDhDb = select (active, dHdB, evaluatedDhDb);
        for (int lane = 0; lane < 2; ++lane)
            if ((activeLanes & (1 << lane)) != 0)
                iterations[lane] = iteration + 1;

        const Lanes next = v + step;
        const Lanes tolerance = toleranceScale * (both (1e-7) * magnitude (next) + both (1e-11));
        const Lanes converged = _mm_cmplt_pd (magnitude (step), tolerance);

        // The stepped voltage taken with its own flux step when the remaining
        // error estimate allows and the flux step keeps its direction.
        const Lanes dBStepped = (y1 + next) * halfPeriod;
        const Lanes turned = _mm_xor_pd (_mm_cmpge_pd (dBStepped, none()), rising);
        const Lanes curvature = z * kx * (ay + both (4.0 * excessLossKneeVoltage)) * both (0.25) * inverseKnee
                                * inverseKnee * inverseRoot;
        const Lanes remaining = both (0.5) * curvature * step * step * magnitude (inverseSlope);
        const Lanes within = _mm_cmplt_pd (remaining, both (remainingErrorShare) * tolerance);
        const Lanes accepted = _mm_and_pd (active, _mm_andnot_pd (converged, _mm_andnot_pd (turned, within)));
        evaluatedY = select (accepted, next, evaluatedY);
        evaluatedH = select (accepted, start.h + dBStepped * dHdB, evaluatedH);
        evaluatedM = select (accepted, start.m + dBStepped * dMdB, evaluatedM);

        v = select (active, next, v);
        active = _mm_andnot_pd (_mm_or_pd (converged, accepted), active);
        activeLanes = _mm_movemask_pd (active);
    }

    scatter (stateA, stateB, &S::h, evaluatedH);
    scatter (stateA, stateB, &S::m, evaluatedM);
    scatter (stateA, stateB, &S::b, gather (stateA, stateB, &S::b) + (y1 + evaluatedY) * halfPeriod);
    scatter (stateA, stateB, &S::y3, y2);
    scatter (stateA, stateB, &S::y2, y1);
    scatter (stateA, stateB, &S::y1, evaluatedY);
    scatter (stateA, stateB, &S::lastSource, vSource);
    scatter (stateA, stateB, &S::lastPartial, iPartial);
    scatter (stateA, stateB, &S::lastInverseSlope, evaluatedInverseSlope);
    scatter (stateA, stateB, &S::lastDhDb, evaluatedDhDb);
    ++stateA.solves;
    ++stateB.solves;
    stateA.iterations += (std::uint64_t) iterations[0];
    stateB.iterations += (std::uint64_t) iterations[1];
    return evaluatedY;
}
} // namespace coresolve
} // namespace tarvcircuit
#endif
