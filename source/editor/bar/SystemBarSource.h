#pragma once

#include "editor/bar/ChannelRoutingSource.h"
#include "processor/PublishedValues.h"

#include <cstdint>

namespace tarvui
{

// What the top bar reads from and changes on the processor. The peaks are read
// and cleared: the bar is their only reader, so each peak is seen exactly once.
class SystemBarSource : public ChannelRoutingSource
{
public:
    // The engine's input peak of channel 0 or 1, in volts.
    virtual float takeInputPeak (int channel) = 0;

    // The engine's output peak of channel 0 or 1; digital full scale is 1.
    virtual float takeOutputPeak (int channel) = 0;

    // One of the router's six peak cells (SignalRouter::PeakCell).
    virtual float takeRouterPeak (int cell) = 0;

    // The routing word last requested for the audio thread.
    virtual std::uint32_t routingWord() const = 0;

    // The reference level in dBu: the analogue level of digital full scale.
    virtual float referenceLevelDbu() const = 0;

    virtual bool isEconomyOn() const = 0;

    // A plain host-notifying change of "economy", without a gesture.
    virtual void setEconomy (bool on) = 0;

    // What the processor last published; the bar shows its latency.
    virtual tarvshell::PublishedValues published() const = 0;

    virtual int numPrograms() = 0;
    virtual int currentProgram() = 0;
    virtual juce::String programName (int index) = 0;
    virtual void setCurrentProgram (int index) = 0;
};

} // namespace tarvui
