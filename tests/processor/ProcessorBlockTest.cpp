/*
 * Exercises TarvelProcessor's audio callback and its timer-driven talk with the host: latency
 * reporting, gain-link write-back, bypass, recovery from non-finite input, block-size
 * independence, analyser rings, channel routing and calibration. Most tests share the fixture's
 * processor, while those needing a fresh instance or another bus width build their own. Audio
 * comes from blockPlayer::play fed with the shared tone, so expected output can be recomputed per
 * sample as tone (channel, index - latency). The usual order is prepareToPlay, then parameter
 * changes, then processBlock calls, then timerCallback, because several effects appear only after
 * a block has seen a change and the timer has published it.
 */
#include "BlockPlayer.h"
#include "TestTone.h"
#include "processor/TarvelProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tarvshell;

namespace
{
using processorTest::tone;

// Runs `total` samples of the tone through `p` in blocks of `block`, returns channel-major output.
blockPlayer::Output run (TarvelProcessor& p, int channels, int total, int block, bool bypassed = false)
{
    // The bypassed flag is passed on unchanged; the host-bypass test shows it makes the processor
    // report hostBypassed.
    return blockPlayer::play (p, channels, total, block, tone, bypassed);
}

// Counts the parameter-value notifications the processor sends its listeners; tests zero count
// right before the step they measure.
struct HostNotifications : juce::AudioProcessorListener
{
    int count = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++count; }
    // Structural change notices are ignored, so only parameter writes such as the gain write-back
    // raise count.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

// Shared fixture: one processor plus helpers to run a silent block or set a bus width.
struct ProcessorBlockTest : ::testing::Test
{
    // Declared before processor, so JUCE is set up before the processor is built and is shut down
    // only after it is destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
    TarvelProcessor processor;

