#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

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
