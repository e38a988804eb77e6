#pragma once

// Plays samples through a processor as a host does, block by block: the
// processor's block tests and the test host's audio checks share it.

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <vector>

namespace blockPlayer
{
// The output, channel by channel.
using Output = std::vector<std::vector<float>>;

// Plays `total` samples through `processor` in blocks of `block` (the last one
// shorter), processed or bypassed; `input (channel, t)` gives each sample.
template <typename Input>
Output play (juce::AudioProcessor& processor, int channels, int total, int block, Input input, bool bypassed = false)
{
    Output out ((size_t) channels, std::vector<float> ((size_t) total));
    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    for (int start = 0; start < total; start += block)
    {
        const int n = std::min (block, total - start);
        buffer.setSize (channels, n, false, false, true);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, input (c, start + i));
        if (bypassed)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                out[(size_t) c][(size_t) (start + i)] = buffer.getSample (c, i);
    }
    return out;
}
} // namespace blockPlayer
