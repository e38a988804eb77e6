// The amplifier's per-sample Newton solve on the five device currents:
// the residual and its Jacobian, the factorisation a channel keeps from one
// sample to the next, the step taken unseen when its remainder is within the
// tolerance, and the halving line search; one channel or two side by side.

#include "circuit/AmpNewtonSolve.h"

#include "circuit/AmpDeviceVoltages.h"
#include "circuit/DenseSolver.h"
#include "circuit/VectorLanes.h"
#include "circuit/VectorSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// Everything the function calls inlined into it, so that an encoding's copy
// of it holds all of its work (the device laws included).
#if defined(__GNUC__)
#define TARVEL_FLATTEN __attribute__ ((flatten))
#else
#define TARVEL_FLATTEN
#endif

namespace tarvcircuit
{

namespace
{
// The Newton matrix M (6 x 5, row-major) and its rows taken two at a time
// (pairNewtonRows): a model's are laid out once with its other per-sample
// matrices, not at every sample.
struct NewtonMatrix
{
    const double* m;
    const TwinLane (&rowPairs)[3][5];
};

// I - J M, using the entries of J that can be non-zero: Q1 on its two
// voltages, Q2 on its two, the diode on its own, the transistor's collector
// on vbe and vce and its base on vbe. Written as the left part of the
// augmented rows of the Newton step, two columns at a time.
inline void jacobianRow (int row, double a, const double* ma, double b, const double* mb, double (&out)[6]) noexcept
{
    for (int k = 0; k < 4; k += 2)
    {
        const TwinLane identity = makeTwin (row == k ? 1.0 : 0.0, row == k + 1 ? 1.0 : 0.0);
        storeTwin (out + k, identity - (makeTwin (a, a) * loadTwin (ma + k) + makeTwin (b, b) * loadTwin (mb + k)));
    }
    out[4] = (row == 4 ? 1.0 : 0.0) - (a * ma[4] + b * mb[4]);
}

inline void jacobianRow (int row, double a, const double* ma, double (&out)[6]) noexcept
{
    for (int k = 0; k < 4; k += 2)
    {
        const TwinLane identity = makeTwin (row == k ? 1.0 : 0.0, row == k + 1 ? 1.0 : 0.0);
        storeTwin (out + k, identity - makeTwin (a, a) * loadTwin (ma + k));
    }
    out[4] = (row == 4 ? 1.0 : 0.0) - a * ma[4];
}

TARVEL_LANE_INLINE void newtonJacobianBody (const DeviceSlopes& j, const double* m, double (&out)[5][6]) noexcept
{
    jacobianRow (0, j.q1Vgs, m, j.q1Vds, m + 5, out[0]);
    jacobianRow (1, j.q2Vgs, m + 10, j.q2Vds, m + 15, out[1]);
    jacobianRow (2, j.diode, m + 10, out[2]);
    jacobianRow (3, j.collectorVbe, m + 20, j.collectorVce, m + 25, out[3]);
    jacobianRow (4, j.baseVbe, m + 20, out[4]);
}

TARVEL_NOINLINE TARVEL_FLATTEN void newtonJacobian (const DeviceSlopes& j, const double* m, double (&out)[5][6]) noexcept
{
    newtonJacobianBody (j, m, out);
}

#if TARVEL_WIDE_VECTORS
TARVEL_NOINLINE TARVEL_FLATTEN TARVEL_WIDE_PAIRS void newtonJacobianWide (const DeviceSlopes& j, const double* m,
                                                                          double (&out)[5][6]) noexcept
{
    newtonJacobianBody (j, m, out);
}
#endif

// I - J M in the encoding of the path that asks (Wide: the three-operand one).
template <bool Wide>
inline void newtonJacobianIn (const DeviceSlopes& j, const double* m, double (&out)[5][6]) noexcept
{
#if TARVEL_WIDE_VECTORS
    if constexpr (Wide)
        return newtonJacobianWide (j, m, out);
#endif
    newtonJacobian (j, m, out);
}

// What the Newton loop keeps of one residual evaluation: AmpCircuit::residual
// without the currents and the Jacobian's zero entries.
struct NewtonPoint
{
    double r[5];
    double norm;
    DeviceSlopes slopes;
    double v[6]; // the device voltages they were evaluated at
};

// newtonResidual's work, inlined into each of its encodings.
TARVEL_LANE_INLINE void newtonResidualBody (const DeviceConstants& devices, const double* vz, const NewtonMatrix& m,
                                            const double* x, NewtonPoint& out) noexcept
{
    TwinLane sums[3] = {};
    for (int c = 0; c < 5; ++c)
    {
        const TwinLane xc = makeTwin (x[c], x[c]);
        for (int p = 0; p < 3; ++p)
            sums[p] += m.rowPairs[p][c] * xc;
    }
    double (&v)[6] = out.v;
    for (int p = 0; p < 3; ++p)
    {
        v[2 * p] = vz[2 * p] + laneOf (sums[p], 0);
        v[2 * p + 1] = vz[2 * p + 1] + laneOf (sums[p], 1);
    }

    double current[5];
    evaluateDeviceLaws (devices, v, current, out.slopes);

    double norm = 0.0;
    for (int i = 0; i < 5; ++i)
    {
        out.r[i] = x[i] - current[i];
        const double scaled = out.r[i] / 0.001;
        norm += scaled * scaled;
    }
    out.norm = norm;
}

TARVEL_NOINLINE TARVEL_FLATTEN void newtonResidual (const DeviceConstants& devices, const double* vz,
                                                    const NewtonMatrix& m, const double* x, NewtonPoint& out) noexcept
{
    newtonResidualBody (devices, vz, m, x, out);
}

#if TARVEL_WIDE_VECTORS
// The same in the three-operand encoding, for the paths chosen on a processor
// with AVX (AmpCircuit::wideVectors): the same operations, the same bits.
TARVEL_NOINLINE TARVEL_FLATTEN TARVEL_WIDE_PAIRS void newtonResidualWide (const DeviceConstants& devices,
                                                                          const double* vz, const NewtonMatrix& m,
                                                                          const double* x, NewtonPoint& out) noexcept
{
    newtonResidualBody (devices, vz, m, x, out);
}
#endif

// The residual in the encoding of the path that asks (Wide: the three-operand one).
template <bool Wide>
inline void newtonResidualIn (const DeviceConstants& devices, const double* vz, const NewtonMatrix& m, const double* x,
                              NewtonPoint& out) noexcept
{
#if TARVEL_WIDE_VECTORS
    if constexpr (Wide)
        return newtonResidualWide (devices, vz, m, x, out);
#endif
    newtonResidual (devices, vz, m, x, out);
}

bool withinTolerance (const double* r, const double* x, double scale) noexcept
{
    for (int i = 0; i < 5; ++i)
        if (! (std::abs (r[i]) <= scale * (3e-7 * std::abs (x[i]) + 3e-12)))
            return false;
    return true;
}

// e^delta - 1 - delta, what an exponential law leaves beyond its tangent over
// a step of delta thermal voltages, bounded from above without an
// exponential: by its series for a small step, by delta^2 / 2 for any step
// down, by its value at the top of a coarse bracket for a step up (enough
// for a junction carrying next to nothing); a step up of more than 20
// thermal voltages gives infinity (never taken).
inline double exponentialRemainder (double delta) noexcept
{
    const double size = std::abs (delta);
    if (size < 0.05)
        return 0.5 * delta * delta * (1.0 + size);
    if (delta < 0.0)
        return 0.5 * delta * delta;
    if (delta <= 1.0)
        return 0.7183; // e - 2
    if (delta <= 5.0)
        return 142.42;                                                        // e^5 - 6
    return delta <= 20.0 ? 4.852e8 : std::numeric_limits<double>::infinity(); // e^20 - 21
}

// The remainder test works on two currents at a time: each lane goes through
// exactly the operations its scalar form states, so the test decides as the
// scalar one does.
using TwinMask = long long __attribute__ ((vector_size (16)));

inline TwinLane bothLanes (double x) noexcept { return makeTwin (x, x); }
inline TwinLane lowLanes (TwinLane a, TwinLane b) noexcept { return makeTwin (laneOf (a, 0), laneOf (b, 0)); }
inline TwinLane highLanes (TwinLane a, TwinLane b) noexcept { return makeTwin (laneOf (a, 1), laneOf (b, 1)); }

inline TwinLane magnitude (TwinLane t) noexcept
{
    const TwinMask signless = { 0x7fffffffffffffffLL, 0x7fffffffffffffffLL };
    return (TwinLane) ((TwinMask) t & signless);
}

// exponentialRemainder of two steps, by the series on both lanes when both
// are small (nearly every step of a solve that is taking its steps unseen).
inline TwinLane exponentialRemainders (TwinLane delta) noexcept
{
    const TwinLane size = magnitude (delta);
    const TwinMask small = size < bothLanes (0.05);
    if (small[0] != 0 && small[1] != 0)
        return bothLanes (0.5) * delta * delta * (bothLanes (1.0) + size);
    return makeTwin (exponentialRemainder (laneOf (delta, 0)), exponentialRemainder (laneOf (delta, 1)));
}

// A bound on what a JFET's square law leaves beyond its tangent over a change
// (a, b) of its gate-source and drain-source voltages, in any region and
// either polarity: its second derivatives are at most beta (1 + a few lambda
// |v|) in size, and the reversed polarity sees (a - b, -b). Q1 in the low
// lane, Q2 in the high one.
inline TwinLane jfetRemainders (TwinLane beta, double lambda, TwinLane vov, TwinLane vds, TwinLane a,
                                TwinLane b) noexcept
{
    const TwinLane reach = magnitude (a) + bothLanes (2.0) * magnitude (b);
    const TwinLane spread = bothLanes (3.0) * (magnitude (vds) + magnitude (b))
                            + bothLanes (2.0) * (magnitude (vov) + magnitude (vds) + magnitude (a));
    return beta * (bothLanes (1.0) + bothLanes (lambda) * spread) * reach * reach;
}

// The same exactly, for where the bound is too coarse (in saturation the
// drain voltage swings many times the gate's, and the bound grows with its
// square where the law hardly moves): the law, which has no exponential, at
// the stepped voltages, less its current and tangent at the point. With an
// allowance of a few rounding errors of the currents, far below the
// tolerance, for the current read back from the residual and for the
// voltages that the stepped point's evaluation forms in another order.
inline double jfetRemainderExactly (double vp, double lambda, double beta, double vgs, double vds, double current,
                                    double slopeGs, double slopeDs, double a, double b) noexcept
{
    const JfetResult there = jfetCurrentOfBeta (vgs + a, vds + b, vp, lambda, beta);
    const double tangent = slopeGs * a + slopeDs * b;
    const double allowance = 1e-14 * (std::abs (current) + std::abs (there.current) + std::abs (tangent));
    return std::abs (there.current - current - tangent) + allowance;
}

// M d: how a step d of the currents moves the six device voltages, two rows
// at a time as the residual forms them: (vgs, vds) of Q1, of Q2, then (vbe,
// vce).
inline void voltageChange (const NewtonMatrix& m, const double* d, TwinLane (&dv)[3]) noexcept
{
    dv[0] = dv[1] = dv[2] = TwinLane {};
    for (int c = 0; c < 5; ++c)
    {
        const TwinLane dc = bothLanes (d[c]);
        for (int p = 0; p < 3; ++p)
            dv[p] += m.rowPairs[p][c] * dc;
    }
}

// What a step leaves, per current, in three pairs of lanes: the JFETs (Q1,
// Q2), the diode and the transistor's base, and the collector alone (low
// lane).
struct StepSizes
{
    TwinLane jfets, diodeAndBase;
    double collector;
};

// A step solved with the slopes `used` rather than the point's own leaves the
// residual (J - J_used) M d beyond the remainder; its size per current.
inline StepSizes chordResidual (const DeviceSlopes& j, const DeviceSlopes& used, const TwinLane (&dv)[3]) noexcept
{
    const TwinLane q1 = (makeTwin (j.q1Vgs, j.q1Vds) - makeTwin (used.q1Vgs, used.q1Vds)) * dv[0];
    const TwinLane q2 = (makeTwin (j.q2Vgs, j.q2Vds) - makeTwin (used.q2Vgs, used.q2Vds)) * dv[1];
    const TwinLane collector = (makeTwin (j.collectorVbe, j.collectorVce)
                                - makeTwin (used.collectorVbe, used.collectorVce))
                               * dv[2];
    const TwinLane diodeAndBase = (makeTwin (j.diode, j.baseVbe) - makeTwin (used.diode, used.baseVbe))
                                  * makeTwin (laneOf (dv[1], 0), laneOf (dv[2], 0));
    return { magnitude (lowLanes (q1, q2) + highLanes (q1, q2)), magnitude (diodeAndBase),
             std::abs (laneOf (collector, 0) + laneOf (collector, 1)) };
}

// The residual a Newton step d leaves at x + d: the residual x - I (vz + M x)
// is linear in x but for the device laws, and the step cancels their tangent
// at x, so what remains is the laws' second-order remainder along the change
// M d of the device voltages. Magnitudes (bounds for the JFETs), per current.
inline StepSizes stepRemainder (const DeviceConstants& c, const NewtonPoint& point, const TwinLane (&dv)[3]) noexcept
{
    const double* v = point.v;
    const DeviceSlopes& s = point.slopes;
    const TwinLane q1 = loadTwin (v), q2 = loadTwin (v + 2);
    const TwinLane jfets = jfetRemainders (makeTwin (c.q1Beta, c.q2Beta), c.lambda,
                                           lowLanes (q1, q2) - makeTwin (c.q1Vp, c.q2Vp), highLanes (q1, q2),
                                           lowLanes (dv[0], dv[1]), highLanes (dv[0], dv[1]));

    // Isd E / Vt is the diode's slope less its leakage, to within half a unit
    // in the last place of the leakage (2^-93 S), which is added. The
    // transistor's junction remainder serves its base and its collector.
    const double dvbe = laneOf (dv[2], 0), dvce = laneOf (dv[2], 1);
    const TwinLane junctions = exponentialRemainders (makeTwin (laneOf (dv[1], 0), dvbe) * bothLanes (c.inverseVt));
    const TwinLane diodeAndBase = makeTwin (s.diode - 1e-12 + 0x1p-93, s.baseVbe) * bothLanes (c.thermalVoltage) * junctions;

    // Collector: (E - 1) Is (1 + (vce - vbe) / Vaf); base: (E - 1) Is / Bf.
    const double isE = s.baseVbe * c.thermalVoltage * c.forwardGain; // Is E at vbe
    const double early = 1.0 + (v[5] + dvce - v[4] - dvbe) * c.inverseVaf;
    const double collector = std::abs (isE * c.inverseVt * dvbe * (dvce - dvbe) * c.inverseVaf)
                             + isE * laneOf (junctions, 1) * std::abs (early);
    return { jfets, diodeAndBase, collector };
}

// A JFET's remainder exactly (Q1 for current 0, Q2 for current 1).
inline double jfetStepRemainder (const DeviceConstants& c, const NewtonPoint& point, const double* x,
                                 const TwinLane (&dv)[3], int current) noexcept
{
    const double* v = point.v;
    const DeviceSlopes& s = point.slopes;
    const double here = x[current] - point.r[current];
    const double a = laneOf (dv[current], 0), b = laneOf (dv[current], 1);
    return current == 0 ? jfetRemainderExactly (c.q1Vp, c.lambda, c.q1Beta, v[0], v[1], here, s.q1Vgs, s.q1Vds, a, b)
                        : jfetRemainderExactly (c.q2Vp, c.lambda, c.q2Beta, v[2], v[3], here, s.q2Vgs, s.q2Vds, a, b);
}

// The step is taken without evaluating the stepped point only when the
// residual it leaves is bounded by the stopping tolerance itself: the point
// is then as converged as one the stopping test passes. At sixteen times the
// tolerance the solve spent 9 to 12 % fewer evaluations on pink noise, and
// the full path moved about 12 dB further from its converged reference.
constexpr double remainingErrorShare = 1.0;

// A step solved at a point whose residual norm (the sum of the squared
// residuals in milliamperes) exceeds this is not tested for taking unseen:
// the test, which costs about what evaluating the stepped point does, failed
// on 99.9 % of such steps on hot pink noise and on every one at neutral
// settings, where it passes on nearly all steps from smaller residuals.
constexpr double untestedStepNorm = 1e-4;

// `stepSlopes`, when given, are the slopes the step was solved with, if not
// the point's own. Every bound is formed before any is judged: the test
// passes on nearly every step it is asked about, and then needs them all.
TARVEL_LANE_INLINE bool remainderTest (const DeviceConstants& c, const NewtonPoint& point, const NewtonMatrix& m,
                                       const double* x, const double* d, double scale,
                                       const DeviceSlopes* stepSlopes) noexcept
{
    TwinLane dv[3];
    voltageChange (m, d, dv);
    const StepSizes remainder = stepRemainder (c, point, dv);
    const StepSizes chord = stepSlopes != nullptr ? chordResidual (point.slopes, *stepSlopes, dv) : StepSizes {};

    const double share = remainingErrorShare * scale;
    auto tolerance = [share] (TwinLane current) {
        return bothLanes (share) * (bothLanes (3e-7) * magnitude (current) + bothLanes (3e-12));
    };
    // d a value at a time, as the step's solve has just stored it: read two
    // at once, it would wait for those stores to reach the cache.
    const TwinLane jfetTolerance = tolerance (loadTwin (x) + makeTwin (d[0], d[1]));
    const TwinLane diodeAndBaseTolerance = tolerance (makeTwin (x[2], x[4]) + makeTwin (d[2], d[4]));
    const TwinMask diodeAndBase = remainder.diodeAndBase + chord.diodeAndBase <= diodeAndBaseTolerance;
    if (! (diodeAndBase[0] != 0 && diodeAndBase[1] != 0
           && remainder.collector + chord.collector <= share * (3e-7 * std::abs (x[3] + d[3]) + 3e-12)))
        return false;

    // A JFET whose bound fails is held to its remainder itself.
    const TwinMask jfets = remainder.jfets + chord.jfets <= jfetTolerance;
    for (int i = 0; i < 2; ++i)
        if (jfets[i] == 0
            && ! (jfetStepRemainder (c, point, x, dv, i) + laneOf (chord.jfets, i) <= laneOf (jfetTolerance, i)))
            return false;
    return true;
}

bool remainderWithinTolerance (const DeviceConstants& c, const NewtonPoint& point, const NewtonMatrix& m, const double* x,
                               const double* d, double scale, const DeviceSlopes* stepSlopes = nullptr) noexcept
{
    return remainderTest (c, point, m, x, d, scale, stepSlopes);
}

#if TARVEL_WIDE_VECTORS
// The same in the three-operand encoding, for the pair path's wide form.
TARVEL_NOINLINE TARVEL_WIDE_TARGET bool remainderWithinToleranceWide (const DeviceConstants& c,
                                                                      const NewtonPoint& point, const NewtonMatrix& m,
                                                                      const double* x, const double* d, double scale,
                                                                      const DeviceSlopes* stepSlopes) noexcept
{
    return remainderTest (c, point, m, x, d, scale, stepSlopes);
}
#endif

// The remainder test in the encoding of the path that asks (Wide: the pair
// path's three-operand form).
template <bool Wide>
inline bool remainderWithinToleranceIn (const DeviceConstants& c, const NewtonPoint& point, const NewtonMatrix& m,
                                        const double* x, const double* d, double scale,
                                        const DeviceSlopes* stepSlopes = nullptr) noexcept
{
#if TARVEL_WIDE_VECTORS
    if constexpr (Wide)
        return remainderWithinToleranceWide (c, point, m, x, d, scale, stepSlopes);
#endif
    return remainderWithinTolerance (c, point, m, x, d, scale, stepSlopes);
}

// Whether every slope is within 1 % of the kept one: only then can a step
// through the kept factorisation be near enough to take unseen.
bool slopesNear (const DeviceSlopes& j, const DeviceSlopes& kept) noexcept
{
    // The transistor's and Q2's slopes, which move most, are tested first.
    auto near = [] (double a, double b) { return std::abs (a - b) <= 0.01 * std::abs (b); };
    return near (j.collectorVbe, kept.collectorVbe) && near (j.baseVbe, kept.baseVbe) && near (j.q2Vgs, kept.q2Vgs)
           && near (j.collectorVce, kept.collectorVce) && near (j.q2Vds, kept.q2Vds) && near (j.q1Vgs, kept.q1Vgs)
           && near (j.q1Vds, kept.q1Vds) && near (j.diode, kept.diode);
}

// luFactorInOrder in the encoding the processor runs best (hasWideVectors(),
// decided once at load): the same bits either way.
inline SolveStatus factoriseInOrder (const double (&system)[5][6], const int (&guess)[5], LuFactors<5>& f) noexcept
{
#if TARVEL_WIDE_VECTORS
    if (hasWideVectors())
        return luFactorInOrderWide (system, guess, f);
#endif
    return luFactorInOrder (system, guess, f);
}

// The same for a path whose encoding is chosen already (Wide: the
// three-operand one).
template <bool Wide>
inline SolveStatus factoriseInOrderIn (const double (&system)[5][6], const int (&guess)[5], LuFactors<5>& f) noexcept
{
#if TARVEL_WIDE_VECTORS
    if constexpr (Wide)
        return luFactorInOrderWide (system, guess, f);
#endif
    return factoriseInOrder (system, guess, f);
}

// One Newton solve on the five device currents (at most 40 steps, a halving
// line search of at most 8 tries), cut into the phases between its residual
// evaluations and its linear solves, so that two independent solves can run
// in step. Run alone, the phases give the plain loop:
//
//   residual at x;
//   repeat: stop on a residual that is not finite or within tolerance;
//           solve (I - J M) d = -r; try x + d, x + d/2, ... until the
//           residual norm does not grow (or 8 tries); take it; stop after 40.
//
// Wide: its residuals, steps' systems, factorisations and remainder tests in
// the three-operand encoding, for a solve run from a function of that encoding.
template <bool Wide>
class NewtonLane
{
public:
    NewtonLane (const DeviceConstants& deviceConstants, const double* zeroCurrentVoltages, const NewtonMatrix& matrix,
                double* currents, double scale = 1.0) noexcept
        : devices (deviceConstants), vz (zeroCurrentVoltages), m (matrix), x (currents), toleranceScale (scale)
    {
    }

