// The editor's frame around the panels: sizes, the display size chosen, and the
// content's layout.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tarvui
{

// The editor's frame around the panel, in unscaled content pixels.
inline constexpr int rackEarsWidth = 80; // 40 on each side of the panel face
inline constexpr int topBarHeight = 44;
inline constexpr int curveViewHeight = 240;

// The display size, in per cent, for a user who has none stored: the larger of 100
// and 125 whose full editor (curve view shown) fits into 96 % of the user area's
// width and 92 % of its height. 150 is left to the user's own choice, and 100 is
// taken even when nothing fits.
int chooseDisplaySize (int userWidth, int userHeight, int panelWidth, int panelHeight) noexcept;

// The unscaled content size: panel plus rack ears, top bar, and curve view when shown.
juce::Point<int> contentSize (int panelWidth, int panelHeight, bool curveVisible) noexcept;

// The editor's size for a content size at a display size; halves go to the even
// neighbour, as the framework's rounding does.
juce::Point<int> scaledEditorSize (juce::Point<int> content, int zoomPercent) noexcept;

// Where the children go inside content of width × height; the overlay covers the panels.
struct ContentLayout
{
    juce::Rectangle<int> systemBar;
    juce::Rectangle<int> panels;
    juce::Rectangle<int> curveView;
    juce::Rectangle<int> overlay;
};

ContentLayout layoutContent (int width, int height, int panelHeight) noexcept;

} // namespace tarvui
