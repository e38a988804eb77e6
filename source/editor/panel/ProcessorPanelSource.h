/*
 * Declares the PanelViewSource that holds a reference to the processor and passes every call on to
 * it.
 */
#pragma once

#include "editor/panel/PanelViewSource.h"

namespace tarvshell
{
class TarvelProcessor;
}

namespace tarvui
{

// The panels' window onto the plug-in's processor.
class ProcessorPanelSource final : public PanelViewSource
{
public:
    explicit ProcessorPanelSource (tarvshell::TarvelProcessor& owner) noexcept : processor (owner) {}

    juce::AudioProcessorValueTreeState& parameterState() override;
    tarvshell::ParameterSnapshot parameterSnapshot() const override;
    tarvshell::PublishedValues published() const override;
    void resetFactorySettings() override;
    void autoCalibrate() override;

private:
    // A reference, not ownership: the processor must outlive this source, as PanelViewSource
    // requires of its views.
    tarvshell::TarvelProcessor& processor;
};

} // namespace tarvui