    // Starts from a point whose residual and step are known already: the
    // next thing to run is the step's line search.
    void seed (const NewtonPoint& point, const double* newtonStep) noexcept
    {
        *current = point;
        noteBest();
        std::memcpy (step, newtonStep, sizeof (step));
        startLineSearch (SolveStatus::solved);
    }

    void evaluateStart() noexcept { newtonResidualIn<Wide> (devices, vz, m, x, *current); }

    // After a residual at x: finishes, or builds the step's system and
    // returns true.
    bool buildStep() noexcept
    {
        // A residual that is not finite gives no usable step: every further
        // iteration would spend its eight tries on the same non-number.
        if (! std::isfinite (current->norm))
        {
            finished = true;
            return false;
        }

        if (withinTolerance (current->r, x, toleranceScale))
        {
            finished = true;
            converged = true;
            return false;
        }
        if (spent >= limit)
        {
            finished = true;
            return false;
        }

        newtonJacobianIn<Wide> (current->slopes, m.m, system);
        for (int i = 0; i < 5; ++i)
            system[i][5] = -current->r[i];
        return true;
    }

    // After the step's solve: a singular system ends the solve.
    void startLineSearch (SolveStatus status) noexcept
    {
        if (status != SolveStatus::solved)
        {
            finished = true;
            searching = false;
            return;
        }
        factor = 1.0;
        attempt = 1;
        searching = true;
        setTrial();
    }

