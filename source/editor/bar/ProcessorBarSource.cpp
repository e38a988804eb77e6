/*
 * Forwards every SystemBarSource call one-to-one to the processor or to its router. Only the
 * economy flag is read directly from the parameter's stored atomic value, which is looked up once
 * at construction.
 */
#include "editor/bar/ProcessorBarSource.h"

#include "processor/TarvelProcessor.h"

namespace tarvui
{

// The economy value's pointer is looked up once, so that isEconomyOn, which is polled on every bar
// tick, needs no lookup by id.
ProcessorBarSource::ProcessorBarSource (tarvshell::TarvelProcessor& owner)
    : processor (owner),
      economy (owner.getParameterState().getRawParameterValue (tarvshell::parameterIds::economy))
{
}

int ProcessorBarSource::numInputChannels() const { return processor.getTotalNumInputChannels(); }
int ProcessorBarSource::channelL() const { return processor.getChannelL(); }
int ProcessorBarSource::channelR() const { return processor.getChannelR(); }
int ProcessorBarSource::stereoMode() const { return processor.getStereoMode(); }
bool ProcessorBarSource::isStereoRoutingValid() const { return processor.isStereoRoutingValid(); }
bool ProcessorBarSource::isChannelUnassigned (int side) const { return processor.isChannelUnassigned (side); }
juce::String ProcessorBarSource::inputChannelName (int index) const { return processor.getInputChannelName (index); }
void ProcessorBarSource::setChannels (int left, int right) { processor.setChannels (left, right); }

void ProcessorBarSource::setStereoMode (int mode) { processor.setStereoMode (mode); }

float ProcessorBarSource::takeInputPeak (int channel) { return processor.takeInputPeak (channel); }
float ProcessorBarSource::takeOutputPeak (int channel) { return processor.takeOutputPeak (channel); }
// Taking a router peak also takes it from the router, as takeMeterPeaks relies on, so that each
// cell is taken once per tick.
float ProcessorBarSource::takeRouterPeak (int cell) { return processor.getRouter().takePeak (cell); }
// The router's pending word is returned, not an applied one, so the meters decode the routing most
// recently set.
std::uint32_t ProcessorBarSource::routingWord() const { return processor.getRouter().getPendingWord(); }
float ProcessorBarSource::referenceLevelDbu() const { return processor.getReferenceLevelDbu(); }
// A missing parameter reads as off; any value above 0.5 counts as on.
bool ProcessorBarSource::isEconomyOn() const { return economy != nullptr && economy->load() > 0.5f; }
// Writes go through the processor by parameter id rather than through the cached pointer, which is
// read-only here.
void ProcessorBarSource::setEconomy (bool on) { processor.setParameterValue (tarvshell::parameterIds::economy, on ? 1.0f : 0.0f); }
tarvshell::PublishedValues ProcessorBarSource::published() const { return processor.getPublishedValues(); }

// These program calls are non-const because the processor's program interface is used as it
// stands.
int ProcessorBarSource::numPrograms() { return processor.getNumPrograms(); }
int ProcessorBarSource::currentProgram() { return processor.getCurrentProgram(); }
juce::String ProcessorBarSource::programName (int index) { return processor.getProgramName (index); }
void ProcessorBarSource::setCurrentProgram (int index) { processor.setCurrentProgram (index); }

} // namespace tarvui
