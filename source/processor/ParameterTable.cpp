/*
 * Looks up rows of the parameter table and turns raw parameter values into a snapshot. The highest
 * position of each choice row is counted once from its items at load. Because of that,
 * snapshotOfRawValues, which is expanded per row at compile time, clamps positions without
 * building item lists. factoryResetSpecs picks the ranked rows and orders them by rank.
 */
#include "ParameterTable.h"

#include <algorithm>
#include <utility>

namespace tarvshell
{

namespace
{
std::array<int, numParameters> makeHighestPositions()
{
    std::array<int, numParameters> highest {};
    for (size_t i = 0; i < parameterTable.size(); ++i)
        if (parameterTable[i].kind == ParameterKind::choice)
            highest[i] = parameterTable[i].items().size() - 1;
    return highest;
}

// Made while the plug-in loads, so that the audio thread only reads it.
const std::array<int, numParameters> highestPositionOfRow = makeHighestPositions();
} // namespace

const ParameterSpec* findParameterSpec (const juce::String& id) noexcept
{
    // This is a linear search over the rows, and the first row whose id matches is returned.
    for (const auto& spec : parameterTable)
        if (id == spec.id)
            return &spec;
    return nullptr;
}

namespace
{
// The row's kind is known when compiling, so each row becomes one plain store.
template <size_t row>
void readRow (ParameterSnapshot& s, const std::array<float, numParameters>& raw) noexcept
{
    constexpr auto field = parameterTable[row].field;
    if constexpr (field.plain != nullptr)
        s.*field.plain = raw[row];
    else if constexpr (field.onOff != nullptr)
        s.*field.onOff = raw[row] > 0.5f;
    else
        s.*field.position = clampSwitch (raw[row], highestPositionOfRow[row]);
}

template <size_t... rows>
void readRows (ParameterSnapshot& s, const std::array<float, numParameters>& raw, std::index_sequence<rows...>) noexcept
{
    (readRow<rows> (s, raw), ...);
}
} // namespace

ParameterSnapshot snapshotOfRawValues (const std::array<float, numParameters>& raw) noexcept
{
    ParameterSnapshot s;
    readRows (s, raw, std::make_index_sequence<numParameters>());
    return s;
}

std::vector<const ParameterSpec*> factoryResetSpecs()
{
    std::vector<const ParameterSpec*> specs;
    for (const auto& spec : parameterTable)
        if (spec.factoryResetRank > 0)
            specs.push_back (&spec);

    // Ranks 1 to 10 put xfOn first and ferDose last.
    std::sort (specs.begin(), specs.end(),
               [] (const ParameterSpec* a, const ParameterSpec* b) { return a->factoryResetRank < b->factoryResetRank; });
    return specs;
}

} // namespace tarvshell
