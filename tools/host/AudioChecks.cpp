// Checks that play audio through the plug-in as a host would: latency, host
// bypass, bus widths and routing modes, non-finite input, factory programs.

#include "BlockPlayer.h"
#include "HostChecks.h"

#include <cmath>
#include <limits>

namespace
{
float signal (int channel, int t)
{
    return 0.2f * (float) std::sin (0.0523 * t + 0.7 * channel) + 0.05f * (float) std::sin (0.0071 * t * (channel + 1));
}

using blockPlayer::Output;
using blockPlayer::play;

// The integer lag at which a 1 kHz tone burst comes out: the peak of the
// cross-correlation between output and input.
int burstDelay (const std::vector<float>& out, double rate, int maxLag)
{
    // Correlates the output against the same burst that checkLatency's burstInput feeds in. The
    // burst is centred at 30 ms with a 4 ms Gaussian width, so it must be changed in both places
    // together. At 48 kHz it is centred at sample 1440 with a width of 192 samples.
    const int length = (int) out.size();
    const auto burst = [rate] (int t) {
        const double centre = 0.03 * rate, width = 0.004 * rate;
        const double x = (t - centre) / width;
        return 0.1 * std::exp (-0.5 * x * x) * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * t / rate);
    };
    int best = -1;
    double bestValue = -1.0;
    // Tries every lag from 0 to maxLag and sums out[t] times the burst moved later by that lag.
    // The strict comparison keeps the earliest lag when two lags give the same sum.
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (int t = lag; t < length; ++t)
            sum += (double) out[(size_t) t] * burst (t - lag);
        if (sum > bestValue)
        {
            bestValue = sum;
            best = lag;
        }
    }
    return best;
}

// Latencies in samples at the host rate, for the full path and for the economy path, which the
// plug-in is expected to report and also to show in its audio.
struct RateCase
{
    double rate;
    int fullLatency;
    int economyLatency;
};

const RateCase rateCases[] = {
    { 44100.0, 72, 4 },
    { 48000.0, 72, 4 },
    { 88200.0, 73, 2 },
    { 96000.0, 43, 2 },
    { 176400.0, 12, 0 },
    { 192000.0, 12, 0 },
    { 384000.0, 0, 0 },
};

// For each rate, the reported latency, the delay of a tone burst and the peak of an impulse must
// agree on the full path. Then Eco Mode is switched on and the same three checks run again.
void checkLatency (HostContext& host)
{
    for (const auto& c : rateCases)
    {
        const auto where = juce::String (c.rate / 1000.0, 1) + " kHz ";
        auto instance = host.createInstance (c.rate, 512);
        if (! host.expect (instance != nullptr && prepareInstance (*instance, c.rate, 512), "instance prepared"))
            return;

        host.expect (instance->getLatencySamples() == c.fullLatency,
                     where + "full path latency " + juce::String (instance->getLatencySamples()));

        const double rate = c.rate;
        // An 80 ms run holds the burst, which is centred at 30 ms, plus any lag up to 200 samples:
        // 3840 samples at 48 kHz.
        const int total = (int) (0.08 * rate);
        auto burstInput = [rate] (int, int t) {
            const double centre = 0.03 * rate, width = 0.004 * rate;
            const double x = (t - centre) / width;
            return (float) (0.1 * std::exp (-0.5 * x * x) * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * t / rate));
        };
        auto out = play (*instance, 2, total, 512, burstInput);
        // A maxLag of 200 is above the largest expected latency in rateCases (73), so the peak has
        // room on both sides.
        host.expect (burstDelay (out[0], rate, 200) == c.fullLatency,
                     where + "full path burst comes out " + juce::String (burstDelay (out[0], rate, 200)) + " samples late");

        // An impulse on the full path peaks exactly at the latency. Without
        // resampling (above 200 kHz) there is no filter delay, and the model's
        // own response peaks one sample (2.6 us) after the impulse.
        instance->releaseResources();
        // Preparing again before the impulse lets it start from a freshly prepared path, not from
        // the tail of the burst.
        prepareInstance (*instance, c.rate, 512);
        auto impulse = play (*instance, 2, 2048, 512, [] (int, int t) { return t == 0 ? 0.1f : 0.0f; });
        // Starting at index 0 with a strict comparison keeps the earliest of two equal magnitudes.
        int peakAt = 0;
        for (int t = 1; t < 2048; ++t)
            if (std::abs (impulse[0][(size_t) t]) > std::abs (impulse[0][(size_t) peakAt]))
                peakAt = t;
        // At 384 kHz the expected latency is 0, and a peak at sample 1 is also accepted.
        host.expect (peakAt == c.fullLatency || (c.fullLatency == 0 && peakAt == 1),
                     where + "impulse peaks at " + juce::String (peakAt));

        // Economy: the path changes while playing; a new preparation reports its latency.
        setParameterText (*instance, "Eco Mode", "On");
        // Fifty milliseconds of silence let the processor act on the Eco Mode change. The
        // following release and prepare make the new latency visible through getLatencySamples.
        play (*instance, 2, (int) (0.05 * rate), 512, [] (int, int) { return 0.0f; });
        instance->releaseResources();
        prepareInstance (*instance, c.rate, 512);
        host.expect (instance->getLatencySamples() == c.economyLatency,
                     where + "economy latency " + juce::String (instance->getLatencySamples()));
        out = play (*instance, 2, total, 512, burstInput);
        host.expect (burstDelay (out[0], rate, 200) == c.economyLatency,
                     where + "economy burst comes out " + juce::String (burstDelay (out[0], rate, 200)) + " samples late");
        instance->releaseResources();
        prepareInstance (*instance, c.rate, 512);
        impulse = play (*instance, 2, 2048, 512, [] (int, int t) { return t == 0 ? 0.1f : 0.0f; });
        peakAt = 0;
        for (int t = 1; t < 2048; ++t)
            if (std::abs (impulse[0][(size_t) t]) > std::abs (impulse[0][(size_t) peakAt]))
                peakAt = t;
        // The half-band filters are not linear-phase: their latency is their delay
        // at 1 kHz (which the burst above meets exactly), and an impulse's peak
        // comes out up to one sample after it.
        host.expect (peakAt == c.economyLatency || peakAt == c.economyLatency + 1,
                     where + "economy impulse peaks at " + juce::String (peakAt));
        instance->releaseResources();
    }
}

