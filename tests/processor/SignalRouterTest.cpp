#include "processor/SignalRouter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace tarvshell;

namespace
{
// Stands in for the engine: scales every channel it is given by a gain that
// depends on the channel's position in the call, and counts resets.
struct ScalingEngine
{
    // The gain follows the order within the call, not the bus channel, so a swapped routing shows
    // up as channel 1 scaled by 2 and channel 0 by 3.
    float gains[2] { 2.0f, 3.0f };
    int resets = 0;
    int calls = 0;
    int lastChannels = 0;
    // Recorded so a test can check that the engine received the bus's own storage rather than a
    // separate buffer.
    const float* lastFirstPointer = nullptr;

    void process (float* const* channels, int numChannels, int numSamples)
    {
        ++calls;
        lastChannels = numChannels;
        lastFirstPointer = channels[0];
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                channels[c][i] *= gains[c];
    }

    // Counted so the change tests can prove the engine is reset exactly once per switch of
    // routing.
    void resetWithoutFadeIn() { ++resets; }
};

// Mode defaults to 0, so word (0, 1) equals 33 (0x021), the plain stereo pair the fixture often
// prepares with.
constexpr std::uint32_t word (int channelL, int channelR, int mode = 0)
{
    return SignalRouter::encode (channelL, channelR, mode);
}

// A bus of distinct, easily told apart signals: channel c, sample t -> (c + 1) + t / 1000.
class Bus
{
public:
    // Every sample is filled from input, so a test can recompute any expected value, including a
    // delayed one, from channel and time alone.
    Bus (int channels, int samples) : data ((size_t) channels, std::vector<float> ((size_t) samples))
    {
        for (int c = 0; c < channels; ++c)
            for (int t = 0; t < samples; ++t)
                data[(size_t) c][(size_t) t] = input (c, t);
        for (auto& channel : data)
            pointers.push_back (channel.data());
    }

    // Negative times read as silence, which is what a delay line gives before it has been filled:
    // with a latency of 5, output sample 3 of a delayed channel expects input (c, -2) = 0.
    static float input (int c, int t) { return t < 0 ? 0.0f : (float) (c + 1) + (float) t / 1000.0f; }

    // Returns pointers offset by start into each channel. The array lives in offset, so it stays
    // valid only until the next call to chunk, and each process call therefore builds its own.
    float* const* chunk (int start)
    {
        offset.clear();
        for (auto* p : pointers)
            offset.push_back (p + start);
        return offset.data();
    }

    float at (int c, int t) const { return data[(size_t) c][(size_t) t]; }
    int channels() const { return (int) data.size(); }

private:
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers, offset;
};

struct RouterFixture : ::testing::Test
{
    SignalRouter router;
    ScalingEngine engine;

    // The word is requested before prepare, so the routing is in force from the first sample
    // without a fade; the stereo and swap tests expect full engine gain from sample 0.
    void prepare (std::uint32_t w, int channels, int chunk = 64, double rate = 48000.0)
    {
        router.requestRouting (w);
        router.prepare (rate, channels, chunk);
    }

    // Walks the bus in chunks and shortens the last one: 64 samples in chunks of 16 give four full
    // calls, while 70 would end with a call of 6.
    void run (Bus& bus, int samples, int chunk, int latency)
    {
        for (int start = 0; start < samples; start += chunk)
            router.process (bus.chunk (start), bus.channels(), std::min (chunk, samples - start), latency, engine);
    }
};
} // namespace

// The expected words show the packing. Each path stores its channel plus one in four bits, left
// lowest, so -1 (none) is 0, and the mode sits in the two bits above; {7, 6, 2} gives 8, 7 and 2,
// which is 0x278. Out-of-range values are masked to their field.
TEST (SignalRouterEncode, EachValueStaysInItsField)
{
    const struct
    {
        int left, right, mode;
        std::uint32_t expected;
    } cases[] = {
        { 0, 1, 0, 0x021 },
        { -1, -1, 0, 0x000 },
        { 7, 6, 2, 0x278 },
        { 14, 14, 3, 0x3FF },
        { 15, 0, 0, 0x010 }, // 16 wraps to 0 rather than carry into the second path
        { 0, 15, 1, 0x101 }, // nor into the mode
        { 0, 1, 4, 0x021 },  // nor beyond it
    };
    for (const auto& c : cases)
        EXPECT_EQ (SignalRouter::encode (c.left, c.right, c.mode), c.expected) << c.left << " " << c.right << " " << c.mode;
}

