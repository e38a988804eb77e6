#include "ParameterTable.h"

#include <algorithm>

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
    for (const auto& spec : parameterTable)
        if (id == spec.id)
            return &spec;
    return nullptr;
}

const std::array<int, numParameters>& highestPositions() noexcept
{
    return highestPositionOfRow;
}

ParameterSnapshot snapshotOfRawValues (const std::array<float, numParameters>& raw) noexcept
{
    ParameterSnapshot s;
    for (size_t i = 0; i < parameterTable.size(); ++i)
    {
        const auto& field = parameterTable[i].field;
        if (field.plain != nullptr)
            s.*field.plain = raw[i];
        else if (field.onOff != nullptr)
            s.*field.onOff = raw[i] > 0.5f;
        else
            s.*field.position = clampSwitch (raw[i], highestPositionOfRow[i]);
    }
    return s;
}

std::vector<const ParameterSpec*> factoryResetSpecs()
{
    std::vector<const ParameterSpec*> specs;
    for (const auto& spec : parameterTable)
        if (spec.factoryResetRank > 0)
            specs.push_back (&spec);

    std::sort (specs.begin(), specs.end(),
               [] (const ParameterSpec* a, const ParameterSpec* b) { return a->factoryResetRank < b->factoryResetRank; });
    return specs;
}