// Runs twice, on the full path and on the economy path, because each path has its own latency that
// bypass must reproduce.
void checkHostBypass (HostContext& host)
{
    for (const bool economy : { false, true })
    {
        auto instance = host.createInstance();
        if (! host.expect (instance != nullptr && prepareInstance (*instance, 48000.0, 480), "instance prepared"))
            return;
        if (economy)
        {
            // Switching to economy needs audio to pass and a new preparation before
            // getLatencySamples reports the economy value, as in checkLatency.
            setParameterText (*instance, "Eco Mode", "On");
            play (*instance, 2, 4800, 480, signal);
            instance->releaseResources();
            prepareInstance (*instance, 48000.0, 480);
        }

        auto* bypass = instance->getBypassParameter();
        if (! host.expect (bypass != nullptr, "the plug-in offers a host bypass"))
            return;

        const int latency = instance->getLatencySamples();
        // 4800 samples (100 ms at 48 kHz) of processed signal come first. The bypassed run then
        // continues the same signal from t + 4800, so the input has no jump when bypass engages.
        play (*instance, 2, 4800, 480, signal);
        bypass->setValueNotifyingHost (1.0f);
        const auto out = play (*instance, 2, 9600, 480, [] (int c, int t) { return signal (c, t + 4800); });

        // After the 20 ms ramp the output is the input, exactly, delayed by the latency.
        bool exact = true;
        // 960 samples are the 20 ms ramp at 48 kHz. After the ramp plus the latency, each sample
        // must equal the continuous input taken latency samples earlier, compared with exact float
        // equality.
        for (int c = 0; c < 2; ++c)
            for (int t = 960 + latency; t < 9600; ++t)
                exact = exact && out[(size_t) c][(size_t) t] == signal (c, t - latency + 4800);
        host.expect (exact, juce::String (economy ? "economy: " : "") + "bypassed output is the input delayed by "
                                + juce::String (latency) + " samples, bit for bit");

        // Leaving bypass brings processed sound back.
        bypass->setValueNotifyingHost (0.0f);
        // Restarts the signal at t = 0. Only finiteness of channel 0 is checked here, not the
        // sound itself.
        const auto back = play (*instance, 2, 4800, 480, signal);
        bool finite = true;
        for (float x : back[0])
            finite = finite && std::isfinite (x);
        host.expect (finite, "output after bypass is finite");
    }
}

