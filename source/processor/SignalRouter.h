#pragma once

#include "engine/FadeState.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace tarvshell
{

// Feeds one or two channels of a bus of up to eight through the engine: as a
// pair, as the pair's mid (side unprocessed) or as its side (mid unprocessed).
// Everything that is not processed is delayed by the engine's latency so that
// all channels stay time-aligned; when that latency changes, the delayed channels
// cross-fade from the old delay to the new one rather than jump. A routing change
// fades the output out, resets the engine, switches, waits while the reset engine
// fills its latency, and fades the new routing in.
//
// The routing word: bits 0-3 the first path's 1-based bus channel, bits 4-7 the
// second's (0 = none), bits 8-9 the stereo mode (0 pair, 1 mid processed,
// 2 side processed).
class SignalRouter
{
public:
    static constexpr int maxChannels = 8;
    static constexpr int ringLength = 1024;
    static constexpr int maxLatency = ringLength - 1;
    static constexpr std::uint32_t defaultWord = 33; // encode (0, 1, 0): channels 0 and 1, pair

    enum PeakCell
    {
        peakMidIn,
        peakSideIn,
        peakMidOut,
        peakSideOut,
        peakPairOut,
        peakUnrouted,
        numPeakCells
    };

    // The paths a routing word selects on a bus of `channels` channels.
    struct Selection
    {
        int left = -1;  // bus channel of the first path, -1 none
        int right = -1; // bus channel of the second path, -1 none
        int mode = 0;   // 0 pair, 1 mid processed, 2 side processed; 0 unless both paths are valid
    };

    // The routing word of a first and a second path (0-based bus channels, -1 none)
    // and a stereo mode. Each value is cut to its field, so that one out of range
    // never spills into its neighbour's bits.
    static constexpr std::uint32_t encode (int left, int right, int mode) noexcept
    {
        return ((std::uint32_t) (left + 1) & 15u) | (((std::uint32_t) (right + 1) & 15u) << 4)
               | (((std::uint32_t) mode & 3u) << 8);
    }

    // Paths beyond the bus, and a second path on a mono bus, are none.
    static Selection decode (std::uint32_t word, int channels) noexcept;

    // Preparation thread, never while processing. Allocates the scratch buffers
    // and the delay rings; cancels any fade and adopts the requested word.
    void prepare (double sampleRate, int channels, int chunkLength);

    // Any thread: asks for a routing; the audio thread adopts it through a fade.
    void requestRouting (std::uint32_t word) noexcept { pendingWord.exchange (word); }
    std::uint32_t getPendingWord() const noexcept { return pendingWord.load(); }

    // Audio thread: the routing in force.
    std::uint32_t getActiveWord() const noexcept { return activeWord; }
    bool isFading() const noexcept { return fadeState != idle; }

    // Routes one chunk of `numSamples` samples of `numChannels` channels in place.
    // `engine` offers process (float* const*, int channels, int samples) and
    // resetWithoutFadeIn (): the router fades the reset engine in itself.
    // Before preparation the chunk passes unchanged.
    template <typename Engine>
    void process (float* const* channelPointers, int numChannels, int numSamples, int latency, Engine& engine);

    // Delays every channel below `numChannels` that is not set in `processedMask`
    // by `delay` samples through its ring (cross-faded from the previous delay when
    // that differs); processed channels are only recorded. Advances the shared ring
    // position by `numSamples`.
    void delayUnprocessedChannels (float* const* channelPointers, int numChannels, int numSamples, int delay,
                                   unsigned processedMask) noexcept;

    // Zeroes every delay ring, as after a block that held a non-finite sample.
    void clearDelays() noexcept;

    // Read and clear: the cell's peak since the last take; 0 for an unknown cell.
    float takePeak (int cell) noexcept;

    int getFadeOutLength() const noexcept { return fadeOutLength; }
    int getFadeInLength() const noexcept { return fadeInLength; }

private:
    enum FadeStage
    {
        idle,
        fadingOut,
        fadingIn
    };

    template <typename Engine>
    void routeSegment (float* const* channelPointers, int numChannels, int numSamples, int delay, Engine& engine);

    bool isDirect (const Selection& s, int numChannels) const noexcept;
    void copyPairToScratch (float* const* channelPointers, const Selection& s, int numSamples) noexcept;
    void copyPairFromScratch (float* const* channelPointers, const Selection& s, int numSamples) noexcept;
    void splitMidSide (float* const* channelPointers, const Selection& s, int numSamples) noexcept;
    void joinMidSide (float* const* channelPointers, const Selection& s, int numSamples, int delay) noexcept;
    void raiseUnroutedPeak (float* const* channelPointers, const Selection& s, int numChannels, int numSamples) noexcept;

    // Applies the fade gains to `numSamples` samples; returns true when the fade-out ended
    // on the last of them, which is where the routing switches.
    bool applyFade (float* const* channelPointers, int numChannels, int numSamples) noexcept;

    void raisePeak (int cell, float value) noexcept;

    // Sample `i` of the chunk from `ring`, written at `j`, read back through the delay fade.
    float readDelayed (const std::vector<float>& ring, int j, int i) const noexcept;

    double sampleRate = 48000.0;
    int channels = 2;
    std::array<std::vector<float>, 3> scratch;
    std::array<std::vector<float>, maxChannels + 1> delayRings;
    int ringIndex = 0;
    int scratchLength = 0;

    std::atomic<std::uint32_t> pendingWord { defaultWord };
    std::uint32_t activeWord = defaultWord;

    int fadeOutLength = 480;
    int fadeInLength = 960;
    int fadeState = idle;
    int fadeCounter = 0;
    int fadeInHold = 0; // silent samples after the switch while the reset engine fills its latency
    tarvengine::DelayCrossFade delayFade;

    std::array<std::atomic<float>, numPeakCells> peaks {};
};

static_assert (SignalRouter::defaultWord == SignalRouter::encode (0, 1, 0));

template <typename Engine>
void SignalRouter::process (float* const* channelPointers, int numChannels, int numSamples, int latency, Engine& engine)
{
    const int c = std::min ({ channels, numChannels, maxChannels });
    if (c <= 0 || numSamples <= 0 || scratchLength <= 0)
        return;

    const int delay = std::clamp (latency, 0, maxLatency);

    if (fadeState == idle && pendingWord.load() != activeWord)
    {
        fadeState = fadingOut;
        fadeCounter = 0;
    }

    float* segment[maxChannels] {};
    int done = 0;
    while (done < numSamples)
    {
        int length = std::min (numSamples - done, scratchLength);
        // A fade-out ends where the routing switches: the rest of the chunk runs
        // on the new routing, from a reset engine, fading in.
        if (fadeState == fadingOut)
            length = std::min (length, fadeOutLength - fadeCounter);

        for (int ch = 0; ch < c; ++ch)
            segment[ch] = channelPointers[ch] + done;

        routeSegment (segment, c, length, delay, engine);

        if (applyFade (segment, c, length))
            engine.resetWithoutFadeIn();

        done += length;
    }
}

template <typename Engine>
void SignalRouter::routeSegment (float* const* channelPointers, int numChannels, int numSamples, int delay, Engine& engine)
{
    const auto s = decode (activeWord, numChannels);

    if (isDirect (s, numChannels))
    {
        engine.process (channelPointers, numChannels, numSamples);
        delayUnprocessedChannels (channelPointers, numChannels, numSamples, delay, (1u << numChannels) - 1u);
        return;
    }

    unsigned processedMask = 0;
    if (s.left >= 0 && s.right >= 0 && s.mode == 0)
    {
        copyPairToScratch (channelPointers, s, numSamples);
        float* pair[2] { scratch[0].data(), scratch[1].data() };
        engine.process (pair, 2, numSamples);
        copyPairFromScratch (channelPointers, s, numSamples);
    }
    else if (s.left >= 0 && s.right >= 0)
    {
        splitMidSide (channelPointers, s, numSamples);
        float* half[1] { scratch[0].data() };
        engine.process (half, 1, numSamples);
        joinMidSide (channelPointers, s, numSamples, delay);
    }
    else if (s.left >= 0 || s.right >= 0)
    {
        float* const channel = channelPointers[s.left >= 0 ? s.left : s.right];
        std::copy (channel, channel + numSamples, scratch[0].data());
        float* single[1] { scratch[0].data() };
        engine.process (single, 1, numSamples);
        std::copy (scratch[0].data(), scratch[0].data() + numSamples, channel);
    }

    if (s.left >= 0)
        processedMask |= 1u << s.left;
    if (s.right >= 0)
        processedMask |= 1u << s.right;

    delayUnprocessedChannels (channelPointers, numChannels, numSamples, delay, processedMask);
    raiseUnroutedPeak (channelPointers, s, numChannels, numSamples);
}

} // namespace tarvshell
