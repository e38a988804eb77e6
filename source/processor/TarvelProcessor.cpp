#include "TarvelProcessor.h"

#include "FactoryPrograms.h"

namespace
{
const juce::Identifier stateType { "TarvelPro" };

// Parameter IDs in ParameterSnapshot order.
constexpr std::array<const char*, TarvelProcessor::numParameters> snapshotOrderIds {
    "lowBoost", "lowAtten", "lowFreq", "lowAttenFreq", "midLevel", "midWidth", "midFreq", "highLevel",
    "highFreq", "netBypass", "xfOn", "refLevel", "gainIn", "gainOut", "gainLink", "economy",
    "fbDose", "q1Type", "q2Type", "rv1", "rv2", "character", "ferOn", "ferDose"
};

}

juce::AudioProcessor::BusesProperties TarvelProcessor::stereoBuses()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

TarvelProcessor::TarvelProcessor()
    : juce::AudioProcessor (stereoBuses()),
      parameters (*this, nullptr, stateType, createParameterLayout())
{
    for (size_t i = 0; i < snapshotOrderIds.size(); ++i)
    {
        rawValues[i] = parameters.getRawParameterValue (snapshotOrderIds[i]);
        jassert (rawValues[i] != nullptr);
    }

    startTimer (100);

    auto& state = parameters.state;
    state.setProperty ("curveRange", 12, nullptr);
    state.setProperty ("curveVisible", false, nullptr);
    state.setProperty ("analyzer", true, nullptr);
    state.setProperty ("curveEdit", false, nullptr);
    state.setProperty ("phase", false, nullptr);
    state.setProperty ("channelL", 0, nullptr);
    state.setProperty ("channelR", 1, nullptr);
    state.setProperty ("stereoMode", 0, nullptr);
}

TarvelProcessor::~TarvelProcessor() = default;

const juce::String TarvelProcessor::getName() const
{
    return "Tarvel Pro";
}

bool TarvelProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    const int channels = output.size();
    return channels >= 1 && channels <= 8 && layouts.getMainInputChannelSet() == output;
}

void TarvelProcessor::setCurrentProgram (int index)
{
    if (index < 0 || index >= numFactoryPrograms)
        return;

    currentProgram = index;
    const auto& p = factoryPrograms[(size_t) index];
    setParameterValue ("lowBoost", p.lowBoost);
    setParameterValue ("lowAtten", p.lowAtten);
    setParameterValue ("lowFreq", (float) p.lowFrequencyPosition);
    setParameterValue ("lowAttenFreq", (float) p.lowFrequencyPosition);
    setParameterValue ("midLevel", p.midLevel);
    setParameterValue ("midWidth", p.midWidth);
    setParameterValue ("midFreq", (float) p.midFreq);
    setParameterValue ("highLevel", p.highLevel);
    setParameterValue ("highFreq", (float) p.highFreq);
}

const juce::String TarvelProcessor::getProgramName (int index)
{
    if (index < 0 || index >= numFactoryPrograms)
        return {};
    return juce::String (juce::CharPointer_UTF8 (factoryPrograms[(size_t) index].name));
}

void TarvelProcessor::setParameterValue (const juce::String& id, float plainValue)
{
    if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters.getParameter (id)))
    {
        const auto& range = parameter->getNormalisableRange();
        parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (plainValue)));
    }
}

ParameterSnapshot TarvelProcessor::getParameterSnapshot() const noexcept
{
    std::array<float, numParameters> v {};
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = rawValues[i]->load (std::memory_order_relaxed);

    ParameterSnapshot s;
    s.lowBoost = v[0];
    s.lowAtten = v[1];
    s.lowFreq = v[2];
    s.lowAttenFreq = v[3];
    s.midLevel = v[4];
    s.midWidth = v[5];
    s.midFreq = v[6];
    s.highLevel = v[7];
    s.highFreq = v[8];
    s.netBypass = v[9];
    s.xfOn = v[10];
    s.refLevel = v[11];
    s.gainIn = v[12];
    s.gainOut = v[13];
    s.gainLink = v[14];
    s.economy = v[15];
    s.fbDose = v[16];
    s.q1Type = v[17];
    s.q2Type = v[18];
    s.rv1 = v[19];
    s.rv2 = v[20];
    s.character = v[21];
    s.ferOn = v[22];
    s.ferDose = v[23];
    return s;
}

void TarvelProcessor::prepareToPlay (double, int)
{
}

void TarvelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    for (int channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}

void TarvelProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    parameters.state.setProperty ("circuitRevision", 1, nullptr);
    parameters.state.setProperty ("gainLinkOffset", 0.0, nullptr);
    const auto copy = parameters.copyState();
    if (auto xml = copy.createXml())
        copyXmlToBinary (*xml, destData);
}

void TarvelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateType.toString()))
        return;

    parameters.replaceState (juce::ValueTree::fromXml (*xml));

    for (auto* parameter : getParameters())
    {
        if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
        {
            const float value = parameter->getValue();
            const float b = value >= 0.5f ? 1.0f : 0.0f;
            if (std::abs (value - b) > 1.0e-6f)
                parameter->setValueNotifyingHost (b);
        }
    }
}

void TarvelProcessor::timerCallback()
{
}
