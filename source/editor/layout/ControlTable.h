#pragma once

#include "processor/ParameterTable.h"

#include <juce_core/juce_core.h>

#include <array>

namespace tarvui
{

// Which processor parameter a control element of the layout drives.
struct ControlSpec
{
    const char* layoutId;    // id of the element in the layout file
    const char* parameterId; // null for the buttons that act on their own
};

namespace detail
{
constexpr int numShownParameters() noexcept
{
    int n = 0;
    for (const auto& spec : tarvshell::parameterTable)
        if (spec.controlId != nullptr)
            ++n;
    return n;
}
} // namespace detail

// The panel buttons that drive no parameter: AUTO CAL. and FACTORY.
inline constexpr std::array<const char*, 2> actionButtonIds { "calibrate", "factory" };

inline constexpr int numControls = detail::numShownParameters() + (int) actionButtonIds.size();

// One row for every control element that a layout may hold: the parameter table's
// controls in its order, then the buttons. Read-only and shared by all threads.
inline constexpr std::array<ControlSpec, numControls> controlTable = [] {
    std::array<ControlSpec, numControls> rows {};
    size_t row = 0;
    for (const auto& spec : tarvshell::parameterTable)
        if (spec.controlId != nullptr)
            rows[row++] = { spec.controlId, spec.id };
    for (const char* id : actionButtonIds)
        rows[row++] = { id, nullptr };
    return rows;
}();

// The first row whose layout id equals the given id byte for byte, or null.
const ControlSpec* findControlSpec (const juce::String& layoutId);

} // namespace tarvui
