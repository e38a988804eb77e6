/*
 * Runs the basic host checks (identity, parameter list, a processed block, a state round trip) and
 * provides the helpers the header declares to every check file. Each check gets a HostContext,
 * makes its own instances with createInstance and reports through expect, returning early when a
 * precondition fails so that later steps never touch a missing instance. The state helpers peel
 * the host's saved state in layers: the host blob holds XML, the XML holds the base64 component
 * state, and that holds the plug-in's own XML. allHostChecks lists this file's four checks first,
 * then appends the other files' groups in a fixed order.
 */
#include "HostChecks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The expected texts are written as UTF-8 byte sequences; reading them through CharPointer_UTF8
// makes them compare equal to the strings the instance returns.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

// One row per parameter, matched by position against pluginParameters; numChoices is compared with
// getNumSteps only when it is above zero.
struct ExpectedParameter
{
    const char* name;
    const char* defaultText;
    bool automatable;
    int numChoices; // 0 for float and bool parameters
};

// Host order, as a host lists them.
const ExpectedParameter expectedParameters[] = {
    { "Low Boost", "0.0", true, 0 },
    { "Low Boost Frequency", "113 Hz", true, 6 },
    { "Low Atten", "0.0", true, 0 },
    { "Low Atten Frequency", "175 Hz", true, 6 },
    { "Mid Level", "5.0", true, 0 },
    { "Mid Frequency", "1.6 kHz", true, 6 },
    { "Mid Width", "0.0", true, 0 },
    { "High Level", "5.0", true, 0 },
    { "High Frequency", "3.6 kHz", true, 6 },
    { "EQ Bypass", "Off", true, 0 },
    { "Input Gain", "0.0 dB", true, 0 },
    { "Output Gain", "0.0 dB", true, 0 },
    { "Gain Link", "On", true, 0 },
    { "Input Transformer", "On", true, 0 },
    { "Reference Level", "+18 dBu (EBU R68)", true, 8 },
    { "Q1 J113", "B \xc2\xb7 Medium: 10 mA, \xe2\x88\x92"
                 "1.6 V",
      true, 3 },
    { "RV1 Q1 Bias", "1200 \xce\xa9", true, 0 },
    { "Feedback", "100 %", true, 0 },
    { "Q2 J113", "B \xc2\xb7 Medium: 10 mA, \xe2\x88\x92"
                 "1.6 V",
      true, 3 },
    { "RV2 Q2 Bias", "124 \xce\xa9", true, 0 },
    { "Bias", "0.0", true, 0 },
    { "Iron", "Off", true, 0 },
    { "Iron Dose", "5.0", true, 0 },
    { "Eco Mode", "Off", false, 0 },
};

// Searches the raw bytes, so it finds the text without parsing the block; the callers only pass
// non-empty literals.
bool contains (const juce::MemoryBlock& block, const char* text)
{
    const auto* begin = static_cast<const char*> (block.getData());
    const auto* end = begin + block.getSize();
    return std::search (begin, end, text, text + std::strlen (text)) != end;
}

// Checks the scanned description first, then a live instance, since a host can show either one.
void checkIdentity (HostContext& host)
{
    const auto& d = host.description;
    host.expect (d.name == "Tarvel Pro", "name is " + d.name);
    host.expect (d.manufacturerName == "Corvane", "vendor is " + d.manufacturerName);
    host.expect (d.version == "1.0.0", "version is " + d.version);
    host.expect (d.category == "Fx|EQ", "category is " + d.category);
    host.expect (! d.isInstrument, "is not an instrument");
    host.expect (d.numInputChannels == 2 && d.numOutputChannels == 2,
                 "stereo in and out, got " + juce::String (d.numInputChannels) + "/" + juce::String (d.numOutputChannels));

    auto instance = host.createInstance();
    if (! host.expect (instance != nullptr, "instance created"))
        return;
    host.expect (instance->getName() == "Tarvel Pro", "instance name is " + instance->getName());
    // The tail is a double, so it is compared within a tolerance rather than for exact equality.
    host.expect (std::abs (instance->getTailLengthSeconds() - 0.3) < 1.0e-9, "tail is 0.3 s");
    host.expect (! instance->acceptsMidi() && ! instance->producesMidi(), "no MIDI");
}

