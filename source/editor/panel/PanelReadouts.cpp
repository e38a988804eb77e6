/*
 * Fills a panel readout record from an amplifier solve. It also decides whether a new record
 * differs from the last one closely enough to count as drawing the same.
 */
#include "editor/panel/PanelReadouts.h"

#include <cmath>

namespace tarvui
{

void copyAmplifierReadouts (const tarvshell::AmplifierReadouts& amplifier, PanelReadouts& readouts) noexcept
{
    // The assignment goes through the base-class reference, so only the inherited amplifier fields
    // are replaced and the panel's own fields keep their values.
    static_cast<tarvshell::AmplifierReadouts&> (readouts) = amplifier;
}

namespace
{
bool near (double a, double b) noexcept
{
    // A value that is not a number never matches, so it always repaints.
    return std::abs (a - b) <= 1e-9;
}

template <typename T>
bool nearAll (const std::array<T, 3>& a, const std::array<T, 3>& b) noexcept
{
    // All three entries must match, and the first mismatch ends the check.
    for (size_t i = 0; i < 3; ++i)
        if (! near ((double) a[i], (double) b[i]))
            return false;

    return true;
}
} // namespace

bool sameReadouts (const PanelReadouts& a, const PanelReadouts& b) noexcept
{
    return a.converged == b.converged && a.swingValid == b.swingValid && a.economy == b.economy
           && a.tableRevision == b.tableRevision
           && nearAll (a.testPointVolts, b.testPointVolts) && nearAll (a.testPointLow, b.testPointLow)
           && nearAll (a.testPointHigh, b.testPointHigh) && near (a.clipLevelDbu, b.clipLevelDbu)
           && near (a.ironCurrent, b.ironCurrent) && nearAll (a.swingMin, b.swingMin)
           && nearAll (a.swingMax, b.swingMax) && near (a.rfOhms, b.rfOhms)
           && near (a.circuitLevelDbu, b.circuitLevelDbu);
}

} // namespace tarvui