    void evaluateTrial() noexcept
    {
        newtonResidualIn<Wide> (devices, vz, m, tryX, *trial);
        ++spent;
    }

    // After a trial's residual: takes it, or halves the step for the next try.
    void judgeTrial() noexcept
    {
        if (trial->norm <= current->norm || attempt == 8)
        {
            std::memcpy (x, tryX, sizeof (tryX));
            std::swap (current, trial);
            searching = false;
            noteBest();
            if (++steps == 40)
                finished = true;
            return;
        }
        // Out of work with no better point: x stays the last one taken.
        if (spent >= limit)
        {
            searching = false;
            finished = true;
            return;
        }
        factor *= 0.5;
        ++attempt;
        setTrial();
    }

    // The iterate with the smallest residual norm met since the seed.
    void noteBest() noexcept
    {
        if (current->norm < bestNorm)
        {
            bestNorm = current->norm;
            std::memcpy (best, x, sizeof (best));
        }
    }

    // After the step's solve: takes the step without evaluating the point it
    // reaches when the residual it leaves there is within the tolerance (not
    // tested from a residual beyond untestedStepNorm).
    bool takeStepUnseen() noexcept
    {
        if (current->norm > untestedStepNorm
            || ! remainderWithinToleranceIn<Wide> (devices, *current, m, x, step, toleranceScale))
            return false;
        for (int i = 0; i < 5; ++i)
            x[i] += step[i];
        finished = true;
        converged = true;
        return true;
    }

