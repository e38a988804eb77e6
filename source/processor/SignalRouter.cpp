/*
 * Routes the selected bus channels through an engine and keeps the rest time-aligned. prepare
 * sizes three scratch buffers and nine power-of-two delay rings. Each segment decodes the active
 * word, hands the engine a channel, a pair, or the pair's mid or side through scratch, and writes
 * the result back. delayUnprocessedChannels delays every other channel through the rings at one
 * shared position. After each segment applyFade may swap in the pending word, and peaks collect in
 * atomic cells that only grow until taken.
 */
#include "SignalRouter.h"

#include <cmath>

namespace tarvshell
{

// Each path is a 1-based nibble where 0 means none. Example: the default word 33 is 0x21, so a = 1
// and b = 2 give left 0 and right 1 with mode 0. On a mono bus the second path's limit is 0, so
// the same word selects only channel 0.
SignalRouter::Selection SignalRouter::decode (std::uint32_t word, int numChannels) noexcept
{
    Selection s;
    const int a = (int) (word & 15u);
    const int b = (int) ((word >> 4) & 15u);
    if (a != 0 && a - 1 < numChannels)
        s.left = a - 1;
    if (b != 0 && b - 1 < (numChannels == 1 ? 0 : numChannels))
        s.right = b - 1;
    // Mode 3 never comes from the processor; like mode 2 it processes the side.
    if (s.left >= 0 && s.right >= 0)
        s.mode = (int) ((word >> 8) & 3u);
    return s;
}

void SignalRouter::prepare (double newSampleRate, int numChannels, int chunkLength)
{
    sampleRate = newSampleRate;
    channels = std::clamp (numChannels, 1, maxChannels);
    scratchLength = std::max (chunkLength, 1);

    for (auto& buffer : scratch)
        buffer.assign ((size_t) scratchLength, 0.0f);
    // A host that prepares again while it plays finds the delayed channels where they
    // were: only rings not yet made start from silence.
    for (auto& ring : delayRings)
    {
        if (ring.size() != (size_t) ringLength)
        {
            ring.assign ((size_t) ringLength, 0.0f);
            ringIndex = 0;
        }
    }

    // The fades last 10 ms out and 20 ms in, which is 480 and 960 samples at 48 kHz, with at least
    // one sample each.
    fadeOutLength = std::max (1, (int) std::lround (0.01 * sampleRate));
    fadeInLength = std::max (1, (int) std::lround (0.02 * sampleRate));
    fadeState = idle;
    fadeCounter = 0;
    fadeInHold = 0;
    delayFade.prepare (fadeOutLength);
    activeWord = pendingWord.load();
}

// Direct means the engine can run on the bus buffers in place. That needs pair mode, no fade, and
// a selection equal to the bus's own layout: channels 0 and 1 on stereo, or 0 on mono.
bool SignalRouter::isDirect (const Selection& s, int numChannels) const noexcept
{
    if (s.mode != 0 || fadeState != idle)
        return false;
    if (numChannels == 2)
        return s.left == 0 && s.right == 1;
    return numChannels == 1 && s.left == 0;
}

// The engine always sees the first path as its channel 0 and the second as channel 1, whatever
// their bus order, e.g. left 3 and right 1.
void SignalRouter::copyPairToScratch (float* const* channelPointers, const Selection& s, int numSamples) noexcept
{
    std::copy (channelPointers[s.left], channelPointers[s.left] + numSamples, scratch[0].data());
    std::copy (channelPointers[s.right], channelPointers[s.right] + numSamples, scratch[1].data());
}

void SignalRouter::copyPairFromScratch (float* const* channelPointers, const Selection& s, int numSamples) noexcept
{
    std::copy (scratch[0].data(), scratch[0].data() + numSamples, channelPointers[s.left]);
    std::copy (scratch[1].data(), scratch[1].data() + numSamples, channelPointers[s.right]);
}

void SignalRouter::splitMidSide (float* const* channelPointers, const Selection& s, int numSamples) noexcept
{
    const float* l = channelPointers[s.left];
    const float* r = channelPointers[s.right];
    float* processed = scratch[0].data();
    float* passed = scratch[2].data();
    float midPeak = 0.0f, sidePeak = 0.0f;

    // Example: l = 1 and r = 0.5 give mid 0.75 and side 0.25. Scratch 0 takes the half to process
    // and scratch 2 the half that passes.
    for (int i = 0; i < numSamples; ++i)
    {
        const float m = (r[i] + l[i]) * 0.5f;
        const float side = (l[i] - r[i]) * 0.5f;
        processed[i] = s.mode == 1 ? m : side;
        passed[i] = s.mode == 1 ? side : m;
        midPeak = std::max (midPeak, std::abs (m));
        sidePeak = std::max (sidePeak, std::abs (side));
    }

    raisePeak (peakMidIn, midPeak);
    raisePeak (peakSideIn, sidePeak);
}

void SignalRouter::joinMidSide (float* const* channelPointers, const Selection& s, int numSamples, int delay) noexcept
{
    const float* p = scratch[0].data();
    float* o = scratch[2].data();

    // The unprocessed half goes through ring 8 at the shared position, which the
    // channel delays that follow advance.
    auto& ring = delayRings[maxChannels];
    delayFade.request (std::clamp (delay, 0, maxLatency));
    for (int i = 0; i < numSamples; ++i)
    {
        const int j = (ringIndex + i) & (ringLength - 1);
        ring[(size_t) j] = o[i];
        o[i] = readDelayed (ring, j, i);
    }

    float* l = channelPointers[s.left];
    float* r = channelPointers[s.right];
    float midPeak = 0.0f, sidePeak = 0.0f, pairPeak = 0.0f;

    // Both modes rebuild left as mid plus side and right as mid minus side; they differ only in
    // which buffer holds mid. Continuing the example, 0.75 + 0.25 gives 1 and 0.75 - 0.25 gives
    // 0.5.
    for (int i = 0; i < numSamples; ++i)
    {
        if (s.mode == 1)
        {
            l[i] = o[i] + p[i];
            r[i] = p[i] - o[i];
            midPeak = std::max (midPeak, std::abs (p[i]));
            sidePeak = std::max (sidePeak, std::abs (o[i]));
        }
        else
        {
            l[i] = p[i] + o[i];
            r[i] = o[i] - p[i];
            midPeak = std::max (midPeak, std::abs (o[i]));
            sidePeak = std::max (sidePeak, std::abs (p[i]));
        }
        pairPeak = std::max ({ pairPeak, std::abs (l[i]), std::abs (r[i]) });
    }

    raisePeak (peakMidOut, midPeak);
    raisePeak (peakSideOut, sidePeak);
    raisePeak (peakPairOut, pairPeak);
}

void SignalRouter::delayUnprocessedChannels (float* const* channelPointers, int numChannels, int numSamples, int delay,
                                             unsigned processedMask) noexcept
{
    const int c = std::min (numChannels, maxChannels);
    // Before prepare the rings are empty, so nothing is delayed and the position stays put.
    if (delayRings[0].size() != (size_t) ringLength)
        return;

    delayFade.request (std::clamp (delay, 0, maxLatency));

    for (int ch = 0; ch < c; ++ch)
    {
        auto& ring = delayRings[(size_t) ch];
        float* x = channelPointers[ch];

        // Processed channels still write into their ring. If a later routing leaves them
        // unprocessed, the ring then holds their recent samples rather than stale ones.
        if ((processedMask & (1u << ch)) != 0)
        {
            for (int i = 0; i < numSamples; ++i)
                ring[(size_t) ((ringIndex + i) & (ringLength - 1))] = x[i];
            continue;
        }

        for (int i = 0; i < numSamples; ++i)
        {
            const int j = (ringIndex + i) & (ringLength - 1);
            ring[(size_t) j] = x[i];
            x[i] = readDelayed (ring, j, i);
        }
    }

    delayFade.advance (numSamples);
    ringIndex = (int) (((unsigned) ringIndex + (unsigned) std::max (numSamples, 0)) & (unsigned) (ringLength - 1));
}

float SignalRouter::readDelayed (const std::vector<float>& ring, int j, int i) const noexcept
{
    // Negative offsets wrap through the mask: j = 3 with a delay of 10 reads index -7 & 1023 =
    // 1017. While a delay change fades, the result moves linearly from the old delay's sample to
    // the new one's.
    const float now = ring[(size_t) ((j - delayFade.current) & (ringLength - 1))];
    if (! delayFade.active)
        return now;

    const float before = ring[(size_t) ((j - delayFade.previous) & (ringLength - 1))];
    return before + delayFade.weight (i) * (now - before);
}

void SignalRouter::clearDelays() noexcept
{
    for (auto& ring : delayRings)
        std::fill (ring.begin(), ring.end(), 0.0f);
}

void SignalRouter::raiseUnroutedPeak (float* const* channelPointers, const Selection& s, int numChannels, int numSamples) noexcept
{
    // Only a stereo bus with exactly one path has a channel passing unrouted. For example, a path
    // on channel 1 makes channel 0 the other.
    if (numChannels != 2 || (s.left >= 0) == (s.right >= 0))
        return;

    // On a pair with one path, the other channel passes delayed.
    const int other = (s.left >= 0 ? s.left : s.right) == 0 ? 1 : 0;
    const float* x = channelPointers[other];
    float peak = 0.0f;
    for (int i = 0; i < numSamples; ++i)
        peak = std::max (peak, std::abs (x[i]));
    raisePeak (peakUnrouted, peak);
}

bool SignalRouter::applyFade (float* const* channelPointers, int numChannels, int numSamples) noexcept
{
    bool switched = false;

    for (int i = 0; i < numSamples && fadeState != idle; ++i)
    {
        float g = 1.0f;

        if (fadeState == fadingIn && fadeInHold > 0)
        {
            // The engine was reset at the switch: until it has filled its latency
            // there is nothing real to fade in.
            --fadeInHold;
            for (int ch = 0; ch < numChannels; ++ch)
                channelPointers[ch][i] = 0.0f;
            continue;
        }

        const int k = fadeCounter++;

        if (fadeState == fadingOut)
        {
            // With 480 samples the gain falls from 1 at k = 0 to 1/480 at k = 479, and the switch
            // comes right after that sample.
            g = 1.0f - (float) k / (float) fadeOutLength;
            if (fadeCounter >= fadeOutLength)
            {
                // The segment that ends the fade-out ends here, so the switch
                // takes effect from the next sample on.
                fadeState = fadingIn;
                fadeCounter = 0;
                fadeInHold = delayFade.current;
                activeWord = pendingWord.load();
                switched = true;
            }
        }
        else
        {
            g = (float) k / (float) fadeInLength;
            if (fadeCounter >= fadeInLength)
            {
                fadeState = idle;
                fadeCounter = 0;
            }
        }

        for (int ch = 0; ch < numChannels; ++ch)
            channelPointers[ch][i] *= g;
    }

    return switched;
}

void SignalRouter::raisePeak (int cell, float value) noexcept
{
    auto& peak = peaks[(size_t) cell];
    float current = peak.load();
    // On failure compare_exchange_weak reloads current. The loop therefore ends once the stored
    // peak is at least value, however it got there.
    while (value > current && ! peak.compare_exchange_weak (current, value))
    {
    }
}

float SignalRouter::takePeak (int cell) noexcept
{
    if (cell < 0 || cell >= numPeakCells)
        return 0.0f;
    // Exchanging with 0 reads and clears in one step, so no raise landing between a read and a
    // clear is lost.
    return peaks[(size_t) cell].exchange (0.0f);
}

} // namespace tarvshell
