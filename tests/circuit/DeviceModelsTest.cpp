/*
 * Checks the device models against finite differences and hand-worked edge cases. jfetCurrent is
 * probed region by region, and its analytic derivatives are compared with central differences.
 * jfetSquareLaw, limitedExponential and makeDeviceConstants are checked at their boundaries and
 * clamps. evaluateDevices is then tested as a whole: six node voltages go in, and five currents
 * and a 5 by 6 row-major Jacobian come out. Every Jacobian entry is checked numerically, and all
 * entries outside the known sparsity pattern must be zero.
 */
#include "circuit/DeviceModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

using namespace tarvcircuit;

namespace
{
const ComponentTable& builtIn() { return *defaultComponentTable(); }

// Central difference of f around x with a step relative to x's scale.
template <typename F>
double centralDifference (F f, double x, double step)
{
    return (f (x + step) - f (x - step)) / (2.0 * step);
}

void expectDerivative (double analytic, double numeric, const char* what)
{
    // The tolerance is 1e-6 relative plus a 1e-12 floor, so a derivative that is exactly zero in
    // cut-off still passes when the difference quotient returns rounding noise.
    EXPECT_NEAR (analytic, numeric, 1e-6 * std::abs (numeric) + 1e-12) << what;
}

TEST (DeviceModels, JfetDerivativesMatchFiniteDifferencesInEveryRegion)
{
    struct Case
    {
        const char* name;
        double vgs, vds;
    };
    // With vp = -1.6 the overdrive is vgs + 1.6. For "saturation" that is 1.1 V against vds 6 V,
    // for "triode" 1.2 V against 0.3 V, and for "cut off" -0.4 V, so no channel forms.
    const Case cases[] = {
        { "saturation", -0.5, 6.0 },
        { "deep saturation", 0.0, 15.0 },
        { "triode", -0.4, 0.3 },
        { "triode near zero vds", -0.2, 0.01 },
        { "reversed in saturation", 0.5, -3.0 },
        { "reversed in triode", -0.6, -0.2 },
        { "cut off", -2.0, 5.0 },
        { "cut off reversed", -2.0, -0.1 },
    };
    const double idss = 0.01, vp = -1.6, lambda = 0.01;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const JfetResult r = jfetCurrent (c.vgs, c.vds, idss, vp, lambda);
        // The 1e-6 V step is absolute and the same for both terminals.
        expectDerivative (r.dVgs, centralDifference ([&] (double x) { return jfetCurrent (x, c.vds, idss, vp, lambda).current; }, c.vgs, 1e-6), "d/dvgs");
        expectDerivative (r.dVds, centralDifference ([&] (double x) { return jfetCurrent (c.vgs, x, idss, vp, lambda).current; }, c.vds, 1e-6), "d/dvds");
    }
}

TEST (DeviceModels, JfetEdgesOfTheSquareLaw)
{
    const double idss = 0.005, vp = -1.0, lambda = 0.01;
    // beta makes idss the current at vgs = 0, because beta * vp * vp = idss, here 0.005 / 1.
    const double beta = idss / (vp * vp);

    // At or below pinch-off nothing flows, for either sign of vds.
    for (double vgs : { -1.0, -1.3 })
        for (double vds : { 2.0, 0.0 })
        {
            const JfetResult r = jfetCurrent (vgs, vds, idss, vp, lambda);
            EXPECT_EQ (r.current, 0.0);
            EXPECT_EQ (r.dVgs, 0.0);
            EXPECT_EQ (r.dVds, 0.0);
        }
    {
        // Reversed: the law sees vgs - vds, still at or below pinch-off here.
        const JfetResult r = jfetCurrent (-1.5, -0.2, idss, vp, lambda);
        // vgs - vds is -1.5 + 0.2 = -1.3, below vp = -1.0, so the swapped device is cut off too.
        EXPECT_EQ (r.current, 0.0);
        EXPECT_EQ (r.dVgs, 0.0);
        EXPECT_EQ (r.dVds, 0.0);
    }

    // vds = vov is saturation.
    const double vov = 0.6;
    // The argument order is vp, lambda, beta, vgs, vds, with vgs = -0.4 and vds = 0.6. At this
    // boundary the saturation expressions are expected: current 0.005 * 0.36 * 1.006 = 0.0018108 A
    // and dVds = 0.0018 * 0.01 = 1.8e-5 S.
    const JfetResult boundary = jfetSquareLaw (vp, lambda, beta, vp + vov, vov);
    EXPECT_DOUBLE_EQ (boundary.current, beta * vov * vov * (1.0 + lambda * vov));
    EXPECT_DOUBLE_EQ (boundary.dVds, beta * vov * vov * lambda);

    // vds = 0 with a conducting channel: no current, channel conductance 2 beta vov.
    const JfetResult zero = jfetCurrent (vp + vov, 0.0, idss, vp, lambda);
    EXPECT_EQ (zero.current, 0.0);
    // 2 * 0.005 * 0.6 = 0.006 S, the slope of the triode curve at the origin.
    EXPECT_DOUBLE_EQ (zero.dVds, 2.0 * beta * vov);

    // Swapping drain and source negates the current.
    for (double vds : { 0.2, 0.9, 4.0 })
    {
        const double vgs = -0.3;
        // Exchanging drain and source turns vgs into vgs - vds and vds into -vds. For vds = 0.9
        // this compares the current at (-1.2, -0.9) with the negated current at (-0.3, 0.9).
        EXPECT_DOUBLE_EQ (jfetCurrent (vgs - vds, -vds, idss, vp, lambda).current,
                          -jfetCurrent (vgs, vds, idss, vp, lambda).current);
    }
}

