// A routing change through the whole processor: the router fades out, resets the
// engine, waits while it fills its latency and ramps in over 20 ms. That ramp is
// the only one: the output during it is the settled output of the new routing times
// the ramp, and the mid and the side (the processed and the passing half in a
// mid/side mode) follow it alike.

#include "processor/TarvelProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace tarvshell;

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double amplitude = 0.1;
constexpr double tolerance = 0.01; // of the half's settled peak
constexpr int block = 64;

// The channels carry a 1 kHz tone a quarter period apart, so mid and side are both
// of the same level. A low tone would add the restarted circuit's own settling (its
// coupling starts from rest, a few per cent at 100 Hz for some 50 ms), which is no
// fade and not what is measured here.
float input (int channel, int t, double sampleRate)
{
    return (float) (amplitude * std::sin (2.0 * pi * 1000.0 * t / sampleRate + channel * 0.5 * pi));
}

using Routing = std::function<void (TarvelProcessor&)>;

void setStereoMode (TarvelProcessor& p, int mode)
{
    p.getParameterState().state.setProperty ("stereoMode", mode, nullptr);
    p.updateRoutingWord();
}

struct RoutingChange
{
    std::string name;
    Routing before, after;
};

// Mid and side of the output, [0] mid, [1] side, from `total` samples with the
// routing moved to `after` at sample `switchAt` (never, when negative).
std::vector<std::vector<double>> render (const RoutingChange& change, bool fromTheStart, double sampleRate,
                                         int switchAt, int total)
{
    TarvelProcessor p;
    (fromTheStart ? change.after : change.before) (p);
    p.prepareToPlay (sampleRate, block);

    std::vector<std::vector<double>> halves (2, std::vector<double> ((size_t) total));
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    for (int start = 0; start < total; start += block)
    {
        if (start == switchAt)
            change.after (p);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, input (c, start + i, sampleRate));
        p.processBlock (buffer, midi);

        for (int i = 0; i < block && start + i < total; ++i)
        {
            const double l = buffer.getSample (0, i), r = buffer.getSample (1, i);
            halves[0][(size_t) (start + i)] = (l + r) * 0.5;
            halves[1][(size_t) (start + i)] = (l - r) * 0.5;
        }
    }
    return halves;
}
} // namespace

TEST (RoutingFadeIn, TheOutputFollowsTheRoutersSingleRamp)
{
    juce::ScopedJuceInitialiser_GUI juce;

    const std::vector<RoutingChange> changes {
        { "pair to mid", [] (TarvelProcessor&) {}, [] (TarvelProcessor& p) { setStereoMode (p, 1); } },
        { "mid to pair", [] (TarvelProcessor& p) { setStereoMode (p, 1); }, [] (TarvelProcessor& p) { setStereoMode (p, 0); } },
        { "pair to swap", [] (TarvelProcessor&) {}, [] (TarvelProcessor& p) { p.setChannels (1, 0); } },
    };

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& change : changes)
        {
            // 150 ms to settle, then the change on a block boundary.
            const int switchAt = (int) std::lround (0.15 * rate) / block * block;
            const int fadeOut = (int) std::lround (0.01 * rate), fadeIn = (int) std::lround (0.02 * rate);

            TarvelProcessor probe;
            probe.prepareToPlay (rate, block);
            const int latency = probe.getLatencySamples();
            const int rampStart = switchAt + fadeOut + latency;
            const int total = rampStart + fadeIn + block;

            const auto changed = render (change, false, rate, switchAt, total);
            const auto settled = render (change, true, rate, -1, total);

            for (int half = 0; half < 2; ++half)
            {
                double peak = 0.0, worst = 0.0;
                int worstAt = 0;
                for (int t = rampStart; t < rampStart + fadeIn; ++t)
                    peak = std::max (peak, std::abs (settled[(size_t) half][(size_t) t]));

                for (int t = rampStart; t < rampStart + fadeIn; ++t)
                {
                    const double ramp = (double) (t - rampStart) / fadeIn;
                    const double error = std::abs (changed[(size_t) half][(size_t) t] - ramp * settled[(size_t) half][(size_t) t]);
                    if (error > worst)
                    {
                        worst = error;
                        worstAt = t - rampStart;
                    }
                }

                EXPECT_LE (worst, tolerance * peak) << change.name << " at " << rate << " Hz, "
                                                    << (half == 0 ? "mid" : "side") << ": " << worst / peak * 100.0
                                                    << " % of the peak, " << worstAt << " samples into the ramp";
            }
        }
    }
}
