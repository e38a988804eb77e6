// The plug-in's entry: the host's processor, with the editor's layer making its window.
#include "editor/TarvelEditorMaker.h"
#include "processor/TarvelProcessor.h"

#if TARVEL_ONE_STEP_LIMIT
#error "A one-step-limit build is for the benchmarks only: its solves stop unconverged"
#endif

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new tarvshell::TarvelProcessor (std::make_unique<tarvui::TarvelEditorMaker>());
}
