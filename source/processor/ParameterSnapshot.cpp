#include "ParameterSnapshot.h"

#include "circuit/ComponentTable.h"

#include <algorithm>
#include <cmath>

std::int32_t clampSwitch (float x, int highest) noexcept
{
    // lroundf of a NaN or a huge value is unspecified: treat those as the nearest end.
    if (std::isnan (x))
        return 0;
    if (x >= (float) highest)
        return highest;
    if (x <= 0.0f)
        return 0;
    return (std::int32_t) std::clamp (std::lroundf (x), 0L, (long) highest);
}

double referenceLevelForIndex (float rawRefLevel) noexcept
{
    return (double) referenceLevelsDbu[(std::size_t) clampSwitch (rawRefLevel, (int) referenceLevelsDbu.size() - 1)];
}

EqSettings makeEqSettings (const ParameterSnapshot& s) noexcept
{
    EqSettings eq;
    eq.lowBoost = (double) s.lowBoost / 10.0;
    eq.lowAtten = (double) s.lowAtten / 10.0;
    eq.midLevel = (double) s.midLevel / 10.0;
    eq.midWidth = (double) s.midWidth / 10.0;
    eq.highLevel = (double) s.highLevel / 10.0;
    eq.lowFreq = clampSwitch (s.lowFreq, 5);
    eq.midFreq = clampSwitch (s.midFreq, 5);
    eq.highFreq = clampSwitch (s.highFreq, 5);
    eq.lowAttenFreq = clampSwitch (s.lowAttenFreq, 5);
    eq.variant = 1;
    eq.xfOn = s.xfOn > 0.5f;
    return eq;
}

CircuitSettings makeCircuitSettings (const ParameterSnapshot& s, double calibrationR) noexcept
{
    CircuitSettings c;
    c.q1Type = clampSwitch (s.q1Type, 2);
    c.q2Type = clampSwitch (s.q2Type, 2);
    c.rv1 = (double) s.rv1;
    c.feedbackPart = std::min (c.rv1 - 1.0, (1.0 - (double) s.fbDose / 10.0) * 450.0);
    c.rv2 = (double) s.rv2;
    c.biasOffset = (double) s.character * 100.0;
    c.calibrationR = calibrationR;
    c.ferOn = s.ferOn > 0.5f;
    c.ironR = ironPotResistance ((double) s.ferDose, *defaultComponentTable());
    return c;
}
