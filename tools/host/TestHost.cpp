// A headless VST3 host: loads the bundle from disk through JUCE's VST3 hosting,
// as a host would, and runs its checks against it.

#include "HostChecks.h"

#include <X11/Xlib.h>

#include <iostream>

namespace
{
// A console program gets X's default handler, which ends the process on any
// protocol error; a host under a bare X server must ignore them instead.
int ignoreXErrors (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

std::unique_ptr<juce::AudioPluginInstance> HostContext::createInstance (double sampleRate, int blockSize) const
{
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);
    if (instance == nullptr)
        std::cerr << "  cannot instantiate: " << error << "\n";
    return instance;
}

bool HostContext::expect (bool condition, const juce::String& what)
{
    if (! condition)
    {
        ++failures;
        std::cerr << "  FAILED: " << what << "\n";
    }
    return condition;
}

// JUCE's VST3 wrapper appends a bypass and a program-list parameter of its own
// after the plug-in's parameters; a host shows them apart.
juce::Array<juce::AudioProcessorParameter*> pluginParameters (juce::AudioPluginInstance& instance)
{
    juce::Array<juce::AudioProcessorParameter*> result;
    for (auto* parameter : instance.getParameters())
        if (parameter != instance.getBypassParameter() && parameter->getName (100) != "Bypass"
            && parameter->getName (100) != "Program")
            result.add (parameter);
    return result;
}

juce::MemoryBlock hostStateOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    return state;
}

void restoreHostState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& hostState)
{
    instance.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

juce::StringArray shownValues (juce::AudioPluginInstance& instance)
{
    juce::StringArray values;
    for (auto* p : pluginParameters (instance))
        values.add (p->getCurrentValueAsText());
    return values;
}

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: tarvel_test_host <path to the .vst3 bundle> [check name filter]\n";
        return 2;
    }

    XSetErrorHandler (ignoreXErrors);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    HostContext context;
    context.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (juce::CharPointer_UTF8 (argv[1])));
    const juce::String filter = argc > 2 ? juce::String (argv[2]) : juce::String();

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, context.bundle.getFullPathName());
    if (types.size() != 1)
    {
        std::cerr << "expected one plug-in in " << context.bundle.getFullPathName() << ", found " << types.size() << "\n";
        return 1;
    }
    context.description = *types[0];

    int passed = 0, failed = 0;
    for (const auto& check : allHostChecks())
    {
        if (filter.isNotEmpty() && ! juce::String (check.name).contains (filter))
            continue;

        std::cout << "[ RUN  ] " << check.name << std::endl;
        const int before = context.failures;
        check.run (context);
        if (context.failures == before)
        {
            ++passed;
            std::cout << "[  OK  ] " << check.name << std::endl;
        }
        else
        {
            ++failed;
            std::cout << "[ FAIL ] " << check.name << std::endl;
        }
    }

    std::cout << passed << " passed, " << failed << " failed" << std::endl;
    return failed == 0 ? 0 : 1;
}
