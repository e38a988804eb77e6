// The strip frames that draw a layout element, and the panels' clickable zones.
#pragma once

#include "editor/layout/PanelLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace tarvui
{

// One strip frame drawn for a layout element: a square of side size centred on
// (x, y) in panel pixels (the left rack ear included). role tells the parts of a
// composite control apart: in a toggle or xfmr 0 is the small lamp and 1 the lever;
// in a trio it is the grade the picture stands for.
struct SpriteLayer
{
    juce::String file;
    float x = 0.0f;
    float y = 0.0f;
    int role = 0;
    float size = 0.0f;
};

// The strip frames that show an element, in drawing order; empty for kinds that
// show no strip.
std::vector<SpriteLayer> spriteLayers (const LayoutElement& element);

// The frame a layer shows from the element's own values, for an element that no
// parameter drives. Not limited to the strip: the image bank clamps it.
int layoutFrameIndex (const LayoutElement& element, const SpriteLayer& layer);

// The clickable rectangles of a list's "zone" elements (0: front, any other: calib),
// in list order and in panel pixels.
std::vector<juce::Rectangle<float>> zoneRects (const PanelLayout& layout, int list);

} // namespace tarvui
