// Two changes whose models take longer to agree than a plain fade lasts, heard
// through the whole processor on a 100 Hz sine at -12 dBFS: the input transformer
// switched on the full path (the network's level and the amplifier's calibration
// move against each other), and a fast move of the input gain with the gain link on
// (the output gain moves against it). Neither may click (no sample steps further
// than the sine's own largest step, with a little room) nor bump the level.

#include "processor/TarvelProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace tarvshell;

// The test's names share other processor tests' spellings; in a namespace of
// its own they stay apart when the tests are compiled together.
namespace settlingTransitionsTest
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double allowedStepRatio = 1.15;
constexpr double allowedLevelDb = 1.2;
constexpr int block = 64;

struct Change
{
    std::string name;
    bool economy = false;
    std::function<void (TarvelProcessor&)> setUp;
    // Called before every block from the switch on, with the time since it in seconds.
    std::function<void (TarvelProcessor&, double)> automate;
};

struct Measured
{
    double stepRatio = 0.0; // largest step after the switch over the largest before it
    double bumpDb = 0.0;    // loudest 10 ms after the switch over the louder settled level
    double dipDb = 0.0;     // quietest 10 ms after the switch over the quieter settled level
};

Measured measure (const Change& change, double rate)
{
    TarvelProcessor p;
    p.setParameterValue ("economy", change.economy ? 1.0f : 0.0f);
    change.setUp (p);
    p.prepareToPlay (rate, block);

    const double amplitude = std::pow (10.0, -12.0 / 20.0);
    const int switchAt = (int) std::lround (0.3 * rate) / block * block;
    const int total = switchAt + (int) std::lround (0.4 * rate);
    std::vector<float> out ((size_t) total);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    for (int start = 0; start < total; start += block)
    {
        if (start >= switchAt)
            change.automate (p, (start - switchAt) / rate);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, (float) (amplitude * std::sin (2.0 * pi * 100.0 * (start + i) / rate)));
        p.processBlock (buffer, midi);

        for (int i = 0; i < block && start + i < total; ++i)
            out[(size_t) (start + i)] = buffer.getSample (0, i);
    }

    auto peak = [&] (int from, int to) {
        double m = 0.0;
        for (int n = from; n < to; ++n)
            m = std::max (m, (double) std::abs (out[(size_t) n]));
        return m;
    };
    auto largestStep = [&] (int from, int to) {
        double m = 0.0;
        for (int n = from; n < to; ++n)
            m = std::max (m, (double) std::abs (out[(size_t) n] - out[(size_t) n - 1]));
        return m;
    };

    const int window = (int) std::lround (0.01 * rate);
    const double before = peak (switchAt - 10 * window, switchAt);
    const double after = peak (total - 5 * window, total);
    double loudest = 0.0, quietest = 1.0e9;
    for (int from = switchAt; from + window <= total; from += window)
    {
        loudest = std::max (loudest, peak (from, from + window));
        quietest = std::min (quietest, peak (from, from + window));
    }

    Measured m;
    m.stepRatio = largestStep (switchAt, total) / largestStep (switchAt - 10 * window, switchAt);
    m.bumpDb = 20.0 * std::log10 (loudest / std::max (before, after));
    m.dipDb = 20.0 * std::log10 (quietest / std::min (before, after));
    return m;
}

std::function<void (TarvelProcessor&)> transformer (bool on)
{
    return [on] (TarvelProcessor& p) { p.setParameterValue ("xfOn", on ? 1.0f : 0.0f); };
}

std::function<void (TarvelProcessor&, double)> switchTransformer (bool on)
{
    return [on] (TarvelProcessor& p, double) { p.setParameterValue ("xfOn", on ? 1.0f : 0.0f); };
}

// 0 to +12 dB within 10 ms, as automation arrives: a new value every block.
void raiseInputGain (TarvelProcessor& p, double seconds)
{
    p.setParameterValue ("gainIn", (float) std::min (12.0, 12.0 * (seconds + 0.002) / 0.01));
}
} // namespace

TEST (SettlingTransitions, NeitherClicksNorBumps)
{
    juce::ScopedJuceInitialiser_GUI juce;

    const std::vector<Change> changes {
        { "input transformer off", false, transformer (true), switchTransformer (false) },
        { "input transformer on", false, transformer (false), switchTransformer (true) },
        { "input transformer off, economy", true, transformer (true), switchTransformer (false) },
        { "input transformer on, economy", true, transformer (false), switchTransformer (true) },
        { "linked input gain +12 dB", false, [] (TarvelProcessor&) {}, raiseInputGain },
        { "linked input gain +12 dB, economy", true, [] (TarvelProcessor&) {}, raiseInputGain },
    };

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& change : changes)
        {
            const auto m = measure (change, rate);
            const auto where = change.name + " at " + std::to_string ((int) rate) + " Hz";
            EXPECT_LE (m.stepRatio, allowedStepRatio) << where;
            EXPECT_LE (m.bumpDb, allowedLevelDb) << where;
            EXPECT_GE (m.dipDb, -allowedLevelDb) << where;
        }
    }
}
} // namespace settlingTransitionsTest
