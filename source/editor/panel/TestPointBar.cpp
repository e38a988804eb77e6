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
// The swing's colours, from the operating value to either end of the safe range
// and beyond it.
struct SwingColours
{
    Rgb atValue = rgbOf (palette::panel::testPointAtValue), above = rgbOf (palette::panel::testPointAbove),
        below = rgbOf (palette::panel::testPointBelow), overRange = rgbOf (palette::panel::testPointOverRange);
};

// Where the tube is drawn: the operating value v, its safe range lo..hi and the
// swing mn..mx, in volts on the bar's 0..24 V scale.
struct BarValues
{
    float v, lo, hi, mn, mx, spread;
};

struct RowGlow
{
    Rgb glow;
    float intensity = 0.0f;
};

// The swing's glow in the row at vy volts: brightest at the operating value,
// turning to the over-range colour past the safe range, fading at the swing's ends.
RowGlow swingGlow (const BarValues& b, float vy, const SwingColours& colours)
{
    RowGlow row;
    float t = vy >= b.v ? (vy - b.v) / std::max (b.hi - b.v, 0.1f) : (b.v - vy) / std::max (b.v - b.lo, 0.1f);
    t = std::min (t, 1.0f);
    const float w = std::pow (t, 1.4f);
    row.glow = mix (colours.atValue, vy >= b.v ? colours.above : colours.below, w);

    const float over = std::max ({ vy - (b.hi - 0.05f), (b.lo + 0.05f) - vy, 0.0f });
    float boost = 1.0f;

    if (over > 0.0f)
    {
        const float a = std::min (over / 0.8f, 1.0f);
        row.glow = mix (row.glow, colours.overRange, (3.0f - 2.0f * a) * a * a);
        boost = 1.0f + 0.9f * std::min (over / 1.2f, 1.0f);
    }

    const float endFade = std::clamp (std::min (b.mx - vy, vy - b.mn) / 0.35f + 0.15f, 0.0f, 1.0f);
    row.intensity = (0.55f * std::exp (-std::abs (vy - b.v) / (0.35f * b.spread)) + 0.45f) * boost * endFade;
    return row;
}

// One row of the tube: the glass, reddened by o outside the safe range, the
// swing's glow over it, and the marker's line and its halo.
void shadeRow (Rgb* out, const std::vector<float>& profile, const RowGlow& row, float o, int markerDistance)
{
    const float k = 1.0f - 0.35f * o;

    for (size_t x = 0; x < profile.size(); ++x)
    {
        const float p = profile[x];
        const float g = p * row.intensity;
        Rgb px { std::max (g * row.glow.r, k * (5.5f * p + 9.0f) + 66.0f * o),
                 std::max (g * row.glow.g, k * (22.0f * p + 11.0f) + 11.0f * o),
                 std::max (g * row.glow.b, k * (14.3f * p + 13.0f) + 9.900001f * o) };

        if (markerDistance == 0)
        {
            px.r = std::max (px.r, 216.0f);
            px.g = std::max (px.g, 256.5f);
            px.b = std::max (px.b, 231.0f);
        }
        else if (markerDistance == 1)
        {
            px.r = std::max (px.r, 198.0f * p);
            px.g = std::max (px.g, 252.0f * p);
            px.b = std::max (px.b, 218.0f * p);
        }

        out[x] = px;
    }
}

// Bloom: a soft copy of the picture, added back at 60 %.
juce::Image withBloom (const std::vector<Rgb>& picture, int width, int height)
{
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
} // namespace

juce::Image renderTestPointBar (int width, int height, const PanelReadouts& readouts, int testPoint,
                                bool showSwing, float mn, float mx)
{
    if (width <= 0 || height <= 0)
        return {};

    const auto i = (size_t) std::clamp (testPoint, 0, 2);
    const auto v = (float) readouts.testPointVolts[i];
    const BarValues b { v, (float) readouts.testPointLow[i], (float) readouts.testPointHigh[i],
                        mn, mx, std::max ({ mx - v, v - mn, 0.5f }) };

    // A glass tube's shading across the columns.
    std::vector<float> profile ((size_t) width);

    for (int x = 0; x < width; ++x)
    {
        const float u = ((2.0f * ((float) x + 0.5f) / (float) width) - 1.0f) / 0.55f;
        profile[(size_t) x] = std::exp (-u * u);
    }

    const int markerRow = (int) std::nearbyint ((1.0f - v / 24.0f) * (float) (height - 1));
    const SwingColours colours;
    std::vector<Rgb> picture ((size_t) width * (size_t) height);

    for (int y = 0; y < height; ++y)
    {
        const float vy = (1.0f - ((float) y + 0.5f) / (float) height) * 24.0f;
        const float o = std::clamp (std::max (b.lo - vy, vy - b.hi) / 1.2f + 0.15f, 0.0f, 1.0f);
        const RowGlow row = showSwing && mn <= vy && vy <= mx ? swingGlow (b, vy, colours) : RowGlow {};
        shadeRow (picture.data() + (size_t) y * (size_t) width, profile, row, o, std::abs (y - markerRow));
    }

    return withBloom (picture, width, height);
}

} // namespace tarvui
