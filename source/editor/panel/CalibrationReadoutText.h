#pragma once

#include "editor/layout/LayoutElement.h"
#include "editor/panel/PanelReadouts.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace tarvui
{

/** The fixed colours of the calibration panel's instruments and of the buttons. */
namespace panelColours
{
inline const juce::Colour tick { 0xff50545a };
inline const juce::Colour meterOutline { 0xff464a50 };
inline const juce::Colour headroomGood { 0xff3ccf5c };
inline const juce::Colour headroomLow { 0xffe89a3c };
inline const juce::Colour headroomNegative { 0xffe0483c };
inline const juce::Colour buttonFill { 0xff2a2e34 };
inline const juce::Colour buttonActiveFill { 0xff3a3e44 };
inline const juce::Colour buttonOutline { 0xff5b6067 };
inline const juce::Colour confirmation { 0xffe0483c };
inline const juce::Colour economyVeil { 0xff17191c };
constexpr float economyVeilAlpha = 0.62f;
} // namespace panelColours

/** The text in a trimmer's value box for its real value; empty for an id that has none. */
juce::String trimmerValueText (const juce::String& elementId, float realValue);

/** One information row of the calibration panel. */
struct InformationRow
{
    juce::String label;
    juce::String value;
    juce::Colour valueColour;
};

/** HEADROOM, CLIP, Rf AUTO and Q2 TARGET for the readouts. */
std::array<InformationRow, 4> informationRows (const PanelReadouts& readouts);

/** Where row k of the information frame puts its label and its value. */
juce::Rectangle<float> informationLabelArea (const LayoutElement& frame, int row);
juce::Rectangle<float> informationValueArea (const LayoutElement& frame, int row);

/** The three test-point columns inside the "meters" element, in panel pixels. */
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
