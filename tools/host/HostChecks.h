#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace juce
{
// JUCE's own step of the message loop on Linux: dispatches one pending message.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

// What every check gets: the bundle it may instantiate, and a way to report.
struct HostContext
{
    juce::File bundle;
    juce::PluginDescription description;

    // A fresh instance of the plug-in, as a host makes it.
    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate = 48000.0, int blockSize = 512) const;

    // Records a failed expectation; returns the condition so checks can stop early.
    bool expect (bool condition, const juce::String& what);

    int failures = 0;
};

struct HostCheck
{
    const char* name;
    std::function<void (HostContext&)> run;
};

// Every check the host runs, in order. Add new checks to this list.
std::vector<HostCheck> allHostChecks();

// The plug-in's own parameters as a host sees them: everything but the host-level bypass.
juce::Array<juce::AudioProcessorParameter*> pluginParameters (juce::AudioPluginInstance& instance);

// The state a host saves of the instance, and hands back to it.
juce::MemoryBlock hostStateOf (juce::AudioPluginInstance& instance);
void restoreHostState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& hostState);

// Every plug-in parameter's value as the host shows it.
juce::StringArray shownValues (juce::AudioPluginInstance& instance);

// One of the plug-in's parameters by its name, or nullptr.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name);

// Sets a parameter to a plain value given as the text a host would show or type.
void setParameterText (juce::AudioPluginInstance& instance, const juce::String& name, const juce::String& text);

// Lets the host's message loop run for a while, as a host's would between
// calls: the plug-in's notifications (latency, parameter changes) arrive then.
void pumpMessages (int milliseconds = 100);

// Lays out the main buses with `channels` channels each (the standard layout
// for that width) and prepares to play, then lets the plug-in's notifications in.
bool prepareInstance (juce::AudioPluginInstance& instance, double sampleRate, int blockSize, int channels = 2);

// JUCE's VST3 hosting keeps the plug-in's component state as base64 inside its
// own XML, itself stored in binary form; these take it out and put it back.
juce::MemoryBlock componentState (const juce::MemoryBlock& hostState);
juce::MemoryBlock withComponentState (const juce::MemoryBlock& hostState, const juce::MemoryBlock& component);

// The plug-in's own state inside a component state, as XML, and a component
// state made from such XML (with no wrapper trailer).
std::unique_ptr<juce::XmlElement> pluginStateXml (const juce::MemoryBlock& component);
juce::MemoryBlock componentFromXml (const juce::XmlElement& xml);

// Checks that play audio through the plug-in, and checks of its saved state.
std::vector<HostCheck> audioHostChecks();
std::vector<HostCheck> stateHostChecks();
std::vector<HostCheck> editorHostChecks();
// Checks of numbers under a decimal-comma locale, and of values that are no numbers.
std::vector<HostCheck> numberHostChecks();
// Checks of host calls made while the plug-in's own message thread runs its timers.
std::vector<HostCheck> concurrencyHostChecks();
