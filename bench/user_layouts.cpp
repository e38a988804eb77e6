// Cost of the editor on users' own interface files, at 125 %: replacement layouts
// that add knobs of many sizes, very large knobs or thousands of elements, a strip
// at the largest size the image bank accepts, and files that cannot be used. Each
// case reports the first opening (nothing decoded yet), the slowest later opening
// (the manual time), a whole front-panel paint, the slowest knob move with its
// repaint, and the process's memory high-water mark (peakMiB): run one case per
// process (--benchmark_filter='userFiles/3$') to read it for that case alone.
#include "editor/TarvelEditor.h"
#include "editor/assets/EmbeddedFiles.h"
#include "editor/assets/ImageBank.h"
#include "editor/panel/PanelView.h"
#include "editor/TarvelEditorMaker.h"

#include "processor/TarvelProcessor.h"

#include "ProcessMemory.h"
#include "StripPicture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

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

juce::var embeddedLayout()
{
    int numBytes = 0;
    const char* data = tarvui::findEmbeddedFile ("disposition-pro-figee.json", numBytes);
    return juce::JSON::parse (juce::String::fromUTF8 (data, numBytes));
}

struct Spot
{
    Spot (float left, float top, float side) : x (left), y (top), size (side) {}
    float x, y, size;
};

// The embedded layout with decorative knobs added to the front panel: knob (i)
// gives the i-th one's position and size.
template <typename Place>
juce::String withDecorations (int count, Place place)
{
    auto root = embeddedLayout();

    for (int i = 0; i < count; ++i)
    {
        const auto at = place (i);
        root["front"].getArray()->add (knob ("deco" + juce::String (i), at.x, at.y, at.size));
    }

    return juce::JSON::toString (root, true);
}

// The embedded layout with every knob 4 pixels larger and 24 decorative knobs of sizes 60 to 83.
juce::String largerKnobs()
{
    auto root = embeddedLayout();

    for (const char* list : { "front", "calib" })
        for (auto& element : *root[juce::Identifier (list)].getArray())
            if (element["type"] == juce::var ("knob"))
                element.getDynamicObject()->setProperty ("size", (double) element["size"] + 4.0);

    for (int i = 0; i < 24; ++i)
        root["front"].getArray()->add (knob ("deco" + juce::String (i), (float) (40 + 45 * i), 250.0f, (float) (60 + i)));

    return juce::JSON::toString (root, true);
}

// count elements written out by hand, so that they stay under the layout file's size limit.
juce::String handWritten (int count, const std::function<juce::String (int)>& element)
{
    juce::StringArray items;

    for (int i = 0; i < count; ++i)
        items.add (element (i));

    return "{\"version\":12,\"width\":1112,\"height\":294,\"front\":[" + items.joinIntoString (",") + "],\"calib\":[]}";
}

struct Case
{
    const char* name;
    std::function<void (const juce::File& folder)> fill;
};

void write (const juce::File& folder, const char* name, const juce::String& text)
{
    folder.getChildFile (name).replaceWithText (text);
}

void writeSparse (const juce::File& folder, const juce::String& name, juce::int64 size)
{
    const auto file = folder.getChildFile (name);
    file.create();
    std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t) size);
}

const Case cases[] = {
    { "shipped files", [] (const juce::File&) {} },
    { "600 x 76800 strip, larger knobs",
      [] (const juce::File& folder) {
          write (folder, "disposition-pro-figee.json", largerKnobs());
          stripPicture::writeKnobStrip (folder.getChildFile ("bouton-niveau.png"), 600, 128);
      } },
    { "400 sizes 24-423", [] (const juce::File& folder) {
         write (folder, "disposition-pro-figee.json", withDecorations (400, [] (int i) {
                    return Spot ((float) (40 + 45 * (i % 24)), (float) (60 + 20 * (i / 24 % 10)), (float) (24 + i));
                }));
     } },
    { "400 size 1e308", [] (const juce::File& folder) {
         write (folder, "disposition-pro-figee.json", withDecorations (400, [] (int i) {
                                                          return Spot ((float) (40 + 45 * (i % 24)), (float) (60 + 20 * (i / 24 % 10)), 1.0e30f);
                                                      }).replace ("1e+30", "1e308"));
     } },
    { "40 size 300", [] (const juce::File& folder) {
         write (folder, "disposition-pro-figee.json", withDecorations (40, [] (int i) {
                    return Spot ((float) (30 * i), (float) (40 + 5 * i), 300.0f);
                }));
     } },
    { "10000 small knobs", [] (const juce::File& folder) {
         write (folder, "disposition-pro-figee.json", withDecorations (10000, [] (int i) {
                    return Spot ((float) ((i * 37) % 1100), (float) ((i * 53) % 290), (float) (8 + i % 12));
                }));
     } },
    { "45000 stacked", [] (const juce::File& folder) {
         // The input knob first, so that it is read.
         write (folder, "disposition-pro-figee.json", handWritten (45001, [] (int i) {
                    return juce::String (i > 0 ? "{\"id\":0,\"type\":\"knob\"}" : "{\"id\":\"gain_in\",\"type\":\"knob\",\"x\":76,\"y\":107,\"size\":44}");
                }));
     } },
    { "22000 gain_in", [] (const juce::File& folder) {
         write (folder, "disposition-pro-figee.json", handWritten (22000, [] (int i) {
                    return "{\"id\":\"gain_in\",\"type\":\"knob\",\"x\":" + juce::String (20 + (i * 7) % 1070) + ",\"y\":"
                           + juce::String (30 + (i * 13) % 240) + "}";
                }));
     } },
    { "layout syntax error", [] (const juce::File& folder) { write (folder, "disposition-pro-figee.json", "{\"version\": 12,"); } },
    { "layout width 1e308", [] (const juce::File& folder) {
         write (folder, "disposition-pro-figee.json", juce::JSON::toString (embeddedLayout(), true).replace ("\"width\": 1112", "\"width\": 1e308"));
     } },
    { "bad picture headers", [] (const juce::File& folder) {
         write (folder, "lampe.png", "this is a text file, not a picture");
         stripPicture::writeHeaderOnly (folder.getChildFile ("matiere-facade.png"), 16384, 16384);
         stripPicture::writeHeaderOnly (folder.getChildFile ("matiere-calibration.png"), 65535, 1);
     } },
    { "14 sparse pictures at the cap", [] (const juce::File& folder) {
         for (const auto& name : tarvui::interfaceFileNames())
             if (name.endsWith (".png"))
                 writeSparse (folder, name, tarvui::maxInterfaceFileBytes (name));
     } },
};

