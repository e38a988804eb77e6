/*
 * Builds one amplifier's device constants from the component table and gives the device laws'
 * dense Jacobian form. makeDeviceConstants reads the raw JFET and junction parameters, then
 * computes each beta and reciprocal once, so evaluateDeviceLaws, run per sample, only multiplies.
 * evaluateDevices calls those laws and spreads their eight slopes into a full 5 x 6 row-major
 * matrix.
 */
#include "circuit/DeviceModels.h"

#include <algorithm>
#include <cmath>

namespace tarvcircuit
{

DeviceConstants makeDeviceConstants (int q1Grade, int q2Grade, const ComponentTable& table) noexcept
{
    const int g1 = std::clamp (q1Grade, 0, 2);
    const int g2 = std::clamp (q2Grade, 0, 2);

    DeviceConstants d;
    // Each grade's IDSS and pinch-off sit jfetGradeStride slots apart, so grade 2 reads two
    // strides past the grade-0 slot.
    d.q1Idss = table[slot::jfetGrade0IdssAmperes + slot::jfetGradeStride * g1];
    d.q1Vp = table[slot::jfetGrade0PinchOffVolts + slot::jfetGradeStride * g1];
    d.q2Idss = table[slot::jfetGrade0IdssAmperes + slot::jfetGradeStride * g2];
    d.q2Vp = table[slot::jfetGrade0PinchOffVolts + slot::jfetGradeStride * g2];
    d.lambda = table[slot::jfetLambdaPerVolt];
    d.diodeSaturation = table[slot::q2GateDiodeSaturationAmperes];
    d.transistorSaturation = table[slot::transistorSaturationAmperes];
    d.forwardGain = table[slot::transistorForwardGain];
    d.earlyVoltage = table[slot::transistorEarlyVolts];
    d.thermalVoltage = table[slot::thermalVolts];

    d.q1Beta = jfetBeta (d.q1Idss, d.q1Vp);
    d.q2Beta = jfetBeta (d.q2Idss, d.q2Vp);
    d.inverseVt = 1.0 / d.thermalVoltage;
    d.inverseVaf = 1.0 / d.earlyVoltage;
    d.diodeSaturationOverVt = d.diodeSaturation / d.thermalVoltage;
    d.saturationOverVt = d.transistorSaturation / d.thermalVoltage;
    d.baseSaturation = d.transistorSaturation / d.forwardGain;
    d.baseSaturationOverVt = d.baseSaturation / d.thermalVoltage;
    return d;
}

void evaluateDevices (const DeviceConstants& c, const double (&v)[6], double (&i)[5], double (&j)[30]) noexcept
{
    DeviceSlopes s;
    evaluateDeviceLaws (c, v, i, s);

    // Zeroed first because only eight of the thirty entries are written below, at index 6 *
    // current + voltage.
    for (double& entry : j)
        entry = 0.0;
    j[0 * 6 + 0] = s.q1Vgs;
    j[0 * 6 + 1] = s.q1Vds;
    j[1 * 6 + 2] = s.q2Vgs;
    j[1 * 6 + 3] = s.q2Vds;
    j[2 * 6 + 2] = s.diode;
    j[3 * 6 + 4] = s.collectorVbe;
    j[3 * 6 + 5] = s.collectorVce;
    j[4 * 6 + 4] = s.baseVbe;
}

} // namespace tarvcircuit
