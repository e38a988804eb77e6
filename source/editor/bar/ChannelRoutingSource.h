#pragma once

#include <juce_core/juce_core.h>

namespace tarvui
{

// The processor's channel routing as the top bar and the information overlay see
// it: which input channels feed the two processing paths and how the pair is
// processed. Channels are 0-based bus channels, negative for none. Message thread.
class ChannelRoutingSource
{
public:
    virtual ~ChannelRoutingSource() = default;

    // The processor's total number of input channels (0 when it has none).
    virtual int numInputChannels() const = 0;

    virtual int channelL() const = 0;
    virtual int channelR() const = 0;

    // 0 pair, 1 mid processed, 2 side processed.
    virtual int stereoMode() const = 0;

    // Both paths name an existing input channel of a bus of at least two.
    virtual bool isStereoRoutingValid() const = 0;

    // On a two-channel bus with one path only: the meter side that shows the
    // unprocessed channel.
    virtual bool isChannelUnassigned (int side) const = 0;

    // The display name of an input channel, such as "ch. 1 (L)".
    virtual juce::String inputChannelName (int index) const = 0;

    // Chooses both paths; the processor resolves a clash of the two sides.
    virtual void setChannels (int left, int right) = 0;

    // Stores the stereo mode with the saved state and hands the new routing to
    // the audio thread.
    virtual void setStereoMode (int mode) = 0;
};

} // namespace tarvui
