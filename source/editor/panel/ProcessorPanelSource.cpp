/*
 * Forwards each panel request straight to the processor, and gives PanelView a constructor that
 * wraps a processor in a ProcessorPanelSource it owns.
 */
#include "editor/panel/ProcessorPanelSource.h"

#include "editor/panel/PanelView.h"
#include "processor/TarvelProcessor.h"

namespace tarvui
{

juce::AudioProcessorValueTreeState& ProcessorPanelSource::parameterState() { return processor.getParameterState(); }
tarvshell::ParameterSnapshot ProcessorPanelSource::parameterSnapshot() const { return processor.getParameterSnapshot(); }
tarvshell::PublishedValues ProcessorPanelSource::published() const { return processor.getPublishedValues(); }
void ProcessorPanelSource::resetFactorySettings() { processor.resetFactorySettings(); }
void ProcessorPanelSource::autoCalibrate() { processor.autoCalibrate(); }

// Delegating to the constructor that takes a source means a panel made from a processor reads
// through this forwarding source like any other source.
PanelView::PanelView (tarvshell::TarvelProcessor& processor, ImageBank& bankToUse, int index)
    : PanelView (std::make_unique<ProcessorPanelSource> (processor), bankToUse, index)
{
}

} // namespace tarvui