void checkParameters (HostContext& host)
{
    auto instance = host.createInstance();
    if (! host.expect (instance != nullptr, "instance created"))
        return;

    const auto parameters = pluginParameters (*instance);
    // Stopping here keeps the loop below from indexing expectedParameters past its last row when
    // the instance reports more parameters.
    if (! host.expect (parameters.size() == (int) std::size (expectedParameters),
                       "24 parameters, got " + juce::String (parameters.size())))
        return;

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& expected = expectedParameters[i];
        auto* p = parameters[i];
        // Positions are shown 1-based, as a host lists them.
        const auto where = "parameter " + juce::String (i + 1) + " ";
        host.expect (p->getName (100) == utf8 (expected.name), where + "name " + p->getName (100));
        host.expect (p->getCurrentValueAsText() == utf8 (expected.defaultText),
                     where + expected.name + " default text " + p->getCurrentValueAsText());
        host.expect (p->isAutomatable() == expected.automatable, where + expected.name + " automatable flag");
        if (expected.numChoices > 0)
            host.expect (p->getNumSteps() == expected.numChoices,
                         where + expected.name + " has " + juce::String (p->getNumSteps()) + " steps");
    }

    // The choice items as a host lists them.
    auto* grades = parameters[15];
    // grades is row 15 of the table, the three-choice Q1 J113 parameter.
    const juce::StringArray gradeTexts { utf8 ("A \xc2\xb7 Low: 5 mA, \xe2\x88\x92"
                                               "1.0 V"),
                                         utf8 ("B \xc2\xb7 Medium: 10 mA, \xe2\x88\x92"
                                               "1.6 V"),
                                         utf8 ("C \xc2\xb7 High: 18 mA, \xe2\x88\x92"
                                               "2.4 V") };
    // The values i / 2 give 0, 0.5 and 1.0, one for each of the three choices.
    for (int i = 0; i < gradeTexts.size(); ++i)
        host.expect (grades->getText ((float) i / 2.0f, 100) == gradeTexts[i], "grade item " + juce::String (i));

    // Row 14 is Reference Level; only its two ends are checked, at 0 and 1.
    auto* reference = parameters[14];
    host.expect (reference->getText (1.0f, 100) == "+24 dBu (SMPTE)", "last reference level item");
    host.expect (reference->getText (0.0f, 100) == "+10 dBu", "first reference level item");

    // A value typed as shown lands where it was shown.
    auto* feedback = parameters[17];
    // Row 17 is Feedback; a value within 1e-4 of 0.5 passes.
    host.expect (std::abs (feedback->getValueForText ("50 %") - 0.5f) < 1.0e-4f, "\"50 %\" reads back as half feedback");
}

void checkProcessedBlock (HostContext& host)
{
    auto instance = host.createInstance();
    if (! host.expect (instance != nullptr, "instance created"))
        return;

    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    instance->setRateAndBufferSizeDetails (rate, blockSize);
    instance->prepareToPlay (rate, blockSize);

    // One second of a moderate 1 kHz tone: after any latency, the output at
    // neutral settings keeps the tone's level.
    double inputEnergy = 0.0, outputEnergy = 0.0;
    bool finite = true;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // Integer division: 48000 / 512 gives 93 blocks, just under one second.
    const int blocks = (int) rate / blockSize;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            // The sample index keeps counting across blocks, so the sine has no phase jump at
            // block edges.
            const auto n = b * blockSize + i;
            const float x = 0.1f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * n / rate);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
            // Only blocks 46 to 92 are measured, so latency and settling at the start stay out of
            // the energy.
            if (b >= blocks / 2)
                inputEnergy += (double) x * x;
        }
        instance->processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const float y = buffer.getSample (c, i);
                finite = finite && std::isfinite (y);
                // Both input channels carry the same tone, and input energy is summed once per
                // sample, so channel 0 alone gives a like-for-like ratio.
                if (b >= blocks / 2 && c == 0)
                    outputEnergy += (double) y * y;
            }
    }
    instance->releaseResources();

    host.expect (finite, "output is finite");
    // The 1e-30 keeps log10 finite when the output is silent, which then fails by a wide margin.
    // Output at half amplitude gives a ratio of 0.25, about -6.0 dB, which fails the 1 dB window.
    const double gainDb = 10.0 * std::log10 ((outputEnergy + 1.0e-30) / inputEnergy);
    host.expect (std::abs (gainDb) < 1.0, "1 kHz passes at unity gain, got " + juce::String (gainDb, 2) + " dB");
}