// Tries layouts from one to eight channels. Only channels 0 and 1 are routed into processing, so
// with one channel only channel 0 is expected to differ from its input.
void checkBusWidths (HostContext& host)
{
    for (int channels = 1; channels <= 8; ++channels)
    {
        auto instance = host.createInstance();
        const auto where = juce::String (channels) + " channels: ";
        if (! host.expect (instance != nullptr && prepareInstance (*instance, 48000.0, 512, channels), where + "layout accepted"))
            continue;

        // A strong low boost tells processed channels apart.
        setParameterText (*instance, "Low Boost", "10.0");
        const int latency = instance->getLatencySamples();
        const auto out = play (*instance, channels, 9600, 512, signal);

        for (int c = 0; c < channels; ++c)
        {
            bool delayed = true, finite = true;
            // Samples before the latency are not compared, so whatever the delay line holds at the
            // start does not count.
            for (int t = latency; t < 9600; ++t)
            {
                delayed = delayed && out[(size_t) c][(size_t) t] == signal (c, t - latency);
                finite = finite && std::isfinite (out[(size_t) c][(size_t) t]);
            }
            host.expect (finite, where + "channel " + juce::String (c) + " finite");
            if (c < 2)
                host.expect (! delayed, where + "routed channel " + juce::String (c) + " is processed");
            else
                host.expect (delayed, where + "channel " + juce::String (c) + " is an exactly delayed copy");
        }
    }
}

// Restores the instance's own state with the routing properties changed.
bool setRouting (juce::AudioPluginInstance& instance, int channelL, int channelR, int stereoMode)
{
    // Edits the routing through the plug-in's own saved state: read it, set three XML attributes,
    // wrap it back and restore. It returns false only when the XML cannot be read, not when the
    // restore is rejected.
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    auto xml = pluginStateXml (componentState (hostState));
    if (xml == nullptr)
        return false;
    xml->setAttribute ("channelL", channelL);
    xml->setAttribute ("channelR", channelR);
    xml->setAttribute ("stereoMode", stereoMode);
    const auto changed = withComponentState (hostState, componentFromXml (*xml));
    instance.setStateInformation (changed.getData(), (int) changed.getSize());
    return true;
}

// Routes channels 0 and 1 as a pair in mode 1 and mode 2. The checks below read mode 1 as
// processing the mid and mode 2 as processing the side.
void checkMidSideModes (HostContext& host)
{
    for (const int mode : { 1, 2 })
    {
        auto instance = host.createInstance();
        if (! host.expect (instance != nullptr && prepareInstance (*instance, 48000.0, 512), "instance prepared"))
            return;
        if (! host.expect (setRouting (*instance, 0, 1, mode), "routing set through the state"))
            return;
        setParameterText (*instance, "Low Boost", "10.0");
        const int latency = instance->getLatencySamples();

        // Through the 30 ms routing fade first.
        play (*instance, 2, 4800, 512, signal);
        const auto out = play (*instance, 2, 9600, 512, [] (int c, int t) { return signal (c, t + 4800); });

        double worst = 0.0, processedDifference = 0.0;
        for (int t = latency; t < 9600; ++t)
        {
            const float l = out[0][(size_t) t], r = out[1][(size_t) t];
            const float inL = signal (0, t + 4800 - latency), inR = signal (1, t + 4800 - latency);
            const float inL0 = signal (0, t + 4800), inR0 = signal (1, t + 4800);
            // The unprocessed half, decoded back from the pair, is the input's half delayed.
            const double passed = mode == 1 ? 0.5 * ((double) l - r) : 0.5 * ((double) l + r);
            // The expected half is formed in float and then widened, so a tolerance of 1e-6 is
            // used rather than exact equality.
            const double expected = mode == 1 ? (inL - inR) * 0.5f : (inR + inL) * 0.5f;
            worst = std::max (worst, std::abs (passed - expected));
            const double processed = mode == 1 ? 0.5 * ((double) l + r) : 0.5 * ((double) l - r);
            // The dry value uses the input with no delay. The strong low boost set above makes the
            // processed half differ from it by well over 1e-3.
            const double dry = mode == 1 ? (inR0 + inL0) * 0.5f : (inL0 - inR0) * 0.5f;
            processedDifference = std::max (processedDifference, std::abs (processed - dry));
        }
        const auto name = juce::String (mode == 1 ? "mid" : "side");
        host.expect (worst < 1.0e-6, name + " mode: the other half passes delayed, error " + juce::String (worst));
        host.expect (processedDifference > 1.0e-3, name + " mode: the " + name + " is processed");
    }
}

