// The one-pole glide of a setting towards its target, once per control period.
#pragma once

#include <cmath>

namespace tarvengine
{

// Settings glide towards their targets once per control period: a one-pole step
// that snaps onto the target once within a millionth of it.
inline void glide (double& value, double target, double coefficient) noexcept
{
    value = (target - value) * coefficient + value;
    if (std::abs (target - value) < (std::abs (target) + 1.0) * 1e-6)
        value = target;
}

// The step for a glide with `timeConstant` seconds at one step per `period` samples.
inline double glideCoefficient (double timeConstant, double sampleRate, int period) noexcept
{
    return 1.0 - std::exp (-double (period) / (timeConstant * sampleRate));
}

} // namespace tarvengine
