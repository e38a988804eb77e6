// What a plug-in instance costs before any editor is wanted, as a host's plug-in scan
// or a render without a window makes one: the time to make and release an instance
// (instanceLifetime), and the memory the process holds with an instance loaded and
// then after its first editor came and went (loadedMiB, afterEditorMiB), with an
// override folder that is empty (argument 0), or holds fourteen sparse pictures of
// 64 MiB - 1 bytes each (argument 1) or each as large as it may be (argument 2). Run
// each memory case in a process of its own.
#include "editor/assets/ImageBank.h"
#include "editor/layout/SpriteTable.h"
#include "editor/TarvelEditorMaker.h"

#include "processor/TarvelProcessor.h"

#include "ProcessMemory.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
constexpr juce::int64 atEachCap = -1;

/** A private home whose override folder holds a sparse file of pictureBytes (none
    for 0, as many as each picture may have for atEachCap) for each picture. */
struct PrivateHome
{
    explicit PrivateHome (juce::int64 pictureBytes)
    {
        home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tarv-bench", {}, false);
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                .getChildFile ("Studio Corvane")
                                .getChildFile ("TARV-interface");
        folder.createDirectory();

        if (pictureBytes != 0)
            for (const auto& name : tarvui::interfaceFileNames())
                if (name.endsWith (".png"))
                {
                    const auto file = folder.getChildFile (name);
                    const auto size = pictureBytes == atEachCap ? tarvui::maxInterfaceFileBytes (name) : pictureBytes;
                    file.create();
                    std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t) size);
                }
    }

    ~PrivateHome() { home.deleteRecursively(); }

    juce::File home;
};

void instanceLifetime (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const PrivateHome home (0);

    for (auto _ : state)
    {
        tarvshell::TarvelProcessor processor { std::make_unique<tarvui::TarvelEditorMaker>() };
        benchmark::DoNotOptimize (&processor);
    }
}
BENCHMARK (instanceLifetime)->Unit (benchmark::kMillisecond);

void loadedInstanceMemory (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::int64 sizes[] = { 0, (juce::int64 (64) << 20) - 1, atEachCap };
    const PrivateHome home (sizes[state.range (0)]);
    std::unique_ptr<tarvshell::TarvelProcessor> processor;

    for (auto _ : state)
        processor = std::make_unique<tarvshell::TarvelProcessor> (std::make_unique<tarvui::TarvelEditorMaker>());

    state.counters["loadedMiB"] = statusMiB ("VmRSS:");
    delete processor->createEditor();
    state.counters["afterEditorMiB"] = statusMiB ("VmRSS:");
    state.counters["peakMiB"] = statusMiB ("VmHWM:");
}
BENCHMARK (loadedInstanceMemory)->Arg (0)->Arg (1)->Arg (2)->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace
