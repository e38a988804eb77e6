#include "circuit/TransformerCore.h"

#include "circuit/ExponentialPair.h"

#include <cmath>

namespace tarvcircuit
{

TransformerParams makeTransformerParams (int variant, const ComponentTable& table) noexcept
{
    const bool parallel = (variant == 1);
    const double ratio = parallel ? table[slot::turnsRatio] / 2.0 : table[slot::turnsRatio];

    TransformerParams p;
    p.inverseRatio = 1.0 / ratio;
    p.primaryResistance = table[slot::primaryResistanceOhms];
    const double r1 = table[slot::firstSecondaryResistanceOhms], r2 = table[slot::secondSecondaryResistanceOhms];
    p.secondaryResistance = parallel ? r1 * r2 / (r1 + r2) : r1 + r2;
    p.leakageInductance = table[slot::leakageInductanceHenries] * (ratio * ratio);
    p.ms = table[slot::coreSaturationVoltSeconds];
    p.a = table[slot::coreShapeAmperes];
    p.k = table[slot::corePinningAmperes];
    p.alpha = table[slot::coreCouplingPerVoltSecond];
    p.c = table[slot::coreReversibility];
    p.coreLossResistance = table[slot::coreLossResistanceOhms];
    p.excessLoss = table[slot::coreExcessLoss];
    p.backgroundInductance = table[slot::backgroundInductanceHenries];
    p.initialInductance = p.c * p.ms / (3.0 * p.a) + p.backgroundInductance;
    p.inverseShape = 1.0 / p.a;
    p.msOverShape = p.ms / p.a;
    p.ratio = 1.0 / p.inverseRatio;
    p.lossConductance = 1.0 / p.coreLossResistance;
    return p;
}

LangevinValue langevin (double x) noexcept
{
    const double ax = std::abs (x);
    if (ax < 0.001)
        return { x / 3.0 - x * x * x / 45.0, 1.0 / 3.0 - x * x / 15.0 };

    // Two divisions: 1 / x and 1 / (e - 1), each used twice.
    const double inverseX = 1.0 / x;
    double coth, csch2;
    if (ax > 20.0)
    {
        coth = 1.0;
        csch2 = 4.0 * exponentialAsPaired (-2.0 * ax);
    }
    else
    {
        const double e = exponentialAsPaired (2.0 * ax);
        const double q = 1.0 / (e - 1.0);
        coth = (e + 1.0) * q;
        csch2 = 4.0 * e * q * q;
    }
    if (x < 0.0)
        coth = -coth;

    return { coth - inverseX, inverseX * inverseX - csch2 };
}

CoreSlope coreSlope (const TransformerParams& core, double dMan, double lag, double direction) noexcept
{
    // M'(H) = c dMan + (1 - c) lag / d as one fraction n / d; where the
    // irreversible part is off, d is the direction, which keeps the fraction's
    // sign that of n dir as it is with the pinning denominator on.
    double d = direction;
    double irreversible = 0.0;
    if (lag * direction > 0.0)
    {
        // The pinning denominator must keep the sign of the sweep and never
        // vanish.
        d = core.k * direction - core.alpha * lag;
        if (core.k * 1e-12 > d * direction)
            d = direction * core.k * 1e-12;
        irreversible = (1.0 - core.c) * lag;
    }
    const double n = core.c * dMan * d + irreversible;

    // M'(H) is held at 0 from below, which leaves dH/dB = d / (L0 d) = 1 / L0;
    // otherwise dH/dB = 1 / (n / d + L0) = d / (n + L0 d) and dM/dB =
    // n / (n + L0 d). A NaN slope stays NaN, as the maximum that held it kept it.
    CoreSlope slope;
    slope.field = d;
    slope.magnetisation = n * direction <= 0.0 ? 0.0 : n;
    slope.denominator = slope.magnetisation + core.backgroundInductance * d;
    return slope;
}

double jilesAthertonStep (const TransformerParams& core, double& h, double& m, double dB, int subSteps) noexcept
{
    if (subSteps < 1)
        return 0.0;

    const double step = dB / subSteps;
    const double dir = step >= 0.0 ? 1.0 : -1.0;
    double dHdB = 0.0;

    for (int n = 0; n < subSteps; ++n)
    {
        const LangevinValue l = langevin ((h + core.alpha * m) * core.inverseShape);
        const double man = core.ms * l.value;
        const double dMan = core.msOverShape * l.slope;
        const CoreSlope slope = coreSlope (core, dMan, man - m, dir);
        dHdB = slope.field / slope.denominator;
        const double dMdB = slope.magnetisation / slope.denominator;
        h += step * dHdB;
        m += step * dMdB;
    }

    return dHdB;
}

} // namespace tarvcircuit
