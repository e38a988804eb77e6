#pragma once

#include "engine/FadeState.h"

#include <cstddef>
#include <vector>

namespace tarvengine
{

// The dry input of each channel, delayed by the running path's latency so that
// the bypass mix and the delay-only bypass line up with the processed signal. A
// new latency is faded to rather than jumped to.
class DryDelay
{
public:
    // Message thread. A ring of the same length keeps what it holds, so that a host
    // that prepares again while it plays hears no gap in the bypassed signal.
    void prepare (int length, int fadeLength);
    int getLength() const noexcept { return (int) rings[0].size(); }
    void clear();
    // True when any delayed sample is above -100 dBFS.
    bool holdsSignal() const noexcept;

    void jumpTo (int delay) noexcept { fade.jumpTo (delay); }
    void moveTo (int delay) noexcept { fade.request (delay); }
    void advance (int samples) noexcept { fade.advance (samples); }

    // Writes the input into the channel's ring and reads it back at the delay;
    // `offset` is the sample's place in the current piece, for the fade.
    float process (int channel, float input, int offset) noexcept
    {
        // The ring is one longer than any latency, so the read never meets the write.
        auto& ring = rings[channel];
        const int size = (int) ring.size();
        const int write = writeIndex[channel];
        ring[(std::size_t) write] = input;
        writeIndex[channel] = write + 1 < size ? write + 1 : 0;

        auto readAt = [&] (int delay) {
            return ring[(std::size_t) (write >= delay ? write - delay : write - delay + size)];
        };

        const float now = readAt (fade.current);
        if (! fade.active)
            return now;

        const float before = readAt (fade.previous);
        return before + fade.weight (offset) * (now - before);
    }

private:
    std::vector<float> rings[2];
    int writeIndex[2] {};
    DelayCrossFade fade;
};

} // namespace tarvengine