    // The same with a step solved through the kept factorisation made at
    // `keptSlopes`: the residual it leaves includes the slopes' difference.
    bool takeChordStepUnseen (const LuFactors<5>& kept, const DeviceSlopes& keptSlopes) noexcept
    {
        double rhs[5], chord[5];
        for (int i = 0; i < 5; ++i)
            rhs[i] = system[i][5];
        luSolve (kept, rhs, chord);
        if (! remainderWithinToleranceIn<Wide> (devices, *current, m, x, chord, toleranceScale, &keptSlopes))
            return false;
        for (int i = 0; i < 5; ++i)
            x[i] += chord[i];
        finished = true;
        converged = true;
        return true;
    }

    // Whether the one step taken so far was taken whole.
    bool afterOneFullStep() const noexcept { return steps == 1 && attempt == 1; }

    const DeviceSlopes& slopes() const noexcept { return current->slopes; }

    double system[5][6];
    double step[5];
    std::uint64_t spent = 1;
    std::uint64_t limit = std::numeric_limits<std::uint64_t>::max(); // evaluations, the first one's included
    double best[5] {};
    double bestNorm = std::numeric_limits<double>::infinity();
    bool finished = false, converged = false, searching = false;

private:
    void setTrial() noexcept
    {
        for (int i = 0; i < 5; ++i)
            tryX[i] = x[i] + factor * step[i];
    }

