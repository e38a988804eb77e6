/*
 * A scriptable implementation of the bar's source interface for the tests. Tests set the public
 * fields to pose any bus, routing, peak, level or program state. The getters read those fields
 * back, and routing validity and the routing word are worked out from them. Each setter appends
 * its argument to a call log and then applies it, so later reads see the change. Each take call
 * returns a stored peak and zeroes it, as a real take would.
 */
#pragma once

#include "editor/bar/SystemBarSource.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// A processor stand-in for the top bar and the overlay: a bus of `inputs`
// channels routed by `left`, `right` and `mode` with the processor's rules, peaks
// that are read and cleared, and a record of every change asked of it.
struct FakeBarSource : tarvui::SystemBarSource
{
    int inputs = 2;
    int left = 0, right = 1, mode = 0;
    // When set, routingWord returns this value exactly and skips the packing from left, right and
    // mode.
    std::optional<std::uint32_t> wordOverride;

    std::array<float, 2> inputPeaks {};
    std::array<float, 2> outputPeaks {};
    std::array<float, 6> routerPeaks {};
    // Every router cell index passed to takeRouterPeak, in call order and with repeats, so tests
    // can ask whether a cell was cleared.
    std::vector<int> takenCells;

    float reference = 18.0f;
    bool economy = false;
    tarvshell::PublishedValues values;
    int programs = 31;
    int current = 0;

    std::vector<std::pair<int, int>> channelCalls;
    std::vector<int> modeCalls;
    std::vector<bool> economyCalls;
    std::vector<int> programCalls;

    // Half-open range [0, n). With n of zero or less, every channel is out of range.
    static bool validIn (int c, int n) { return c >= 0 && c < n; }

    int numInputChannels() const override { return inputs; }
    int channelL() const override { return left; }
    int channelR() const override { return right; }
    int stereoMode() const override { return mode; }
    // The mode plays no part here. Validity needs at least two inputs and both indices inside the
    // bus.
    bool isStereoRoutingValid() const override { return inputs >= 2 && validIn (left, inputs) && validIn (right, inputs); }

    bool isChannelUnassigned (int side) const override
    {
        // On a two-channel bus, only one side can be unassigned, and only when exactly one index
        // lies in [0, 2). Both valid or both invalid reports neither side.
        if (inputs != 2 || validIn (left, 2) == validIn (right, 2))
            return false;
        // Example: left 0 and right -1 makes side 1 unassigned. Left 5 and right 1 makes side 0
        // unassigned.
        return validIn (left, 2) ? side == 1 : side == 0;
    }

    juce::String inputChannelName (int index) const override { return "ch. " + juce::String (index + 1); }

    void setChannels (int l, int r) override
    {
        channelCalls.emplace_back (l, r);
        left = l;
        right = r;
    }

    void setStereoMode (int m) override
    {
        modeCalls.push_back (m);
        mode = m;
    }

    // The channel index is used unchecked and must be 0 or 1.
    float takeInputPeak (int c) override { return std::exchange (inputPeaks[(size_t) c], 0.0f); }
    float takeOutputPeak (int c) override { return std::exchange (outputPeaks[(size_t) c], 0.0f); }

    float takeRouterPeak (int cell) override
    {
        takenCells.push_back (cell);
        // The cell must be in [0, 6), matching routerPeaks.
        return std::exchange (routerPeaks[(size_t) cell], 0.0f);
    }

    std::uint32_t routingWord() const override
    {
        if (wordOverride)
            return *wordOverride;
        // With invalid routing the mode bits read 0, whatever the stored mode.
        const int m = isStereoRoutingValid() ? mode : 0;
        // Bits 0-3 hold left+1, bits 4-7 hold right+1, and the mode sits from bit 8 up. Example:
        // left 0, right 1, mode 1 gives 0x1 | 0x20 | 0x100 = 0x121. A -1 index packs as 0.
        return ((std::uint32_t) (left + 1) & 15u) | (((std::uint32_t) (right + 1) << 4) & 0xF0u) | ((std::uint32_t) m << 8);
    }

    float referenceLevelDbu() const override { return reference; }
    bool isEconomyOn() const override { return economy; }

    void setEconomy (bool on) override
    {
        economyCalls.push_back (on);
        economy = on;
    }

    tarvshell::PublishedValues published() const override { return values; }
    int numPrograms() override { return programs; }
    int currentProgram() override { return current; }
    // An index outside [0, programs) gives an empty name.
    juce::String programName (int index) override { return index >= 0 && index < programs ? "P" + juce::String (index) : juce::String(); }

    void setCurrentProgram (int index) override
    {
        programCalls.push_back (index);
        current = index;
    }
};
