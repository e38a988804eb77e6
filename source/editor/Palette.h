#pragma once

#include <juce_graphics/juce_graphics.h>

// Every colour the editor draws with, named by the role it plays. The pictures
// bring their own colours; these are the ones drawn in code.
namespace tarvui::palette
{

// Text and accents, shared by every view.
inline const juce::Colour cream { 0xfff4f0e6 }; // normal text, tick marks, menu and tooltip text
inline const juce::Colour amber { 0xffe2a04a }; // accent: highlighted menu text, toggled buttons, focus
inline const juce::Colour taupe { 0xffa49d8e }; // secondary and disabled text, section titles

// Behind everything: the editor's own background, shown where no picture lies.
inline const juce::Colour windowBackground { 0xff0a0d12 };

// The look and feel's menus, tooltips, buttons and text fields.
namespace controls
{
inline const juce::Colour menuBackground { 0xff15191f };
inline const juce::Colour menuHighlight { 0xff262d38 };
inline const juce::Colour buttonFill { 0xff2a2e34 };
inline const juce::Colour buttonHover { 0xff323740 };
inline const juce::Colour buttonPressed { 0xff3a3e44 };
inline const juce::Colour outline { 0xff3a3e44 };
inline const juce::Colour buttonOutline { 0xff5b6067 };
inline const juce::Colour fieldBackground { 0xff0d0e10 };
} // namespace controls

// The top bar: its boxes and meters. Its channel colours (mid, side) are also
// the curve view's traces, and its level colours the calibration panel's headroom.
namespace bar
{
inline const juce::Colour gradientTop { 0xff151a22 };
inline const juce::Colour gradientBottom { 0xff0f1217 };
inline const juce::Colour box { 0xff1a1f27 };
inline const juce::Colour edge { 0xff353c48 };
inline const juce::Colour background { 0xff0d0e10 }; // meter bars' channel
inline const juce::Colour midBlue { 0xff8fa7c0 };
inline const juce::Colour sideSand { 0xffc8b48a };
inline const juce::Colour red { 0xffe0483c };
inline const juce::Colour green { 0xff3ccf5c };
inline const juce::Colour orange { 0xffe89a3c };
inline const juce::Colour separator { 0xff2a3140 };
} // namespace bar

// The calibration panel's instruments; the panels' buttons take the controls' colours.
namespace panel
{
inline const juce::Colour tick { 0xff50545a };
inline const juce::Colour meterOutline { 0xff464a50 };
inline const juce::Colour meterSheen { 0xffffffff }; // drawn at a few per cent over the bar
// Headroom against the clip level, in the top bar's level colours.
inline const juce::Colour& headroomGood = bar::green;
inline const juce::Colour& headroomLow = bar::orange;
inline const juce::Colour& headroomNegative = bar::red;
inline const juce::Colour confirmation { 0xffe0483c };
inline const juce::Colour economyVeil { 0xff17191c };
constexpr float economyVeilAlpha = 0.62f;

// The test-point bar's glow: at the operating point, above it, below it, and
// past either end of the allowed range.
inline const juce::Colour testPointAtValue { 0xff78ffaa };
inline const juce::Colour testPointAbove { 0xffff7828 };
inline const juce::Colour testPointBelow { 0xff46c8ff };
inline const juce::Colour testPointOverRange { 0xffff3424 };
} // namespace panel

// The response-curve view and its analyser.
namespace curve
{
inline const juce::Colour background { 0xff12161c };
inline const juce::Colour topLine { 0xff2a3140 };
inline const juce::Colour grid { 0xff232a35 };
inline const juce::Colour readoutFill { 0xe0101318 };
inline const juce::Colour readoutOutline { 0xff353c48 };
inline const juce::Colour sideAboveMid { 0xffe0483c };
} // namespace curve

// The information overlay.
namespace overlay
{
inline const juce::Colour backdrop { 0xff0a0d12 };
inline const juce::Colour cardFill { 0xff17191c };
inline const juce::Colour rule { 0xff3a3e44 };
inline const juce::Colour boxFill { 0xff1a1f27 };
inline const juce::Colour boxEdge { 0xff3a414d };
} // namespace overlay

} // namespace tarvui::palette
