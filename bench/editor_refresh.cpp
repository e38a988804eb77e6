// Cost of the editor's 50 ms refresh on the message thread: a tick whose circuit
// settings did not change, and a tick that solves a fresh amplifier because they did.
#include "editor/TarvelEditor.h"

#include "processor/TarvelProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
/** The editor reads and writes the per-user preference file: keep it off the user's own. */
struct PrivateHome
{
    PrivateHome()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tarv-bench-home", {}, false);
        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~PrivateHome() { folder.deleteRecursively(); }

    juce::File folder;
};

void refreshUnchanged (benchmark::State& state)
{
    PrivateHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    tarvshell::TarvelProcessor processor;
    tarvui::TarvelEditor editor (processor);

    for (auto _ : state)
        editor.timerCallback();
}
BENCHMARK (refreshUnchanged)->Unit (benchmark::kMicrosecond);

void refreshAfterCircuitChange (benchmark::State& state)
{
    PrivateHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    tarvshell::TarvelProcessor processor;
    tarvui::TarvelEditor editor (processor);
    float rv1 = 1200.0f;

    for (auto _ : state)
    {
        rv1 = rv1 > 2000.0f ? 300.0f : rv1 + 1.0f;
        processor.setParameterValue (tarvshell::parameterIds::rv1, rv1);
        editor.timerCallback();
    }
}
BENCHMARK (refreshAfterCircuitChange)->Unit (benchmark::kMicrosecond);

} // namespace
