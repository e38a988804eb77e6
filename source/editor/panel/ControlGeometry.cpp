/*
 * Derives the mouse geometry of panel controls from their layout elements: hit rectangles, click
 * areas per kind, the trimmer value box and the targets of a selector's engraved marks. Element
 * coordinates are shifted by panelEarWidth, while sprite layer positions are used as given. Knobs
 * are hit by distance from their centre, and other kinds by rectangles that are checked in order.
 */
#include "editor/panel/ControlGeometry.h"

#include "editor/layout/ElementSprites.h"

#include <algorithm>
#include <cmath>

namespace tarvui
{

namespace
{
constexpr double degrees = 3.14159265358979323846 / 180.0;

// A 40-pixel trimmer is hit within 30 pixels of its centre, a chicken style within size/2 + 12,
// and every other knob within size/2 + 15.
float knobAreaRadius (const LayoutElement& element)
{
    if (element.style == "trimmer")
        return element.size / 2.0f + 10.0f;

    if (element.style == "chicken")
        return element.size / 2.0f + 12.0f;

    return element.size / 2.0f + 15.0f;
}

// The mouse areas of a control, in area order; a knob has its circle instead.
std::vector<juce::Rectangle<float>> rectangleAreas (const LayoutElement& element)
{
    const float cx = element.x + panelEarWidth;
    const float cy = element.y;
    const auto& kind = element.type;

    if (kind == "lever")
    {
        // Only the first sprite layer counts, as a square 4 pixels beyond it on each side; with no
        // layers there is no area.
        const auto layers = spriteLayers (element);

        if (layers.empty())
            return {};

        const float half = layers.front().size / 2.0f + 4.0f;
        return { { layers.front().x - half, layers.front().y - half, 2.0f * half, 2.0f * half } };
    }

    if (kind == "toggle")
    {
        // The lamp sits at the lever's left and the label at its right; both count.
        const float k = (element.size > 0.0f ? element.size : 30.0f) / 30.0f;
        const float left = cx - 25.0f * k - 12.0f;
        const float top = cy - 16.0f * k;
        return { juce::Rectangle<float>::leftTopRightBottom (left, top, cx + 16.0f * k + 50.0f, cy + 16.0f * k) };
    }

    if (kind == "xfmr")
        return { { cx - 30.0f, cy - 22.0f, 56.0f, 32.0f } };

    if (kind == "trio")
    {
        std::vector<juce::Rectangle<float>> areas;

        // One 33 by 52 area per layer, in layer order, so the index found is the layer's position.
        for (const auto& layer : spriteLayers (element))
            areas.emplace_back (layer.x - 16.5f, layer.y - 22.0f, 33.0f, 52.0f);

        return areas;
    }

    if (kind == "button")
        return { { cx - 2.0f, cy - 2.0f, element.w + 4.0f, element.h + 4.0f } };

    return {};
}
} // namespace

bool areaContains (juce::Rectangle<float> area, juce::Point<float> point)
{
    return area.getX() <= point.x && point.x < area.getX() + area.getWidth()
           && area.getY() <= point.y && point.y < area.getY() + area.getHeight();
}

juce::Rectangle<int> controlHitRect (const LayoutElement& element)
{
    juce::Rectangle<float> area;

    if (element.type == "button")
    {
        area = { element.x + panelEarWidth, element.y, element.w, element.h };
    }
    else
    {
        bool first = true;

        for (const auto& layer : spriteLayers (element))
        {
            // Layers with no positive size, including a NaN size, are skipped. If none remain,
            // only the 3-pixel growth around the origin is left.
            if (! (layer.size > 0.0f))
                continue;

            const juce::Rectangle<float> square (layer.x - layer.size / 2.0f, layer.y - layer.size / 2.0f,
                                                 layer.size, layer.size);
            area = first ? square : area.getUnion (square);
            first = false;
        }
    }

    return area.expanded (3.0f).getSmallestIntegerContainer();
}

float legendExtent (const LayoutElement& element)
{
    // Each mark's tick end and label bottom are measured at its angle on a sweep from -135 to +135
    // degrees. A 40-pixel knob with a short label at the -135 end reaches about 35.8, which gives
    // 36 + 9 = 45.
    const double r = element.size / 2.0 + 3.0;
    double e = r + 2.0;
    const int n = element.marks.size();

    for (int i = 0; i < n; ++i)
    {
        // A lone mark sits at t 0.5, straight up.
        const double t = n < 2 ? 0.5 : (double) i / (double) (n - 1);
        const double c = std::cos ((270.0 * t - 135.0) * degrees);
        e = std::max (e, -(r + 6.0) * c); // lower end of the tick

        const auto& text = element.marks[i];

        if (text.isNotEmpty())
        {
            const int k = text.length();                              // code points
            // Labels of one or two code points sit 17.4 beyond r, and longer ones 21.
            e = std::max (e, 7.2 - ((k <= 2 ? 17.4 : 21.0) + r) * c); // lower edge of the text
        }
    }

    return (float) (std::ceil (e) + 1.0 + 8.0);
}

juce::Rectangle<float> valueBoxArea (const LayoutElement& element)
{
    return { element.x + panelEarWidth - 45.0f, element.y + legendExtent (element) - 9.0f, 90.0f, 18.0f };
}

juce::Rectangle<int> bindingHitRect (const LayoutElement& element)
{
    auto hit = controlHitRect (element);

    if (element.style == "trimmer")
    {
        // For a trimmer, the binding's hit rectangle also takes in the value box beneath it.
        const auto box = valueBoxArea (element).getSmallestIntegerContainer();

        if (! box.isEmpty())
            hit = hit.isEmpty() ? box : hit.getUnion (box);
    }

    return hit;
}

int controlAreaAt (const LayoutElement& element, juce::Point<float> point)
{
    if (element.type == "knob")
    {
        const float dx = point.x - (element.x + panelEarWidth);
        const float dy = point.y - element.y;
        return std::sqrt (dx * dx + dy * dy) <= knobAreaRadius (element) ? 0 : -1;
    }

    const auto areas = rectangleAreas (element);

    for (size_t i = 0; i < areas.size(); ++i)
        if (areaContains (areas[i], point))
            return (int) i;

    return -1;
}

std::vector<ScaleMark> scaleMarks (const LayoutElement& element, int steps)
{
    std::vector<ScaleMark> marks;
    const float cx = element.x + panelEarWidth;
    const float cy = element.y;
    // A 50-pixel selector places its marks on a base radius of 29.
    const double radius = std::max (element.size * 0.5, element.size * 29.0 / 50.0);
    // Marks beyond the step count get no target; when there are fewer marks than steps, the last
    // positions have none.
    const int count = std::min (element.marks.size(), steps);

    for (int i = 0; i < count; ++i)
    {
        const int k = element.marks[i].length();
        const double rho = radius + (k <= 2 ? 14.875 : 18.625);
        // Positions are 30 degrees apart and centred on straight up, so six steps run from -75 to
        // +75 degrees.
        const double a = (30.0 * i - 15.0 * (steps - 1)) * degrees; // clockwise from straight up

        ScaleMark mark;
        mark.centre = { (float) (cx + rho * std::sin (a)), (float) (cy - rho * std::cos (a)) };
        // Four-character labels get a half width of 16.5, and shorter ones the 9 minimum.
        mark.halfWidth = std::max (9.0f, 4.125f * (float) k);
        marks.push_back (mark);
    }

    return marks;
}

int scaleMarkAt (const LayoutElement& element, int steps, juce::Point<float> point)
{
    const auto marks = scaleMarks (element, steps);

    for (size_t i = 0; i < marks.size(); ++i)
    {
        const auto& mark = marks[i];

        // Marks are tried in position order and the first match wins.
        if (std::abs (point.x - mark.centre.x) <= mark.halfWidth && std::abs (point.y - mark.centre.y) <= mark.halfHeight)
            return std::clamp ((int) i, 0, std::max (0, steps - 1));
    }

    return -1;
}

bool logoContains (const LayoutElement& logo, juce::Point<float> point)
{
    const float half = logo.size / 2.0f;
    return areaContains ({ logo.x + panelEarWidth - half, logo.y - half, logo.size, logo.size }, point);
}

} // namespace tarvui
