/*
 * Tests how takeMeterPeaks chooses the peaks for the two input slots, the two output slots and the
 * over value for each routing. It also checks which peaks it clears, and the channel labels and
 * stereo-mode key shown for a routing. Each case sets up a fresh fake source from a table and
 * loads it with distinct peaks. Any value read from the wrong source then shows in the result.
 */
#include "FakeBarSource.h"

#include "editor/bar/MeterLevels.h"
#include "editor/bar/MeterRouting.h"
#include "processor/SignalRouter.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tarvui;

namespace
{

// Distinct peaks, so that a value from the wrong source shows.
constexpr float inL = 0.11f, inR = 0.12f, outL = 0.21f, outR = 0.22f;
// Router cells in the order loadPeaks stores them, index 0 to 5 of the fake's routerPeaks.
constexpr float midIn = 0.31f, sideIn = 0.32f, midOut = 0.33f, sideOut = 0.34f, pairOut = 0.35f, unrouted = 0.36f;

void loadPeaks (FakeBarSource& source)
{
    source.inputPeaks = { inL, inR };
    source.outputPeaks = { outL, outR };
    source.routerPeaks = { midIn, sideIn, midOut, sideOut, pairOut, unrouted };
}

// True when the cell was read at least once, and so cleared.
bool taken (const FakeBarSource& source, int cell)
{
    return std::find (source.takenCells.begin(), source.takenCells.end(), cell) != source.takenCells.end();
}

} // namespace

TEST (MeterRouting, SlotsFollowTheRoutingInForce)
{
    // Router input peaks come back multiplied by the full-scale volts for the reference level. Bus
    // input peaks are used as they are.
    const float s = fullScaleVolts (18.0f);

    struct Case
    {
        const char* name;
        int inputs, left, right, mode;
        float in0, in1, out0, out1, over;
    };

    // In mode 1, slot 0 shows bus input 0 and slot 1 the scaled side input. Mode 2, and mode 3
    // with it, shows the scaled mid input in slot 0 and bus input 0 in slot 1. A missing path on a
    // two-channel bus takes the unrouted peak, scaled only on the input side. Mono, a single path
    // on a wider bus, and no path at all show channel 0 in both slots.
    const Case cases[] = {
        { "stereo pair", 2, 0, 1, 0, inL, inR, outL, outR, outR },
        { "swapped pair", 2, 1, 0, 0, inL, inR, outL, outR, outR },
        { "pair on a six-channel bus", 6, 2, 3, 0, inL, inR, outL, outR, outR },
        { "mid processed", 2, 0, 1, 1, inL, sideIn * s, midOut, sideOut, pairOut },
        { "side processed", 2, 0, 1, 2, midIn * s, inL, midOut, sideOut, pairOut },
        { "mode 3 counts as side", 2, 0, 1, 3, midIn * s, inL, midOut, sideOut, pairOut },
        { "two channels, first path only", 2, 0, -1, 0, inL, unrouted * s, outL, unrouted, unrouted },
        { "two channels, second path only", 2, -1, 1, 0, unrouted * s, inL, unrouted, outL, unrouted },
        { "second path beyond a shrunk bus", 2, 0, 5, 0, inL, unrouted * s, outL, unrouted, unrouted },
        { "mono bus", 1, 0, 1, 0, inL, inL, outL, outL, outL },
        { "four channels, one path", 4, 2, -1, 0, inL, inL, outL, outL, outL },
        { "no path", 4, -1, -1, 0, inL, inL, outL, outL, outL },
    };

    for (const auto& c : cases)
    {
        FakeBarSource source;
        source.inputs = c.inputs;
        source.left = c.left;
        source.right = c.right;
        source.mode = c.mode;
        loadPeaks (source);

        const auto p = takeMeterPeaks (source);
        EXPECT_FLOAT_EQ (p.input[0], c.in0) << c.name;
        EXPECT_FLOAT_EQ (p.input[1], c.in1) << c.name;
        EXPECT_FLOAT_EQ (p.output[0], c.out0) << c.name;
        EXPECT_FLOAT_EQ (p.output[1], c.out1) << c.name;
        EXPECT_FLOAT_EQ (p.over, c.over) << c.name;

        // The pair's decoded peak and the unrouted channel are always cleared, so
        // that a peak from before a routing change never shows after it.
        EXPECT_TRUE (taken (source, tarvshell::SignalRouter::peakPairOut)) << c.name;
        // The unrouted cell is read only in mode 0 or when an index is negative. A pair in mid or
        // side mode leaves it alone.
        EXPECT_EQ (taken (source, tarvshell::SignalRouter::peakUnrouted), c.mode == 0 || c.left < 0 || c.right < 0) << c.name;
        // These bus peaks are zeroed in every case, even when no slot shows them.
        EXPECT_EQ (source.inputPeaks[0], 0.0f) << c.name;
        EXPECT_EQ (source.outputPeaks[1], 0.0f) << c.name;
    }
}

TEST (MeterRouting, ThePeakVoltsOfFullScaleFollowTheReferenceLevel)
{
    FakeBarSource source;
    source.mode = 1;
    source.reference = 24.0f;
    loadPeaks (source);

    // The defaults of two inputs on channels 0 and 1 make mode 1 valid, so slot 1 is the side
    // input scaled for +24 dBu.
    EXPECT_FLOAT_EQ (takeMeterPeaks (source).input[1], sideIn * fullScaleVolts (24.0f));
    EXPECT_NEAR (peakVoltsToDbu (fullScaleVolts (24.0f)), 24.0, 1e-5);
}

TEST (MeterRouting, ChannelLabelsAndModeKey)
{
    struct Case
    {
        int inputs, left, right, mode;
        const char* labels;
        int key;
    };

    // On a valid pair, "M S" and the mode as key appear when the mode is nonzero; otherwise "L R"
    // with key 0. A two-channel bus always reads "L R". Without a valid pair the key is -1. With
    // more than two inputs and no valid pair, the label names the first in-range channel, left
    // before right, or "none" when neither is in range.
    const Case cases[] = {
        { 2, 0, 1, 0, "L R", 0 },
        { 2, 0, 1, 1, "M S", 1 },
        { 2, 1, 0, 2, "M S", 2 },
        { 2, 0, -1, 1, "L R", -1 }, // the two slots show the two bus channels
        { 2, 3, 1, 0, "L R", -1 },
        { 2, -1, -1, 0, "L R", -1 },
        { 6, 2, 3, 2, "M S", 2 },
        { 6, 2, 3, 0, "L R", 0 },
        { 1, 0, 1, 0, "MONO", -1 },
        { 1, -1, -1, 0, "MONO", -1 },
        { 0, 0, 1, 0, "MONO", -1 }, // a processor without inputs counts as one channel
        { 4, 2, -1, 0, "ch. 3", -1 },
        { 4, -1, 3, 0, "ch. 4", -1 },
        { 4, 2, 7, 0, "ch. 3", -1 },
        { 4, -1, -1, 0, "none", -1 },
        { 4, -1, 5, 0, "none", -1 }, // names a channel the bus does not have
    };

    for (const auto& c : cases)
    {
        FakeBarSource source;
        source.inputs = c.inputs;
        source.left = c.left;
        source.right = c.right;
        source.mode = c.mode;

        EXPECT_EQ (meterChannelLabels (source), c.labels) << c.inputs << " " << c.left << " " << c.right;
        EXPECT_EQ (stereoModeKey (source), c.key) << c.inputs << " " << c.left << " " << c.right;
    }
}