void checkNonFiniteInput (HostContext& host)
{
    auto instance = host.createInstance();
    if (! host.expect (instance != nullptr && prepareInstance (*instance, 48000.0, 512), "instance prepared"))
        return;

    // A block of ordinary signal first, so the bad value arrives at a running instance rather than
    // a fresh one.
    play (*instance, 2, 4096, 512, signal);
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() })
    {
        // One bad value on channel 1 at sample 300 must silence the whole 512-sample block on both
        // channels, exactly. This is tried for NaN, +infinity and −infinity in turn.
        const auto out = play (*instance, 2, 512, 512, [bad] (int c, int t) { return c == 1 && t == 300 ? bad : signal (c, t); });
        bool silent = true;
        for (const auto& channel : out)
            for (float x : channel)
                silent = silent && x == 0.0f;
        host.expect (silent, "a block holding " + juce::String (bad) + " comes out silent");

        const auto next = play (*instance, 2, 4096, 512, signal);
        for (int c = 0; c < 2; ++c)
        {
            float peak = 0.0f;
            bool finite = true;
            for (float x : next[(size_t) c])
            {
                finite = finite && std::isfinite (x);
                peak = std::max (peak, std::abs (x));
            }
            // Because the signal peaks near 0.25, a peak above 0.05 with every sample finite shows
            // that processing has resumed after the bad block.
            host.expect (finite && peak > 0.05f, "channel " + juce::String (c) + " is processed again after the bad block");
        }
    }
}

void checkBlockSizes (HostContext& host)
{
    // The engine works on a fixed 16-sample grid, so the host's block size does
    // not change the output.
    Output reference;
    // The first block size, 4096, gives the reference. Each later size (1, 7, 64, 512) runs on a
    // fresh instance with the same settings and must match it bit for bit on both channels.
    for (const int block : { 4096, 1, 7, 64, 512 })
    {
        auto instance = host.createInstance (48000.0, block);
        if (! host.expect (instance != nullptr && prepareInstance (*instance, 48000.0, block), "instance prepared"))
            return;
        setParameterText (*instance, "Low Boost", "6.0");
        setParameterText (*instance, "High Level", "8.0");
        setParameterText (*instance, "Iron", "On");
        // Every block size sees the same 4096 samples of silence before the measured run, so all
        // runs start the signal from the same point.
        play (*instance, 2, 4096, block, [] (int, int) { return 0.0f; }); // takes the parameters in
        const auto out = play (*instance, 2, 9600, block, signal);
        // The reference is empty only on the first pass. If that instance fails to prepare, the
        // check returns before any comparison is made.
        if (reference.empty())
        {
            reference = out;
            continue;
        }
        bool same = true;
        for (int c = 0; c < 2; ++c)
            same = same && out[(size_t) c] == reference[(size_t) c];
        host.expect (same, "blocks of " + juce::String (block) + " give the same output as blocks of 4096");
    }
}

// Equaliser values as the host shows them. The low position is expected on both the lowFreq and
// lowAttenFreq parameters.
struct ProgramRow
{
    float lowBoost, lowAtten;
    int lowPosition;
    float midLevel, midWidth;
    int midFreq;
    float highLevel;
    int highFreq;
};

// The factory programs' equaliser settings, as a user would read them off the host.
const ProgramRow programRows[] = {
    { 0, 0, 3, 5, 0, 3, 5, 1 },
    { 0, 0, 0, 5, 0, 2, 9, 5 },
    { 0, 0, 0, 9.31f, 0, 4, 5, 2 },
    { 5, 5, 3, 5, 0, 2, 8.5f, 5 },
    { 0, 0, 0, 1.18f, 0, 2, 5, 2 },
    { 0, 0, 0, 5, 0, 2, 2.11f, 2 },
    { 0, 10, 5, 10, 0, 3, 0.77f, 2 },
    { 6.25f, 5.34f, 0, 5, 0, 2, 5, 2 },
    { 5.01f, 0, 1, 9.44f, 0, 5, 5, 2 },
    { 5.15f, 0, 5, 8.09f, 0, 4, 5, 2 },
    { 0, 0, 0, 8.64f, 0, 5, 8.32f, 3 },
    { 5.4f, 0, 1, 8.41f, 0, 1, 5, 2 },
    { 0, 5.24f, 0, 7.81f, 0, 3, 5, 2 },
    { 0, 0, 0, 0.61f, 4.75f, 2, 7.62f, 3 },
    { 0, 0, 0, 8.58f, 0, 4, 5, 2 },
    { 5, 4.92f, 3, 5, 0, 2, 3.21f, 4 },
    { 0, 5.34f, 5, 5, 0, 2, 9.5f, 5 },
    { 0, 0, 0, 2.07f, 10, 4, 7.6f, 5 },
    { 4.42f, 0, 2, 1.59f, 10, 2, 8.06f, 5 },
    { 5.01f, 5.17f, 1, 8.14f, 0, 5, 6.55f, 4 },
    { 10, 6.46f, 0, 0.69f, 10, 2, 8.94f, 5 },
    { 3.96f, 0, 1, 8.48f, 0, 3, 7.18f, 3 },
    { 5, 4.79f, 1, 5, 0, 2, 0.93f, 2 },
    { 3.84f, 0, 0, 1.32f, 10, 1, 9.41f, 4 },
    { 0, 10, 5, 10, 0, 3, 0, 1 },
    { 0, 10, 5, 10, 0, 4, 0, 0 },
    { 0, 10, 4, 9.78f, 0, 3, 0.38f, 3 },
    { 0, 0, 0, 10, 0, 1, 5, 2 },
    { 0, 0, 0, 0, 0, 2, 5, 2 },
    { 0, 0, 0, 5, 0, 2, 10, 5 },
    { 10, 0, 0, 5, 0, 2, 5, 2 },
};

