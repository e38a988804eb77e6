/*
 * Finds an element by exact id in the front or calibration list of a parsed layout, by linear
 * search.
 */
#include "editor/layout/PanelLayout.h"

namespace tarvui
{

const LayoutElement* findLayoutElement (const PanelLayout& layout, int list, const juce::String& id)
{
    const auto& elements = list == 0 ? layout.front : layout.calib;

    for (const auto& element : elements)
        if (element.id == id)
            return &element;

    return nullptr;
}

} // namespace tarvui
