#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tarvui
{

// A new premultiplied ARGB picture of width × height made from image: an unshared
// copy at the same size, area averaging when neither side grows, bilinear
// interpolation otherwise. Channel sums are rounded to the nearest integer (ties to
// even) and colour is kept within alpha. A null source or a size below 1 gives a
// null image.
juce::Image resampleImage (const juce::Image& image, int width, int height);

// Rows firstRow .. firstRow + numRows - 1 of resampleImage (image, width, height),
// pixel for pixel, made without the others: one frame of a strip costs that frame's
// work only. Null when the rows do not lie within height.
juce::Image resampleImageRows (const juce::Image& image, int width, int height, int firstRow, int numRows);

} // namespace tarvui
