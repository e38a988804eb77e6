#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tarvui::palette
{

inline const juce::Colour cream { 0xfff4f0e6 };   // normal text, tick marks, menu and tooltip text
inline const juce::Colour amber { 0xffe2a04a };   // accent: highlighted menu text, toggled buttons, focus
inline const juce::Colour taupe { 0xffa49d8e };   // secondary and disabled text, section titles

} // namespace tarvui::palette
