#pragma once

#include "circuit/ComponentTable.h"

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
JfetResult jfetSquareLaw (double vp, double lambda, double beta, double vgs, double vds) noexcept;

// Both polarities of vds: for vds < 0 the drain acts as the source.
JfetResult jfetCurrent (double vgs, double vds, double idss, double vp, double lambda) noexcept;

// Junction exponential continued along its tangent beyond 80 thermal
// voltages, so that a Newton step far into forward bias cannot overflow.
// value is E (the exponential or its tangent), slope is e (d value / d x).
struct JunctionExponential
{
    double value = 1.0;
    double slope = 1.0;
};

JunctionExponential limitedExponential (double x) noexcept;

// Device constants of one amplifier: the grades' JFET pairs, the shared
// lambda, the junction parameters and the reciprocals derived from them.
struct DeviceConstants
{
    double q1Idss = 0.01;
    double q1Vp = -1.6;
    double q2Idss = 0.01;
    double q2Vp = -1.6;
    double lambda = 0.01;
    double diodeSaturation = 1e-14;     // Isd
    double transistorSaturation = 0.0;  // Is
    double forwardGain = 1.0;           // Bf
    double earlyVoltage = 1.0;          // Vaf
    double thermalVoltage = 0.025864;   // Vt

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
namespace DeviceIndex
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
} // namespace DeviceIndex

// The five device currents for six controlling voltages, with the 5 x 6
// row-major Jacobian (every entry written on each call).
void evaluateDevices (const DeviceConstants& constants, const double (&voltages)[6],
                      double (&currents)[5], double (&jacobian)[30]) noexcept;