    // A silent stereo block whose only purpose is to let the processor observe parameter changes,
    // which the tests show take effect inside processBlock.
    void block (int n = 256)
    {
        juce::AudioBuffer<float> buffer (2, n);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    // Sets one input and one output bus of equal discrete width; a failed ASSERT_TRUE returns only
    // from this helper, so the calling test continues.
    void setBusChannels (TarvelProcessor& p, int channels)
    {
        const auto set = juce::AudioChannelSet::discreteChannels (channels);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        ASSERT_TRUE (p.setBusesLayout (layout));
    }
};
} // namespace

// Before prepareToPlay both callbacks must leave the buffer as filled, checked at sample 123 of
// channel 0.
TEST_F (ProcessorBlockTest, ProcessingBeforePreparationLeavesTheAudioAlone)
{
    juce::AudioBuffer<float> buffer (2, 300);
    for (int i = 0; i < 300; ++i)
        buffer.setSample (0, i, tone (0, i));
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    processor.processBlockBypassed (buffer, midi);
    EXPECT_EQ (buffer.getSample (0, 123), tone (0, 123));
}

// Each prepareToPlay replaces the reported latency, so one processor is prepared at each rate in
// turn; publishedSampleRate must follow every preparation.
TEST_F (ProcessorBlockTest, LatencyIsReportedAtPreparation)
{
    const struct
    {
        double rate;
        int latency;
    } cases[] = {
        { 44100.0, 72 },
        { 48000.0, 72 },
        { 88200.0, 73 },
        { 96000.0, 43 },
        { 192000.0, 12 },
        { 384000.0, 0 },
    };
    for (const auto& c : cases)
    {
        processor.prepareToPlay (c.rate, 512);
        EXPECT_EQ (processor.getLatencySamples(), c.latency) << c.rate;
        EXPECT_DOUBLE_EQ (processor.publishedSampleRate.load(), c.rate);
    }
}

// With economy already on, prepareToPlay reports its latency directly, 4 samples at 48 kHz and 2
// at 96 kHz, with no timer tick needed.
TEST_F (ProcessorBlockTest, PreparedInEconomyReportsTheEconomyLatencyAtOnce)
{
    processor.setParameterValue ("economy", 1.0f);
    processor.prepareToPlay (48000.0, 256);
    EXPECT_EQ (processor.getLatencySamples(), 4);
    processor.prepareToPlay (96000.0, 256);
    EXPECT_EQ (processor.getLatencySamples(), 2);
}

// Economy switched on after preparation: the blocks let the engine take the change, and the
// host-visible latency moves only once timerCallback runs.
TEST_F (ProcessorBlockTest, EconomyLatencyReachesTheHostThroughTheTimer)
{
    processor.prepareToPlay (48000.0, 256);
    processor.setParameterValue ("economy", 1.0f);
    for (int b = 0; b < 10; ++b)
        block();
    processor.timerCallback();
    EXPECT_EQ (processor.getLatencySamples(), 4);
}

TEST_F (ProcessorBlockTest, TimerOnAThreadTheFrameworkStartedLeavesTheLatencyToTheNextPreparation)
{
    // JUCE's VST3 wrapper on Linux runs the timer on a thread of its own until an
    // editor joins the host's run loop; the host reads the latency on its own
    // threads meanwhile, so it is told only when it prepares the plug-in.
    processor.prepareToPlay (48000.0, 256);
    processor.setParameterValue ("economy", 1.0f);
    for (int b = 0; b < 10; ++b)
        block();
    // The engine already uses the economy latency while the host-facing value is still the
    // prepared one.
    ASSERT_EQ (processor.getEngine().getLatency(), 4);

    // Calls timerCallback from a juce::Thread started here, not from the message thread.
    struct PluginsMessageThread : juce::Thread
    {
        explicit PluginsMessageThread (TarvelProcessor& p) : juce::Thread ("plug-in message thread"), processor (p) {}
        void run() override { processor.timerCallback(); }
        TarvelProcessor& processor;
    } pluginsThread (processor);
    pluginsThread.startThread();
    ASSERT_TRUE (pluginsThread.waitForThreadToExit (10000));
    // From that thread the timer leaves the host-facing latency at the prepared 72 samples.
    EXPECT_EQ (processor.getLatencySamples(), 72);

    // The next preparation is where the engine's 4 samples reach the host.
    processor.prepareToPlay (48000.0, 256);
    EXPECT_EQ (processor.getLatencySamples(), 4);
}

TEST_F (ProcessorBlockTest, ReleasedLinkIsWrittenBackOnceAndThenLeftAlone)
{
    processor.prepareToPlay (48000.0, 256);
    HostNotifications host;
    processor.addListener (&host);

    processor.setParameterValue ("gainLink", 0.0f);
    block();
    processor.setParameterValue ("gainIn", 3.0f);
    processor.setParameterValue ("gainOut", -2.0f);
    processor.setParameterValue ("gainLink", 1.0f);
    block(); // offset 1 dB
    // With the link on, the output follows the input inverted plus the 1 dB offset taken at link
    // time (-2 - (-3) = 1), so gainIn 6 gives -6 + 1 = -5.
    processor.setParameterValue ("gainIn", 6.0f);
    block();
    EXPECT_DOUBLE_EQ (processor.effectiveOutputDb.load(), -5.0);

    // Releasing the link holds the linked -5 dB on the output although gainOut itself was last set
    // to -2.
    processor.setParameterValue ("gainLink", 0.0f);
    block();
    EXPECT_TRUE (processor.holdingOutputShown.load());
    EXPECT_DOUBLE_EQ (processor.effectiveOutputDb.load(), -5.0);

    // The timer writes the held -5 into gainOut and notifies listeners exactly once.
    host.count = 0;
    processor.timerCallback();
    EXPECT_EQ (host.count, 1);
    EXPECT_FLOAT_EQ (processor.getParameterSnapshot().gainOut, -5.0f);

    // Once a block sees gainOut equal to the held value the hold ends, and later ticks must not
    // write again, so the count stays at 1.
    block();
    EXPECT_FALSE (processor.holdingOutputShown.load());
    for (int tick = 0; tick < 5; ++tick)
    {
        block();
        processor.timerCallback();
    }
    EXPECT_EQ (host.count, 1);
    processor.removeListener (&host);
}

TEST_F (ProcessorBlockTest, OutputGainMovedAfterTheReleaseIsNeverOverwrittenByTheHeldGain)
{
    // The host releases the link and then sets "gainOut" itself, one parameter
    // at a time: before the next block, or after some blocks have seen it.
    for (const int blocksBeforeTheTick : { 0, 1, 5 })
    {
        SCOPED_TRACE (blocksBeforeTheTick);
        TarvelProcessor p;
        p.prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        auto run = [&] {
            buffer.clear();
            p.processBlock (buffer, midi);
        };

        // Each pass uses a fresh processor so the three cases start from the same state.
        p.setParameterValue ("gainIn", 3.0f);
        run(); // linked: the output follows at -3 dB
        p.setParameterValue ("gainLink", 0.0f);
        run(); // released: -3 dB held, to be written back
        // The host's own move lands after the release, either before any block or after 1 or 5
        // blocks have seen it, and ahead of the timer's write-back in every case.
        p.setParameterValue ("gainOut", -12.0f);
        for (int b = 0; b < blocksBeforeTheTick; ++b)
            run();

        // Three ticks with blocks between them give any write-back the chance to run; none may
        // replace -12 and none may stay pending.
        for (int tick = 0; tick < 3; ++tick)
        {
            p.timerCallback();
            run();
        }
        EXPECT_FLOAT_EQ (p.getParameterSnapshot().gainOut, -12.0f);
        EXPECT_DOUBLE_EQ (p.effectiveOutputDb.load(), -12.0);
        EXPECT_FALSE (p.getPublishedValues().gainWriteBackPending);
    }
}

TEST_F (ProcessorBlockTest, HoldOnTheValueGainOutAlreadyReadsNotifiesNobody)
{
    processor.prepareToPlay (48000.0, 256);
    HostNotifications host;
    processor.addListener (&host);

    // With gainIn at 0, linking captures an offset of -5 - 0 = -5, so the held output on release
    // equals what gainOut already reads.
    processor.setParameterValue ("gainOut", -5.0f);
    processor.setParameterValue ("gainLink", 0.0f);
    block();
    processor.setParameterValue ("gainLink", 1.0f);
    block(); // offset -5
    processor.setParameterValue ("gainLink", 0.0f);
    // Since the held value matches gainOut, ten ticks must send no notification while the hold
    // stays shown at -5 dB.
    host.count = 0;
    for (int tick = 0; tick < 10; ++tick)
    {
        block();
        processor.timerCallback();
    }
    EXPECT_EQ (host.count, 0);
    EXPECT_TRUE (processor.holdingOutputShown.load());
    EXPECT_DOUBLE_EQ (processor.effectiveOutputDb.load(), -5.0);
    processor.removeListener (&host);
}

TEST_F (ProcessorBlockTest, NonFiniteBlockComesOutSilentAndTheNextIsProcessed)
{
    // Runs once with both channels routed and once with only channel 0 routed.
    for (const bool oneRoutedChannel : { false, true })
    {
        TarvelProcessor p;
        p.prepareToPlay (48000.0, 512);
        if (oneRoutedChannel)
            p.setChannels (0, -1);
        // 4096 samples first, as the analyser test does to get through the routing fade.
        run (p, 2, 4096, 512);

        for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        {
            juce::AudioBuffer<float> buffer (2, 512);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (c, i, tone (c, i));
            // A single NaN or infinity at sample 100 of channel 0.
            buffer.setSample (0, 100, bad);
            juce::MidiBuffer midi;
            p.processBlock (buffer, midi);
            // The whole 512-sample channel 0 of that block must come out as exact zeros.
            EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);

            // The following 2048 samples must be finite on both channels and peak above 0.05,
            // showing processing resumed rather than staying muted.
            const auto next = run (p, 2, 2048, 512);
            for (int c = 0; c < 2; ++c)
            {
                float peak = 0.0f;
                for (float x : next[(size_t) c])
                {
                    ASSERT_TRUE (std::isfinite (x)) << "channel " << c;
                    peak = std::max (peak, std::abs (x));
                }
                EXPECT_GT (peak, 0.05f) << "channel " << c << " processed again";
            }
        }
    }
}

