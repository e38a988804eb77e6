/*
 * Keeps six rows of per-tick extremes in a ring. push overwrites the oldest row, and the queries
 * fold in only rows flagged valid, so an invalid tick drops out of the window instead of pulling
 * the bars toward stale or empty values.
 */
#include "editor/OperatingSwing.h"

#include <algorithm>

namespace tarvui
{

void OperatingSwing::push (bool isValid, const Values& tickMinima, const Values& tickMaxima) noexcept
{
    // index advances before writing, so it always names the newest row, and the next push lands on
    // the oldest.
    index = (index + 1) % numTicks;
    valid[(size_t) index] = isValid;
    minima[(size_t) index] = tickMinima;
    maxima[(size_t) index] = tickMaxima;
}

bool OperatingSwing::anyValid() const noexcept
{
    return std::any_of (valid.begin(), valid.end(), [] (bool v) { return v; });
}

OperatingSwing::Values OperatingSwing::lowest() const noexcept
{
    // Sentinels far outside any voltage, so the first valid row replaces them.
    Values result { 1.0e9f, 1.0e9f, 1.0e9f };

    for (size_t row = 0; row < (size_t) numTicks; ++row)
        if (valid[row])
            for (size_t i = 0; i < 3; ++i)
                result[i] = std::min (result[i], minima[row][i]);

    return result;
}

OperatingSwing::Values OperatingSwing::highest() const noexcept
{
    Values result { -1.0e9f, -1.0e9f, -1.0e9f };

    for (size_t row = 0; row < (size_t) numTicks; ++row)
        if (valid[row])
            for (size_t i = 0; i < 3; ++i)
                result[i] = std::max (result[i], maxima[row][i]);

    return result;
}

} // namespace tarvui
