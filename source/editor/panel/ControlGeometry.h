// Where a panel control is and what the mouse hits: hit rectangles, value boxes, scale
// marks and the logo.
#pragma once

#include "editor/layout/LayoutElement.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace tarvui
{

// Width of the left rack ear: a layout point (x, y) lies at (x + 40, y) on a panel.
constexpr float panelEarWidth = 40.0f;

// The area that stands for a control when its panel repaints it: the squares of its
// sprite layers (a button's own rectangle instead), grown by 3 on every side.
juce::Rectangle<int> controlHitRect (const LayoutElement& element);

// How far below a knob's centre its engraved scale reaches, in layout pixels, plus
// the margin that places the value box of a trimmer under it.
float legendExtent (const LayoutElement& element);

// The value box under a trimmer: (x + 40 - 45, y + legendExtent - 9, 90, 18).
juce::Rectangle<float> valueBoxArea (const LayoutElement& element);

// The hit rectangle of a bound control: controlHitRect, united with the value box
// for a trimmer.
juce::Rectangle<int> bindingHitRect (const LayoutElement& element);

// Which of a control's mouse areas holds a panel point: the area's index (0 for every
// single-area kind, the grade for a trio), or -1 when none does.
int controlAreaAt (const LayoutElement& element, juce::Point<float> point);

// One engraved mark of a frequency selector, as a click target.
struct ScaleMark
{
    juce::Point<float> centre;
    float halfWidth = 9.0f;
    float halfHeight = 9.0f;
};

// The click targets of the first min(marks, steps) marks of a selector's scale, in
// position order.
std::vector<ScaleMark> scaleMarks (const LayoutElement& element, int steps);

// The position whose mark holds the point (clamped to the steps), or -1.
int scaleMarkAt (const LayoutElement& element, int steps, juce::Point<float> point);

// Whether the square of side size centred on a logo element holds the point.
bool logoContains (const LayoutElement& logo, juce::Point<float> point);

// Containment as the panels use it: left and top edges inside, right and bottom out.
bool areaContains (juce::Rectangle<float> area, juce::Point<float> point);

} // namespace tarvui
