#include "circuit/DeviceModels.h"

#include <algorithm>
#include <cmath>

JfetResult jfetSquareLaw (double vp, double lambda, double beta, double vgs, double vds) noexcept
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

JfetResult jfetCurrent (double vgs, double vds, double idss, double vp, double lambda) noexcept
{
    const double beta = idss / (vp * vp);
    if (vds >= 0.0)
        return jfetSquareLaw (vp, lambda, beta, vgs, vds);

    const JfetResult swapped = jfetSquareLaw (vp, lambda, beta, vgs - vds, -vds);
    return { -swapped.current, -swapped.dVgs, swapped.dVgs + swapped.dVds };
}

JunctionExponential limitedExponential (double x) noexcept
{
    constexpr double limit = 80.0;
    if (x > limit)
    {
        const double e = std::exp (limit);
        return { (x + 1.0 - limit) * e, e };
    }
    const double e = std::exp (x);
    return { e, e };
}

DeviceConstants makeDeviceConstants (int q1Grade, int q2Grade, const ComponentTable& table) noexcept
{
    const int g1 = std::clamp (q1Grade, 0, 2);
    const int g2 = std::clamp (q2Grade, 0, 2);

    DeviceConstants d;
    d.q1Idss = table[86 + 2 * g1];
    d.q1Vp = table[87 + 2 * g1];
    d.q2Idss = table[86 + 2 * g2];
    d.q2Vp = table[87 + 2 * g2];
    d.lambda = table[92];
    d.diodeSaturation = table[93];
    d.transistorSaturation = table[94];
    d.forwardGain = table[95];
    d.earlyVoltage = table[96];
    d.thermalVoltage = table[97];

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
    for (double& entry : j)
        entry = 0.0;

    const JfetResult q1 = jfetCurrent (v[0], v[1], c.q1Idss, c.q1Vp, c.lambda);
    i[0] = q1.current;
    j[0 * 6 + 0] = q1.dVgs;
    j[0 * 6 + 1] = q1.dVds;

    const JfetResult q2 = jfetCurrent (v[2], v[3], c.q2Idss, c.q2Vp, c.lambda);
    i[1] = q2.current;
    j[1 * 6 + 2] = q2.dVgs;
    j[1 * 6 + 3] = q2.dVds;

    // The diode carries a 1e-12 S leakage so that its row never goes flat.
    const JunctionExponential diode = limitedExponential (v[2] * c.inverseVt);
    i[2] = (diode.value - 1.0) * c.diodeSaturation + 1e-12 * v[2];
    j[2 * 6 + 2] = diode.slope * c.diodeSaturationOverVt + 1e-12;

    // Early effect on the collector-base voltage; the base current has none.
    const JunctionExponential junction = limitedExponential (v[4] * c.inverseVt);
    const double early = 1.0 + (v[5] - v[4]) * c.inverseVaf;
    const double forward = (junction.value - 1.0) * c.transistorSaturation;
    i[3] = forward * early;
    j[3 * 6 + 4] = junction.slope * c.saturationOverVt * early - forward * c.inverseVaf;
    j[3 * 6 + 5] = forward * c.inverseVaf;
    i[4] = (junction.value - 1.0) * c.baseSaturation;
    j[4 * 6 + 4] = junction.slope * c.baseSaturationOverVt;
}
