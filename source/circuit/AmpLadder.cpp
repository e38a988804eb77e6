// The ladder's rungs after a failed first solve: damped Newton on the six
// device voltages with junction and gate limiting, from the best currents
// met, the last ones, the operating point's and zero, and Newton from the
// last currents, each within its share of the sample's budget.

#include "circuit/AmpLadder.h"

#include "circuit/AmpDeviceVoltages.h"
#include "circuit/AmpNewtonSolve.h"
#include "circuit/DenseSolver.h"
#include "circuit/VectorLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// The damped iteration is compiled once, out of line: inlined into its
// callers (and cloned for the plain solve) it more than doubled the ladder's
// code, and the per-sample solve's code linked behind it moved with it:
// neutral pink noise, which never reaches the ladder, ran 2 to 4 % slower
// on the same instructions.
#if defined(__GNUC__) && ! defined(__clang__)
#define TARVEL_NOCLONE __attribute__ ((noclone)) // GCC clones what it may not inline
#else
#define TARVEL_NOCLONE
#endif

namespace tarvcircuit
{

namespace
{
// A JFET's gate-source voltage over one step of the damped rung. Beyond
// pinch-off the JFET carries nothing and has no slope, so a step from there
// lands where the other devices alone would put the gate, and a step from
// well above pinch-off can fall far past both the answer and pinch-off: on
// loud programme with the settings jumping, the rung went round that loop
// for all its iterations, where one from a fresh start solved in ten. So a
// gate leaving cut-off rises at most half a volt above pinch-off, and a gate
// further above it than that falls at most halfway down to it (from within
// half a volt, it may cross).
double limitGate (double next, double previous, double pinchOff) noexcept
{
    constexpr double margin = 0.5;
    if (previous <= pinchOff)
        return std::min (next, pinchOff + margin);
    if (previous > pinchOff + margin)
        return std::max (next, pinchOff + 0.5 * (previous - pinchOff));
    return next;
}

double limitJunction (double next, double previous, double vt, double vcrit) noexcept
{
    if (next > vcrit && std::abs (next - previous) > 2.0 * vt)
    {
        if (previous > 0.0)
        {
            const double a = 1.0 + (next - previous) / vt;
            return a > 0.0 ? previous + vt * std::log (a) : vcrit;
        }
        return vt * std::log (next / vt);
    }
    return next;
}

// The damped rung's step d on the six device voltages, (I - M J) d = -f with
// the entries of J that can be non-zero. Solved through a factorisation that
// divides once per column and swaps rows at fixed places: an elimination that
// divides once per row took about a third of the time on the hardest inputs.
// False when the system is singular.
bool dampedStep (const double* m, const DeviceSlopes& s, const double (&f)[6], double (&d)[6]) noexcept
{
    double system[6][6];
    for (int i = 0; i < 6; ++i)
    {
        const double* mr = m + 5 * i;
        const double mj[6] = {
            mr[0] * s.q1Vgs,
            mr[0] * s.q1Vds,
            mr[1] * s.q2Vgs + mr[2] * s.diode,
            mr[1] * s.q2Vds,
            mr[3] * s.collectorVbe + mr[4] * s.baseVbe,
            mr[3] * s.collectorVce,
        };
        for (int k = 0; k < 6; ++k)
            system[i][k] = (i == k ? 1.0 : 0.0) - mj[k];
    }

    LuFactors<6> factors;
    if (luFactor (system, factors) != SolveStatus::solved)
        return false;
    double minusF[6];
    for (int k = 0; k < 6; ++k)
        minusF[k] = -f[k];
    luSolve (factors, minusF, d);
    return true;
}

// Damped Newton on the six device voltages, in runs: a run may stop at an
// iterate that a step no limit touched has reached, once its voltage
// residual is within `handOverResidual`, and a later run carries on from
// there.
class DampedIteration
{
public:
    enum class Outcome
    {
        solved,    // x holds the currents
        unlimited, // x holds the currents at an iterate reached by an unlimited step
        failed
    };

