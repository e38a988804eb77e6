// Cost of the panels on users' replacement layouts, at 125 %: many knob sizes (each
// size once a strip of its own), the embedded layout with larger knobs and
// decorative ones, and a layout of thousands of knobs with one id. Each benchmark
// also reports the process's memory high-water mark (peakMiB): run one benchmark
// per process (--benchmark_filter) to read it for that case alone.
#include "editor/TarvelEditor.h"
#include "editor/assets/EmbeddedFiles.h"
#include "editor/assets/ImageBank.h"
#include "editor/panel/PanelView.h"

#include "processor/TarvelProcessor.h"

#include "ProcessMemory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace
{
constexpr float benchScale = 1.25f;

juce::var knob (const juce::String& id, float x, float y, float size)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("id", id);
    object->setProperty ("type", "knob");
    object->setProperty ("style", "bakelite");
    object->setProperty ("x", x);
    object->setProperty ("y", y);
    object->setProperty ("size", size);
    return juce::var (object);
}

juce::var emptyLayout()
{
    auto* root = new juce::DynamicObject();
    root->setProperty ("version", 12);
    root->setProperty ("width", 1112);
    root->setProperty ("height", 294);
    root->setProperty ("front", juce::Array<juce::var>());
    root->setProperty ("calib", juce::Array<juce::var>());
    return juce::var (root);
}

/** count decorative knobs of sizes 60, 61, ... on the front panel, alone (about 2 KB for 24). */
juce::String manySizes (int count)
{
    auto root = emptyLayout();

    for (int i = 0; i < count; ++i)
        root["front"].getArray()->add (knob ("k" + juce::String (i), (float) (40 + 45 * (i % 24)), (float) (60 + 20 * (i / 24 % 10)), (float) (60 + i)));

    return juce::JSON::toString (root, true);
}

/** The embedded layout with every knob 4 pixels larger and 24 decorative knobs of sizes 60 to 83. */
juce::String largerKnobs()
{
    int numBytes = 0;
    const char* data = tarvui::findEmbeddedFile ("disposition-pro-figee.json", numBytes);
    auto root = juce::JSON::parse (juce::String::fromUTF8 (data, numBytes));

    for (const char* list : { "front", "calib" })
        for (auto& element : *root[juce::Identifier (list)].getArray())
            if (element["type"] == juce::var ("knob"))
                element.getDynamicObject()->setProperty ("size", (double) element["size"] + 4.0);

    for (int i = 0; i < 24; ++i)
        root["front"].getArray()->add (knob ("deco" + juce::String (i), (float) (40 + 45 * i), 250.0f, (float) (60 + i)));

    return juce::JSON::toString (root, true);
}

/** count knobs that all say "gain_in", spread over the front panel (1 MB for 17 000). */
juce::String oneIdMany (int count)
{
    // Written out by hand, without a style, to stay under the layout file's size limit.
    juce::StringArray knobs;

    for (int i = 0; i < count; ++i)
        knobs.add ("{\"id\":\"gain_in\",\"type\":\"knob\",\"x\":" + juce::String (20 + (i * 7) % 1070) + ",\"y\":"
                   + juce::String (30 + (i * 13) % 240) + ",\"size\":40}");

    return "{\"version\":12,\"width\":1112,\"height\":294,\"front\":[" + knobs.joinIntoString (",") + "],\"calib\":[]}";
}

/** A private home whose override folder holds the given layout, and the framework. */
struct UserFolder
{
    explicit UserFolder (const juce::String& layout)
    {
        home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tarv-bench", {}, false);
        home.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                     .getChildFile ("Studio Corvane")
                     .getChildFile ("TARV-interface");
        folder.createDirectory();
        folder.getChildFile ("disposition-pro-figee.json").replaceWithText (layout);
    }

    ~UserFolder() { home.deleteRecursively(); }

    juce::File home, folder;
    juce::ScopedJuceInitialiser_GUI juce;
};

juce::String layoutOf (int which)
{
    switch (which)
    {
        case 0: return manySizes (24);
        case 1: return manySizes (400);
        case 2: return largerKnobs();
        case 4: return {};
        default: return oneIdMany (17000);
    }
}

const char* nameOf (int which)
{
    switch (which)
    {
        case 0: return "24 sizes";
        case 1: return "400 sizes";
        case 2: return "larger knobs";
        case 4: return "embedded layout";
        default: return "17000 gain_in";
    }
}

/** A front panel on one of the layouts above, at its full size, painted once so that
    its pictures are made before anything is measured. */
struct PanelOnLayout
{
    explicit PanelOnLayout (int which) : user (layoutOf (which)), bank (user.folder), view (processor, bank, 0)
    {
        view.setSize (1192, 294);
        paint (view.getLocalBounds());
    }