TEST (DeviceModels, JunctionExponentialContinuesAlongItsTangent)
{
    const JunctionExponential at81 = limitedExponential (81.0);
    // Past an argument of 80 the value follows the tangent at 80, giving e^80 + e^80 * (81 - 80) =
    // 2 e^80, and the slope stays fixed at e^80.
    EXPECT_DOUBLE_EQ (at81.value - 1.0, 2.0 * std::exp (80.0) - 1.0);
    EXPECT_DOUBLE_EQ (at81.slope, std::exp (80.0));

    const JunctionExponential at80 = limitedExponential (80.0);
    EXPECT_EQ (at80.value, std::exp (80.0));

    // Linear growth keeps even an argument of 1e6 finite, where std::exp would overflow.
    EXPECT_TRUE (std::isfinite (limitedExponential (1e6).value));
}

TEST (DeviceModels, GradesLoadTheirPairsAndClamp)
{
    struct Case
    {
        int grade;
        double idss, vp;
    };
    const Case cases[] = { { 0, 0.005, -1.0 }, { 1, 0.01, -1.6 }, { 2, 0.018, -2.4 }, { -3, 0.005, -1.0 }, { 7, 0.018, -2.4 } };
    for (const auto& c : cases)
    {
        // q2 takes the mirrored clamped grade (2 for grade 0, 0 for grade 7), so q1 and q2 differ
        // in most cases and a swapped pair would fail.
        const int q2Grade = 2 - std::clamp (c.grade, 0, 2);
        const DeviceConstants d = makeDeviceConstants (c.grade, q2Grade, builtIn());
        EXPECT_EQ (d.q1Idss, c.idss) << c.grade;
        EXPECT_EQ (d.q1Vp, c.vp) << c.grade;
        // Grades sit in the table at a fixed stride from the grade-0 idss slot.
        EXPECT_EQ (d.q2Idss, builtIn()[slot::jfetGrade0IdssAmperes + slot::jfetGradeStride * q2Grade]) << c.grade;
    }
}

TEST (DeviceModels, AllDevicesMatchFiniteDifferencesAndLeaveOtherEntriesZero)
{
    const DeviceConstants d = makeDeviceConstants (1, 2, builtIn());
    const double points[][6] = {
        { -0.6, 8.0, 0.1, 6.0, 0.62, 10.0 },
        { -0.2, 0.4, 0.55, 0.3, 0.70, 1.5 },
        { -1.0, -0.3, -0.5, -0.2, 0.0, 20.0 },
        { 0.1, 12.0, -2.0, 14.0, 0.55, 5.0 },
    };

    for (const auto& p : points)
    {
        double v[6];
        std::copy (p, p + 6, v);
        double i[5], j[30];
        // The 123 sentinel exposes any Jacobian entry that evaluateDevices leaves unwritten,
        // because the check below requires zeros outside the pattern.
        for (double& x : j)
            x = 123.0;
        evaluateDevices (d, v, i, j);

        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 6; ++col)
            {
                // The step scales with the voltage, for example 1e-7 * 21 = 2.1e-6 V at 20 V.
                const double step = 1e-7 * (1.0 + std::abs (v[col]));
                // scratch receives the Jacobians of the perturbed calls; only the currents iu and
                // id are used.
                double up[6], down[6], iu[5], id[5], scratch[30];
                std::copy (v, v + 6, up);
                std::copy (v, v + 6, down);
                up[col] += step;
                down[col] -= step;
                evaluateDevices (d, up, iu, scratch);
                evaluateDevices (d, down, id, scratch);
                const double numeric = (iu[row] - id[row]) / (2.0 * step);
                // Entry (row, col) is d i[row] / d v[col], stored at 6 * row + col.
                EXPECT_NEAR (j[6 * row + col], numeric, 1e-5 * std::abs (numeric) + 1e-11)
                    << "row " << row << " col " << col << " at vgs1 " << v[0];
            }

        // In this pattern, current 0 depends on v0 and v1, current 1 on v2 and v3, current 2 on
        // v2, current 3 on v4 and v5, and current 4 on v4.
        const int nonZero[] = { 0, 1, 8, 9, 14, 22, 23, 28 };
        for (int k = 0; k < 30; ++k)
        {
            if (std::find (std::begin (nonZero), std::end (nonZero), k) == std::end (nonZero))
            {
                EXPECT_EQ (j[k], 0.0) << k;
            }
        }
    }
}

TEST (DeviceModels, ReverseBiasedDiodeLeaksItsSaturationCurrentAndConductance)
{
    const DeviceConstants d = makeDeviceConstants (1, 1, builtIn());
    double v[6] = { 0, 0, -2.0, 0, 0, 0 };
    double i[5], j[30];
    evaluateDevices (d, v, i, j);
    // At -2 V the exponential term leaves about -diodeSaturation, and a 1e-12 S parallel
    // conductance adds -2e-12 A. That floor is also the whole expected conductance at j[14].
    EXPECT_NEAR (i[2], -d.diodeSaturation - 2e-12, 1e-20);
    EXPECT_NEAR (j[2 * 6 + 2], 1e-12, 1e-20);
}
} // namespace