    const DeviceConstants& devices;
    const double* const vz;
    const NewtonMatrix& m;
    double* const x;
    const double toleranceScale;
    NewtonPoint buffers[2];
    NewtonPoint* current = &buffers[0];
    NewtonPoint* trial = &buffers[1];
    double tryX[5];
    double factor = 1.0;
    int attempt = 1;
    int steps = 0;
};

// Runs the lanes' solves in step: the residuals of all lanes one after the
// other, then their linear solves side by side, then the line searches.
template <int Count>
void runNewtonLanes (NewtonLane<false>* const (&lanes)[Count]) noexcept
{
    static_assert (Count == 1 || Count == 2, "one or two lanes");

    for (NewtonLane<false>* lane : lanes)
        lane->evaluateStart();

    for (;;)
    {
        bool stepping[Count];
        bool any = false;
        for (int c = 0; c < Count; ++c)
        {
            stepping[c] = ! lanes[c]->finished && lanes[c]->buildStep();
            any = any || stepping[c];
        }
        if (! any)
            return;

        SolveStatus status[Count];
        if constexpr (Count == 2)
        {
            if (stepping[0] && stepping[1])
                gaussSolveAugmentedPair<5> (lanes[0]->system, lanes[1]->system, lanes[0]->step, lanes[1]->step,
                                            status[0], status[1]);
            else
                for (int c = 0; c < Count; ++c)
                    if (stepping[c])
                        status[c] = gaussSolveAugmented<5> (lanes[c]->system, lanes[c]->step);
        }
        else
        {
            status[0] = gaussSolveAugmented<5> (lanes[0]->system, lanes[0]->step);
        }

        for (int c = 0; c < Count; ++c)
            if (stepping[c])
                lanes[c]->startLineSearch (status[c]);

        for (bool searching = true; searching;)
        {
            for (NewtonLane<false>* lane : lanes)
                if (lane->searching)
                    lane->evaluateTrial();
            searching = false;
            for (NewtonLane<false>* lane : lanes)
                if (lane->searching)
                {
                    lane->judgeTrial();
                    searching = searching || lane->searching;
                }
        }
    }
}
// A seeded lane's step, factorised into the channel's kept factorisation, so
// that the next sample predicts from the slopes nearest to this one's answer.
template <bool Wide>
TARVEL_LANE_INLINE SolveStatus solveKeptStep (NewtonLane<Wide>& lane, AmpChannelState& state) noexcept
{
    ++state.factorisations;
    state.keptValid = factoriseInOrderIn<Wide> (lane.system, state.keptFactors.order, state.keptFactors)
                      == SolveStatus::solved;
    if (! state.keptValid)
        return SolveStatus::singular;

    state.keptSlopes = lane.slopes();
    double rhs[5];
    for (int i = 0; i < 5; ++i)
        rhs[i] = lane.system[i][5];
    luSolve (state.keptFactors, rhs, lane.step);
    return SolveStatus::solved;
}

// Carries a seeded lane on to the end of its solve; a step whose remainder is
// within the tolerance is taken unseen, as the first one is. After one whole
// step the slopes have mostly moved little, and a step through the kept
// factorisation is then tried first (on neutral pink noise it is nearly
// always taken): it saves a factorisation, and the kept slopes stay within
// 1 % of those a fresh one would keep. Later in a long solve it is not tried:
// there it saved little, and with settings jumping at +24 dBFS the staler
// kept slopes ran a later sample out of its budget.
template <bool Wide>
TARVEL_LANE_INLINE void runSeededLane (NewtonLane<Wide>& lane, AmpChannelState& state) noexcept
{
    for (;;)
    {
        while (lane.searching)
        {
            lane.evaluateTrial();
            lane.judgeTrial();
        }
        if (lane.finished || ! lane.buildStep())
            return;
        if (lane.afterOneFullStep() && state.keptValid && slopesNear (lane.slopes(), state.keptSlopes)
            && lane.takeChordStepUnseen (state.keptFactors, state.keptSlopes))
            return;
        const SolveStatus status = solveKeptStep (lane, state);
        if (status != SolveStatus::solved || ! lane.takeStepUnseen())
            lane.startLineSearch (status);
    }
}

// The slopes times a change of the six device voltages: how the device
// currents move with them, at fixed slopes.
inline void slopesTimes (const DeviceSlopes& j, const double* dv, double* out) noexcept
{
    out[0] = j.q1Vgs * dv[0] + j.q1Vds * dv[1];
    out[1] = j.q2Vgs * dv[2] + j.q2Vds * dv[3];
    out[2] = j.diode * dv[2];
    out[3] = j.collectorVbe * dv[4] + j.collectorVce * dv[5];
    out[4] = j.baseVbe * dv[4];
}

} // namespace

void AmpCircuit::evaluateDevices (const double* v, double* current, double* jacobian) const noexcept
{
    tarvcircuit::evaluateDevices (devices, *reinterpret_cast<const double (*)[6]> (v),
                                  *reinterpret_cast<double (*)[5]> (current),
                                  *reinterpret_cast<double (*)[30]> (jacobian));
}

void AmpCircuit::residual (const double* vz, const double* m, const double* x, AmpResidual& out) const noexcept
{
    double v[6];
    deviceVoltages (vz, m, x, v);

    evaluateDevices (v, out.current, out.jacobian);

    double norm = 0.0;
    for (int i = 0; i < 5; ++i)
    {
        out.r[i] = x[i] - out.current[i];
        const double scaled = out.r[i] / 0.001;
        norm += scaled * scaled;
    }
    out.norm = norm;
}

bool AmpCircuit::newtonSolve (const double* vz, const double* m, double* x, std::uint64_t* evaluations) const noexcept
{
    TwinLane rowPairs[3][5];
    pairNewtonRows (m, rowPairs);
    const NewtonMatrix matrix { m, rowPairs };
    NewtonLane<false> lane (devices, vz, matrix, x);
    NewtonLane<false>* const lanes[1] = { &lane };
    runNewtonLanes (lanes);

    if (evaluations != nullptr)
        *evaluations += lane.spent;
    return lane.converged;
}

namespace
{
// The right-hand side of the kept factorisation's prediction: the kept
// slopes times the move dv of the zero-current voltages since they were kept.
inline void predictionRhs (const AmpChannelState& state, const double* vz, double (&dv)[6], double (&rhs)[5]) noexcept
{
    for (int k = 0; k < 6; ++k)
        dv[k] = vz[k] - state.keptVz[k];
    slopesTimes (state.keptSlopes, dv, rhs);
}

// luSolve on two channels' factorisations side by side, a channel a lane,
// each lane through luSolve's operations in its order.
inline void luSolveInLanes (const LuFactors<5>& fa, const LuFactors<5>& fb, const double* ba, const double* bb,
                            TwinLane (&x)[5]) noexcept
{
    auto entry = [&fa, &fb] (int i, int j) { return makeTwin (fa.lu[i][j], fb.lu[i][j]); };
    for (int i = 0; i < 5; ++i)
    {
        TwinLane sum = makeTwin (ba[fa.order[i]], bb[fb.order[i]]);
        for (int j = 0; j < i; ++j)
            sum -= entry (i, j) * x[j];
        x[i] = sum;
    }
    for (int i = 4; i >= 0; --i)
    {
        TwinLane sum = x[i];
        for (int j = i + 1; j < 5; ++j)
            sum -= entry (i, j) * x[j];
        x[i] = sum * entry (i, i);
    }
}

// The prediction is first order in the move of vz; what it misses is second
// order in it, and on smooth programme (the amplifier runs at two to four
// times the host's rate) the move changes little from one sample to the
// next. The last sample's miss, scaled by the square of this move over the
// last (of Q1's gate-source voltage, which the input drives; the projection
// of all six voltages' move on the last did no better on pink noise and
// cost a division in the prediction's path), corrects it: on default pink
// noise 99 % of first steps are then taken unseen, 85 % without. The
// correction is left out where any current's would exceed twice that
// current's predicted move: there a device switched on or off and the last
// miss says nothing of this one (on hot pink noise such corrections sent
// more samples down the ladder). A lane is one channel's double, or both
// channels' values in a TwinLane, each through the same operations.
inline double missWeight (double move, double lastMoveInverse) noexcept
{
    const double ratio = move * lastMoveInverse;
    return ratio * ratio;
}

inline TwinLane missWeight (TwinLane move, TwinLane lastMoveInverse) noexcept
{
    const TwinLane ratio = move * lastMoveInverse;
    return ratio * ratio;
}

inline bool correctionFits (double correction, double delta) noexcept
{
    return std::fabs (correction) <= 2.0 * std::fabs (delta);
}

inline TwinMask correctionFits (TwinLane correction, TwinLane delta) noexcept
{
    return magnitude (correction) <= bothLanes (2.0) * magnitude (delta);
}
} // namespace

void predictCurrents (const AmpCircuit& amp, AmpChannelState& state, const double* vz, double* g) noexcept
{
    double dv[6], rhs[5], delta[5];
    predictionRhs (state, vz, dv, rhs);
    luSolve (state.keptFactors, rhs, delta);
    // Paired from the solve's values while they are in registers: summed
    // from memory, each pair of values just stored one at a time would be
    // read back at once, and wait for the stores to reach the cache.
    const double* last = state.history[0];
    double* tangent = state.tangentGuess;
    storeTwin (tangent, loadTwin (last) + makeTwin (delta[0], delta[1]));
    storeTwin (tangent + 2, loadTwin (last + 2) + makeTwin (delta[2], delta[3]));
    tangent[4] = last[4] + delta[4];

    const double weight = missWeight (dv[0], state.tangentMoveInverse);
    bool fits = state.tangentMissKnown;
    double correction[5];
    for (int i = 0; i < 5; ++i)
    {
        correction[i] = weight * state.tangentMiss[i];
        fits = correctionFits (correction[i], delta[i]) && fits;
    }
    for (int i = 0; i < 5; ++i)
        g[i] = fits ? tangent[i] + correction[i] : tangent[i];
}

void predictCurrentsPair (const AmpCircuit& amp, AmpChannelState& a, AmpChannelState& b, const double* vzA,
                          const double* vzB, double* gA, double* gB) noexcept
{
    double dvA[6], dvB[6], rhsA[5], rhsB[5];
    predictionRhs (a, vzA, dvA, rhsA);
    predictionRhs (b, vzB, dvB, rhsB);
    TwinLane delta[5];
    luSolveInLanes (a.keptFactors, b.keptFactors, rhsA, rhsB, delta);

    const TwinLane weight = missWeight (makeTwin (dvA[0], dvB[0]), makeTwin (a.tangentMoveInverse, b.tangentMoveInverse));
    TwinMask fits = { a.tangentMissKnown ? -1LL : 0LL, b.tangentMissKnown ? -1LL : 0LL };
    TwinLane tangent[5], correction[5];
    for (int i = 0; i < 5; ++i)
    {
        tangent[i] = makeTwin (a.history[0][i], b.history[0][i]) + delta[i];
        correction[i] = weight * makeTwin (a.tangentMiss[i], b.tangentMiss[i]);
        fits &= correctionFits (correction[i], delta[i]);
    }

    // Each channel's currents stored two at a time, as they are read.
    TwinLane g[5];
    for (int i = 0; i < 5; ++i)
        g[i] = fits ? tangent[i] + correction[i] : tangent[i];
    auto storeLanes = [] (const TwinLane (&x)[5], double* outA, double* outB) {
        for (int i = 0; i < 4; i += 2)
        {
            storeTwin (outA + i, makeTwin (laneOf (x[i], 0), laneOf (x[i + 1], 0)));
            storeTwin (outB + i, makeTwin (laneOf (x[i], 1), laneOf (x[i + 1], 1)));
        }
        outA[4] = laneOf (x[4], 0);
        outB[4] = laneOf (x[4], 1);
    };
    storeLanes (tangent, a.tangentGuess, b.tangentGuess);
    storeLanes (g, gA, gB);
}

namespace
{
// What the first step of a sample's solve leaves to do.
enum class FirstStep
{
    converged,
    failed,
    searching, // the step is too large to take unseen: a line search follows
    factorise  // the kept factorisation's step will not do
};

inline FirstStep takeStep (double* x, const double* d) noexcept
{
    for (int i = 0; i < 5; ++i)
        x[i] += d[i];
    return FirstStep::converged;
}

// A fresh Jacobian at the slopes, factorised and kept for the channel. Its
// pivot order is tried first in the last one's: on pink noise it is the
// same at nearly every sample. Wide: in the three-operand encoding.
template <bool Wide = false>
bool factoriseAt (AmpChannelState& state, const double* m, const DeviceSlopes& slopes) noexcept
{
    double system[5][6];
    newtonJacobianIn<Wide> (slopes, m, system);
    ++state.factorisations;
    state.keptValid = factoriseInOrderIn<Wide> (system, state.keptFactors.order, state.keptFactors)
                      == SolveStatus::solved;
    state.keptSlopes = slopes;
    return state.keptValid;
}

// Both channels' I - J M side by side, one channel per lane, as
// newtonJacobian forms it, its rows taken in `order`.
TARVEL_LANE_INLINE void jacobianPairInOrder (const DeviceSlopes& a, const DeviceSlopes& b, const double* m,
                                             const int* order, TwinLane (&w)[5][5]) noexcept
{
    auto both = [] (double x) { return makeTwin (x, x); };
    const TwinLane q1Vgs = makeTwin (a.q1Vgs, b.q1Vgs), q1Vds = makeTwin (a.q1Vds, b.q1Vds);
    const TwinLane q2Vgs = makeTwin (a.q2Vgs, b.q2Vgs), q2Vds = makeTwin (a.q2Vds, b.q2Vds);
    const TwinLane diode = makeTwin (a.diode, b.diode);
    const TwinLane collectorVbe = makeTwin (a.collectorVbe, b.collectorVbe);
    const TwinLane collectorVce = makeTwin (a.collectorVce, b.collectorVce);
    const TwinLane baseVbe = makeTwin (a.baseVbe, b.baseVbe);
    TwinLane j[5][5];
#pragma GCC unroll 8
    for (int c = 0; c < 5; ++c)
    {
        j[0][c] = both (c == 0 ? 1.0 : 0.0) - (q1Vgs * both (m[c]) + q1Vds * both (m[5 + c]));
        j[1][c] = both (c == 1 ? 1.0 : 0.0) - (q2Vgs * both (m[10 + c]) + q2Vds * both (m[15 + c]));
        j[2][c] = both (c == 2 ? 1.0 : 0.0) - diode * both (m[10 + c]);
        j[3][c] = both (c == 3 ? 1.0 : 0.0) - (collectorVbe * both (m[20 + c]) + collectorVce * both (m[25 + c]));
        j[4][c] = both (c == 4 ? 1.0 : 0.0) - baseVbe * both (m[20 + c]);
    }
#pragma GCC unroll 8
    for (int i = 0; i < 5; ++i)
        std::memcpy (w[i], j[order[i]], sizeof (w[i]));
}

// luFactorInOrder's elimination on both lanes at once; true when on both
// every pivot was strictly its column's largest (tested once at the end: a
// lane that fails a test has only run operations whose results are dropped).
TARVEL_LANE_INLINE bool eliminateInLanes (TwinLane (&w)[5][5]) noexcept
{
    using LaneMask = long long __attribute__ ((vector_size (16)));
    const LaneMask magnitude = { 0x7fffffffffffffffLL, 0x7fffffffffffffffLL };
    auto size = [magnitude] (TwinLane x) { return (TwinLane) ((LaneMask) x & magnitude); };
    const TwinLane zero = makeTwin (0.0, 0.0), one = makeTwin (1.0, 1.0);
    LaneMask largest = { -1, -1 };
#pragma GCC unroll 8
    for (int k = 0; k < 5; ++k)
    {
        const TwinLane pivotSize = size (w[k][k]);
        largest &= pivotSize > zero;
#pragma GCC unroll 8
        for (int i = k + 1; i < 5; ++i)
            largest &= size (w[i][k]) < pivotSize;
        const TwinLane inverse = one / w[k][k];
        w[k][k] = inverse;
#pragma GCC unroll 8
        for (int i = k + 1; i < 5; ++i)
        {
            const TwinLane factor = w[i][k] * inverse;
            w[i][k] = factor;
#pragma GCC unroll 8
            for (int c = k + 1; c < 5; ++c)
                w[i][c] = w[i][c] - factor * w[k][c];
        }
    }
    return largest[0] != 0 && largest[1] != 0;
}

// Both channels' Newton steps d = -(I - J M)^-1 r through the factors that
// eliminateInLanes has just made in w, a channel a lane: each lane runs
// luSolve's operations in its order on its own factors, so each d has the
// bits luSolve gives from the factors the channel keeps.
TARVEL_LANE_INLINE void solveStepsInLanes (const TwinLane (&w)[5][5], const int* order, const double* rA,
                                           const double* rB, double* dA, double* dB) noexcept
{
    TwinLane y[5];
#pragma GCC unroll 8
    for (int i = 0; i < 5; ++i)
    {
        TwinLane sum = makeTwin (-rA[order[i]], -rB[order[i]]);
#pragma GCC unroll 8
        for (int j = 0; j < i; ++j)
            sum -= w[i][j] * y[j];
        y[i] = sum;
    }
#pragma GCC unroll 8
    for (int i = 4; i >= 0; --i)
    {
        TwinLane sum = y[i];
#pragma GCC unroll 8
        for (int j = i + 1; j < 5; ++j)
            sum -= w[i][j] * y[j];
        y[i] = sum * w[i][i];
    }
#pragma GCC unroll 8
    for (int i = 0; i < 5; ++i)
    {
        dA[i] = laneOf (y[i], 0);
        dB[i] = laneOf (y[i], 1);
    }
}

// Both channels' fresh Jacobians factorised side by side when their last
// pivot orders agree (on pink noise nearly always): each channel keeps the
// factors factoriseAt would give it alone, and where a lane's pivot is not
// strictly its column's largest, each is factorised alone. Side by side,
// both channels' steps from their points are solved in the same lanes, while
// the factors are at hand, and it returns true.
template <bool Wide>
TARVEL_LANE_INLINE bool factorisePair (AmpChannelState& a, AmpChannelState& b, const double* m,
                                       const NewtonPoint& pointA, const NewtonPoint& pointB, bool& factorisedA,
                                       bool& factorisedB, double* dA, double* dB) noexcept
{
    const int* order = a.keptFactors.order;
    bool sameOrder = true;
    unsigned rowsNamed = 0;
    for (int i = 0; i < 5; ++i)
    {
        sameOrder = sameOrder && order[i] == b.keptFactors.order[i];
        rowsNamed |= (unsigned) order[i] < 5u ? 1u << order[i] : 0u;
    }

    TwinLane w[5][5];
    if (! (sameOrder && rowsNamed == 31u))
    {
        factorisedA = factoriseAt<Wide> (a, m, pointA.slopes);
        factorisedB = factoriseAt<Wide> (b, m, pointB.slopes);
        return false;
    }
    jacobianPairInOrder (pointA.slopes, pointB.slopes, m, order, w);
    if (! eliminateInLanes (w))
    {
        factorisedA = factoriseAt<Wide> (a, m, pointA.slopes);
        factorisedB = factoriseAt<Wide> (b, m, pointB.slopes);
        return false;
    }
    solveStepsInLanes (w, order, pointA.r, pointB.r, dA, dB);

    AmpChannelState* const states[2] = { &a, &b };
    const DeviceSlopes* const slopes[2] = { &pointA.slopes, &pointB.slopes };
    for (int lane = 0; lane < 2; ++lane)
    {
        AmpChannelState& state = *states[lane];
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j)
                state.keptFactors.lu[i][j] = laneOf (w[i][j], lane);
        ++state.factorisations;
        state.keptValid = true;
        state.keptSlopes = *slopes[lane];
    }
    factorisedA = factorisedB = true;
    return true;
}

// After the residual at the guess x: the tolerance test, then the step d
// through the kept factorisation, taken at once when the residual it leaves
// (the slopes' difference included) is within the tolerance; otherwise the
// sample needs a fresh factorisation.
template <bool Wide>
inline FirstStep firstStepWithKept (const DeviceConstants& devices, AmpChannelState& state, const NewtonMatrix& m,
                                    const NewtonPoint& point, double scale, double* x, double* d) noexcept
{
    if (! std::isfinite (point.norm))
        return FirstStep::failed;
    if (withinTolerance (point.r, x, scale))
        return FirstStep::converged;

    // The kept factorisation is tried first while every slope is near those
    // it was made with.
    if (state.keptValid && slopesNear (point.slopes, state.keptSlopes))
    {
        double minusR[5];
        for (int i = 0; i < 5; ++i)
            minusR[i] = -point.r[i];
        luSolve (state.keptFactors, minusR, d);
        if (remainderWithinToleranceIn<Wide> (devices, point, m, x, d, scale, &state.keptSlopes))
            return takeStep (x, d);
    }
    return FirstStep::factorise;
}

// The step d through a fresh factorisation, taken at once when the residual
// it leaves is within the tolerance.
template <bool Wide>
inline FirstStep judgeFreshStep (const DeviceConstants& devices, const NewtonMatrix& m, const NewtonPoint& point,
                                 double scale, double* x, const double* d) noexcept
{
    if (point.norm > untestedStepNorm || ! remainderWithinToleranceIn<Wide> (devices, point, m, x, d, scale))
        return FirstStep::searching;
    return takeStep (x, d);
}

// The step through the fresh factorisation (kept for the next sample's
// prediction), taken at once when the residual it leaves is within the
// tolerance.
template <bool Wide>
inline FirstStep firstStepWithFresh (const DeviceConstants& devices, const AmpChannelState& state,
                                     const NewtonMatrix& m, const NewtonPoint& point, double scale, bool factorised,
                                     double* x, double* d) noexcept
{
    if (! factorised)
        return FirstStep::failed;
    double minusR[5];
    for (int i = 0; i < 5; ++i)
        minusR[i] = -point.r[i];
    luSolve (state.keptFactors, minusR, d);
    return judgeFreshStep<Wide> (devices, m, point, scale, x, d);
}

// The rest of a sample's first solve after a step too large to take unseen:
// the plain Newton's line search from that point on.
template <bool Wide>
TARVEL_LANE_INLINE bool finishSampleSolveBody (const AmpCircuit& amp, AmpChannelState& state, const double* vz,
                                               const NewtonMatrix& matrix, double* x, const NewtonPoint& point,
                                               const double* step, double scale, SampleBudget* budget) noexcept
{
    NewtonLane<Wide> lane (amp.devices, vz, matrix, x, scale);
    if (budget != nullptr)
        lane.limit = budget->left + 1;
    lane.seed (point, step);
    runSeededLane (lane, state);
    state.evaluations += lane.spent - 1;
    if (budget != nullptr)
    {
        budget->spend (lane.spent - 1);
        if (! lane.converged)
            budget->offer (lane.best, lane.bestNorm);
    }
    return lane.converged;
}

TARVEL_NOINLINE bool finishSampleSolve (const AmpCircuit& amp, AmpChannelState& state, const double* vz,
                                        const NewtonMatrix& matrix, double* x, const NewtonPoint& point,
                                        const double* step, double scale, SampleBudget* budget) noexcept
{
    return finishSampleSolveBody<false> (amp, state, vz, matrix, x, point, step, scale, budget);
}

#if TARVEL_WIDE_VECTORS
// The same in the three-operand encoding, with the line search's residuals
// and remainder tests.
TARVEL_NOINLINE TARVEL_WIDE_PAIRS bool finishSampleSolveWide (const AmpCircuit& amp, AmpChannelState& state,
                                                              const double* vz, const NewtonMatrix& matrix, double* x,
                                                              const NewtonPoint& point, const double* step,
                                                              double scale, SampleBudget* budget) noexcept
{
    return finishSampleSolveBody<true> (amp, state, vz, matrix, x, point, step, scale, budget);
}
#endif

template <bool Wide>
inline bool finishSampleSolveIn (const AmpCircuit& amp, AmpChannelState& state, const double* vz,
                                 const NewtonMatrix& matrix, double* x, const NewtonPoint& point, const double* step,
                                 double scale, SampleBudget* budget) noexcept
{
#if TARVEL_WIDE_VECTORS
    if constexpr (Wide)
        return finishSampleSolveWide (amp, state, vz, matrix, x, point, step, scale, budget);
#endif
    return finishSampleSolve (amp, state, vz, matrix, x, point, step, scale, budget);
}

#if TARVEL_ONE_STEP_LIMIT
// Benchmark builds only (TARVEL_ONE_STEP_LIMIT): the solve cut to one Newton
// step from the guess through a fresh factorisation, kept as a first solve's
// is, and taken whatever residual it leaves: what the path would cost were
// no sample to need more than that.
bool takeOneStep (AmpChannelState& state, const NewtonPoint& point, bool factorised, double* x) noexcept
{
    if (! factorised || ! std::isfinite (point.norm))
        return false;
    double minusR[5], d[5];
    for (int i = 0; i < 5; ++i)
        minusR[i] = -point.r[i];
    luSolve (state.keptFactors, minusR, d);
    takeStep (x, d);
    return true;
}
#endif

// Charges the budget with a solve's first evaluation, and offers it that
// point when the first step goes no further.
inline void chargeFirstEvaluation (SampleBudget* budget, FirstStep first, const double* x, double norm) noexcept
{
    if (budget == nullptr)
        return;
    budget->spend (1);
    if (first == FirstStep::failed)
        budget->offer (x, norm);
}
} // namespace

