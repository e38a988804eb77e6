// Cost of making the scaled pictures an editor needs when it opens: the panel
// background and a whole knob strip, from pictures of the supplied sizes.
#include "editor/assets/ImageResampler.h"

#include <benchmark/benchmark.h>

namespace
{
juce::Image noise (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, false);
    // A fixed seed gives every run the same picture.
    juce::Random random (1);
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto a = (juce::uint8) random.nextInt (256);
            // Each colour channel is drawn no higher than alpha, so the pixels stay valid
            // premultiplied ARGB at every alpha, including zero.
            reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y))
                ->setARGB (a, (juce::uint8) random.nextInt (a + 1), (juce::uint8) random.nextInt (a + 1),
                           (juce::uint8) random.nextInt (a + 1));
        }

    return image;
}

void panelBackground (benchmark::State& state)
{
    // The source is three times the 1192 x 294 target at scale 1.
    const auto layer = noise (3576, 882);
    const float scale = (float) state.range (0) / 100.0f;
    // The argument is a percentage, rounded to the nearest pixel: 150 gives 1788 x 441.
    const int width = (int) (1192 * scale + 0.5f), height = (int) (294 * scale + 0.5f);

    for (auto _ : state)
        benchmark::DoNotOptimize (tarvui::resampleImage (layer, width, height));
}
BENCHMARK (panelBackground)->Arg (100)->Arg (150)->Arg (400)->Unit (benchmark::kMillisecond);

void gainKnobStrip (benchmark::State& state)
{
    // 23040 rows hold 128 frames of 180 x 180, and the output keeps 128 square frames: 66 gives 66
    // x 8448.
    const auto strip = noise (180, 23040);
    const int side = (int) state.range (0);

    for (auto _ : state)
        benchmark::DoNotOptimize (tarvui::resampleImage (strip, side, side * 128));
}
BENCHMARK (gainKnobStrip)->Arg (66)->Arg (99)->Unit (benchmark::kMillisecond);
} // namespace
