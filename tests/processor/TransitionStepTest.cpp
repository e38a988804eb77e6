// Every faded change, heard through the whole processor: a low sine goes in, the
// switch moves at a few phases of it, and no sample may step further from the one
// before than the sine itself ever does (with a little room for the circuit's gain).

#include "processor/TarvelProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace tarvshell;

// The test's names share the settling tests' spellings; in a namespace of its
// own they stay apart when the tests are compiled together.
namespace transitionStepTest
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double toneHz = 100.0;
constexpr double amplitude = 0.1;
constexpr double allowedRatio = 1.5;

// Each channel carries the tone a quarter period apart from the one before, so that the
// side of a pair and every channel of a wide bus carry signal of their own.
float input (int channel, int t, double sampleRate)
{
    return (float) (amplitude * std::sin (2.0 * pi * toneHz * t / sampleRate + channel * 0.5 * pi));
}

using Change = std::function<void (TarvelProcessor&)>;

struct Transition
{
    std::string name;
    int busChannels = 2;
    Change setUp;  // before preparation
    Change change; // at the switch
    bool bypassedBefore = false;
    bool bypassedAfter = false;
    bool restartsAtTheSwitch = false; // nothing can fade out first: the step into the restart is the host's
};

void setEconomy (TarvelProcessor& p, bool on) { p.setParameterValue ("economy", on ? 1.0f : 0.0f); }

void setStereoMode (TarvelProcessor& p, int mode)
{
    p.getParameterState().state.setProperty ("stereoMode", mode, nullptr);
    p.updateRoutingWord();
}

Change both (Change a, Change b)
{
    return [a, b] (TarvelProcessor& p) { a (p); b (p); };
}

Change economy (bool on)
{
    return [on] (TarvelProcessor& p) { setEconomy (p, on); };
}
Change stereoMode (int mode)
{
    return [mode] (TarvelProcessor& p) { setStereoMode (p, mode); };
}
Change channels (int l, int r)
{
    return [l, r] (TarvelProcessor& p) { p.setChannels (l, r); };
}
const Change nothing = [] (TarvelProcessor&) {};
const Change prepareAgain = [] (TarvelProcessor& p) { p.prepareToPlay (p.publishedSampleRate.load(), 64); };

std::vector<Transition> transitions()
{
    return {
        { "economy on", 2, nothing, economy (true) },
        { "economy off", 2, economy (true), economy (false) },
        { "host bypass", 2, nothing, nothing, false, true },
        { "host un-bypass", 2, nothing, nothing, true, false },
        { "host un-bypass in economy", 2, economy (true), nothing, true, false },
        { "routing pair to mid", 2, nothing, stereoMode (1) },
        { "routing mid to pair", 2, stereoMode (1), stereoMode (0) },
        { "routing pair to side", 2, nothing, stereoMode (2) },
        { "routing swap", 2, nothing, channels (1, 0) },
        { "routing one channel to none", 2, channels (0, -1), channels (-1, -1) },
        { "routing none to one channel", 2, channels (-1, -1), channels (0, -1) },
        { "economy on, mid mode", 2, stereoMode (1), economy (true) },
        { "economy off, mid mode", 2, both (stereoMode (1), economy (true)), economy (false) },
        { "economy on, 4-channel bus", 4, nothing, economy (true) },
        { "economy off, 4-channel bus", 4, economy (true), economy (false) },
        { "prepared again while playing", 2, nothing, prepareAgain, false, false, true },
        { "prepared again, 4-channel bus", 4, nothing, prepareAgain, false, false, true },
        { "prepared again, bypassed", 2, nothing, prepareAgain, true, true, true },
        { "economy on, bypassed", 2, nothing, economy (true), true, true },
        { "economy off, bypassed", 2, economy (true), economy (false), true, true },
        { "economy on, 4-channel bus, bypassed", 4, nothing, economy (true), true, true },
        { "economy off, 4-channel bus, bypassed", 4, economy (true), economy (false), true, true },
    };
}