TEST_F (ProcessorBlockTest, BlockSizesGiveTheSameOutput)
{
    std::vector<std::vector<float>> reference;
    // The first size, 4096, becomes the reference; every other size, down to single samples and
    // the odd 7, must match it bit for bit with the same prepared block size.
    for (int size : { 4096, 1, 7, 64, 512 })
    {
        TarvelProcessor p;
        p.setParameterValue ("lowBoost", 6.0f);
        p.setParameterValue ("highLevel", 8.0f);
        p.prepareToPlay (48000.0, size);
        const auto out = run (p, 2, 6000, size);
        if (reference.empty())
            reference = out;
        else
            for (int c = 0; c < 2; ++c)
                for (int t = 0; t < 6000; ++t)
                    ASSERT_EQ (out[(size_t) c][(size_t) t], reference[(size_t) c][(size_t) t]) << "block " << size << " channel " << c << " sample " << t;
    }

    // A host block longer than prepared is cut into prepared-size chunks.
    TarvelProcessor p;
    p.setParameterValue ("lowBoost", 6.0f);
    p.setParameterValue ("highLevel", 8.0f);
    p.prepareToPlay (48000.0, 512);
    // Prepared for 512 but fed 4096-sample host blocks, the output must still equal the reference.
    const auto chunked = run (p, 2, 6000, 4096);
    for (int c = 0; c < 2; ++c)
        for (int t = 0; t < 6000; ++t)
            ASSERT_EQ (chunked[(size_t) c][(size_t) t], reference[(size_t) c][(size_t) t]) << c << " " << t;
}