// Requires exactly 31 programs. Input Gain is set to 4 dB first, and every program must leave it
// there while setting the nine equaliser values in programRows.
void checkPrograms (HostContext& host)
{
    auto instance = host.createInstance();
    if (! host.expect (instance != nullptr && prepareInstance (*instance, 48000.0, 64), "instance prepared"))
        return;
    if (! host.expect (instance->getNumPrograms() == 31, "31 programs, got " + juce::String (instance->getNumPrograms())))
        return;

    // A program leaves everything but the equaliser alone.
    setParameterText (*instance, "Input Gain", "4.0 dB");
    play (*instance, 2, 64, 64, [] (int, int) { return 0.0f; });

    for (int i = 0; i < 31; ++i)
    {
        const auto name = instance->getProgramName (i);
        // Each name must begin with its index padded to two digits, followed by the separator
        // given in UTF-8. For example, program 7 must start with "07".
        host.expect (name.startsWith (juce::String (i).paddedLeft ('0', 2) + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "))),
                     "program name " + name);

        instance->setCurrentProgram (i);
        // A short block after setCurrentProgram gives the processor a chance to apply the program
        // before its state is saved.
        play (*instance, 2, 64, 64, [] (int, int) { return 0.0f; });

        // JUCE's hosting does not mirror parameter changes that a plug-in makes
        // itself, so the values are read from the plug-in's own state.
        juce::MemoryBlock state;
        instance->getStateInformation (state);
        const auto xml = pluginStateXml (componentState (state));
        if (! host.expect (xml != nullptr, "state readable"))
            return;
        // Reads a parameter's value from the child element whose id attribute matches, in the
        // plug-in's saved XML.
        const auto value = [&] (const char* id) { return (float) xml->getChildByAttribute ("id", id)->getDoubleAttribute ("value"); };

        const auto& row = programRows[i];
        const std::pair<const char*, float> expected[] = {
            { "lowBoost", row.lowBoost },
            { "lowAtten", row.lowAtten },
            { "lowFreq", (float) row.lowPosition },
            { "lowAttenFreq", (float) row.lowPosition },
            { "midLevel", row.midLevel },
            { "midWidth", row.midWidth },
            { "midFreq", (float) row.midFreq },
            { "highLevel", row.highLevel },
            { "highFreq", (float) row.highFreq },
            { "gainIn", 4.0f },
        };
        // Each value must lie within 1e-4 of the row's value, or of 4.0 for gainIn.
        for (const auto& [id, v] : expected)
            host.expect (std::abs (value (id) - v) < 1.0e-4f,
                         "program " + juce::String (i) + " " + id + " " + juce::String (value (id)) + ", expected " + juce::String (v));
    }
}
} // namespace

// Names each check and pairs it with its function. The host tool gets this list.
std::vector<HostCheck> audioHostChecks()
{
    return {
        { "latency", checkLatency },
        { "host bypass", checkHostBypass },
        { "bus widths", checkBusWidths },
        { "mid and side modes", checkMidSideModes },
        { "non-finite input", checkNonFiniteInput },
        { "block sizes", checkBlockSizes },
        { "programs", checkPrograms },
    };
}
