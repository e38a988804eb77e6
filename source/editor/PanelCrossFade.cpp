/*
 * Fades alpha linearly, restarting from the current alpha on each start; advance clamps progress
 * to 0..1.
 */
#include "editor/PanelCrossFade.h"

#include <algorithm>
#include <cmath>

namespace tarvui
{

void PanelCrossFade::start (bool showCalibration, double nowMs) noexcept
{
    fadeStartAlpha = calibrationAlpha;
    calibrationShown = showCalibration;
    fadeStartMs = nowMs;
}

bool PanelCrossFade::advance (double nowMs) noexcept
{
    const float target = calibrationShown ? 1.0f : 0.0f;

    // Within 1e-6 of the target counts as done, and advance returns false.
    if (std::abs (calibrationAlpha - target) < 1.0e-6f)
        return false;

    const auto t = (float) std::clamp ((nowMs - fadeStartMs) / durationMs, 0.0, 1.0);
    calibrationAlpha = (target - fadeStartAlpha) * t + fadeStartAlpha;
    return true;
}

} // namespace tarvui
