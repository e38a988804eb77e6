#pragma once

namespace tarvui
{

// The 20 ms cross-fade between the front panel and the calibration panel over it,
// carried by display frames. A reversal starts from the alpha reached and runs for
// a full 20 ms.
struct PanelCrossFade
{
    static constexpr double durationMs = 20.0;

    bool calibrationShown = false; // the calibration panel is the fade's target
    double fadeStartMs = 0.0;
    float fadeStartAlpha = 0.0f;
    float calibrationAlpha = 0.0f; // 0 transparent, 1 opaque

    // Starts a fade towards the calibration panel (true) or the front panel (false).
    void start (bool showCalibration, double nowMs) noexcept;

    // Moves the alpha to where the fade is at nowMs; false when it was already at
    // its target, and nothing changed.
    bool advance (double nowMs) noexcept;
};

} // namespace tarvui