// Decoding checks the word against the bus width. A path naming a channel at or beyond the width
// becomes -1, and a nonzero mode survives only if both paths remain. In 0x3FF both fields name
// channel 14, which is beyond an 8-channel bus.
TEST (SignalRouterDecode, SelectionsForBusSizes)
{
    const struct
    {
        std::uint32_t w;
        int channels;
        int left, right, mode;
    } cases[] = {
        { 33, 2, 0, 1, 0 },
        { word (1, 0), 2, 1, 0, 0 },
        { word (0, 1, 1), 2, 0, 1, 1 },
        { word (0, 1, 2), 2, 0, 1, 2 },
        { word (0, -1, 2), 2, 0, -1, 0 }, // mode needs both paths
        { word (0, 1), 1, 0, -1, 0 },     // a mono bus has no second path
        { word (2, 3), 2, -1, -1, 0 },    // channels beyond the bus are none
        { word (2, 3, 1), 6, 2, 3, 1 },
        { word (7, 6), 8, 7, 6, 0 },
        { 0x3FF, 8, -1, -1, 0 },        // 15 is beyond any bus
        { word (0, 1, 3), 2, 0, 1, 3 }, // processed as the side
    };
    for (const auto& c : cases)
    {
        const auto s = SignalRouter::decode (c.w, c.channels);
        EXPECT_EQ (s.left, c.left) << c.w;
        EXPECT_EQ (s.right, c.right) << c.w;
        EXPECT_EQ (s.mode, c.mode) << c.w;
    }
}

TEST_F (RouterFixture, StereoPairGoesToTheEngineInPlace)
{
    prepare (33, 2);
    Bus bus (2, 64);
    const float* first = bus.chunk (0)[0];
    router.process (bus.chunk (0), 2, 64, 10, engine);

    EXPECT_EQ (engine.lastChannels, 2);
    // The engine got the bus's own channel 0 pointer, so processing happened in place with no
    // copy.
    EXPECT_EQ (engine.lastFirstPointer, first);
    for (int t = 0; t < 64; ++t)
    {
        EXPECT_FLOAT_EQ (bus.at (0, t), 2.0f * Bus::input (0, t));
        EXPECT_FLOAT_EQ (bus.at (1, t), 3.0f * Bus::input (1, t));
    }
}

TEST_F (RouterFixture, SwappedPairIsProcessedAndWrittenBackAsRouted)
{
    // After the swap the engine's first input is bus channel 1, so once written back channel 1
    // carries gain 2 and channel 0 gain 3.
    prepare (word (1, 0), 2);
    Bus bus (2, 64);
    router.process (bus.chunk (0), 2, 64, 10, engine);

    // Channel 1 feeds the engine's first input, channel 0 its second.
    for (int t = 0; t < 64; ++t)
    {
        EXPECT_FLOAT_EQ (bus.at (1, t), 2.0f * Bus::input (1, t));
        EXPECT_FLOAT_EQ (bus.at (0, t), 3.0f * Bus::input (0, t));
    }
}

// In mode 1 the mid, (L + R) / 2, goes through the engine at gain 2 while the side, (L - R) / 2,
// is delayed by the latency; mode 2 swaps the roles. Both decode as L = M + S and R = M - S, so
// with a latency of 7 output t mixes the processed half at t with the other half at t - 7.
TEST_F (RouterFixture, MidAndSideModesProcessOneHalfAndDelayTheOther)
{
    constexpr int latency = 7;
    for (int mode : { 1, 2 })
    {
        // A fresh router per mode keeps the delay contents and peaks of mode 1 out of mode 2.
        SignalRouter r;
        r.requestRouting (word (0, 1, mode));
        r.prepare (48000.0, 2, 32);
        ScalingEngine e;
        Bus bus (2, 128);
        for (int start = 0; start < 128; start += 32)
            r.process (bus.chunk (start), 2, 32, latency, e);

        for (int t = 0; t < 128; ++t)
        {
            const float m = (Bus::input (1, t) + Bus::input (0, t)) * 0.5f;
            const float s = (Bus::input (0, t) - Bus::input (1, t)) * 0.5f;
            const float mDelayed = (Bus::input (1, t - latency) + Bus::input (0, t - latency)) * 0.5f;
            const float sDelayed = (Bus::input (0, t - latency) - Bus::input (1, t - latency)) * 0.5f;
            if (mode == 1)
            {
                EXPECT_FLOAT_EQ (bus.at (0, t), sDelayed + 2.0f * m) << t;
                EXPECT_FLOAT_EQ (bus.at (1, t), 2.0f * m - sDelayed) << t;
            }
            else
            {
                EXPECT_FLOAT_EQ (bus.at (0, t), 2.0f * s + mDelayed) << t;
                EXPECT_FLOAT_EQ (bus.at (1, t), mDelayed - 2.0f * s) << t;
            }
        }

        // The mid of these inputs is about 1.5, hence above 1. The side is negative, yet its peak
        // is above 0, so peaks are magnitudes. Both channels are routed, so the unrouted cell
        // stays 0.
        EXPECT_GT (r.takePeak (SignalRouter::peakMidIn), 1.0f);
        EXPECT_GT (r.takePeak (SignalRouter::peakSideIn), 0.0f);
        EXPECT_GT (r.takePeak (SignalRouter::peakPairOut), 0.0f);
        EXPECT_EQ (r.takePeak (SignalRouter::peakMidIn), 0.0f) << "taken cells restart from 0";
        EXPECT_EQ (r.takePeak (SignalRouter::peakUnrouted), 0.0f);
    }
}

