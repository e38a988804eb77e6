/*
 * Turns a peak voltage into a falling dBu reading, and rounds readings to tenths.
 */
#include "editor/CircuitLevel.h"

#include <algorithm>
#include <cmath>

namespace tarvui
{

double fallingCircuitLevel (double previousDbu, double peakVolts) noexcept
{
    const double level = peakVolts > 1.0e-9 ? 20.0 * std::log10 (peakVolts / std::sqrt (2.0) / 0.7745967) : -200.0;
    // With a previous reading of −10 and a new level of −20, the result is −11.2; a new level of
    // −5 replaces the reading at once.
    return std::max (previousDbu - 1.2, level);
}

double roundedToTenth (double levelDbu) noexcept
{
    return std::round (levelDbu * 10.0) / 10.0;
}

} // namespace tarvui
