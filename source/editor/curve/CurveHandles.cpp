/*
 * Computes what the curve view's section handles show and do. A section's solo peak or dip is
 * found by solving the network twice and taking the difference; the file also finds the switch
 * position nearest a frequency, turns a drag into a new level, and hit-tests handles. The two
 * helpers map a handle index onto EqSettings fields in curveHandleSpecs order, with any index
 * other than 0, 1 or 2 landing on the HIGH fields.
 */
#include "editor/curve/CurveHandles.h"

#include "editor/curve/CurvePlot.h"
#include "circuit/ComponentTable.h"
#include "circuit/EqNetworkResponse.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarvui
{

namespace
{

void setSectionStep (tarvcircuit::EqSettings& eq, int section, int step) noexcept
{
    switch (section)
    {
        case 0: eq.lowFreq = step; break;
        case 1: eq.lowAttenFreq = step; break;
        case 2: eq.midFreq = step; break;
        default: eq.highFreq = step; break;
    }
}

void setSectionLevel (tarvcircuit::EqSettings& eq, int section, double level) noexcept
{
    switch (section)
    {
        case 0: eq.lowBoost = level; break;
        case 1: eq.lowAtten = level; break;
        case 2: eq.midLevel = level; break;
        default: eq.highLevel = level; break;
    }
}

} // namespace

double sectionPeakGainDb (const tarvcircuit::EqSettings& eq, int section, double level, int step)
{
    // The index is clamped here so that a bad section cannot index curveHandleSpecs out of range
    // further down.
    section = juce::jlimit (0, numCurveHandles - 1, section);

    // Copying eq keeps the variant, the other switches and the transformer setting. Only the four
    // levels are neutralised: the boost and atten levels go to 0, and the bipolar MID and HIGH
    // levels go to 0.5.
    auto neutral = eq;
    neutral.lowBoost = 0.0;
    neutral.lowAtten = 0.0;
    neutral.midLevel = 0.5;
    neutral.highLevel = 0.5;
    // The section's own switch is set in both solves, so the difference between them comes from
    // the level alone.
    setSectionStep (neutral, section, step);

    auto moved = neutral;
    setSectionLevel (moved, section, level);

    const auto& table = *tarvcircuit::defaultComponentTable();
    std::vector<double> withSection, without;

    // The false argument solves the engaged network, not the bypassed one.
    if (! tarvcircuit::eqMagnitudeDb (moved, peakSearchFrequencies(), withSection, false, table)
        || ! tarvcircuit::eqMagnitudeDb (neutral, peakSearchFrequencies(), without, false, table))
        return 0.0;

    const auto& spec = curveHandleSpecs[(size_t) section];
    // ATTEN always lowers the curve; MID or HIGH lowers it only below 0.5. For example, MID at 0.3
    // takes the minimum, so the result is at most 0.
    const bool lowers = spec.cut || (spec.bipolar && level < 0.5);
    double result = 0.0;

    for (size_t j = 0; j < withSection.size(); ++j)
    {
        const auto d = withSection[j] - without[j];
        // Because result starts at 0, a boosting section whose differences are all negative reads
        // 0 dB, and a lowering one never reads above 0.
        result = lowers ? std::min (result, d) : std::max (result, d);
    }

    return result;
}

int nearestSwitchPosition (const CurveHandleSpec& spec, double frequency) noexcept
{
    int best = 0;
    double bestDistance = std::abs (std::log (frequency / spec.frequencies[0]));

    // A strict less-than keeps the earlier position on an exact tie.
    for (int k = 1; k < 6; ++k)
    {
        const auto distance = std::abs (std::log (frequency / spec.frequencies[(size_t) k]));

        if (distance < bestDistance)
        {
            best = k;
            bestDistance = distance;
        }
    }

    return best;
}

double draggedLevel (const CurveHandleSpec& spec, double startLevel, float deltaY, float plotHeight, bool fine) noexcept
{
    // The jmax guards against a zero-height plot. For example, 30 px down on a 300 px plot gives
    // 0.1 (0.01 with fine), so BOOST at 0.5 becomes 0.4 and ATTEN becomes 0.6.
    auto d = (double) (deltaY / juce::jmax (plotHeight, 1.0f));

    if (fine)
        d *= 0.1;

    return juce::jlimit (0.0, 1.0, spec.cut ? startLevel + d : startLevel - d);
}

int findHandleAt (const std::array<juce::Point<float>, numCurveHandles>& positions, juce::Point<float> point) noexcept
{
    // Handles are checked in index order, so where two overlap the lower index wins.
    for (int i = 0; i < numCurveHandles; ++i)
        if (positions[(size_t) i].getDistanceFrom (point) < 11.0f)
            return i;

    return -1;
}

} // namespace tarvui