    DampedIteration (const DeviceConstants& deviceConstants, const double* zeroCurrentVoltages, const double* m,
                     const double* x, double voltageStep) noexcept
        : devices (deviceConstants), vz (zeroCurrentVoltages), matrix (m), step (voltageStep)
    {
        const double vt = devices.thermalVoltage;
        vcritDiode = vt * std::log (vt / (std::sqrt (2.0) * devices.diodeSaturation));
        vcritTransistor = vt * std::log (vt / (std::sqrt (2.0) * devices.transistorSaturation));
        deviceVoltages (vz, m, x, v);
    }

    // At most `iterations` more iterations; on failure `closest`, when given,
    // receives the currents of the iterate with the smallest voltage residual
    // met in any run so far. A hand-over residual of 0 never stops early.
    TARVEL_NOINLINE TARVEL_NOCLONE Outcome run (int iterations, double* x, double* closest, double handOverResidual) noexcept
    {
        for (int iteration = 0; iteration < iterations; ++iteration)
        {
            double current[5];
            DeviceSlopes slopes;
            evaluateDeviceLaws (devices, v, current, slopes);
            ++spent;

            double f[6];
            double largest = 0.0;
            bool finite = true;
            for (int k = 0; k < 6; ++k)
            {
                f[k] = v[k] - vz[k] - rowTimes (matrix, k, current);
                finite = finite && std::isfinite (f[k]);
                largest = std::max (largest, std::abs (f[k]));
            }

            // No step can be taken from a residual that is not a number.
            if (! finite)
                return Outcome::failed;

            if (largest < 1e-10)
            {
                std::memcpy (x, current, sizeof (current));
                return Outcome::solved;
            }
            if (closest != nullptr && largest < closestResidual)
            {
                closestResidual = largest;
                std::memcpy (closest, current, sizeof (current));
            }
            if (lastStepUnlimited && largest < handOverResidual)
            {
                std::memcpy (x, current, sizeof (current));
                return Outcome::unlimited;
            }

            double d[6];
            if (! dampedStep (matrix, slopes, f, d))
                return Outcome::failed;
            lastStepUnlimited = takeLimitedStep (d);
        }
        return Outcome::failed;
    }

    std::uint64_t spent = 0;

private:
    // Moves the voltages by d within the limits; true when no limit applied.
    bool takeLimitedStep (const double (&d)[6]) noexcept
    {
        double wanted[6];
        for (int k = 0; k < 6; ++k)
            wanted[k] = v[k] + d[k];
        const double vt = devices.thermalVoltage;
        const double q1Gate = v[0];
        for (int k : { 0, 1, 3, 5 })
            v[k] += std::clamp (d[k], -step, step);
        v[0] = limitGate (v[0], q1Gate, devices.q1Vp);
        v[2] = limitJunction (limitGate (v[2] + d[2], v[2], devices.q2Vp), v[2], vt, vcritDiode);
        v[4] = limitJunction (v[4] + d[4], v[4], vt, vcritTransistor);
        return std::equal (v, v + 6, wanted);
    }