bool sampleNewtonSolve (const AmpCircuit& amp, AmpChannelState& state, const double* vz, double* x,
                        SampleBudget* budget) noexcept
{
    const double scale = amp.tolerance.scale;
    const NewtonMatrix matrix { amp.M, amp.pairMatrices.newtonRows };

    NewtonPoint point;
    newtonResidual (amp.devices, vz, matrix, x, point);
    ++state.evaluations;
#if TARVEL_ONE_STEP_LIMIT
    return takeOneStep (state, point, factoriseAt (state, amp.M, point.slopes), x);
#endif

    double d[5];
    FirstStep first = firstStepWithKept<false> (amp.devices, state, matrix, point, scale, x, d);
    if (first == FirstStep::factorise)
        first = firstStepWithFresh<false> (amp.devices, state, matrix, point, scale, factoriseAt (state, amp.M, point.slopes), x, d);
    chargeFirstEvaluation (budget, first, x, point.norm);
    if (first != FirstStep::searching)
        return first == FirstStep::converged;
    return finishSampleSolve (amp, state, vz, matrix, x, point, d, scale, budget);
}

namespace
{
// sampleNewtonSolvePair's solve, written once and run in two encodings: plain
// SSE2 and, where the processor has AVX, the same operations in three-operand
// form, which keeps the operand a two-operand instruction would overwrite.
// The factorisation in lanes is inlined into it, so that each encoding holds
// its own.
template <bool Wide>
TARVEL_LANE_INLINE void solvePair (const AmpCircuit& amp, AmpChannelState& a, AmpChannelState& b, const double* vzA,
                                   const double* vzB, double* xA, double* xB, bool& convergedA, bool& convergedB,
                                   SampleBudget* budgetA, SampleBudget* budgetB) noexcept
{
    const double scale = amp.tolerance.scale;
    const NewtonMatrix matrix { amp.M, amp.pairMatrices.newtonRows };

    // The same operations as two sampleNewtonSolve calls, phase by phase, so
    // that the two channels' chains overlap.
    NewtonPoint pointA, pointB;
    newtonResidualIn<Wide> (amp.devices, vzA, matrix, xA, pointA);
    newtonResidualIn<Wide> (amp.devices, vzB, matrix, xB, pointB);
    ++a.evaluations;
    ++b.evaluations;
#if TARVEL_ONE_STEP_LIMIT
    bool oneA = false, oneB = false;
    double unusedA[5], unusedB[5];
    factorisePair<Wide> (a, b, amp.M, pointA, pointB, oneA, oneB, unusedA, unusedB);
    convergedA = takeOneStep (a, pointA, oneA, xA);
    convergedB = takeOneStep (b, pointB, oneB, xB);
    return;
#endif

    double dA[5], dB[5];
    FirstStep firstA = firstStepWithKept<Wide> (amp.devices, a, matrix, pointA, scale, xA, dA);
    FirstStep firstB = firstStepWithKept<Wide> (amp.devices, b, matrix, pointB, scale, xB, dB);
    const bool freshA = firstA == FirstStep::factorise, freshB = firstB == FirstStep::factorise;
    bool factorisedA = false, factorisedB = false, stepsSolved = false;
    if (freshA && freshB)
        stepsSolved = factorisePair<Wide> (a, b, amp.M, pointA, pointB, factorisedA, factorisedB, dA, dB);
    else if (freshA)
        factorisedA = factoriseAt<Wide> (a, amp.M, pointA.slopes);
    else if (freshB)
        factorisedB = factoriseAt<Wide> (b, amp.M, pointB.slopes);
    if (stepsSolved)
    {
        firstA = judgeFreshStep<Wide> (amp.devices, matrix, pointA, scale, xA, dA);
        firstB = judgeFreshStep<Wide> (amp.devices, matrix, pointB, scale, xB, dB);
    }
    else
    {
        if (freshA)
            firstA = firstStepWithFresh<Wide> (amp.devices, a, matrix, pointA, scale, factorisedA, xA, dA);
        if (freshB)
            firstB = firstStepWithFresh<Wide> (amp.devices, b, matrix, pointB, scale, factorisedB, xB, dB);
    }
    chargeFirstEvaluation (budgetA, firstA, xA, pointA.norm);
    chargeFirstEvaluation (budgetB, firstB, xB, pointB.norm);

    convergedA = firstA == FirstStep::searching
                     ? finishSampleSolveIn<Wide> (amp, a, vzA, matrix, xA, pointA, dA, scale, budgetA)
                     : firstA == FirstStep::converged;
    convergedB = firstB == FirstStep::searching
                     ? finishSampleSolveIn<Wide> (amp, b, vzB, matrix, xB, pointB, dB, scale, budgetB)
                     : firstB == FirstStep::converged;
}

TARVEL_NOINLINE void solvePairNarrow (const AmpCircuit& amp, AmpChannelState& a, AmpChannelState& b,
                                      const double* vzA, const double* vzB, double* xA, double* xB, bool& convergedA,
                                      bool& convergedB, SampleBudget* budgetA, SampleBudget* budgetB) noexcept
{
    solvePair<false> (amp, a, b, vzA, vzB, xA, xB, convergedA, convergedB, budgetA, budgetB);
}

#if TARVEL_WIDE_VECTORS
TARVEL_NOINLINE TARVEL_WIDE_PAIRS void solvePairWide (const AmpCircuit& amp, AmpChannelState& a, AmpChannelState& b,
                                                      const double* vzA, const double* vzB, double* xA, double* xB,
                                                      bool& convergedA, bool& convergedB, SampleBudget* budgetA,
                                                      SampleBudget* budgetB) noexcept
{
    solvePair<true> (amp, a, b, vzA, vzB, xA, xB, convergedA, convergedB, budgetA, budgetB);
}
#endif
} // namespace

void sampleNewtonSolvePair (const AmpCircuit& amp, AmpChannelState& a, AmpChannelState& b, const double* vzA,
                            const double* vzB, double* xA, double* xB, bool& convergedA, bool& convergedB,
                            SampleBudget* budgetA, SampleBudget* budgetB) noexcept
{
#if TARVEL_WIDE_VECTORS
    if (amp.wideVectors)
    {
        solvePairWide (amp, a, b, vzA, vzB, xA, xB, convergedA, convergedB, budgetA, budgetB);
        return;
    }
#endif
    solvePairNarrow (amp, a, b, vzA, vzB, xA, xB, convergedA, convergedB, budgetA, budgetB);
}

} // namespace tarvcircuit
