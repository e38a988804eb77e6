// What the top bar's two meters show for the channel routing: the peaks taken and the
// channel labels.
#pragma once

#include "editor/bar/SystemBarSource.h"

namespace tarvui
{

// What the two meters show for one tick, slot 0 and slot 1 of each.
struct MeterPeaks
{
    float input[2] {};  // volts
    float output[2] {}; // digital, full scale 1
    float over = 0.0f;  // the largest output peak of the routed signal, for the overload glow
};

// Takes this tick's peaks from the engine and the router and chooses what each
// meter slot shows for the routing in force: the processed mid and side of a
// mid/side pair, the two channels of a stereo pair, the processed and the
// unprocessed channel of a two-channel bus with one path, or the one processed
// channel on both slots. Every router cell the routing leaves unused is still
// taken, so no stale peak shows after a routing change.
MeterPeaks takeMeterPeaks (SystemBarSource& source);

// The channel labels of the meters: "L R", "M S", "MONO", a channel's name, or
// "none" when the routing names no existing channel.
juce::String meterChannelLabels (const ChannelRoutingSource& source);

// The stereo mode when both paths name existing channels of a bus of at least
// two, else −1.
int stereoModeKey (const ChannelRoutingSource& source);

} // namespace tarvui
