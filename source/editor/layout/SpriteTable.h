// The picture strips: their frames and the size each is drawn at.
#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace tarvui
{

// A picture strip: a column of square frames, and the size at which it is drawn.
struct SpriteSpec
{
    const char* file; // file name of the strip
    int frames;       // number of frames, stacked top to bottom
    int frameSize;    // frame side in layout pixels when drawn by default
    int nominalSize;  // control size in layout pixels that frameSize stands for; 0: always frameSize
};

// The ten strips, in the order the image bank checks and loads them.
extern const std::array<SpriteSpec, 10> spriteTable;

// The four panel layers: front surface and engravings, then calibration surface and engravings.
extern const std::array<const char*, 4> panelLayerFiles;

// The sprite-table row of a strip, or null for any other file.
const SpriteSpec* findSpriteSpec (const juce::String& file);

// The 15 files that the override folder may replace: the layout file, the ten strips
// and the four panel layers, in that order.
juce::StringArray interfaceFileNames();

} // namespace tarvui
