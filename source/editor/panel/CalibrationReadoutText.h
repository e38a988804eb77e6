// The calibration panel's readout texts and the areas of its information rows and test-
// point meters.
#pragma once

#include "editor/layout/LayoutElement.h"
#include "editor/panel/PanelReadouts.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace tarvui
{

// The text in a trimmer's value box for its real value; empty for an id that has none.
juce::String trimmerValueText (const juce::String& elementId, float realValue);

// One information row of the calibration panel.
struct InformationRow
{
    juce::String label;
    juce::String value;
    juce::Colour valueColour;
};

// HEADROOM, CLIP, Rf AUTO and Q2 TARGET for the readouts.
std::array<InformationRow, 4> informationRows (const PanelReadouts& readouts);

// Where row k of the information frame puts its label and its value.
juce::Rectangle<float> informationLabelArea (const LayoutElement& frame, int row);
juce::Rectangle<float> informationValueArea (const LayoutElement& frame, int row);

// The three test-point columns inside the "meters" element, in panel pixels.
struct TestPointMeterLayout
{
    float top = 0.0f;
    float bottom = 0.0f;
    float barHeight = 0.0f;
    std::array<float, 3> centres {};

    static constexpr float barWidth = 34.0f;
    static constexpr float fullScaleVolts = 24.0f;

    float barLeft (int i) const noexcept { return centres[(size_t) i] - barWidth / 2.0f; }
    float rowOfVolts (float volts) const noexcept { return bottom - barHeight * volts / fullScaleVolts; }
    juce::Rectangle<float> valueArea (int i) const noexcept { return { centres[(size_t) i] - 45.0f, bottom + 4.0f, 90.0f, 18.0f }; }
};

TestPointMeterLayout testPointMeterLayout (const LayoutElement& meters);

} // namespace tarvui
