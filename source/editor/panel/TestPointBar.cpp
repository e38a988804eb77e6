#include "editor/panel/TestPointBar.h"

#include "editor/Palette.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarvui
{

namespace
{
struct Rgb
{
    float r = 0.0f, g = 0.0f, b = 0.0f;
};

Rgb rgbOf (juce::Colour colour)
{
    return { (float) colour.getRed(), (float) colour.getGreen(), (float) colour.getBlue() };
}

Rgb mix (Rgb from, Rgb to, float amount)
{
    return { from.r + (to.r - from.r) * amount, from.g + (to.g - from.g) * amount, from.b + (to.b - from.b) * amount };
}

// One box blur pass along rows (step 1) or columns (step width) of a plane; a box
// averages only the samples inside the picture.
void boxBlur (std::vector<Rgb>& plane, int width, int height, int radius, bool alongRows)
{
    const int length = alongRows ? width : height;
    const int lines = alongRows ? height : width;
    std::vector<Rgb> line ((size_t) length);

    for (int l = 0; l < lines; ++l)
    {
        auto at = [&] (int i) -> Rgb& {
            return alongRows ? plane[(size_t) (l * width + i)] : plane[(size_t) (i * width + l)];
        };

        for (int i = 0; i < length; ++i)
        {
            const int from = std::max (0, i - radius);
            const int to = std::min (length - 1, i + radius);
            Rgb sum;

            for (int j = from; j <= to; ++j)
            {
                const auto& p = at (j);
                sum.r += p.r;
                sum.g += p.g;
                sum.b += p.b;
            }

            const float count = (float) (to - from + 1);
            line[(size_t) i] = { sum.r / count, sum.g / count, sum.b / count };
        }

        for (int i = 0; i < length; ++i)
            at (i) = line[(size_t) i];
    }
}

juce::uint8 channel (float picture, float bloom)
{
    const double v = std::nearbyint ((double) picture + 0.6 * (double) bloom);
    return (juce::uint8) std::clamp (v, 0.0, 255.0);
}
} // namespace

juce::Image renderTestPointBar (int width, int height, const PanelReadouts& readouts, int testPoint,
                                bool showSwing, float mn, float mx)
{
    if (width <= 0 || height <= 0)
        return {};

    const auto i = (size_t) std::clamp (testPoint, 0, 2);
    const auto v = (float) readouts.testPointVolts[i];
    const auto lo = (float) readouts.testPointLow[i];
    const auto hi = (float) readouts.testPointHigh[i];

    // A glass tube's shading across the columns.
    std::vector<float> profile ((size_t) width);

    for (int x = 0; x < width; ++x)
    {
        const float u = ((2.0f * ((float) x + 0.5f) / (float) width) - 1.0f) / 0.55f;
        profile[(size_t) x] = std::exp (-u * u);
    }

    const float spread = std::max ({ mx - v, v - mn, 0.5f });
    const int markerRow = (int) std::nearbyint ((1.0f - v / 24.0f) * (float) (height - 1));

    const Rgb atValue = rgbOf (palette::panel::testPointAtValue), above = rgbOf (palette::panel::testPointAbove),
              below = rgbOf (palette::panel::testPointBelow), overRange = rgbOf (palette::panel::testPointOverRange);

    std::vector<Rgb> picture ((size_t) width * (size_t) height);

    for (int y = 0; y < height; ++y)
    {
        const float vy = (1.0f - ((float) y + 0.5f) / (float) height) * 24.0f;
        const float o = std::clamp (std::max (lo - vy, vy - hi) / 1.2f + 0.15f, 0.0f, 1.0f);

        float intensity = 0.0f;
        Rgb glow;

        if (showSwing && mn <= vy && vy <= mx)
        {
            float t = vy >= v ? (vy - v) / std::max (hi - v, 0.1f) : (v - vy) / std::max (v - lo, 0.1f);
            t = std::min (t, 1.0f);
            const float w = std::pow (t, 1.4f);
            glow = mix (atValue, vy >= v ? above : below, w);

            const float over = std::max ({ vy - (hi - 0.05f), (lo + 0.05f) - vy, 0.0f });
            float boost = 1.0f;

            if (over > 0.0f)
            {
                const float a = std::min (over / 0.8f, 1.0f);
                glow = mix (glow, overRange, (3.0f - 2.0f * a) * a * a);
                boost = 1.0f + 0.9f * std::min (over / 1.2f, 1.0f);
            }

            const float endFade = std::clamp (std::min (mx - vy, vy - mn) / 0.35f + 0.15f, 0.0f, 1.0f);
            intensity = (0.55f * std::exp (-std::abs (vy - v) / (0.35f * spread)) + 0.45f) * boost * endFade;
        }

        const float k = 1.0f - 0.35f * o;

        for (int x = 0; x < width; ++x)
        {
            const float p = profile[(size_t) x];
            const float g = p * intensity;
            Rgb px { std::max (g * glow.r, k * (5.5f * p + 9.0f) + 66.0f * o),
                     std::max (g * glow.g, k * (22.0f * p + 11.0f) + 11.0f * o),
                     std::max (g * glow.b, k * (14.3f * p + 13.0f) + 9.900001f * o) };

            if (y == markerRow)
            {
                px.r = std::max (px.r, 216.0f);
                px.g = std::max (px.g, 256.5f);
                px.b = std::max (px.b, 231.0f);
            }
            else if (y == markerRow - 1 || y == markerRow + 1)
            {
                px.r = std::max (px.r, 198.0f * p);
                px.g = std::max (px.g, 252.0f * p);
                px.b = std::max (px.b, 218.0f * p);
            }

            picture[(size_t) (y * width + x)] = px;
        }
    }

    // Bloom: a soft copy of the picture, added back at 60 %.
    auto bloom = picture;
    const int radius = std::max (2, width / 9);

    for (int pass = 0; pass < 2; ++pass)
    {
        boxBlur (bloom, width, height, radius, true);
        boxBlur (bloom, width, height, radius, false);
    }

    juce::Image image (juce::Image::RGB, width, height, false);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto& p = picture[(size_t) (y * width + x)];
            const auto& b = bloom[(size_t) (y * width + x)];
            pixels.setPixelColour (x, y, juce::Colour (channel (p.r, b.r), channel (p.g, b.g), channel (p.b, b.b)));
        }

    return image;
}

} // namespace tarvui