TEST_F (RouterFixture, OnePathOnAPairDelaysTheOtherChannel)
{
    constexpr int latency = 5;
    // With only the left path, channel 0 alone goes to the engine, and channel 1 bypasses it,
    // delayed by the latency.
    prepare (word (0, -1), 2, 16);
    Bus bus (2, 64);
    run (bus, 64, 16, latency);

    for (int t = 0; t < 64; ++t)
    {
        EXPECT_FLOAT_EQ (bus.at (0, t), 2.0f * Bus::input (0, t));
        // Exact equality: at a steady latency the delay copies samples without interpolation.
        EXPECT_EQ (bus.at (1, t), Bus::input (1, t - latency));
    }
    // The signal rises with t, so the unrouted peak is the last delayed sample passed, input (1,
    // 58) = 2.058.
    EXPECT_FLOAT_EQ (router.takePeak (SignalRouter::peakUnrouted), Bus::input (1, 63 - latency));
}

TEST_F (RouterFixture, UnroutedChannelsOfAWideBusStayAlignedExactly)
{
    const struct
    {
        int latency, expectedDelay;
    } cases[] = { { 12, 12 }, { 0, 0 }, { 5000, 1023 }, { -4, 0 } };
    for (const auto& c : cases)
    {
        SignalRouter r;
        r.requestRouting (word (2, 3));
        r.prepare (48000.0, 6, 512);
        ScalingEngine e;
        Bus bus (6, 3000);
        for (int start = 0; start < 3000; start += 512)
            r.process (bus.chunk (start), 6, std::min (512, 3000 - start), c.latency, e);

        // Channels 0, 1, 4 and 5 lie outside the routed pair, and each must come out delayed by
        // the same amount, sample for sample.
        for (int ch : { 0, 1, 4, 5 })
            for (int t = 0; t < 3000; ++t)
                ASSERT_EQ (bus.at (ch, t), Bus::input (ch, t - c.expectedDelay)) << "channel " << ch << " sample " << t;
        for (int t = 0; t < 3000; ++t)
        {
            ASSERT_FLOAT_EQ (bus.at (2, t), 2.0f * Bus::input (2, t));
            ASSERT_FLOAT_EQ (bus.at (3, t), 3.0f * Bus::input (3, t));
        }
    }
}

TEST_F (RouterFixture, ChangeFadesOutSwitchesWhereTheFadeOutEndsAndFadesInTheNewRouting)
{
    // One long chunk holds the whole change: 480 samples out, the switch, 960 in.
    prepare (33, 2, 4096);
    Bus bus (2, 4096);
    router.requestRouting (word (1, 0));
    router.process (bus.chunk (0), 2, 4096, 0, engine);

    // The engine is reset once, at the switch point, and the new word is active with no fade left
    // pending.
    EXPECT_EQ (engine.resets, 1);
    EXPECT_EQ (router.getActiveWord(), word (1, 0));
    EXPECT_FALSE (router.isFading());

    for (int t = 0; t < 4096; ++t)
    {
        float oldL = 2.0f * Bus::input (0, t), oldR = 3.0f * Bus::input (1, t);
        float newL = 3.0f * Bus::input (0, t), newR = 2.0f * Bus::input (1, t);
        // The ramps are linear. At t = 240 the old routing plays at gain 0.5; at t = 960 the new
        // one is at (960 - 480) / 960 = 0.5.
        if (t < 480)
        {
            const float g = 1.0f - (float) t / 480.0f;
            ASSERT_FLOAT_EQ (bus.at (0, t), oldL * g) << t;
            ASSERT_FLOAT_EQ (bus.at (1, t), oldR * g) << t;
        }
        else
        {
            const float g = t < 480 + 960 ? (float) (t - 480) / 960.0f : 1.0f;
            ASSERT_FLOAT_EQ (bus.at (0, t), newL * g) << t;
            ASSERT_FLOAT_EQ (bus.at (1, t), newR * g) << t;
        }
    }
}

