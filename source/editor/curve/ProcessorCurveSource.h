#pragma once

#include "editor/curve/CurveViewSource.h"

class TarvelProcessor;

namespace tarvui
{

// The curve view's window onto the plug-in's processor.
class ProcessorCurveSource final : public CurveViewSource
{
public:
    explicit ProcessorCurveSource (TarvelProcessor& owner) noexcept : processor (owner) {}

    juce::AudioProcessorValueTreeState& parameterState() override;
    juce::var viewProperty (const juce::Identifier& name, const juce::var& defaultValue) const override;
    void setViewProperty (const juce::Identifier& name, const juce::var& newValue) override;
    ParameterSnapshot parameterSnapshot() const override;
    bool isHostBypassed() const override;
    bool isStereoRoutingValid() const override;
    AnalyserTaps analyserTaps() override;

private:
    TarvelProcessor& processor;
};

} // namespace tarvui
