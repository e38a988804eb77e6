// A host calls in from its own threads while the plug-in's timers run on a
// thread of the plug-in's: JUCE's VST3 wrapper on Linux starts a message thread
// of its own for as long as no editor has attached to the host's run loop. This
// check keeps that situation going for a while, so that a thread sanitizer
// build of the host sees every pair of calls that can meet in a real session.

#include "HostChecks.h"

#include <cmath>
#include <random>

namespace
{
// Plays blocks of a steady tone; false if any output sample is not finite.
bool playBlocks (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer, int blocks)
{
    juce::MidiBuffer midi;
    bool finite = true;
    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, 0.2f * (float) std::sin (0.05 * i + c));
        instance.processBlock (buffer, midi);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            finite = finite && std::isfinite (buffer.getMagnitude (c, 0, buffer.getNumSamples()));
    }
    return finite;
}

// Runs the host's message loop without waiting: a host's loop turns between its calls.
void pumpPendingMessages()
{
    for (int i = 0; i < 16 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

// The plug-in's timer runs on its own thread here: the held output gain it
// writes back after the link's release reaches the host from there. The
// latency it leaves alone (the host reads it on this thread, unsynchronised):
// a change of path reaches the host when it next prepares the plug-in.
void checkTimerRunsOnThePluginsThread (HostContext& host)
{
    auto instance = host.createInstance();
    if (! host.expect (instance != nullptr && prepareInstance (*instance, 48000.0, 512), "instance prepared"))
        return;

    auto* gainIn = findParameter (*instance, "Input Gain");
    auto* gainOut = findParameter (*instance, "Output Gain");
    auto* gainLink = findParameter (*instance, "Gain Link");
    if (! host.expect (gainIn != nullptr && gainOut != nullptr && gainLink != nullptr, "gain parameters found"))
        return;

    juce::AudioBuffer<float> buffer (2, 512);
    const int before = instance->getLatencySamples();
    setParameterText (*instance, "Eco Mode", "On");
    setParameterText (*instance, "Input Gain", "+6.0 dB");
    playBlocks (*instance, buffer, 2);
    setParameterText (*instance, "Gain Link", "Off");

    const auto end = juce::Time::getMillisecondCounter() + 5000;
    while (gainOut->getCurrentValueAsText() != "-6.0 dB" && juce::Time::getMillisecondCounter() < end)
    {
        playBlocks (*instance, buffer, 1);
        pumpMessages (20);
    }
    host.expect (gainOut->getCurrentValueAsText() == "-6.0 dB",
                 "the plug-in's timer writes the held output gain back, \"Output Gain\" reads "
                     + gainOut->getCurrentValueAsText());
    host.expect (instance->getLatencySamples() == before,
                 "the latency changes only when the host prepares, it reads " + juce::String (instance->getLatencySamples()));

    instance->releaseResources();
    prepareInstance (*instance, 48000.0, 512);
    host.expect (instance->getLatencySamples() == 4,
                 "prepared again, the economy latency is 4, it reads " + juce::String (instance->getLatencySamples()));
    instance->releaseResources();
}

// For a few seconds, the host thread restores and saves states, moves
// parameters (the gain link among them, so that the plug-in writes the held
// output gain back), prepares at other rates and plays, while the plug-in's
// timer recalibrates, writes back and reports latency on its own thread.
void checkHostCallsMeetThePluginsTimer (HostContext& host)
{
    auto instance = host.createInstance();
    if (! host.expect (instance != nullptr && prepareInstance (*instance, 48000.0, 512), "instance prepared"))
        return;

    const auto neutral = hostStateOf (*instance);
    // A state whose circuit needs a calibration of its own.
    for (const auto& [name, value] : { std::pair { "Q1 J113", 0.0f }, { "RV1 Q1 Bias", 0.3f }, { "Feedback", 0.4f }, { "Input Gain", 0.6f } })
        if (auto* p = findParameter (*instance, name))
            p->setValueNotifyingHost (value);
    const auto moved = hostStateOf (*instance);
    const auto movedValues = shownValues (*instance);

    const auto parameters = pluginParameters (*instance);
    auto* gainIn = findParameter (*instance, "Input Gain");
    auto* gainLink = findParameter (*instance, "Gain Link");
    if (! host.expect (gainIn != nullptr && gainLink != nullptr, "gain parameters found"))
        return;

    std::mt19937 random (11);
    const double rates[] = { 44100.0, 96000.0, 48000.0 };
    juce::AudioBuffer<float> buffer (2, 512);
    bool finite = true;
    int rounds = 0;

    const auto end = juce::Time::getMillisecondCounter() + 3000;
    while (juce::Time::getMillisecondCounter() < end)
    {
        ++rounds;
        auto* p = parameters[(int) (random() % (unsigned) parameters.size())];
        p->setValueNotifyingHost ((float) (random() % 1000) / 999.0f);

        // Linked, the input gain moves; released, the held output gain is written back.
        gainLink->setValueNotifyingHost (1.0f);
        gainIn->setValueNotifyingHost ((float) (random() % 1000) / 999.0f);
        finite = playBlocks (*instance, buffer, 2) && finite;
        gainLink->setValueNotifyingHost (0.0f);
        finite = playBlocks (*instance, buffer, 2) && finite;

        const auto& state = rounds % 2 == 0 ? neutral : moved;
        instance->setStateInformation (state.getData(), (int) state.getSize());
        finite = playBlocks (*instance, buffer, 1) && finite;
        hostStateOf (*instance);

        if (rounds % 8 == 0)
        {
            const double rate = rates[(size_t) (rounds / 8) % std::size (rates)];
            instance->releaseResources();
            instance->setRateAndBufferSizeDetails (rate, 512);
            instance->prepareToPlay (rate, 512);
        }
        pumpPendingMessages();
    }
    instance->releaseResources();

    host.expect (rounds > 1, "the host made " + juce::String (rounds) + " rounds of calls");
    host.expect (finite, "output stays finite");

    // The plug-in still saves and restores what it is given.
    instance->setStateInformation (moved.getData(), (int) moved.getSize());
    pumpMessages (250);
    host.expect (shownValues (*instance) == movedValues, "a state restored after the session reads back as saved");
}
} // namespace

std::vector<HostCheck> concurrencyHostChecks()
{
    return {
        { "timer on the plug-in's thread", checkTimerRunsOnThePluginsThread },
        { "host calls against the plug-in's timer", checkHostCallsMeetThePluginsTimer },
    };
}
