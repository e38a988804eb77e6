/*
 * Builds what the top bar's meters show from the engine's and router's peaks, decoding the routing
 * word so that a path naming a missing channel counts as unassigned, and derives the meter labels
 * and the stereo-mode key from the same channel checks.
 */
#include "editor/bar/MeterRouting.h"

#include "editor/bar/MeterLevels.h"
#include "processor/SignalRouter.h"

#include <algorithm>

using namespace tarvshell;

namespace tarvui
{

namespace
{

bool isValidChannel (int c, int n) noexcept { return c >= 0 && c < n; }

} // namespace

MeterPeaks takeMeterPeaks (SystemBarSource& source)
{
    // All four engine peaks are taken on every call, whichever branch ends up using them.
    const float inL = source.takeInputPeak (0), inR = source.takeInputPeak (1);
    const float outL = source.takeOutputPeak (0), outR = source.takeOutputPeak (1);
    // The channel count is raised to at least one, so that decoding and the channel checks always
    // see a bus.
    const int n = std::max (source.numInputChannels(), 1);
    // Router input peaks are digital; multiplying by s turns them into the volts that input slots
    // hold, while the engine's input peaks are used as they come.
    const float s = fullScaleVolts (source.referenceLevelDbu());

    // Decoded as the router decodes it, so that a path naming a channel the bus
    // does not have counts as unassigned here too.
    const auto routing = SignalRouter::decode (source.routingWord(), n);
    const bool bothAssigned = routing.left >= 0 && routing.right >= 0;

    MeterPeaks p;

    if (bothAssigned && routing.mode != 0)
    {
        const float midIn = source.takeRouterPeak (SignalRouter::peakMidIn);
        const float sideIn = source.takeRouterPeak (SignalRouter::peakSideIn);

        // In mode 1, slot 0 shows the engine's first input and slot 1 the router's side input; in
        // every other non-zero mode, slot 0 shows the router's mid input and slot 1 the engine's
        // first input.
        if (routing.mode == 1)
        {
            p.input[0] = inL;
            p.input[1] = sideIn * s;
        }
        else
        {
            p.input[0] = midIn * s;
            p.input[1] = inL;
        }

        p.output[0] = source.takeRouterPeak (SignalRouter::peakMidOut);
        p.output[1] = source.takeRouterPeak (SignalRouter::peakSideOut);
        p.over = source.takeRouterPeak (SignalRouter::peakPairOut);
        return p;
    }

    // The pair cell is taken only to discard it; in these branches the overload glow comes from
    // the engine or the unrouted cell.
    source.takeRouterPeak (SignalRouter::peakPairOut);
    const float unrouted = source.takeRouterPeak (SignalRouter::peakUnrouted);

    if (bothAssigned)
    {
        p.input[0] = inL;
        p.input[1] = inR;
        p.output[0] = outL;
        p.output[1] = outR;
        p.over = std::max (outL, outR);
    }
    else if (n == 2)
    {
        // Example: with the left path unassigned (−1), processed is 1, so slot 1 shows engine
        // channel 0 and slot 0 shows the unrouted channel.
        const int processed = routing.left < 0 ? 1 : 0;
        p.input[processed] = inL;
        p.output[processed] = outL;
        p.input[1 - processed] = unrouted * s;
        p.output[1 - processed] = unrouted;
        p.over = std::max (unrouted, outL);
    }
    else
    {
        // This covers a mono bus, or a bus of more than two with at most one path, where the one
        // processed channel fills both slots.
        p.input[0] = p.input[1] = inL;
        p.output[0] = p.output[1] = outL;
        p.over = outL;
    }

    return p;
}

juce::String meterChannelLabels (const ChannelRoutingSource& source)
{
    const int n = std::max (source.numInputChannels(), 1);
    const int l = source.channelL(), r = source.channelR();

    // On a two-channel bus with a path unassigned, the labels stay "L R", matching the
    // processed/unprocessed split of takeMeterPeaks.
    if (n == 2 && ! (isValidChannel (l, 2) && isValidChannel (r, 2)))
        return "L R";

    if (n >= 2 && isValidChannel (l, n) && isValidChannel (r, n))
        return source.stereoMode() != 0 ? "M S" : "L R";

    if (n < 2)
        return "MONO";

    // The left path is preferred, then the right; "none" means neither names an existing channel.
    const int c = isValidChannel (l, n) ? l : r;
    return isValidChannel (c, n) ? source.inputChannelName (c) : juce::String ("none");
}

int stereoModeKey (const ChannelRoutingSource& source)
{
    const int n = std::max (source.numInputChannels(), 1);
    const bool valid = n >= 2 && isValidChannel (source.channelL(), n) && isValidChannel (source.channelR(), n);
    // −1 can never equal a real mode, so the bar notices when the routing becomes valid or invalid
    // even if the mode number stays the same.
    return valid ? source.stereoMode() : -1;
}

} // namespace tarvui