TEST_F (ProcessorBlockTest, HostBypassSettlesToTheInputDelayedByTheLatency)
{
    processor.prepareToPlay (48000.0, 512);
    const int latency = processor.getLatencySamples();
    // Every block takes the bypass path; checking from 960 + latency skips the 20 ms ramp (0.02 ×
    // 48000 = 960 samples) plus the delay with which its end reaches the output.
    const auto out = run (processor, 2, 9600, 512, true);
    EXPECT_TRUE (processor.hostBypassed.load());

    // After the 20 ms ramp, bit for bit.
    for (int c = 0; c < 2; ++c)
        for (int t = 960 + latency; t < 9600; ++t)
            ASSERT_EQ (out[(size_t) c][(size_t) t], tone (c, t - latency)) << c << " " << t;
}

TEST_F (ProcessorBlockTest, OwnBypassParameterDrivesTheBypassPath)
{
    // The processor supplies its own bypass parameter, kept out of getParameters so that list
    // still holds numParameters entries.
    auto* bypass = processor.getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (processor.getParameters().size(), TarvelProcessor::numParameters);
    EXPECT_FALSE (processor.getParameters().contains (bypass));

    processor.prepareToPlay (48000.0, 512);
    // Setting it to 1 sends ordinary processBlock calls down the bypass path, with no bypass flag
    // passed to run.
    bypass->setValueNotifyingHost (1.0f);
    const int latency = processor.getLatencySamples();
    const auto out = run (processor, 2, 4800, 512);
    EXPECT_TRUE (processor.hostBypassed.load());
    // Sample 4000 lies past the 960-sample ramp plus the latency, so the output is the exact
    // delayed input.
    EXPECT_EQ (out[0][4000], tone (0, 4000 - latency));

    // Clearing the parameter takes effect at the next block.
    bypass->setValueNotifyingHost (0.0f);
    block();
    EXPECT_FALSE (processor.hostBypassed.load());
}

TEST_F (ProcessorBlockTest, AnalyserRingsHoldTheRoutedMidAndSide)
{
    processor.prepareToPlay (48000.0, 512);
    // Only channel 0 is routed, so no second path feeds the side ring.
    processor.setChannels (0, -1);
    run (processor, 2, 4096, 512); // through the routing fade
    processor.analyzerEnabled.store (true);
    // Starting index for this run; the ring checks below index from it.
    const int start = processor.analyzerWriteIndex.load();
    const auto out = run (processor, 2, 1000, 500);

    // The write index advances by one per sample, 1000 over two 500-sample blocks.
    EXPECT_EQ (processor.analyzerWriteIndex.load(), start + 1000);
    for (int k = 0; k < 1000; ++k)
    {
        // Mid ring holds the routed output exactly and the side ring stays at zero.
        ASSERT_EQ (processor.analyzerMidRing[(size_t) (start + k)].load(), out[0][(size_t) k]);
        ASSERT_EQ (processor.analyzerSideRing[(size_t) (start + k)].load(), 0.0f);
    }

    // Disabled, the rings are not written and the index stays put.
    processor.analyzerEnabled.store (false);
    run (processor, 2, 100, 100);
    EXPECT_EQ (processor.analyzerWriteIndex.load(), start + 1000);
}

// The rings read the routing as the router does: on a mono bus a second path is
// none, so with no first path nothing is routed and nothing is shown.
TEST_F (ProcessorBlockTest, AnalyserRingsStaySilentWhereNothingIsRouted)
{
    TarvelProcessor mono;
    setBusChannels (mono, 1);
    // First path none, second path channel 0, which on a mono bus counts as none.
    mono.setChannels (-1, 0);
    mono.prepareToPlay (48000.0, 512);
    run (mono, 1, 4096, 512);
    mono.analyzerEnabled.store (true);
    const int start = mono.analyzerWriteIndex.load();
    run (mono, 1, 1000, 500);

    // The index still advances by 1000, but every mid value written is zero.
    EXPECT_EQ (mono.analyzerWriteIndex.load(), start + 1000);
    for (int k = 0; k < 1000; ++k)
        ASSERT_EQ (mono.analyzerMidRing[(size_t) (start + k)].load(), 0.0f) << k;
}