void checkStateRoundTrip (HostContext& host)
{
    auto first = host.createInstance();
    if (! host.expect (first != nullptr, "instance created"))
        return;

    auto parameters = pluginParameters (*first);
    // Each parameter gets a different value: 0.37, 0.48, 0.59 and so on, wrapping with fmod, so
    // index 6 gives 0.03.
    for (int i = 0; i < parameters.size(); ++i)
        parameters[i]->setValueNotifyingHost (std::fmod (0.37f + 0.11f * (float) i, 1.0f));
    // Compared as shown: the host's cached value may sit between a choice's steps.
    const auto saved = shownValues (*first);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    host.expect (state.getSize() > 0, "state is not empty");
    // The plug-in's own bytes are searched, not the host wrapper around them.
    const auto component = componentState (state);
    host.expect (contains (component, "<TarvelPro") && contains (component, "\"lowBoost\""), "state holds the parameter tree");

    auto second = host.createInstance();
    if (! host.expect (second != nullptr, "second instance created"))
        return;
    second->setStateInformation (state.getData(), (int) state.getSize());
    const auto restored = shownValues (*second);
    if (! host.expect (restored.size() == saved.size(), "same parameter count after restore"))
        return;
    for (int i = 0; i < saved.size(); ++i)
        host.expect (restored[i] == saved[i], "parameter " + juce::String (i + 1) + " restored: " + saved[i] + " -> " + restored[i]);

    // A block that is not our state changes nothing.
    const char garbage[] = "not a state at all";
    // sizeof includes the terminating zero, so 19 bytes are passed.
    second->setStateInformation (garbage, (int) sizeof (garbage));
    host.expect (shownValues (*second) == restored, "foreign state changes nothing");
}
} // namespace

// Returns an empty block when the state is not JUCE's binary XML or has no IComponent child;
// callers then find no plug-in XML in it.
juce::MemoryBlock componentState (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* element = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (element->getAllSubText());
    return component;
}

// If the host state cannot be parsed, the result is empty. If it has no IComponent child, the XML
// is written back unchanged.
juce::MemoryBlock withComponentState (const juce::MemoryBlock& hostState, const juce::MemoryBlock& component)
{
    juce::MemoryBlock result;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
    {
        if (auto* element = xml->getChildByName ("IComponent"))
        {
            // The old text is removed first; otherwise the new base64 would be joined onto the
            // old.
            element->deleteAllTextElements();
            element->addTextElement (component.toBase64Encoding());
        }
        juce::AudioProcessor::copyXmlToBinary (*xml, result);
    }
    return result;
}

std::unique_ptr<juce::XmlElement> pluginStateXml (const juce::MemoryBlock& component)
{
    return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
}

juce::MemoryBlock componentFromXml (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// A linear search by name that rebuilds the parameter list on each call; the first match wins.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : pluginParameters (instance))
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

// An unknown name does nothing. The text goes through the parameter's own parser, so it must be
// written the way the parameter shows it.
void setParameterText (juce::AudioPluginInstance& instance, const juce::String& name, const juce::String& text)
{
    if (auto* p = findParameter (instance, name))
        p->setValueNotifyingHost (p->getValueForText (text));
}

// Always runs for the full time, even once the queue is empty; the 1 ms sleep keeps an empty queue
// from spinning the CPU.
void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

bool prepareInstance (juce::AudioPluginInstance& instance, double sampleRate, int blockSize, int channels)
{
    using Set = juce::AudioChannelSet;
    const Set sets[] = { Set::mono(), Set::stereo(), Set::createLCR(), Set::quadraphonic(),
                         Set::create5point0(), Set::create5point1(), Set::create7point0(), Set::create7point1() };
    // Widths 1 to 8 map to the standard set at index channels - 1 (for example, 6 gives 5.1); any
    // other width gets discrete channels.
    const auto set = channels >= 1 && channels <= 8 ? sets[channels - 1] : Set::discreteChannels (channels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    // A refused layout returns false before the rate is set or the instance is prepared.
    if (! instance.setBusesLayout (layout))
        return false;
    instance.setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance.prepareToPlay (sampleRate, blockSize);
    // Preparing can trigger notifications such as latency; the default 100 ms lets them arrive
    // before the caller reads anything.
    pumpMessages();
    return true;
}

// Order matters: these four run first, and each appended group keeps its own internal order.
std::vector<HostCheck> allHostChecks()
{
    std::vector<HostCheck> checks {
        { "identity", checkIdentity },
        { "parameters", checkParameters },
        { "processed block", checkProcessedBlock },
        { "state round trip", checkStateRoundTrip },
    };
    // The editor checks come last: an editor attaches the host's run loop, and
    // the plug-in's messages move onto the host's thread while it is open.
    for (auto& group : { audioHostChecks(), stateHostChecks(), numberHostChecks(), concurrencyHostChecks(), editorHostChecks() })
        checks.insert (checks.end(), group.begin(), group.end());
    return checks;
}
