/*
 * Declares the CurveViewSource that holds a reference to the processor and forwards every call to
 * it. It owns nothing, so the processor must outlive it.
 */
#pragma once

#include "editor/curve/CurveViewSource.h"

namespace tarvshell
{
class TarvelProcessor;
}

namespace tarvui
{

// The curve view's window onto the plug-in's processor.
class ProcessorCurveSource final : public CurveViewSource
{
public:
    explicit ProcessorCurveSource (tarvshell::TarvelProcessor& owner) noexcept : processor (owner) {}

    juce::AudioProcessorValueTreeState& parameterState() override;
    juce::var viewProperty (const juce::Identifier& name, const juce::var& defaultValue) const override;
    void setViewProperty (const juce::Identifier& name, const juce::var& newValue) override;
    tarvshell::ParameterSnapshot parameterSnapshot() const override;
    tarvshell::PublishedValues published() const override;
    bool isStereoRoutingValid() const override;
    AnalyserTaps analyserTaps() override;

private:
    tarvshell::TarvelProcessor& processor;
};

} // namespace tarvui
