// Peak memory of the process with an editor open at 125 % on a hostile replacement
// layout: many large knobs, each of a different size, on both panels. Reported as
// the counter peakMiB (the process's high-water mark, so this program runs alone).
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
/** The embedded layout with count extra knobs on each panel, sized 120, 121, ... */
juce::String hostileLayout (int count)
{
    int numBytes = 0;
    // The embedded copy of the layout is the starting point; numBytes receives its length.
    const char* data = tarvui::findEmbeddedFile ("disposition-pro-figee.json", numBytes);
    auto root = juce::JSON::parse (juce::String::fromUTF8 (data, numBytes));

    // Each panel list is extended only if that key holds an array; otherwise it is left unchanged.
    for (const char* list : { "front", "calib" })
        if (auto* items = root[juce::Identifier (list)].getArray())
            for (int i = 0; i < count; ++i)
            {
                // The juce::var built from this object holds a reference count on it, so no
                // explicit delete follows.
                auto* knob = new juce::DynamicObject();
                knob->setProperty ("id", juce::String (list) + "_huge" + juce::String (i));
                knob->setProperty ("type", "knob");
                knob->setProperty ("style", "bakelite");
                // Twenty-five horizontal positions 40 px apart repeat (i = 30 lands at x = 260),
                // while sizes start at 120, so the knobs overlap.
                knob->setProperty ("x", 60 + 40 * (i % 25));
                knob->setProperty ("y", 150);
                // Each knob differs in size by one, so with count 40 the sizes run from 120 to
                // 159.
                knob->setProperty ("size", 120 + i);
                items->add (juce::var (knob));
            }

    return juce::JSON::toString (root);
}

void hostileLayoutPeak (benchmark::State& state)
{
    // HOME is pointed at an unused temporary folder before the framework starts, so the
    // application-data folder looked up below lies inside it.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tarv-bench", {}, false);
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    juce::ScopedJuceInitialiser_GUI juce;

    const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                            .getChildFile ("Studio Corvane")
                            .getChildFile ("TARV-interface");
    folder.createDirectory();
    // The replacement layout is written under the same file name as the embedded one, with
    // range(0) extra knobs per panel.
    folder.getChildFile ("disposition-pro-figee.json").replaceWithText (hostileLayout ((int) state.range (0)));

    tarvshell::TarvelProcessor processor { std::make_unique<tarvui::TarvelEditorMaker>() };

    for (auto _ : state)
    {
        // The editor is taken as the concrete type to reach its zoom and panel calls, and the
        // unique_ptr deletes it at the end of the iteration.
        std::unique_ptr<tarvui::TarvelEditor> editor (dynamic_cast<tarvui::TarvelEditor*> (processor.createEditor()));
        editor->setZoom (125);
        benchmark::DoNotOptimize (editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f));
        // The calibration panel is shown and one frame a second ahead is advanced before the
        // second whole paint, so both panels' knobs are drawn.
        editor->setCalibrationPanelShown (true);
        editor->advanceFrame (juce::Time::getMillisecondCounterHiRes() + 1000.0);
        benchmark::DoNotOptimize (editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f));
    }

    // The high-water mark is read after the loop, so it covers construction and both paints.
    state.counters["peakMiB"] = peakMiB();
    home.deleteRecursively();
}
// Arguments 0 and 40 compare the unmodified layout with the hostile one, each run for a single
// iteration.
BENCHMARK (hostileLayoutPeak)->Arg (0)->Arg (40)->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace
