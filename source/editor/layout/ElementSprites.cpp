/*
 * Turns layout elements into strip frames to draw and zone rectangles to click. spriteLayers picks
 * the strip files, sizes each layer from the sprite table and shifts it into panel pixels.
 * layoutFrameIndex then reads the frame each layer shows from the element's own values. zoneRects
 * collects the click areas of the rectangular "zone" elements.
 */
#include "editor/layout/ElementSprites.h"

#include "editor/layout/SpriteTable.h"

#include <algorithm>
#include <cmath>

namespace tarvui
{

namespace
{
// Layout x values are measured on the panel face, so adding this width moves them into panel
// pixels that include the left rack ear.
constexpr float rackEar = 40.0f;

// The drawn side of a strip for a wanted control size: the frame size scaled by how
// the size compares with the strip's nominal size.
float scaledSize (const char* file, float wanted)
{
    // An unknown strip gives size 0.
    const auto* spec = findSpriteSpec (file);

    if (spec == nullptr)
        return 0.0f;

    const auto frameSize = (float) spec->frameSize;

    // A nominal size of 128 with a wanted size of 64 and a 256-pixel frame gives 128. Without a
    // nominal size, or with a wanted size of 0, the frame is drawn unscaled.
    if (spec->nominalSize >= 1 && wanted > 0.0f)
        return frameSize * wanted / (float) spec->nominalSize;

    return frameSize;
}

float frameSizeOf (const char* file)
{
    const auto* spec = findSpriteSpec (file);
    return spec != nullptr ? (float) spec->frameSize : 0.0f;
}

int nearest (float v)
{
    // nearbyint follows the default rounding mode: to nearest, ties to even.
    return (int) std::nearbyint (v);
}

const char* knobStrip (const LayoutElement& element)
{
    // Style is tested before size, so a large chicken or trimmer knob still gets its own strip.
    if (element.style == "chicken")
        return "bouton-frequence.png";

    if (element.style == "trimmer")
        return "ajustable.png";

    // A size that is not a number fails the comparison and counts as small.
    if (element.size >= 60.0f)
        return "bouton-niveau.png";

    return element.id == "mid_width" ? "bouton-largeur.png" : "bouton-gain.png";
}
} // namespace

std::vector<SpriteLayer> spriteLayers (const LayoutElement& element)
{
    const float x = element.x + rackEar;
    const float y = element.y;
    const auto& kind = element.type;

    if (kind == "knob")
    {
        const auto* file = knobStrip (element);
        return { { file, x, y, 0, scaledSize (file, element.size) } };
    }

    if (kind == "lamp")
        return { { "lampe.png", x, y, 0, frameSizeOf ("lampe.png") } };

    if (kind == "lever")
    {
        // A size of 0 from the layout falls back to a default lever size.
        const float s = element.size > 0.0f ? element.size : 70.0f;
        return { { "levier-eq.png", x, y, 0, scaledSize ("levier-eq.png", s) } };
    }

    if (kind == "toggle")
    {
        const float s = element.size > 0.0f ? element.size : 30.0f;
        const SpriteLayer lever { "levier-petit.png", x, y, 1, scaledSize ("levier-petit.png", s) };

        if (! element.lamp)
            return { lever };

        // The small lamp's offset grows with the lever size: s = 30 puts it 25 px left of the
        // lever, and s = 60 puts it 50 px left.
        return { { "lampe-petite.png", x - s / 30.0f * 25.0f, y, 0, frameSizeOf ("lampe-petite.png") }, lever };
    }

    if (kind == "xfmr")
        return { { "lampe-petite.png", x - 18.0f, y - 6.0f, 0, frameSizeOf ("lampe-petite.png") },
                 { "levier-petit.png", x + 10.0f, y - 6.0f, 1, scaledSize ("levier-petit.png", 30.0f) } };

    if (kind == "trio")
    {
        const float side = frameSizeOf ("j113.png");
        return { { "j113.png", x - 33.0f, y - 6.0f, 0, side },
                 { "j113.png", x, y - 6.0f, 1, side },
                 { "j113.png", x + 33.0f, y - 6.0f, 2, side } };
    }

    return {};
}

int layoutFrameIndex (const LayoutElement& element, const SpriteLayer& layer)
{
    const auto& kind = element.type;

    if (kind == "knob")
    {
        if (element.style == "chicken")
            return element.hasSel ? element.sel : 0;

        if (element.style == "trimmer" && element.hasSel)
        {
            // With 5 marks, steps is 4, so sel 2 gives 63.5, which rounds to frame 64. With fewer
            // than two marks, steps is 1.
            const int steps = std::max (element.marks.size(), 2) - 1;
            return nearest ((float) element.sel / (float) steps * 127.0f);
        }

        // With no value the knob sits at 0.5, which maps to frame 64.
        return nearest ((element.hasValue ? element.value : 0.5f) * 127.0f);
    }

    if (kind == "lamp")
        return 1;

    if (kind == "lever")
        return 0;

    if (kind == "toggle")
        return layer.role == 0 ? 1 : 0;

    if (kind == "xfmr")
    {
        if (layer.role == 0)
            return element.on ? 1 : 0;

        // The lever shows frame 0 when on, the opposite of the lamp.
        return element.on ? 0 : 1;
    }

    if (kind == "trio")
    {
        const int selected = element.hasSel ? element.sel : 1;
        // Each grade owns two frames. With sel 1, roles 0, 1 and 2 show frames 0, 3 and 4.
        return 2 * layer.role + (layer.role == selected ? 1 : 0);
    }

    return 0;
}

std::vector<juce::Rectangle<float>> zoneRects (const PanelLayout& layout, int list)
{
    const auto& elements = list == 0 ? layout.front : layout.calib;
    std::vector<juce::Rectangle<float>> zones;

    for (const auto& element : elements)
        if (element.type == "zone")
            zones.emplace_back (element.x + rackEar, element.y, element.w, element.h);

    return zones;
}

} // namespace tarvui