struct Measured
{
    double ratio = 0.0; // largest output step over the sine's own largest step
    int channel = 0;
    int at = 0; // samples after the switch
};

// Runs the transition with the switch `switchAt` samples in and returns the largest
// step within 100 ms either side of it, over every channel.
Measured measure (const Transition& transition, double sampleRate, int switchAt)
{
    TarvelProcessor p;
    const int nCh = transition.busChannels;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::discreteChannels (nCh));
    layout.outputBuses.add (juce::AudioChannelSet::discreteChannels (nCh));
    if (nCh != 2 && ! p.setBusesLayout (layout))
        return { 1.0e9, -1, 0 };

    transition.setUp (p);
    const int block = 64;
    p.prepareToPlay (sampleRate, block);

    const int window = (int) std::lround (0.1 * sampleRate);
    const int total = switchAt + window;
    std::vector<std::vector<float>> out ((size_t) nCh, std::vector<float> ((size_t) total));
    juce::AudioBuffer<float> buffer (nCh, block);
    juce::MidiBuffer midi;

    for (int start = 0; start < total;)
    {
        if (start == switchAt)
            transition.change (p);

        // Blocks end at the switch, so the change lands exactly there.
        const int end = start < switchAt ? std::min (start + block, switchAt) : std::min (start + block, total);
        const int n = end - start;
        buffer.setSize (nCh, n, false, false, true);
        for (int c = 0; c < nCh; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, input (c, start + i, sampleRate));

        if (start < switchAt ? transition.bypassedBefore : transition.bypassedAfter)
            p.processBlockBypassed (buffer, midi);
        else
            p.processBlock (buffer, midi);

        for (int c = 0; c < nCh; ++c)
            for (int i = 0; i < n; ++i)
                out[(size_t) c][(size_t) (start + i)] = buffer.getSample (c, i);
        start = end;
    }

    const double sineStep = 2.0 * amplitude * std::sin (pi * toneHz / sampleRate);
    Measured worst;
    for (int c = 0; c < nCh; ++c)
    {
        for (int t = transition.restartsAtTheSwitch ? switchAt + 1 : switchAt - window + 1; t < total; ++t)
        {
            const double ratio = std::abs (out[(size_t) c][(size_t) t] - out[(size_t) c][(size_t) t - 1]) / sineStep;
            if (ratio > worst.ratio)
                worst = { ratio, c, t - switchAt };
        }
    }
    return worst;
}
} // namespace

TEST (TransitionSteps, NoTransitionStepsFurtherThanTheSineItself)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const double rates[] { 44100.0, 48000.0, 96000.0, 192000.0 };
    const double phases[] { 0.0, 0.37, 0.71 }; // of the tone's period, at the switch

    std::printf ("%-40s", "largest step / sine's own largest step");
    for (double rate : rates)
        std::printf (" %8.1f", rate / 1000.0);
    std::printf ("   (%% of amplitude at 48 kHz)\n");

    for (const auto& transition : transitions())
    {
        std::string row;
        double at48 = 0.0;

        for (double rate : rates)
        {
            double worst = 0.0;
            for (double phase : phases)
            {
                // 150 ms to settle after preparation, then the switch at the phase.
                const int settle = (int) std::lround (0.15 * rate);
                const int switchAt = settle + (int) std::lround (phase * rate / toneHz);
                const auto m = measure (transition, rate, switchAt);
                worst = std::max (worst, m.ratio);
                EXPECT_LE (m.ratio, allowedRatio) << transition.name << " at " << rate << " Hz, phase " << phase
                                                  << ": channel " << m.channel << ", " << m.at
                                                  << " samples after the switch";
            }

            if (rate == 48000.0)
                at48 = worst * 2.0 * std::sin (pi * toneHz / rate) * 100.0;
            char cell[16];
            std::snprintf (cell, sizeof (cell), " %8.2f", worst);
            row += cell;
        }

        std::printf ("%-40s%s   (%.1f %%)\n", transition.name.c_str(), row.c_str(), at48);
    }
}
} // namespace transitionStepTest
