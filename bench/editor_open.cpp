// Cost of opening the editor as a host does it: construction up to the first
// complete paint at 125 %, for the first editor of the process and for every later
// one on the same plug-in instance, and the first showing of the calibration panel.
// The first-of-process figures are single iterations and must run first.
#include "editor/TarvelEditor.h"
#include "editor/TarvelEditorMaker.h"

#include "processor/TarvelProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace
{
/** A private home (so no preference or replacement picture of the user counts), the
    framework, and one loaded plug-in instance for the whole run. */
struct LoadedPlugin
{
    LoadedPlugin()
    {
        home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tarv-bench", {}, false);
        home.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        processor = std::make_unique<tarvshell::TarvelProcessor> (std::make_unique<tarvui::TarvelEditorMaker>());
    }

    ~LoadedPlugin()
    {
        processor.reset();
        juce.reset();
        home.deleteRecursively();
    }

    juce::File home;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
    std::unique_ptr<tarvshell::TarvelProcessor> processor;
};

LoadedPlugin& plugin()
{
    static LoadedPlugin loaded;
    return loaded;
}

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

void paintWhole (juce::Component& c)
{
    benchmark::DoNotOptimize (c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f));
}

std::unique_ptr<tarvui::TarvelEditor> openAndPaint()
{
    std::unique_ptr<tarvui::TarvelEditor> editor (dynamic_cast<tarvui::TarvelEditor*> (plugin().processor->createEditor()));
    editor->setZoom (125);
    paintWhole (*editor);
    return editor;
}

/** Shows the calibration panel, runs its cross-fade to the end and paints. */
void showCalibration (tarvui::TarvelEditor& editor)
{
    editor.setCalibrationPanelShown (true);
    editor.advanceFrame (juce::Time::getMillisecondCounterHiRes());
    editor.advanceFrame (juce::Time::getMillisecondCounterHiRes() + 1000.0);
    paintWhole (editor);
}

std::unique_ptr<tarvui::TarvelEditor> firstEditor;

void firstOpenOfProcess (benchmark::State& state)
{
    plugin();

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        firstEditor = openAndPaint();
        state.SetIterationTime (secondsSince (start));
    }
}
BENCHMARK (firstOpenOfProcess)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);

void firstCalibrationOfProcess (benchmark::State& state)
{
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        showCalibration (*firstEditor);
        state.SetIterationTime (secondsSince (start));
    }

    firstEditor.reset();
}
BENCHMARK (firstCalibrationOfProcess)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);

void laterOpen (benchmark::State& state)
{
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        auto editor = openAndPaint();
        state.SetIterationTime (secondsSince (start));
    }
}
BENCHMARK (laterOpen)->Iterations (10)->UseManualTime()->Unit (benchmark::kMillisecond);

void firstCalibrationOfLaterOpen (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto editor = openAndPaint();
        const auto start = std::chrono::steady_clock::now();
        showCalibration (*editor);
        state.SetIterationTime (secondsSince (start));
    }
}
BENCHMARK (firstCalibrationOfLaterOpen)->Iterations (10)->UseManualTime()->Unit (benchmark::kMillisecond);
} // namespace
