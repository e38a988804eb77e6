/*
 * Sizes and divides the editor window. It picks a default zoom that fits the screen, scales the
 * unzoomed content size by a zoom, and splits the content into the top bar, the panels and the
 * curve view.
 */
#include "editor/EditorGeometry.h"

#include <algorithm>
#include <cstdint>

namespace tarvui
{

int chooseDisplaySize (int userWidth, int userHeight, int panelWidth, int panelHeight) noexcept
{
    // 64-bit products: a replacement layout may declare a large panel.
    const auto fullWidth = (std::int64_t) panelWidth + rackEarsWidth;
    const auto fullHeight = (std::int64_t) panelHeight + topBarHeight + curveViewHeight;
    const auto roomWidth = (std::int64_t) userWidth * 96 / 100;
    const auto roomHeight = (std::int64_t) userHeight * 92 / 100;

    int chosen = 100;

    // The sizes are tried in ascending order, and the last one that fits in both directions wins;
    // 100 is kept even when nothing fits.
    for (const int size : { 100, 125 })
        if (size * fullWidth / 100 <= roomWidth && size * fullHeight / 100 <= roomHeight)
            chosen = size;

    return chosen;
}

juce::Point<int> contentSize (int panelWidth, int panelHeight, bool curveVisible) noexcept
{
    return { panelWidth + rackEarsWidth, panelHeight + topBarHeight + (curveVisible ? curveViewHeight : 0) };
}

juce::Point<int> scaledEditorSize (juce::Point<int> content, int zoomPercent) noexcept
{
    // The percentage is applied in integers, then rounded: 125% of 901 px is 1126.25, which
    // becomes 1126.
    return { juce::roundToInt ((double) ((std::int64_t) zoomPercent * content.x) / 100.0),
             juce::roundToInt ((double) ((std::int64_t) zoomPercent * content.y) / 100.0) };
}

ContentLayout layoutContent (int width, int height, int panelHeight) noexcept
{
    const int bar = std::min (height, topBarHeight);
    // As the window gets shorter, the curve view loses height first, then the panels, then the
    // bar; for a non-negative height, none of them goes negative.
    const int panel = std::min (height - bar, panelHeight);

    ContentLayout layout;
    layout.systemBar = { 0, 0, width, bar };
    layout.panels = { 0, bar, width, panel };
    layout.curveView = { 0, bar + panel, width, height - bar - panel };
    layout.overlay = layout.panels;
    return layout;
}

} // namespace tarvui
