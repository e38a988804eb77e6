#pragma once

#include "processor/ParameterSnapshot.h"
#include "processor/PublishedValues.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tarvui
{

// What a panel reads from and asks of the processor. The processor outlives
// every view made on it.
class PanelViewSource
{
public:
    virtual ~PanelViewSource() = default;

    // The parameters by ID, which the panel's controls are attached to.
    virtual juce::AudioProcessorValueTreeState& parameterState() = 0;

    virtual tarvshell::ParameterSnapshot parameterSnapshot() const = 0;

    // What the processor last published: the output gain in force and the link's
    // offset, which the output knob shows and moves while linked or held.
    virtual tarvshell::PublishedValues published() const = 0;

    // FACTORY, once confirmed: the calibration settings back to their defaults.
    virtual void resetFactorySettings() = 0;

    // AUTO CAL.: sets "rv2" so that Q2's drain sits at the calibration target.
    virtual void autoCalibrate() = 0;
};

} // namespace tarvui