TEST_F (RouterFixture, TwoChangesInOneFadeOutSwitchOnceToTheNewer)
{
    prepare (33, 2, 64);
    Bus bus (2, 64 * 40);
    // A second request that arrives while the first change is still fading out replaces it. The
    // engine is reset only once, and the router ends on the later word.
    router.requestRouting (word (1, 0));
    router.process (bus.chunk (0), 2, 64, 0, engine);
    router.requestRouting (word (0, 1, 1));
    for (int b = 1; b < 40; ++b)
        router.process (bus.chunk (b * 64), 2, 64, 0, engine);

    EXPECT_EQ (engine.resets, 1);
    EXPECT_EQ (router.getActiveWord(), word (0, 1, 1));
    // At 48 kHz the fade-out is 480 samples and the fade-in 960, the same lengths the
    // single-change test traces.
    EXPECT_EQ (router.getFadeOutLength(), 480);
    EXPECT_EQ (router.getFadeInLength(), 960);
}

TEST_F (RouterFixture, LatencyChangeCrossFadesTheDelayedChannelsAndThenDelaysExactly)
{
    // Channel 1 passes delayed, and in mid mode the side too; the engine's latency
    // moves from 8 to 40 samples between chunks.
    for (const std::uint32_t w : { word (0, -1), word (0, 1, 1) })
    {
        prepare (w, 2, 64);
        Bus bus (2, 64 * 20);
        run (bus, 64 * 4, 64, 8);
        for (int start = 64 * 4; start < 64 * 20; start += 64)
            router.process (bus.chunk (start), 2, 64, 40, engine);

        const int change = 64 * 4, fade = router.getFadeOutLength();
        // Expected channel 1 for a given delay. With one path it is the bypassed channel itself;
        // in mid mode it is the right output, the processed mid at gain 2 minus the side delayed
        // by that amount.
        auto expected = [w] (int t, int delay) {
            if (w == word (0, -1))
                return Bus::input (1, t - delay);
            const float side = (Bus::input (0, t - delay) - Bus::input (1, t - delay)) * 0.5f;
            return 2.0f * (Bus::input (0, t) + Bus::input (1, t)) * 0.5f - side;
        };

        for (int t = 0; t < change; ++t)
            ASSERT_FLOAT_EQ (bus.at (1, t), expected (t, 8)) << w << " " << t;
        // During the cross-fade, which lasts one fade-out length, the output must lie between the
        // old and new delayed signals, within a small rounding tolerance.
        for (int t = change; t < change + fade; ++t)
        {
            // Between the two delayed signals: never a jump from one to the other.
            const float a = expected (t, 8), b = expected (t, 40);
            ASSERT_GE (bus.at (1, t), std::min (a, b) - 1.0e-5f) << w << " " << t;
            ASSERT_LE (bus.at (1, t), std::max (a, b) + 1.0e-5f) << w << " " << t;
        }
        // The cross-fade starts from the old delay, so the first sample after the change shows no
        // step.
        EXPECT_LT (std::abs (bus.at (1, change) - expected (change, 8)), 0.001f) << w;
        for (int t = change + fade; t < 64 * 20; ++t)
            ASSERT_FLOAT_EQ (bus.at (1, t), expected (t, 40)) << w << " " << t;
    }
}