    void paint (const juce::RectangleList<int>& dirty)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (benchScale));
        g.reduceClipRegion (dirty);
        view.paint (g);
    }

    UserFolder user;
    tarvshell::TarvelProcessor processor;
    tarvui::ImageBank bank;
    tarvui::PanelView view;
    juce::Image image { juce::Image::ARGB, 1490, 368, true };
};

/** The editor as a host opens it: at 125 %, painted whole once. */
std::unique_ptr<tarvui::TarvelEditor> openEditor (tarvshell::TarvelProcessor& processor)
{
    std::unique_ptr<tarvui::TarvelEditor> editor (dynamic_cast<tarvui::TarvelEditor*> (processor.createEditor()));
    editor->setZoom (125);
    benchmark::DoNotOptimize (editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f));
    return editor;
}

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

/** A whole front-panel paint, once its pictures are made. */
void wholePaint (benchmark::State& state)
{
    const int which = (int) state.range (0);
    PanelOnLayout panel (which);

    for (auto _ : state)
        panel.paint (panel.view.getLocalBounds());

    state.SetLabel (nameOf (which));
    state.counters["peakMiB"] = peakMiB();
}
BENCHMARK (wholePaint)->Arg (0)->Arg (1)->Arg (2)->Arg (3)->Iterations (3)->Unit (benchmark::kMillisecond);

/** The host opens the editor again and again: construction to the first complete paint. */
void editorOpen (benchmark::State& state)
{
    const int which = (int) state.range (0);
    UserFolder user (layoutOf (which));
    tarvshell::TarvelProcessor processor;
    double first = 0.0, slowest = 0.0;

    for (int opening = 0;; ++opening)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto editor = openEditor (processor);
        const double seconds = secondsSince (start);

        if (opening == 0)
        {
            first = seconds;
            continue;
        }

        if (! state.KeepRunning())
            break;

        state.SetIterationTime (seconds);
        slowest = std::max (slowest, seconds);
    }

    state.SetLabel (nameOf (which));
    state.counters["firstOpenMs"] = first * 1000.0;
    state.counters["slowestLaterMs"] = slowest * 1000.0;
    state.counters["peakMiB"] = peakMiB();
}
BENCHMARK (editorOpen)->Arg (0)->Arg (2)->Arg (3)->Iterations (10)->UseManualTime()->Unit (benchmark::kMillisecond);

/** What the process holds once the editor, opened at 125 % with both panels shown, is
    closed while the plug-in stays loaded (rssMiB, with the pictures the bank keeps). */
void closedEditor (benchmark::State& state)
{
    const int which = (int) state.range (0);
    UserFolder user (layoutOf (which));

    if (which == 4)
        user.folder.getChildFile ("disposition-pro-figee.json").deleteFile();

    tarvshell::TarvelProcessor processor;
    const double loaded = statusMiB ("VmRSS:");

    for (auto _ : state)
    {
        const auto editor = openEditor (processor);
        editor->setCalibrationPanelShown (true);
        editor->advanceFrame (juce::Time::getMillisecondCounterHiRes() + 1000.0);
        benchmark::DoNotOptimize (editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f));
    }

    state.SetLabel (nameOf (which));
    state.counters["loadedMiB"] = loaded;
    state.counters["rssMiB"] = statusMiB ("VmRSS:");
}
BENCHMARK (closedEditor)->Arg (4)->Arg (2)->Iterations (1)->Unit (benchmark::kMillisecond);

/** One knob moves to a frame it never showed: the poll, then the paint of the area it
    repaints (arg 1: 0 the knob alone, 1 every control's rectangle). */
void knobMoves (benchmark::State& state)
{
    const int which = (int) state.range (0);
    const bool everyControl = state.range (1) != 0;
    PanelOnLayout panel (which);

    auto* gain = panel.view.findGainInControl();
    auto* parameter = panel.processor.getParameterState().getParameter (tarvshell::parameterIds::gainIn);
    juce::RectangleList<int> dirty;

    for (const auto& binding : panel.view.getBindings())
        if (everyControl || &binding == gain)
            dirty.add (binding.hitRect);

    int step = 0;
    double slowest = 0.0;

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        parameter->setValueNotifyingHost ((float) (++step % 128) / 127.0f);
        panel.view.timerCallback();
        panel.paint (dirty);
        slowest = std::max (slowest, secondsSince (start));
    }

    state.SetLabel (nameOf (which));
    state.counters["slowestMs"] = slowest * 1000.0;
}
BENCHMARK (knobMoves)->Args ({ 2, 0 })->Args ({ 2, 1 })->Iterations (127)->Unit (benchmark::kMillisecond);

/** The panel's 33 ms poll with nothing moving. */
void idlePoll (benchmark::State& state)
{
    const int which = (int) state.range (0);
    PanelOnLayout panel (which);

    for (auto _ : state)
        panel.view.timerCallback();

    state.SetLabel (nameOf (which));
}
BENCHMARK (idlePoll)->Arg (2)->Arg (3)->Iterations (3)->Unit (benchmark::kMillisecond);
} // namespace
