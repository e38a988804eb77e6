#include "circuit/TransformerStage.h"

#include "circuit/ComplexMath.h"
#include "circuit/TransformerCoreLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarvcircuit
{

namespace
{
// The core's response to one flux step taken in a single sub-step from a
// fixed (H, M): the anhysteretic curve and the irreversible part depend only
// on H, M and the direction of the step, so each Newton iteration of a sample
// after the first in a direction reuses them. The arithmetic is that of
// jilesAthertonStep with one sub-step, operation for operation.
class SingleStepCore
{
public:
    void start (const TransformerParams& core, double h, double m) noexcept
    {
        params = &core;
        startH = h;
        startM = m;
        const LangevinValue l = langevin ((h + core.alpha * m) * core.inverseShape);
        const double man = core.ms * l.value;
        dMan = core.msOverShape * l.slope;
        lag = man - m;
    }

    // The slopes of a flux step dB from the start, dH/dB and dM/dB with them.
    struct Slope
    {
        CoreSlope fractions;
        double dHdB = 0.0, dMdB = 0.0;
        bool ready = false;
    };

    const Slope& slopeFor (double dB) noexcept
    {
        // dB / 1 sub-step is dB itself.
        const int side = dB >= 0.0 ? 1 : 0;
        Slope& slope = slopes[side];
        if (! slope.ready)
        {
            slope.fractions = coreSlope (*params, dMan, lag, side == 1 ? 1.0 : -1.0);
            slope.dHdB = slope.fractions.field / slope.fractions.denominator;
            slope.dMdB = slope.fractions.magnetisation / slope.fractions.denominator;
            slope.ready = true;
        }
        return slope;
    }

    // Advances (h, m) from the start by the flux step dB and returns dH/dB.
    double step (double dB, double& h, double& m) noexcept
    {
        const Slope& slope = slopeFor (dB);
        h = startH + dB * slope.dHdB;
        m = startM + dB * slope.dMdB;
        return slope.dHdB;
    }

private:
    const TransformerParams* params = nullptr;
    double startH = 0.0, startM = 0.0;
    double dMan = 0.0, lag = 0.0;
    Slope slopes[2];
};

// One core's Newton solve for the magnetising-branch voltage, an iteration
// at a time, so that two independent solves can run in step.
class CoreNewton
{
public:
    CoreNewton (const TransformerParams& coreParams, TransformerCoreState& coreState, double source, double series,
                double inverseRatio, double partial, double gSecondary, double period, int steps,
                SolverTolerance tolerance) noexcept
        : core (coreParams), state (coreState), vSource (source), zSeries (series), iPartial (partial),
          n (inverseRatio == coreParams.inverseRatio ? coreParams.ratio : 1.0 / inverseRatio),
          halfPeriod (period / 2.0), kx (coreParams.excessLoss), lossConductance (coreParams.lossConductance),
          gn (gSecondary * n),
          reflectedConductance (gn * n), zHalfPeriod (series * halfPeriod), subSteps (steps),
          toleranceScale (tolerance.scale)
    {
        y = firstGuess();
        evaluatedY = y;
        evaluatedH = state.h;
        evaluatedM = state.m;
        if (subSteps == 1)
            single.start (core, state.h, state.m);
    }

    // One Newton step from the last voltage y1 at the last solve's slope: the
    // residual there moved with the drive, the partial current and the new
    // flux step y1 T, whose field follows at the last dH/dB. The drive's own
    // change is thus followed at once, where an extrapolation of the last
    // voltages lags a sample behind it.
    double firstGuess() const noexcept
    {
        if (state.lastInverseSlope == 0.0)
            return 3.0 * state.y1 - 3.0 * state.y2 + state.y3;

        const double fluxField = state.y1 * (2.0 * halfPeriod) * state.lastDhDb;
        const double f = (vSource - state.lastSource) - zSeries * (n * (iPartial - state.lastPartial) + fluxField);
        return state.y1 - f * state.lastInverseSlope;
    }

    // The flux step dB from the saved core, which every iteration restarts
    // from: (h, m) where it ends and the field it reaches as fieldStart +
    // flux dH/dB, with dH/dB = field / denominator. One sub-step moves H from
    // the saved core along dB; more sub-steps give the field itself.
    struct FluxStep
    {
        double h, m, dHdB, field, denominator, fieldStart, flux;
    };

    FluxStep stepCore (double dB) noexcept
    {
        FluxStep step { state.h, state.m, 0.0, 0.0, 1.0, 0.0, 0.0 };
        if (subSteps == 1)
        {
            const SingleStepCore::Slope& slope = single.slopeFor (dB);
            step.dHdB = single.step (dB, step.h, step.m);
            step.field = slope.fractions.field;
            step.denominator = slope.fractions.denominator;
            step.fieldStart = state.h;
            step.flux = dB;
            return step;
        }
        step.dHdB = jilesAthertonStep (core, step.h, step.m, dB, subSteps);
        step.field = step.dHdB;
        step.fieldStart = step.h;
        return step;
    }

    // Runs one more iteration; done is set once a step is small enough.
    void iterate (int iteration) noexcept
    {
        const double dB = (state.y1 + y) * halfPeriod;
        const FluxStep coreStep = stepCore (dB);

        // The excess loss and its slope, d/dy [K y / sqrt (|y| + y0)] = K (|y| + 2 y0) / (2 (|y| + y0)^1.5),
        // with one division for the root's reciprocal.
        const double ay = std::abs (y);
        const double knee = ay + excessLossKneeVoltage;
        const double inverseRoot = 1.0 / std::sqrt (knee);
        const double inverseKnee = inverseRoot * inverseRoot;
        const double excessSlope = kx * (ay + 2.0 * excessLossKneeVoltage) * 0.5 * inverseKnee * inverseRoot;

        // The residual f and its slope f' less their parts through the core's
        // field, which wait on the core: f = fRest - z flux dH/dB and
        // f' = slopeRest - z T/2 dH/dB. The Newton step -f / f' is then one
        // division after the core's slope, over field and denominator.
        const double iRest = y * lossConductance + coreStep.fieldStart + kx * y * inverseRoot;
        const double fRest = vSource - zSeries * (iRest + n * (iPartial + gn * y)) - y;
        const double slopeRest = -zSeries * (lossConductance + excessSlope + reflectedConductance) - 1.0;
        const double stepNumerator = fRest * coreStep.denominator - zSeries * coreStep.flux * coreStep.field;
        const double slopeTimesDenominator = slopeRest * coreStep.denominator - zHalfPeriod * coreStep.field;
        const double inverseSlope = coreStep.denominator / slopeTimesDenominator;
        const double step = -stepNumerator / slopeTimesDenominator;

        evaluatedY = y;
        evaluatedH = coreStep.h;
        evaluatedM = coreStep.m;
        evaluatedInverseSlope = inverseSlope;
        evaluatedDhDb = coreStep.dHdB;
        iterations = iteration + 1;

        y += step;
        const double tolerance = toleranceScale * (1e-7 * std::abs (y) + 1e-11);
        done = std::abs (step) < tolerance;

        // Within one sample the flux step is linear in y as long as dB keeps
        // its sign (one sub-step from a fixed H and M), so the residual's only
        // curvature is the excess loss's: Newton's remaining error after this
        // step is about |f''| step^2 / (2 |f'|). When that is within the
        // tolerance, the stepped voltage is taken with its own flux step,
        // without evaluating the residual there again.
        if (! done && subSteps == 1)
        {
            const double dBStepped = (state.y1 + y) * halfPeriod;
            if ((dBStepped >= 0.0) == (dB >= 0.0))
            {
                const double curvature = zSeries * kx * (ay + 4.0 * excessLossKneeVoltage) * 0.25 * inverseKnee
                                         * inverseKnee * inverseRoot;
                const double remaining = 0.5 * curvature * step * step * std::abs (inverseSlope);
                if (remaining < coresolve::remainingErrorShare * tolerance)
                {
                    double hStepped = state.h;
                    double mStepped = state.m;
                    single.step (dBStepped, hStepped, mStepped);
                    evaluatedY = y;
                    evaluatedH = hStepped;
                    evaluatedM = mStepped;
                    done = true;
                }
            }
        }
    }

    // The result is the y at which the last flux step was evaluated, with
    // that step's H and M.
    CoreSolution finish() noexcept
    {
        state.h = evaluatedH;
        state.m = evaluatedM;
        state.b += (state.y1 + evaluatedY) * halfPeriod;
        state.y3 = state.y2;
        state.y2 = state.y1;
        state.y1 = evaluatedY;
        state.lastSource = vSource;
        state.lastPartial = iPartial;
        state.lastInverseSlope = evaluatedInverseSlope;
        state.lastDhDb = evaluatedDhDb;
        ++state.solves;
        state.iterations += (std::uint64_t) iterations;
        return { evaluatedY, iterations };
    }

    bool done = false;

private:
    const TransformerParams& core;
    TransformerCoreState& state;
    const double vSource, zSeries, iPartial;
    const double n, halfPeriod, kx, lossConductance, gn, reflectedConductance, zHalfPeriod;
    const int subSteps;
    const double toleranceScale;
    SingleStepCore single;
    double y = 0.0, evaluatedY = 0.0, evaluatedH = 0.0, evaluatedM = 0.0;
    double evaluatedInverseSlope = 0.0, evaluatedDhDb = 0.0;
    int iterations = 0;
};

} // namespace

CoreSolution TransformerStage::solveCore (const TransformerParams& core, TransformerCoreState& state,
                                          double vSource, double zSeries, double inverseRatio,
                                          double iPartial, double gSecondary, double period, int subSteps,
                                          SolverTolerance tolerance) noexcept
{
    CoreNewton newton (core, state, vSource, zSeries, inverseRatio, iPartial, gSecondary, period, subSteps, tolerance);
    for (int iteration = 0; iteration < coresolve::maxIterations && ! newton.done; ++iteration)
        newton.iterate (iteration);
    return newton.finish();
}

void TransformerStage::solveCorePair (const TransformerParams& core, TransformerCoreState& stateA,
                                      TransformerCoreState& stateB, double vSourceA, double vSourceB,
                                      double zSeries, double inverseRatio, double iPartialA, double iPartialB,
                                      double gSecondary, double period, int subSteps, SolverTolerance tolerance,
                                      CoreSolution& solutionA, CoreSolution& solutionB) noexcept
{
    if (&stateA == &stateB)
    {
        solutionA = solveCore (core, stateA, vSourceA, zSeries, inverseRatio, iPartialA, gSecondary, period, subSteps,
                               tolerance);
        solutionB = solveCore (core, stateB, vSourceB, zSeries, inverseRatio, iPartialB, gSecondary, period, subSteps,
                               tolerance);
        return;
    }

#if TARVEL_PAIR_VECTORS
    if (subSteps == 1)
    {
        const double ratio = inverseRatio == core.inverseRatio ? core.ratio : 1.0 / inverseRatio;
        const auto constants = coresolve::makeCoreLaneConstants (core, zSeries, ratio, gSecondary, period);
        auto lanes = coresolve::loadCoreLanes (stateA, stateB);
        const DoublePair y = coresolve::solveLanes (constants, lanes, pairOf (vSourceA, vSourceB),
                                                    pairOf (iPartialA, iPartialB), tolerance);
        solutionA = { pairLow (y), 1 + (int) lanes.extraIterations[0] };
        solutionB = { pairHigh (y), 1 + (int) lanes.extraIterations[1] };
        coresolve::storeCoreLanes (lanes, stateA, stateB);
        return;
    }
#endif

    CoreNewton a (core, stateA, vSourceA, zSeries, inverseRatio, iPartialA, gSecondary, period, subSteps, tolerance);
    CoreNewton b (core, stateB, vSourceB, zSeries, inverseRatio, iPartialB, gSecondary, period, subSteps, tolerance);
    for (int iteration = 0; iteration < coresolve::maxIterations && ! (a.done && b.done); ++iteration)
    {
        if (! a.done)
            a.iterate (iteration);
        if (! b.done)
            b.iterate (iteration);
    }
    solutionA = a.finish();
    solutionB = b.finish();
}

SolveStatus TransformerStage::prepare (double sampleRate, const ComponentTable& table) noexcept
{
    // No design exists for a rate that is not a positive number.
    if (! (sampleRate > 0.0 && std::isfinite (sampleRate)))
        return SolveStatus::singular;

    const double t = 1.0 / sampleRate;
    const TransformerParams p = makeTransformerParams (0, table);

    const double r102 = table[slot::secondaryLoadOhms];
    const double r103 = table[slot::snubberOhms];
    const double rp = r102 * r103 / (r102 + r103);
    const double rpOverR103 = rp / r103;
    const double tau = r103 * table[slot::snubberFarads];
    const double ll = p.leakageInductance;

    // Secondary network: iL through Ll and Rw, vZ across C104 in series with
    // R103, that pair across R102; driven by the secondary voltage.
    const double a00 = -(rp + p.secondaryResistance) / ll;
    const double a01 = -rpOverR103 / ll;
    const double a10 = rp / tau;
    const double a11 = (rpOverR103 - 1.0) / tau;
    const double b0 = 1.0 / ll;
    const double b1 = 0.0;

    const double h = t / 2.0;
    double left[4] = { 1.0 - h * a00, 0.0 - h * a01, 0.0 - h * a10, 1.0 - h * a11 };
    double right[6] = { 1.0 + h * a00, 0.0 + h * a01, h * b0,
                        0.0 + h * a10, 1.0 + h * a11, h * b1 };
    if (gaussSolve<2, 3> (left, right) != SolveStatus::solved)
        return SolveStatus::singular;

    period = t;
    biasCoefficient = 1.0 - std::exp (-t / (table[slot::biasSmoothingOhms] * table[slot::biasSmoothingFarads]));
    couplingCapacitance = table[slot::outputCouplingFarads];
    couplingImpedance = t / (2.0 * couplingCapacitance);
    seriesImpedance = couplingImpedance + p.primaryResistance;
    ad[0] = right[0];
    ad[1] = right[1];
    ad[2] = right[3];
    ad[3] = right[4];
    bd[0] = right[2];
    bd[1] = right[5];
    loadResistance = rp;
    loadOverSnubber = rpOverR103;
    ratio = 1.0 / p.inverseRatio;
    params = p;
#if TARVEL_PAIR_VECTORS
    coreLanes = coresolve::makeCoreLaneConstants (params, seriesImpedance, params.ratio, bd[0], period);
#endif
    return SolveStatus::solved;
}

void TransformerStage::resetChannel (TransformerChannelState& state, double couplingVoltage) noexcept
{
    state = TransformerChannelState {};
    state.couplingVoltage = couplingVoltage;
}

namespace
{
// The linear parts of one sample of the stage around the core's solve.
struct StageSample
{
    double q, r, hc, zSeries, vSource;

    StageSample (const TransformerStage& stage, TransformerChannelState& s, double drive, double targetBiasCurrent) noexcept
    {
        s.biasCurrent += (targetBiasCurrent - s.biasCurrent) * stage.biasCoefficient;

        // Parts of the new secondary state that do not depend on the new voltage.
        q = stage.ad[0] * s.leakageCurrent + stage.ad[1] * s.snubberVoltage + stage.bd[0] * s.secondaryVoltage;
        r = stage.ad[2] * s.leakageCurrent + stage.ad[3] * s.snubberVoltage + stage.bd[1] * s.secondaryVoltage;

        // C83 by the trapezoidal rule, in series with the primary resistance.
        hc = stage.couplingImpedance;
        zSeries = stage.seriesImpedance;
        vSource = drive - s.couplingVoltage - hc * s.couplingCurrent + hc * s.biasCurrent;
    }

    double finish (const TransformerStage& stage, TransformerChannelState& s, double y) const noexcept
    {
        // The bias current flows through the winding but not through C83.
        const double primaryCurrent = (vSource - y) / zSeries;
        const double capacitorCurrent = primaryCurrent - s.biasCurrent;
        s.couplingVoltage += hc * (s.couplingCurrent + capacitorCurrent);
        s.couplingCurrent = capacitorCurrent;

        s.secondaryVoltage = stage.ratio * y;
        s.leakageCurrent = q + stage.bd[0] * s.secondaryVoltage;
        s.snubberVoltage = r + stage.bd[1] * s.secondaryVoltage;
        return stage.loadResistance * s.leakageCurrent + stage.loadOverSnubber * s.snubberVoltage;
    }
};
#if TARVEL_PAIR_VECTORS
// StageSample's arithmetic for both channels in the lanes of a vector, around
// the cores' two-lane solve.
TARVEL_LANE_INLINE void samplePair (const TransformerStage& stage, TransformerChannelState& a,
                                    TransformerChannelState& b, double driveA, double driveB,
                                    double targetBiasCurrent, double& outputA, double& outputB) noexcept
{
    using Field = double TransformerChannelState::*;
    auto gather = [&a, &b] (Field f) { return makeTwin (a.*f, b.*f); };
    auto scatter = [&a, &b] (Field f, TwinLane v) {
        a.*f = laneOf (v, 0);
        b.*f = laneOf (v, 1);
    };
    auto both = [] (double x) { return makeTwin (x, x); };
    using S = TransformerChannelState;

    TwinLane bias = gather (&S::biasCurrent);
    bias = bias + (both (targetBiasCurrent) - bias) * both (stage.biasCoefficient);
    const TwinLane leakage = gather (&S::leakageCurrent), snubber = gather (&S::snubberVoltage);
    const TwinLane secondary = gather (&S::secondaryVoltage);
    const TwinLane q = both (stage.ad[0]) * leakage + both (stage.ad[1]) * snubber + both (stage.bd[0]) * secondary;
    const TwinLane r = both (stage.ad[2]) * leakage + both (stage.ad[3]) * snubber + both (stage.bd[1]) * secondary;
    const TwinLane hc = both (stage.couplingImpedance), zSeries = both (stage.seriesImpedance);
    const TwinLane couplingCurrent = gather (&S::couplingCurrent);
    const TwinLane vSource = makeTwin (driveA, driveB) - gather (&S::couplingVoltage) - hc * couplingCurrent + hc * bias;

    auto lanes = coresolve::loadCoreLanes (a.core, b.core);
    const DoublePair solved = coresolve::solveLanes (stage.coreLanes, lanes, vSource, q, stage.tolerance);
    coresolve::storeCoreLanes (lanes, a.core, b.core);
    TwinLane y;
    std::memcpy (&y, &solved, sizeof (y));

    const TwinLane capacitorCurrent = (vSource - y) / zSeries - bias;
    scatter (&S::biasCurrent, bias);
    scatter (&S::couplingVoltage, gather (&S::couplingVoltage) + hc * (couplingCurrent + capacitorCurrent));
    scatter (&S::couplingCurrent, capacitorCurrent);
    const TwinLane u = both (stage.ratio) * y;
    const TwinLane nextLeakage = q + both (stage.bd[0]) * u, nextSnubber = r + both (stage.bd[1]) * u;
    scatter (&S::secondaryVoltage, u);
    scatter (&S::leakageCurrent, nextLeakage);
    scatter (&S::snubberVoltage, nextSnubber);
    const TwinLane out = both (stage.loadResistance) * nextLeakage + both (stage.loadOverSnubber) * nextSnubber;
    outputA = laneOf (out, 0);
    outputB = laneOf (out, 1);
}

#if defined(__GNUC__)
#define TARVEL_NOINLINE __attribute__ ((noinline))
#else
#define TARVEL_NOINLINE
#endif

// samplePair in two encodings, as the cores' solve has them: plain SSE2, and
// where the processor has AVX the same operations in three-operand form.
TARVEL_NOINLINE void samplePairNarrow (const TransformerStage& stage, TransformerChannelState& a,
                                       TransformerChannelState& b, double driveA, double driveB,
                                       double targetBiasCurrent, double& outputA, double& outputB) noexcept
{
    samplePair (stage, a, b, driveA, driveB, targetBiasCurrent, outputA, outputB);
}

#if TARVEL_WIDE_VECTORS
TARVEL_NOINLINE TARVEL_WIDE_TARGET void samplePairWide (const TransformerStage& stage, TransformerChannelState& a,
                                                        TransformerChannelState& b, double driveA, double driveB,
                                                        double targetBiasCurrent, double& outputA,
                                                        double& outputB) noexcept
{
    samplePair (stage, a, b, driveA, driveB, targetBiasCurrent, outputA, outputB);
}
#endif
#endif
} // namespace

double TransformerStage::processSample (TransformerChannelState& s, double drive, double targetBiasCurrent) const noexcept
{
    const StageSample sample (*this, s, drive, targetBiasCurrent);
    const CoreSolution core = solveCore (params, s.core, sample.vSource, sample.zSeries, params.inverseRatio,
                                         sample.q, bd[0], period, 1, tolerance);
    return sample.finish (*this, s, core.y);
}

void TransformerStage::processSamplePair (TransformerChannelState& a, TransformerChannelState& b,
                                          double driveA, double driveB, double targetBiasCurrent,
                                          double& outputA, double& outputB) const noexcept
{
    if (&a == &b)
    {
        outputA = processSample (a, driveA, targetBiasCurrent);
        outputB = processSample (b, driveB, targetBiasCurrent);
        return;
    }

#if TARVEL_PAIR_VECTORS
#if TARVEL_WIDE_VECTORS
    if (coreLanes.wide)
    {
        samplePairWide (*this, a, b, driveA, driveB, targetBiasCurrent, outputA, outputB);
        return;
    }
#endif
    samplePairNarrow (*this, a, b, driveA, driveB, targetBiasCurrent, outputA, outputB);
#else
    const StageSample sampleA (*this, a, driveA, targetBiasCurrent);
    const StageSample sampleB (*this, b, driveB, targetBiasCurrent);
    CoreSolution coreA, coreB;
    solveCorePair (params, a.core, b.core, sampleA.vSource, sampleB.vSource, sampleA.zSeries, params.inverseRatio,
                   sampleA.q, sampleB.q, bd[0], period, 1, tolerance, coreA, coreB);
    outputA = sampleA.finish (*this, a, coreA.y);
    outputB = sampleB.finish (*this, b, coreB.y);
#endif
}

std::complex<double> transformerResponse (double frequency, const ComponentTable& table) noexcept
{
    using cd = std::complex<double>;
    const TransformerParams p = makeTransformerParams (0, table);
    const double n = table[slot::turnsRatio];
    const double w = 6.283185307179586 * frequency;
    const cd one (1.0, 0.0);

    const cd snubber = cd (table[slot::snubberOhms], 0.0)
                       + complexDivide (one, cd (0.0, w * table[slot::snubberFarads]));
    const cd zLoad = complexDivide (one, cd (1.0 / table[slot::secondaryLoadOhms], 0.0) + complexDivide (one, snubber));
    const cd zSecondary = cd (p.secondaryResistance, w * p.leakageInductance) + zLoad;

    const double gx = excessLossConductance (p.excessLoss);
    const cd yShunt = complexDivide (one, cd (0.0, w * p.initialInductance)) + cd (1.0 / p.coreLossResistance, 0.0)
                      + cd (gx, 0.0) + complexDivide (cd (n * n, 0.0), zSecondary);
    const cd zSeries = cd (p.primaryResistance, 0.0)
                       + complexDivide (one, cd (0.0, w * table[slot::outputCouplingFarads]));

    const cd forward = complexDivide (complexMultiply (cd (n, 0.0), zLoad), zSecondary);
    return complexDivide (forward, one + complexMultiply (zSeries, yShunt));
}

} // namespace tarvcircuit
