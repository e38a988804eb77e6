#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tarvshell
{

class TarvelProcessor;

// What makes the processor's editor window. The editor's layer implements it and
// the plug-in's entry hands one to each processor, so the shell builds without
// knowing the editor. A processor made without one (the tests, the benchmarks,
// the fuzz target) has no editor. Message thread only.
class EditorMaker
{
public:
    virtual ~EditorMaker() = default;

    virtual juce::AudioProcessorEditor* makeEditor (TarvelProcessor& processor) = 0;
};

} // namespace tarvshell