TEST_F (RouterFixture, FadeInWaitsForTheResetEngineToFillItsLatency)
{
    prepare (33, 2, 4096);
    Bus bus (2, 4096);
    // A 16-sample chunk comes first, so the change starts at sample 16 of the bus. At latency 100
    // the reset engine gives 100 samples of silence before the new routing fades in.
    router.process (bus.chunk (0), 2, 16, 100, engine);
    router.requestRouting (word (1, 0));
    router.process (bus.chunk (16), 2, 4096 - 16, 100, engine);

    // Out over 480 samples, silent for the 100 samples of latency, then in over 960.
    const int in = 16 + 480 + 100;
    // Here in = 16 + 480 + 100 = 596, so at t = 1076 the fade-in gain is (1076 - 596) / 960 = 0.5.
    for (int t = 16 + 480; t < in; ++t)
        ASSERT_EQ (bus.at (0, t), 0.0f) << t;
    for (int t = in; t < in + 960; ++t)
        ASSERT_FLOAT_EQ (bus.at (0, t), 3.0f * Bus::input (0, t) * (float) (t - in) / 960.0f) << t;
    EXPECT_FALSE (router.isFading());
}

TEST_F (RouterFixture, PreparedAgainTheDelayedChannelsGoOnWhereTheyWere)
{
    prepare (word (0, -1), 2, 64);
    Bus bus (2, 64 * 4);
    run (bus, 64 * 2, 64, 20);
    // Preparing again with the same settings keeps the delay contents, so the samples just after
    // 128 still carry input from before the prepare, delayed by 20. The chunk of 128 that follows
    // is also longer than the 64 prepared.
    router.prepare (48000.0, 2, 64);
    router.process (bus.chunk (128), 2, 128, 20, engine);
    for (int t = 20; t < 64 * 4; ++t)
        ASSERT_EQ (bus.at (1, t), Bus::input (1, t - 20)) << t;
}

TEST_F (RouterFixture, UnpreparedRouterPassesAudioAndUnknownCellsReadZero)
{
    Bus bus (2, 32);
    router.process (bus.chunk (0), 2, 32, 10, engine);
    // Without prepare the engine is never called, and the bus comes back unchanged.
    EXPECT_EQ (engine.calls, 0);
    EXPECT_EQ (bus.at (0, 5), Bus::input (0, 5));

    // Cells outside the router's range, negative or too high, read as 0.
    for (int cell : { -1, 6, 1000 })
        EXPECT_EQ (router.takePeak (cell), 0.0f);
}

TEST_F (RouterFixture, ClearedDelaysForgetWhatTheyHeld)
{
    prepare (word (0, -1), 2, 16);
    Bus bus (2, 16);
    router.process (bus.chunk (0), 2, 16, 8, engine);
    // Clearing empties the delay line. In the next chunk, channel 1's first 8 samples are silence
    // and sample 8 is the new bus's first sample.
    router.clearDelays();

    Bus next (2, 16);
    router.process (next.chunk (0), 2, 16, 8, engine);
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ (next.at (1, t), 0.0f);
    EXPECT_EQ (next.at (1, 8), Bus::input (1, 0));
}

TEST (SignalRouterRobustness, AnyWordLatencyAndSizeStaysInsideTheBuffers)
{
    // A fixed seed makes any failing trial repeat.
    std::mt19937 random (99);
    for (int trial = 0; trial < 300; ++trial)
    {
        const int prepared = 1 + (int) (random() % 8);
        const int chunk = 1 + (int) (random() % 300);
        SignalRouter router;
        router.requestRouting ((std::uint32_t) random());
        router.prepare (8000.0 + (double) (random() % 400000), prepared, chunk);
        ScalingEngine engine;

        for (int b = 0; b < 6; ++b)
        {
            if (random() % 2 == 0)
                router.requestRouting ((std::uint32_t) random());
            // Channel counts run from 0 to 10 against a prepared width of 1 to 8, and n from 0 up
            // to the prepared chunk. The Bus is at least 1 by 1, so its pointers exist even when
            // the router is given 0 channels or 0 samples.
            const int given = (int) (random() % 11); // may differ from the prepared width
            const int n = (int) (random() % (unsigned) (chunk + 1));
            Bus bus (std::max (given, 1), std::max (n, 1));
            // Latencies run from -500 to 2499, which includes negative values and values above the
            // 1023 seen clamped at 48 kHz.
            const int latency = (int) (random() % 3000) - 500;
            router.process (bus.chunk (0), given, n, latency, engine);
            for (int c = 0; c < bus.channels(); ++c)
                for (int t = 0; t < n; ++t)
                    ASSERT_TRUE (std::isfinite (bus.at (c, t)));
        }
        // Whatever words were requested, the active one decodes within the prepared width, with a
        // mode of at most 3.
        const auto s = SignalRouter::decode (router.getActiveWord(), prepared);
        EXPECT_LT (s.left, prepared);
        EXPECT_LT (s.right, prepared);
        EXPECT_LE (s.mode, 3);
    }
}
