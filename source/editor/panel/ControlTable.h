#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace tarvui
{

// Which processor parameter a control element of the layout drives.
struct ControlSpec
{
    const char* layoutId;     // id of the element in the layout file
    const char* parameterId;  // null for the buttons that act on their own
};

// One row for every control element that a layout may hold; read-only and shared
// by all threads.
extern const std::array<ControlSpec, 25> controlTable;

// The first row whose layout id equals the given id byte for byte, or null.
const ControlSpec* findControlSpec (const juce::String& layoutId);

} // namespace tarvui
