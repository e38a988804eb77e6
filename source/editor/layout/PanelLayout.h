#pragma once

#include "editor/layout/LayoutElement.h"

#include <vector>

namespace tarvui
{

// The parsed layout file: its version, the panel face size and the elements of the
// front and calibration panels in file order. A layout that was never read holds
// zeros and two empty lists.
struct PanelLayout
{
    int version = 0;
    int width = 0;
    int height = 0;
    std::vector<LayoutElement> front;
    std::vector<LayoutElement> calib;
};

// The first element of a list (0: front, anything else: calib) whose id equals the
// given one exactly, or null. Valid until the layout is read again.
const LayoutElement* findLayoutElement (const PanelLayout& layout, int list, const juce::String& id);

} // namespace tarvui