    const DeviceConstants& devices;
    const double* const vz;
    const double* const matrix;
    const double step;
    double vcritDiode = 0.0, vcritTransistor = 0.0;
    double v[6];
    double closestResidual = std::numeric_limits<double>::infinity();
    bool lastStepUnlimited = false;
};
} // namespace

namespace ampladder
{
namespace
{
// Charges the channel and the sample's budget with evaluations spent.
void charge (AmpChannelState& state, SampleBudget& work, std::uint64_t evaluations) noexcept
{
    state.evaluations += evaluations;
    work.spend (evaluations);
}

// Newton on the currents from g, within a first solve's share of the budget;
// g is left alone when it fails.
bool polishRung (const AmpCircuit& amp, AmpChannelState& state, const double* vz, double* g, SampleBudget& work) noexcept
{
    double x[5];
    std::memcpy (x, g, sizeof (x));
    const std::uint64_t heldBack = work.left - std::min (work.left, firstSolveEvaluations);
    work.left -= heldBack;
    const bool solved = sampleNewtonSolve (amp, state, vz, x, &work);
    work.left += heldBack;
    if (solved)
        std::memcpy (g, x, sizeof (x));
    return solved;
}

// One damped rung from `start`: on success g holds the currents; on failure
// the budget is offered the rung's closest finite iterate, scored by one more
// evaluation of the current residual while the budget allows it. Once its
// steps are no longer limited and its residual is small, Newton on the
// currents finishes the sample (and keeps its factorisation there for the
// next sample's guess); where that fails, the damped iteration goes on.
bool dampedRung (const AmpCircuit& amp, AmpChannelState& state, const double* vz, const double* start, double* g,
                 SampleBudget& work, std::uint64_t workScale, double voltageStep = longVoltageStep) noexcept
{
    std::memcpy (g, start, 5 * sizeof (double));
    const std::uint64_t iterations = std::min<std::uint64_t> (work.left, dampedRungIterations * workScale);
    double closest[5];
    std::fill (closest, closest + 5, std::numeric_limits<double>::quiet_NaN());
    DampedIteration damped (amp.devices, vz, amp.M, start, voltageStep);
    DampedIteration::Outcome outcome = damped.run ((int) iterations, g, closest, newtonHandOverResidual);
    charge (state, work, damped.spent);
    if (outcome == DampedIteration::Outcome::unlimited)
    {
        if (work.left > 0 && polishRung (amp, state, vz, g, work))
            return true;
        const std::uint64_t spent = damped.spent;
        const std::uint64_t more = std::min (work.left, iterations - std::min (iterations, spent));
        outcome = damped.run ((int) more, g, closest, 0.0);
        charge (state, work, damped.spent - spent);
    }
    if (outcome == DampedIteration::Outcome::solved)
        return true;

    if (work.left == 0 || std::isnan (closest[0]))
        return false;
    AmpResidual scored;
    amp.residual (vz, amp.M, closest, scored);
    ++state.evaluations;
    work.spend (1);
    work.offer (closest, scored.norm);
    return false;
}

// Newton from the last currents with at most its share of what is left.
bool newtonRung (const AmpCircuit& amp, AmpChannelState& state, const double* vz, double* g,
                 SampleBudget& work, std::uint64_t workScale) noexcept
{
    std::memcpy (g, state.history[0], 5 * sizeof (double));
    const std::uint64_t heldBack = work.left - std::min (work.left, newtonRungEvaluations * workScale);
    work.left -= heldBack;
    const bool solved = sampleNewtonSolve (amp, state, vz, g, &work);
    work.left += heldBack;
    return solved;
}
} // namespace

bool continueLadder (const AmpCircuit& amp, AmpChannelState& state, const double* vz, double* g,
                     SampleBudget& work) noexcept
{
    ++state.fallbacks;
    const std::uint64_t workScale = amp.tolerance.workScale();
    if (dampedRung (amp, state, vz, work.best, g, work, workScale))
        return true;
    if (dampedRung (amp, state, vz, state.history[0], g, work, workScale, shortVoltageStep))
        return true;
    if (work.left > 0 && newtonRung (amp, state, vz, g, work, workScale))
        return true;
    const double zero[5] {};
    for (const double* start : { static_cast<const double*> (amp.dcCurrents), zero })
    {
        if (work.left == 0)
            break;
        if (dampedRung (amp, state, vz, start, g, work, workScale))
            return true;
    }

    state.keptValid = false;
    std::memcpy (g, work.best, 5 * sizeof (double));
    if (work.bestNorm <= nearlySolvedNorm)
        return true;
    ++state.failures;
    return false;
}
} // namespace ampladder

bool AmpCircuit::dampedNewtonSolve (const double* vz, const double* m, double* x,
                                    std::uint64_t* evaluations) const noexcept
{
    return dampedNewtonSolve (vz, m, x, evaluations, 200, nullptr, 0.5);
}

bool AmpCircuit::dampedNewtonSolve (const double* vz, const double* m, double* x, std::uint64_t* evaluations,
                                    int iterations, double* closest, double voltageStep) const noexcept
{
    DampedIteration damped (devices, vz, m, x, voltageStep);
    const bool solved = damped.run (iterations, x, closest, 0.0) == DampedIteration::Outcome::solved;
    if (evaluations != nullptr)
        *evaluations += damped.spent;
    return solved;
}

} // namespace tarvcircuit
