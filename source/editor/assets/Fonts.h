#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tarvui
{

// A typeface made from the embedded font file of that exact file name, or null when
// there is none or its bytes are not a loadable font.
juce::Typeface::Ptr loadEmbeddedTypeface (const char* fileName);

// The interface font (Jost) at a height in pixels, with extra kerning as a fraction
// of the height. Falls back to the default sans-serif font when the embedded font
// cannot be loaded.
juce::Font makeUiFont (float height, float kerning);

// The monospaced font (Corvane Mono: IBM Plex Mono with a plain zero, which stays
// apart from the eight at readout sizes) at a height in pixels, for numbers and
// readouts. Falls back to the default monospaced font.
juce::Font monoFont (float height);

// A text as the monospaced font can draw it. The monospaced font has no Greek
// capital omega, only the ohm sign, which Unicode treats as the same letter: the ohms of
// the readouts are drawn with it instead of a missing-glyph box.
juce::String forMonoFont (const juce::String& text);

} // namespace tarvui
