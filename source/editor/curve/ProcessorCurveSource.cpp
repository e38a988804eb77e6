/*
 * Implements CurveViewSource by forwarding each call to the processor's own accessor. It also
 * defines CurveDrawer's processor constructor here, so that CurveDrawer.h needs only a forward
 * declaration of the processor.
 */
#include "editor/curve/ProcessorCurveSource.h"

#include "editor/curve/CurveDrawer.h"
#include "editor/curve/SpectrumAnalyser.h"
#include "processor/TarvelProcessor.h"

namespace tarvui
{

// The analyser wraps ring indices with ringLength - 1 and reads fftSize samples per frame, so a
// length mismatch would read past the processor's arrays.
static_assert (tarvshell::TarvelProcessor::analyzerRingLength == SpectrumAnalyser::ringLength,
               "the analyser reads rings of the processor's length");

juce::AudioProcessorValueTreeState& ProcessorCurveSource::parameterState()
{
    return processor.getParameterState();
}

juce::var ProcessorCurveSource::viewProperty (const juce::Identifier& name, const juce::var& defaultValue) const
{
    return processor.getStateProperty (name, defaultValue);
}

void ProcessorCurveSource::setViewProperty (const juce::Identifier& name, const juce::var& newValue)
{
    processor.setStateProperty (name, newValue);
}

tarvshell::ParameterSnapshot ProcessorCurveSource::parameterSnapshot() const
{
    return processor.getParameterSnapshot();
}

tarvshell::PublishedValues ProcessorCurveSource::published() const
{
    return processor.getPublishedValues();
}

bool ProcessorCurveSource::isStereoRoutingValid() const
{
    return processor.isStereoRoutingValid();
}

AnalyserTaps ProcessorCurveSource::analyserTaps()
{
    // Every tap points into a processor member and stays valid only as long as the processor
    // lives.
    AnalyserTaps taps;
    taps.midRing = processor.analyzerMidRing.data();
    taps.sideRing = processor.analyzerSideRing.data();
    taps.writeIndex = &processor.analyzerWriteIndex;
    taps.sampleRate = &processor.publishedSampleRate;
    taps.enabled = &processor.analyzerEnabled;
    return taps;
}

// processor is dereferenced without a check, so it must not be null.
CurveDrawer::CurveDrawer (tarvshell::TarvelProcessor* processor)
    : CurveDrawer (std::make_unique<ProcessorCurveSource> (*processor))
{
}

} // namespace tarvui
