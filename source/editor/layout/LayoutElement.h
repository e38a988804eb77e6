#pragma once

#include <juce_core/juce_core.h>

namespace tarvui
{

// One element of a panel as the layout file places it. Positions and sizes are in
// layout pixels of the panel face (the rack ears lie outside it): circular kinds give
// their centre and diameter (x, y, size), rectangular kinds their top-left corner and
// size (x, y, w, h).
struct LayoutElement
{
    juce::String id, type, style, label, unit, text;
    float x = 0.0f, y = 0.0f, size = 0.0f, w = 0.0f, h = 0.0f;
    juce::StringArray marks;
    bool hasSel = false;
    int sel = 0;
    bool hasValue = false;
    float value = 0.5f; // normalised 0..1
    bool on = true;
    bool lamp = false;
};

} // namespace tarvui