TEST_F (ProcessorBlockTest, ChannelChoiceAndNames)
{
    processor.setChannels (1, 1); // clash with channelL 0 and channelR 1
    EXPECT_EQ (processor.getChannelL(), 1);
    // Asking for channel 1 on both paths moves the other path onto the freed channel 0, swapping
    // them.
    EXPECT_EQ (processor.getChannelR(), 0);
    // The pending routing word reflects the new channels.
    EXPECT_EQ (processor.getRouter().getPendingWord(), 0x12u);

    // Channel 9 on a two-channel bus and -7 are both refused, leaving the swap in place, whereas
    // -1 below is accepted as unassigned.
    processor.setChannels (9, 0); // refused
    processor.setChannels (0, -7);
    EXPECT_EQ (processor.getChannelL(), 1);
    EXPECT_EQ (processor.getChannelR(), 0);

    processor.setChannels (0, -1);
    EXPECT_TRUE (processor.isChannelUnassigned (1));
    EXPECT_FALSE (processor.isChannelUnassigned (0));
    // Stereo routing is invalid once either path is unassigned.
    EXPECT_FALSE (processor.isStereoRoutingValid());

    // Names are one-based, with (L) or (R) added for routed channels; an unrouted or negative
    // index gets the plain form, so -3 gives "ch. -2".
    EXPECT_EQ (processor.getInputChannelName (0), "ch. 1 (L)");
    EXPECT_EQ (processor.getInputChannelName (1), "ch. 2 (R)");
    EXPECT_EQ (processor.getInputChannelName (4), "ch. 5");
    EXPECT_EQ (processor.getInputChannelName (-3), "ch. -2");

    TarvelProcessor mono;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (mono.setBusesLayout (layout));
    // stereoMode is written straight into the state tree and then pushed to the router by
    // updateRoutingWord.
    mono.getParameterState().state.setProperty ("stereoMode", 1, nullptr);
    mono.updateRoutingWord();
    EXPECT_FALSE (mono.isStereoRoutingValid());
    // On a mono bus the stereo mode is kept out of the word, leaving its bits above 8 at zero.
    EXPECT_EQ (mono.getRouter().getPendingWord() >> 8, 0u);
    // Channel 0 is still tagged as a routed path.
    EXPECT_TRUE (mono.getInputChannelName (0).startsWith ("ch. 1 ("));
}

TEST_F (ProcessorBlockTest, WideBusKeepsUnroutedChannelsExactlyDelayed)
{
    TarvelProcessor p;
    setBusChannels (p, 6);
    // Channels 2 and 3 are processed; the other four must only be delayed.
    p.setChannels (2, 3);
    p.prepareToPlay (48000.0, 512);
    const int latency = p.getLatencySamples();
    const auto out = run (p, 6, 4800, 512);
    // From t = latency on, each unrouted channel equals its input tone shifted by the latency, bit
    // for bit.
    for (int c : { 0, 1, 4, 5 })
        for (int t = latency; t < 4800; ++t)
            ASSERT_EQ (out[(size_t) c][(size_t) t], tone (c, t - latency)) << c << " " << t;
}

TEST_F (ProcessorBlockTest, CalibrationFollowsOnlyItsKey)
{
    // The default key; the solved resistance must be positive and differ from 4774.
    EXPECT_EQ (processor.getCalibrationKey(), "1111 1200 124 0");
    const double solved = processor.getCalibrationResistance();
    EXPECT_NE (solved, 4774.0);
    EXPECT_GT (solved, 0.0);

    // character and ferDose are not part of the key, so a timer tick changes neither the key nor
    // the resistance.
    processor.setParameterValue ("character", 5.0f);
    processor.setParameterValue ("ferDose", 9.0f);
    processor.timerCallback();
    EXPECT_EQ (processor.getCalibrationKey(), "1111 1200 124 0");
    EXPECT_EQ (processor.getCalibrationResistance(), solved);

    // rv1 appears in the key, so the tick recomputes both.
    processor.setParameterValue ("rv1", 900.0f);
    processor.timerCallback();
    EXPECT_EQ (processor.getCalibrationKey(), "1111 900 124 0");
    EXPECT_NE (processor.getCalibrationResistance(), solved);
}
