// The picture of one test-point meter bar.
#pragma once

#include "editor/panel/PanelReadouts.h"

#include <juce_graphics/juce_graphics.h>

namespace tarvui
{

// The picture of one test-point meter bar, width × height pixels, opaque RGB: the top
// row stands for 24 V and the bottom row for 0 V. It shows the operating voltage as a
// bright line in a dark glass tube, the space outside the allowed range tinted red,
// and, when showSwing is set, a glow over the swing from swingMin to swingMax that
// turns orange above the operating value, blue below it and red outside the range.
// A null image when either side is not positive.
juce::Image renderTestPointBar (int width, int height, const PanelReadouts& readouts, int testPoint,
                                bool showSwing, float swingMin, float swingMax);

} // namespace tarvui
