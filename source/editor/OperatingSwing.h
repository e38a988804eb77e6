// The operating-voltage extremes of the last 300 ms, for the calibration panel's swing
// bars.
#pragma once

#include <array>

namespace tarvui
{

// The engine's operating-voltage extremes at the three test points over the last six
// 50 ms ticks (300 ms), so the calibration panel's swing bars hold a peak long enough
// to be read.
class OperatingSwing
{
public:
    static constexpr int numTicks = 6;

    using Values = std::array<float, 3>;

    // Writes one tick's extremes over the oldest row.
    void push (bool valid, const Values& minima, const Values& maxima) noexcept;

    // Whether any row holds extremes.
    bool anyValid() const noexcept;

    // Per test point the smallest minimum and the largest maximum over the rows that
    // hold extremes; 1e9 and −1e9 when none does.
    Values lowest() const noexcept;
    Values highest() const noexcept;

private:
    std::array<Values, numTicks> minima {};
    std::array<Values, numTicks> maxima {};
    std::array<bool, numTicks> valid {};
    int index = 0;
};

} // namespace tarvui
