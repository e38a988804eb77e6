/*
 * Holds the top bar's shared colours as inline constants, so every file that includes this header
 * shares one definition of each.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tarvui::barcolours
{

inline const juce::Colour box { 0xff1a1f27 };
inline const juce::Colour edge { 0xff353c48 };
inline const juce::Colour background { 0xff0d0e10 };  // meter bars' channel
inline const juce::Colour midBlue { 0xff8fa7c0 };
inline const juce::Colour sideSand { 0xffc8b48a };
inline const juce::Colour red { 0xffe0483c };
inline const juce::Colour green { 0xff3ccf5c };
inline const juce::Colour orange { 0xffe89a3c };
inline const juce::Colour separator { 0xff2a3140 };

} // namespace tarvui::barcolours
