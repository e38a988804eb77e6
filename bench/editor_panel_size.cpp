// An editor whose replacement layout declares a huge panel ("width" and "height"
// 1e308, argument 1) against the shipped one (argument 0), at 150 %: the editor's
// size (editorWidth, editorHeight), the time of a whole repaint, and the process's
// peak memory (peakMiB; run each case in a process of its own).
#include "editor/assets/EmbeddedFiles.h"
#include "editor/TarvelEditor.h"
#include "editor/TarvelEditorMaker.h"

#include "processor/TarvelProcessor.h"

#include "ProcessMemory.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace
{
void wholePaintAt150 (benchmark::State& state)
{
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tarv-bench", {}, false);
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    juce::ScopedJuceInitialiser_GUI juce;

    if (state.range (0) != 0)
    {
        int numBytes = 0;
        const char* data = tarvui::findEmbeddedFile ("disposition-pro-figee.json", numBytes);
        const auto layout = juce::String::fromUTF8 (data, numBytes)
                                .replace ("\"width\": 1112", "\"width\": 1e308")
                                .replace ("\"height\": 294", "\"height\": 1e308");
        const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                .getChildFile ("Studio Corvane")
                                .getChildFile ("TARV-interface");
        folder.createDirectory();
        folder.getChildFile ("disposition-pro-figee.json").replaceWithText (layout);
    }

    tarvshell::TarvelProcessor processor { std::make_unique<tarvui::TarvelEditorMaker>() };
    std::unique_ptr<tarvui::TarvelEditor> editor (dynamic_cast<tarvui::TarvelEditor*> (processor.createEditor()));
    editor->setZoom (150);
    // The first paint makes the scaled pictures; the figure is that of every later one.
    benchmark::DoNotOptimize (editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f));

    for (auto _ : state)
        benchmark::DoNotOptimize (editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f));

    state.counters["editorWidth"] = editor->getWidth();
    state.counters["editorHeight"] = editor->getHeight();
    state.counters["peakMiB"] = peakMiB();
    editor.reset();
    home.deleteRecursively();
}
BENCHMARK (wholePaintAt150)->Arg (0)->Arg (1)->Iterations (10)->Unit (benchmark::kMillisecond);
} // namespace
