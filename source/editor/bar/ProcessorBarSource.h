/*
 * Declares the SystemBarSource implementation that holds a reference to the processor and forwards
 * each routing, metering, economy and program call to it.
 */
#pragma once

#include "editor/bar/SystemBarSource.h"

#include <atomic>

namespace tarvshell
{
// A forward declaration is enough here, since the class holds only a reference to the processor.
class TarvelProcessor;
}

namespace tarvui
{

// The top bar's and the information overlay's window onto the plug-in's
// processor, which outlives every view made on it.
class ProcessorBarSource final : public SystemBarSource
{
public:
    explicit ProcessorBarSource (tarvshell::TarvelProcessor& owner);

    int numInputChannels() const override;
    int channelL() const override;
    int channelR() const override;
    int stereoMode() const override;
    bool isStereoRoutingValid() const override;
    bool isChannelUnassigned (int side) const override;
    juce::String inputChannelName (int index) const override;
    void setChannels (int left, int right) override;
    void setStereoMode (int mode) override;

    float takeInputPeak (int channel) override;
    float takeOutputPeak (int channel) override;
    float takeRouterPeak (int cell) override;
    std::uint32_t routingWord() const override;
    float referenceLevelDbu() const override;
    bool isEconomyOn() const override;
    void setEconomy (bool on) override;
    tarvshell::PublishedValues published() const override;

    int numPrograms() override;
    int currentProgram() override;
    juce::String programName (int index) override;
    void setCurrentProgram (int index) override;

private:
    tarvshell::TarvelProcessor& processor;
    // This is a read-only view of the economy parameter's atomic value; it stays null if the
    // lookup found nothing, which isEconomyOn treats as off.
    const std::atomic<float>* economy = nullptr;
};

} // namespace tarvui
