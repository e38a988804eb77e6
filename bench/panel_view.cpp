// Cost of the calibration panel's drawing: the procedural meter bars, made anew on
// every paint that covers the meters, and whole-panel paints once the pictures are
// cached, at the display sizes.
#include "editor/assets/ImageBank.h"
#include "editor/panel/PanelView.h"
#include "editor/panel/TestPointBar.h"

#include "processor/TarvelProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
tarvui::PanelReadouts swingingReadouts()
{
    tarvui::PanelReadouts r;
    r.testPointVolts = { 8.0, 12.5, 6.0 };
    r.testPointLow = { 2.0, 3.0, 1.0 };
    r.testPointHigh = { 20.0, 20.0, 11.0 };
    r.swingValid = true;
    r.swingMin = { 6.0f, 10.0f, 3.0f };
    r.swingMax = { 10.0f, 15.0f, 12.0f };
    return r;
}

void meterBar (benchmark::State& state)
{
    const float scale = (float) state.range (0) / 100.0f;
    const auto readouts = swingingReadouts();
    const int width = (int) (34.0f * scale + 0.5f), height = (int) (168.0f * scale + 0.5f);

    for (auto _ : state)
        benchmark::DoNotOptimize (tarvui::renderTestPointBar (width, height, readouts, 1, true, 10.0f, 15.0f));
}
BENCHMARK (meterBar)->Arg (100)->Arg (150)->Arg (300)->Unit (benchmark::kMicrosecond);

void panelPaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    tarvshell::TarvelProcessor processor;
    tarvui::ImageBank bank { juce::File() };
    tarvui::PanelView view (processor, bank, (int) state.range (0));
    view.setSize (1192, 294);
    view.readouts = swingingReadouts();

    const float scale = (float) state.range (1) / 100.0f;
    juce::Image image (juce::Image::ARGB, (int) (1192 * scale + 0.5f), (int) (294 * scale + 0.5f), true);

    // The first paint decodes and resamples the pictures; the bank keeps them.
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        view.paint (g);
    }

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        view.paint (g);
    }
}
BENCHMARK (panelPaint)->Args ({ 0, 100 })->Args ({ 0, 150 })->Args ({ 1, 100 })->Args ({ 1, 125 })->Args ({ 1, 150 })->Unit (benchmark::kMillisecond);
} // namespace