// A private home whose override folder holds one case's files, and the framework.
struct UserFolder
{
    explicit UserFolder (const Case& c)
    {
        home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tarv-bench", {}, false);
        home.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                     .getChildFile ("Studio Corvane")
                     .getChildFile ("TARV-interface");
        folder.createDirectory();
        c.fill (folder);
    }

    ~UserFolder() { home.deleteRecursively(); }

    juce::File home, folder;
    juce::ScopedJuceInitialiser_GUI juce;
};

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

// The editor as a host opens it: at 125 %, painted whole once.
std::unique_ptr<tarvui::TarvelEditor> openEditor (tarvshell::TarvelProcessor& processor, double& seconds)
{
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<tarvui::TarvelEditor> editor (dynamic_cast<tarvui::TarvelEditor*> (processor.createEditor()));
    editor->setZoom (125);
    benchmark::DoNotOptimize (editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f));
    seconds = secondsSince (start);
    return editor;
}

// A panel painted at 125 % into an image of its own, over the dirty area only.
double paintPanel (tarvui::PanelView& view, const juce::RectangleList<int>& dirty)
{
    static juce::Image image (juce::Image::ARGB, 1490, 368, true);
    const auto start = std::chrono::steady_clock::now();
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (benchScale));
    g.reduceClipRegion (dirty);
    view.paint (g);
    return secondsSince (start);
}

void userFiles (benchmark::State& state)
{
    const auto& c = cases[(size_t) state.range (0)];
    UserFolder user (c);
    tarvshell::TarvelProcessor processor { std::make_unique<tarvui::TarvelEditorMaker>() };

    double first = 0.0, slowestLater = 0.0, seconds = 0.0;
    auto editor = openEditor (processor, first);

    for (auto _ : state)
    {
        for (int opening = 0; opening < 3; ++opening)
        {
            editor.reset();
            editor = openEditor (processor, seconds);
            slowestLater = std::max (slowestLater, seconds);
        }

        state.SetIterationTime (slowestLater);
    }

    auto& front = editor->getFrontPanel();
    double wholePaint = 0.0;

    for (int i = 0; i < 3; ++i)
        wholePaint = std::max (wholePaint, paintPanel (front, front.getLocalBounds()));

    // One knob moves to a frame it never showed: the poll, then the paint of what it repaints.
    auto* gain = front.findGainInControl();
    auto* parameter = processor.getParameterState().getParameter (tarvshell::parameterIds::gainIn);
    double slowestMove = 0.0;

    for (int step = 1; gain != nullptr && step <= 32; ++step)
    {
        const auto start = std::chrono::steady_clock::now();
        parameter->setValueNotifyingHost ((float) (step * 37 % 128) / 127.0f);
        front.timerCallback();
        paintPanel (front, gain->hitRect);
        slowestMove = std::max (slowestMove, secondsSince (start));
    }

    state.SetLabel (c.name);
    state.counters["firstOpenMs"] = first * 1000.0;
    state.counters["laterOpenMs"] = slowestLater * 1000.0;
    state.counters["paintMs"] = wholePaint * 1000.0;
    state.counters["knobMoveMs"] = slowestMove * 1000.0;
    state.counters["peakMiB"] = peakMiB();
}
BENCHMARK (userFiles)->DenseRange (0, (int) std::size (cases) - 1)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
} // namespace
