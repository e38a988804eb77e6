#pragma once

#include "circuit/ComponentTable.h"
#include "circuit/ExponentialPair.h"

#include <cmath>

namespace tarvcircuit
{

// Large-signal laws of the amplifier's four nonlinear elements: two n-channel
// JFETs, the gate-source junction of the second one as a diode, and the NPN
// output transistor. Pure functions, safe on the audio thread.

// Current of a JFET and its partial derivatives (siemens).
struct JfetResult
{
    double current = 0.0;
    double dVgs = 0.0;
    double dVds = 0.0;
};

// Square law for vds >= 0 with channel-length modulation; beta = IDSS / VP^2.
// Defined here, as the laws below, so that the per-sample solves inline them.
inline JfetResult jfetSquareLaw (double vp, double lambda, double beta, double vgs, double vds) noexcept
{
    const double vov = vgs - vp;
    if (vov <= 0.0)
        return {};

    const double f = 1.0 + lambda * vds;

    if (vds < vov)
    {
        const double shaped = beta * vds * (2.0 * vov - vds);
        return { shaped * f,
                 2.0 * beta * vds * f,
                 2.0 * beta * (vov - vds) * f + shaped * lambda };
    }

    const double vov2 = vov * vov;
    return { beta * vov2 * f, 2.0 * beta * vov * f, beta * vov2 * lambda };
}

// Both polarities of vds: for vds < 0 the drain acts as the source.
inline JfetResult jfetCurrentOfBeta (double vgs, double vds, double vp, double lambda, double beta) noexcept
{
    if (vds >= 0.0)
        return jfetSquareLaw (vp, lambda, beta, vgs, vds);

    const JfetResult swapped = jfetSquareLaw (vp, lambda, beta, vgs - vds, -vds);
    return { -swapped.current, -swapped.dVgs, swapped.dVgs + swapped.dVds };
}

inline double jfetBeta (double idss, double vp) noexcept { return idss / (vp * vp); }

inline JfetResult jfetCurrent (double vgs, double vds, double idss, double vp, double lambda) noexcept
{
    return jfetCurrentOfBeta (vgs, vds, vp, lambda, jfetBeta (idss, vp));
}

// Junction exponential continued along its tangent beyond 80 thermal
// voltages, so that a Newton step far into forward bias cannot overflow.
// value is E (the exponential or its tangent), slope is e (d value / d x).
struct JunctionExponential
{
    double value = 1.0;
    double slope = 1.0;
};

// Two of them at once (the diode's and the transistor's): one two-lane
// exponential at min (x, 80), times x + 1 - 80 beyond 80.
inline void limitedExponentials (double x0, double x1, JunctionExponential& e0, JunctionExponential& e1) noexcept
{
    constexpr double limit = 80.0;
    double exp0, exp1;
    exponentialPair (x0 > limit ? limit : x0, x1 > limit ? limit : x1, exp0, exp1);
    e0 = { x0 > limit ? (x0 + 1.0 - limit) * exp0 : exp0, exp0 };
    e1 = { x1 > limit ? (x1 + 1.0 - limit) * exp1 : exp1, exp1 };
}

inline JunctionExponential limitedExponential (double x) noexcept
{
    JunctionExponential e, unused;
    limitedExponentials (x, 0.0, e, unused);
    return e;
}

// Device constants of one amplifier: the grades' JFET pairs, the shared
// lambda, the junction parameters and the reciprocals derived from them.
struct DeviceConstants
{
    double q1Idss = 0.01;
    double q1Vp = -1.6;
    double q2Idss = 0.01;
    double q2Vp = -1.6;
    double lambda = 0.01;
    double diodeSaturation = 1e-14;    // Isd
    double transistorSaturation = 0.0; // Is
    double forwardGain = 1.0;          // Bf
    double earlyVoltage = 1.0;         // Vaf
    double thermalVoltage = 0.025864;  // Vt

    double q1Beta = jfetBeta (0.01, -1.6); // IDSS / VP^2, once per model rather than per evaluation
    double q2Beta = jfetBeta (0.01, -1.6);
    double inverseVt = 0.0;             // 1 / Vt
    double inverseVaf = 0.0;            // 1 / Vaf
    double diodeSaturationOverVt = 0.0; // Isd / Vt
    double saturationOverVt = 0.0;      // Is / Vt
    double baseSaturation = 0.0;        // Is / Bf
    double baseSaturationOverVt = 0.0;  // (Is / Bf) / Vt
};

// Grades are clamped to 0..2: 5 mA / -1.0 V, 10 mA / -1.6 V, 18 mA / -2.4 V.
DeviceConstants makeDeviceConstants (int q1Grade, int q2Grade, const ComponentTable& table) noexcept;

// Order of the controlling voltages and of the device currents.
namespace deviceIndex
{
enum Voltage
{
    q1GateSource = 0,
    q1DrainSource = 1,
    q2GateSource = 2, // also the diode's voltage
    q2DrainSource = 3,
    baseEmitter = 4,
    collectorEmitter = 5
};
enum Current
{
    q1Drain = 0,
    q2Drain = 1,
    q2GateDiode = 2,
    collector = 3,
    base = 4
};
} // namespace deviceIndex

// The eight partial derivatives that can be non-zero, named by current and
// voltage; every other entry of the Jacobian is zero.
struct DeviceSlopes
{
    double q1Vgs, q1Vds; // Q1 drain current on Q1 vgs, vds
    double q2Vgs, q2Vds; // Q2 drain current on Q2 vgs, vds
    double diode;        // diode current on Q2 vgs
    double collectorVbe, collectorVce;
    double baseVbe;
};

// The five device currents for six controlling voltages with their non-zero
// slopes: the laws themselves, inline for the per-sample Newton loops.
inline void evaluateDeviceLaws (const DeviceConstants& c, const double (&v)[6], double (&i)[5],
                                DeviceSlopes& s) noexcept
{
    const JfetResult q1 = jfetCurrentOfBeta (v[0], v[1], c.q1Vp, c.lambda, c.q1Beta);
    i[0] = q1.current;
    s.q1Vgs = q1.dVgs;
    s.q1Vds = q1.dVds;

    const JfetResult q2 = jfetCurrentOfBeta (v[2], v[3], c.q2Vp, c.lambda, c.q2Beta);
    i[1] = q2.current;
    s.q2Vgs = q2.dVgs;
    s.q2Vds = q2.dVds;

    // The diode carries a 1e-12 S leakage so that its row never goes flat.
    JunctionExponential diode, junction;
    limitedExponentials (v[2] * c.inverseVt, v[4] * c.inverseVt, diode, junction);
    i[2] = (diode.value - 1.0) * c.diodeSaturation + 1e-12 * v[2];
    s.diode = diode.slope * c.diodeSaturationOverVt + 1e-12;

    // Early effect on the collector-base voltage; the base current has none.
    const double early = 1.0 + (v[5] - v[4]) * c.inverseVaf;
    const double forward = (junction.value - 1.0) * c.transistorSaturation;
    i[3] = forward * early;
    s.collectorVbe = junction.slope * c.saturationOverVt * early - forward * c.inverseVaf;
    s.collectorVce = forward * c.inverseVaf;
    i[4] = (junction.value - 1.0) * c.baseSaturation;
    s.baseVbe = junction.slope * c.baseSaturationOverVt;
}

// The same with the 5 x 6 row-major Jacobian (every entry written on each call).
void evaluateDevices (const DeviceConstants& constants, const double (&voltages)[6],
                      double (&currents)[5], double (&jacobian)[30]) noexcept;

} // namespace tarvcircuit
