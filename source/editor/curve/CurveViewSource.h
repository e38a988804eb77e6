#pragma once

#include "processor/ParameterSnapshot.h"
#include "processor/PublishedValues.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

namespace tarvui
{

// The analyser's hand-over with the audio thread: two rings of
// SpectrumAnalyser::ringLength samples with one shared write index, the sample
// rate they run at, and the flag that asks the audio thread to fill them. Any
// pointer may be null, in which case that part is left alone.
struct AnalyserTaps
{
    const std::atomic<float>* midRing = nullptr;
    const std::atomic<float>* sideRing = nullptr;
    const std::atomic<std::int32_t>* writeIndex = nullptr;
    const std::atomic<double>* sampleRate = nullptr;
    std::atomic<bool>* enabled = nullptr;
};

// What the curve view reads from and writes to the processor. The processor
// outlives every view made on it.
class CurveViewSource
{
public:
    virtual ~CurveViewSource() = default;

    // The parameters by ID.
    virtual juce::AudioProcessorValueTreeState& parameterState() = 0;

    // The view's properties in the state tree, which a host may save or restore on
    // a thread of its own meanwhile.
    virtual juce::var viewProperty (const juce::Identifier& name, const juce::var& defaultValue) const = 0;
    virtual void setViewProperty (const juce::Identifier& name, const juce::var& newValue) = 0;

    virtual tarvshell::ParameterSnapshot parameterSnapshot() const = 0;

    // What the processor last published; the curve shows the host's bypass.
    virtual tarvshell::PublishedValues published() const = 0;

    // Whether both routed input channels exist, so that a side signal exists.
    virtual bool isStereoRoutingValid() const = 0;

    virtual AnalyserTaps analyserTaps() = 0;
};

} // namespace tarvui
