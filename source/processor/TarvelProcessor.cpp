#include "TarvelProcessor.h"

#include "AmplifierReadouts.h"
#include "FactoryPrograms.h"
#include "FiniteParameters.h"
#include "NumberText.h"
#include "ParameterTable.h"
#include "RestoredState.h"

#include "circuit/CalibrationSearch.h"

#include <cmath>
#include <memory>
#include <utility>

namespace tarvshell
{

namespace
{
const juce::Identifier stateType { "TarvelPro" };

constexpr int highestBusChannel = TarvelProcessor::maxRoutedChannels - 1;

bool allFinite (const juce::AudioBuffer<float>& buffer, int channels) noexcept
{
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* x = buffer.getReadPointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (x[i]))
                return false;
    }
    return true;
}
} // namespace

// JUCE's timer thread picks a due timer under its lock, lets the lock go and
// only then calls the timer (juce_Timer.cpp, TimerThread::callTimers): a
// destructor on another thread can stop the timer and return in between, and
// the call then lands on freed memory. So the processor's timer is an object
// of its own, deleted only on the message thread, which makes those calls one
// after another: by then no call of it can be under way or picked.
class ProcessorTicker final : public juce::Timer
{
public:
    explicit ProcessorTicker (TarvelProcessor& p) : processor (&p) {}

    // No tick reaches the processor after this; waits for one under way.
    void detach()
    {
        stopTimer();
        const juce::ScopedLock sl (lock);
        processor = nullptr;
    }

    // Deletes the ticker on the message thread: at once when called there, else
    // with a message that owns it. Without a message manager no timer can call
    // it either; a message that is refused, or never delivered, deletes it when
    // it is let go.
    static void dispose (ProcessorTicker* ticker)
    {
        if (juce::MessageManager::existsAndIsCurrentThread()
            || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
            delete ticker;
        else
            juce::MessageManager::callAsync ([owned = std::shared_ptr<ProcessorTicker> (ticker)] {});
    }

    void timerCallback() override
    {
        const juce::ScopedLock sl (lock);
        if (processor != nullptr)
            processor->timerCallback();
    }

private:
    juce::CriticalSection lock;
    TarvelProcessor* processor;
};

juce::AudioProcessor::BusesProperties TarvelProcessor::stereoBuses()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

TarvelProcessor::TarvelProcessor (std::unique_ptr<EditorMaker> editorMakerToUse)
    : juce::AudioProcessor (stereoBuses()),
      parameters (*this, nullptr, stateType, createParameterLayout()),
      bypassParameter (std::make_unique<FiniteBoolParameter> (juce::ParameterID { "bypass", 1 }, "Bypass", false)),
      editorMaker (std::move (editorMakerToUse))
{
    for (size_t i = 0; i < parameterTable.size(); ++i)
    {
        rawValues[i] = parameters.getRawParameterValue (parameterTable[i].id);
        jassert (rawValues[i] != nullptr);
    }

    updateCalibration();
    ticker = new ProcessorTicker (*this);
    ticker->startTimer (100);

    restoredState::setInitialProperties (parameters.state);
}

TarvelProcessor::~TarvelProcessor()
{
    // A host may release the processor from a thread of its own while the timer's
    // callback runs on the plug-in's message thread. Stopping the timer does not
    // wait for that callback; taking its lock does. On the message thread itself no
    // callback can be under way, and the lock is free at once.
    closing.store (true);
    ticker->detach();
    ProcessorTicker::dispose (ticker);
    const juce::ScopedLock waitForCallback (timerCallbackLock);
}

juce::Timer& TarvelProcessor::getTicker() noexcept
{
    return *ticker;
}

const juce::String TarvelProcessor::getName() const
{
    return "Tarvel Pro";
}

bool TarvelProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    const int channels = output.size();
    return channels >= 1 && channels <= maxRoutedChannels && layouts.getMainInputChannelSet() == output;
}

//==============================================================================
void TarvelProcessor::setCurrentProgram (int index)
{
    if (index < 0 || index >= numFactoryPrograms)
        return;

    currentProgram = index;
    const auto& p = factoryPrograms[(size_t) index];
    setParameterValue (parameterIds::lowBoost, p.lowBoost);
    setParameterValue (parameterIds::lowAtten, p.lowAtten);
    setParameterValue (parameterIds::lowFreq, (float) p.lowFrequencyPosition);
    setParameterValue (parameterIds::lowAttenFreq, (float) p.lowFrequencyPosition);
    setParameterValue (parameterIds::midLevel, p.midLevel);
    setParameterValue (parameterIds::midWidth, p.midWidth);
    setParameterValue (parameterIds::midFreq, (float) p.midFreq);
    setParameterValue (parameterIds::highLevel, p.highLevel);
    setParameterValue (parameterIds::highFreq, (float) p.highFreq);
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

void TarvelProcessor::resetFactorySettings()
{
    for (const auto* spec : factoryResetSpecs())
    {
        if (auto* parameter = parameters.getParameter (spec->id))
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
            parameter->endChangeGesture();
        }
    }
}

ParameterSnapshot TarvelProcessor::getParameterSnapshot() const noexcept
{
    std::array<float, numParameters> raw {};
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = rawValues[i]->load (std::memory_order_relaxed);

    return snapshotOfRawValues (raw);
}

PublishedValues TarvelProcessor::getPublishedValues() const noexcept
{
    PublishedValues values;
    values.hostBypassed = hostBypassed.load();
    values.effectiveOutputDb = effectiveOutputDb.load();
    values.linkOffsetDb = publishedLinkOffsetDb.load();
    values.gainWriteBackPending = gainWriteBackPending.load();
    values.holdingOutputShown = holdingOutputShown.load();
    values.latencySamples = engine.getLatency();
    values.engineCalibrationOhms = engine.getPublishedResistance();
    values.componentTableRevision = engine.getTable().revision;
    return values;
}

//==============================================================================
void TarvelProcessor::updateCalibration()
{
    const juce::ScopedLock lock (hostCallLock);

    const auto s = getParameterSnapshot();
    const auto eq = makeEqSettings (s);
    auto circuit = makeCircuitSettings (s, calibrationR.load());

    const auto key = juce::String (eq.variant) + juce::String (eq.xfOn ? 1 : 0) + juce::String (circuit.q1Type)
                     + juce::String (circuit.q2Type) + " " + juce::String (juce::roundToInt (circuit.rv1)) + " "
                     + juce::String (juce::roundToInt (circuit.rv2)) + " " + juce::String (juce::roundToInt (circuit.feedbackPart));

    if (key == calibrationKey)
        return;

    calibrationKey = key;

    // The search reports a singular model as a negative result; the previous
    // resistance then stays in force.
    const double r = tarvcircuit::solveCalibrationResistance (eq.variant, eq.xfOn, circuit, engine.getTable());
    if (std::isfinite (r) && r > 0.0)
        calibrationR.store (r);
}

bool TarvelProcessor::autoCalibrate()
{
    const auto settings = makeCircuitSettings (getParameterSnapshot(), getCalibrationResistance());
    const double rv2 = autoCalibratedRv2 (settings, engine.getTable());

    // A negative result means no bias setting reaches the target: nothing changes.
    if (! (rv2 >= 0.0))
        return false;

    auto* parameter = parameters.getParameter (parameterIds::rv2);

    if (parameter == nullptr)
        return false;

    const auto& range = parameter->getNormalisableRange();
    parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue ((float) rv2)));
    return true;
}

void TarvelProcessor::timerCallback()
{
    // Whatever thread the timer runs on, the host may save, restore, prepare or
    // release the processor on another at the same moment.
    const juce::ScopedLock running (timerCallbackLock);

    if (closing.load())
        return;

    const double published = engine.getPublishedResistance();
    if (std::isfinite (published) && published > 0.0)
        calibrationR.store (published);
    else
        updateCalibration();

    writeBackHeldGain();
    resendRefusedValues();

    // A destructor waiting for this callback may run on the thread the host
    // would answer on: tell the host nothing more. And the host reads the
    // latency on threads of its own, with no lock: JUCE's VST3 wrapper on Linux
    // runs this timer on a thread the framework started, until an editor joins
    // the host's run loop, and from there the framework's latency would change
    // under the host's reads. There the host learns the engine's latency when it
    // next prepares the plug-in.
    if (! closing.load() && juce::Thread::getCurrentThread() == nullptr)
        reportLatency();
}

// Decided first, told to the host after, with no lock of ours held: a host may
// hand the edit to a thread of its own and wait for it while that thread waits
// in a restore. A restore that began since the decision cancels the edit.
void TarvelProcessor::writeBackHeldGain()
{
    const auto restores = restoresBegun.load();
    const auto generation = restoreGeneration.load (std::memory_order_acquire);

    // A hold asked for before the last restore, or while one is under way,
    // belongs to the state replaced.
    if (! gainWriteBackPending.exchange (false) || restores != generation
        || writeBackRestoreGeneration.load (std::memory_order_acquire) != generation)
        return;

    auto* gainOut = parameters.getParameter (parameterIds::gainOut);
    if (gainOut == nullptr)
        return;

    // The host may have moved "gainOut" since the release, before a block has
    // seen it: that move ends the hold, and it is the host's value that stays.
    const double atRelease = publishedGainOutAtReleaseDb.load();
    const double now = parameters.getRawParameterValue (parameterIds::gainOut)->load();
    if (std::abs (now - atRelease) > 1.0e-6)
        return;

    // Written once per hold, and only when "gainOut" does not already read what
    // would be written: the host is not told of a change that is none.
    const auto& range = gainOut->getNormalisableRange();
    const float target = range.snapToLegalValue ((float) publishedHeldOutputDb.load());
    if (! std::isfinite (target) || range.convertFrom0to1 (gainOut->getValue()) == target)
        return;

    if (restoresBegun.load() == restores && ! closing.load())
        setParameterValue (parameterIds::gainOut, target);
}

// A host's NaN that a parameter refused may sit in the VST3 controller's own
// copy, which the host reads back: the value in force goes to the controller
// and the host again. Told with no lock of ours held but the callback's own.
void TarvelProcessor::resendRefusedValues()
{
    auto resend = [this] (juce::AudioProcessorParameter* parameter) {
        if (auto* refusing = dynamic_cast<RefusesNonFinite*> (parameter);
            refusing != nullptr && refusing->takeRefusal() && ! closing.load())
            parameter->setValueNotifyingHost (parameter->getValue());
    };

    for (auto* parameter : getParameters())
        resend (parameter);
    resend (bypassParameter.get());
}

void TarvelProcessor::reportLatency()
{
    // Telling the host makes the framework call it at once, so no lock is held
    // meanwhile. One thread tells it at a time: one that finds another at it
    // leaves it the job, and that one looks again once it is done.
    while (! latencyReportUnderWay.exchange (true, std::memory_order_acquire))
    {
        const int latency = engine.getLatency();
        const bool changed = latency != reportedLatency;
        reportedLatency = latency;

        if (changed)
            setLatencySamples (latency);

        latencyReportUnderWay.store (false, std::memory_order_release);

        if (engine.getLatency() == latency)
            return;
    }
}

//==============================================================================
juce::AudioProcessorEditor* TarvelProcessor::createEditor()
{
    return editorMaker != nullptr ? editorMaker->makeEditor (*this) : nullptr;
}

void TarvelProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    prepared.store (false);

    const int outputs = getTotalNumOutputChannels();
    subBlockLength = std::max (maximumBlockSize, 1);

    try
    {
        // The engine chooses its path from the settings it last saw: prepared
        // with economy already on, it reports the economy latency at once.
        engine.setSettings (makeEngineSettings (getParameterSnapshot(), calibrationR.load(), false, effectiveOutputDb.load()));
        engine.prepare (sampleRate, std::clamp (outputs, 1, 2));
        router.prepare (sampleRate, std::clamp (outputs, 1, maxRoutedChannels), subBlockLength);
    }
    catch (...)
    {
        // Out of memory for the filters or buffers: the plug-in stays unprepared
        // and passes audio through rather than take the host down.
        return;
    }

    updateRoutingWord();
    publishedSampleRate.store (sampleRate);
    reportLatency();

    prepared.store (true);
}

void TarvelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, bypassParameter->get());
}

void TarvelProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, true);
}

void TarvelProcessor::takeRestoredGainLink() noexcept
{
    // Only this thread writes the applied generation, so a relaxed read is its own.
    const auto generation = restoreGeneration.load (std::memory_order_acquire);
    if (generation == appliedRestoreGeneration.load (std::memory_order_relaxed))
        return;

    gainLink.restore (restoredLinkOffsetDb.load(), restoredLinked.load());
    publishedLinkOffsetDb.store (gainLink.getOffsetDb());
    appliedRestoreGeneration.store (generation, std::memory_order_release);
}

tarvengine::EngineSettings TarvelProcessor::makeEngineSettings (const ParameterSnapshot& s, double calibrationResistance,
                                                                bool bypassed, double outputGainDb) noexcept
{
    tarvengine::EngineSettings settings;
    settings.eq = makeEqSettings (s);
    settings.netBypass = s.netBypass;
    settings.hostBypass = bypassed;
    settings.referenceDbu = referenceLevelAt (s.refLevel);
    settings.inputGainDb = (double) s.gainIn;
    settings.extraGainDb = 0.0;
    settings.outputGainDb = outputGainDb;
    settings.gainsLinked = s.gainLink;
    settings.ampModelOn = true;
    settings.circuit = makeCircuitSettings (s, calibrationResistance);
    settings.selfCalibrate = true;
    settings.economy = s.economy;
    return settings;
}

// The gain link's output level for this block, and what the editor and the
// timer read of it.
double TarvelProcessor::updateGainLink (const ParameterSnapshot& s) noexcept
{
    const double out = gainLink.update ((double) s.gainIn, (double) s.gainOut, s.gainLink);

    effectiveOutputDb.store (out);
    publishedLinkOffsetDb.store (gainLink.getOffsetDb());
    if (gainLink.isHolding())
    {
        publishedHeldOutputDb.store (gainLink.getHeldOutputDb());
        publishedGainOutAtReleaseDb.store (gainLink.getGainOutAtRelease());
    }
    else
    {
        // A move of "gainOut" or the link ended the hold: nothing is left to write back.
        gainWriteBackPending.store (false);
    }

    if (gainLink.takeWriteBackRequest())
    {
        writeBackRestoreGeneration.store (appliedRestoreGeneration.load (std::memory_order_relaxed),
                                          std::memory_order_release);
        gainWriteBackPending.store (true);
    }
    holdingOutputShown.store (gainLink.isHolding());
    return out;
}

void TarvelProcessor::process (juce::AudioBuffer<float>& buffer, bool bypassed)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const int bufferChannels = buffer.getNumChannels();
    for (int channel = getTotalNumInputChannels(); channel < std::min (getTotalNumOutputChannels(), bufferChannels); ++channel)
        buffer.clear (channel, 0, n);

    hostBypassed.store (bypassed);

    if (! prepared.load())
        return;

    takeRestoredGainLink();

    const auto s = getParameterSnapshot();
    const double out = updateGainLink (s);
    engine.setSettings (makeEngineSettings (s, calibrationR.load(), bypassed, out));

    const int c = std::min (bufferChannels, maxRoutedChannels);
    float* pointers[maxRoutedChannels] {};

    for (int start = 0; start < n; start += subBlockLength)
    {
        const int length = std::min (subBlockLength, n - start);
        for (int ch = 0; ch < c; ++ch)
            pointers[ch] = buffer.getWritePointer (ch, start);
        router.process (pointers, c, length, engine.getLatency(), engine);
    }

    if (! allFinite (buffer, c))
    {
        // The router's delay lines hold the bad samples too: cleared with the
        // engine, so that the next block starts clean on every channel.
        buffer.clear();
        engine.reset();
        router.clearDelays();
    }

    if (analyzerEnabled.load())
        captureAnalyzer (buffer);
}

void TarvelProcessor::captureAnalyzer (const juce::AudioBuffer<float>& buffer) noexcept
{
    const auto paths = SignalRouter::decode (router.getActiveWord(), buffer.getNumChannels());
    const float* a = paths.left >= 0 ? buffer.getReadPointer (paths.left) : nullptr;
    const float* b = paths.right >= 0 ? buffer.getReadPointer (paths.right) : nullptr;

    int index = analyzerWriteIndex.load() & (analyzerRingLength - 1);
    for (int k = 0; k < buffer.getNumSamples(); ++k)
    {
        float mid = 0.0f, side = 0.0f;
        if (a != nullptr && b != nullptr)
        {
            mid = (a[k] + b[k]) * 0.5f;
            side = (a[k] - b[k]) * 0.5f;
        }
        else if (a != nullptr)
        {
            mid = a[k];
        }
        else if (b != nullptr)
        {
            mid = b[k];
        }

        analyzerMidRing[(size_t) index].store (mid, std::memory_order_relaxed);
        analyzerSideRing[(size_t) index].store (side, std::memory_order_relaxed);
        index = (index + 1) & (analyzerRingLength - 1);
    }

    analyzerWriteIndex.store (index, std::memory_order_release);
}

//==============================================================================
juce::var TarvelProcessor::getStateProperty (const juce::Identifier& name, const juce::var& defaultValue) const
{
    const juce::ScopedLock lock (stateLock);
    return parameters.state.getProperty (name, defaultValue);
}

void TarvelProcessor::setStateProperty (const juce::Identifier& name, const juce::var& newValue)
{
    const juce::ScopedLock lock (stateLock);
    parameters.state.setProperty (name, newValue, nullptr);
}

int TarvelProcessor::getChannelL() const
{
    return (int) getStateProperty ("channelL", 0);
}

int TarvelProcessor::getChannelR() const
{
    return (int) getStateProperty ("channelR", 1);
}

int TarvelProcessor::getStereoMode() const
{
    return (int) getStateProperty ("stereoMode", 0);
}

bool TarvelProcessor::isStereoRoutingValid() const
{
    const int n = getTotalNumInputChannels();
    const int l = getChannelL(), r = getChannelR();
    return n >= 2 && l >= 0 && l < n && r >= 0 && r < n;
}

bool TarvelProcessor::isChannelUnassigned (int side) const
{
    if (getTotalNumInputChannels() != 2)
        return false;

    const bool leftValid = getChannelL() == 0 || getChannelL() == 1;
    const bool rightValid = getChannelR() == 0 || getChannelR() == 1;
    if (leftValid == rightValid)
        return false;

    return leftValid ? side == 1 : side == 0;
}

const juce::String TarvelProcessor::getInputChannelName (int index) const
{
    auto name = "ch. " + juce::String (index + 1);

    if (const auto* bus = getBus (true, 0))
    {
        const auto layout = bus->getCurrentLayout();
        if (index >= 0 && index < layout.size())
        {
            const auto type = juce::AudioChannelSet::getAbbreviatedChannelTypeName (layout.getTypeOfChannel (index));
            if (type.isNotEmpty() && ! type.startsWith ("#"))
                name << " (" << type << ")";
        }
    }

    return name;
}

void TarvelProcessor::setChannels (int newL, int newR)
{
    // Channel numbers come from the editor's menus: anything but none (-1) or a
    // channel of the largest bus is refused rather than wrapped into the word.
    if (newL < -1 || newL > highestBusChannel || newR < -1 || newR > highestBusChannel)
        return;

    // The properties and the word they make change together, whichever thread
    // restores a state meanwhile.
    const juce::ScopedLock lock (stateLock);

    if (newL >= 0 && newL == newR)
    {
        if (newL != getChannelR())
            newL = getChannelR();
        else
            newR = getChannelL();
    }

    parameters.state.setProperty ("channelL", newL, nullptr);
    parameters.state.setProperty ("channelR", newR, nullptr);
    updateRoutingWord();
}

void TarvelProcessor::setStereoMode (int mode)
{
    const juce::ScopedLock lock (stateLock);
    parameters.state.setProperty ("stereoMode", mode, nullptr);
    updateRoutingWord();
}

void TarvelProcessor::updateRoutingWord()
{
    const juce::ScopedLock lock (stateLock);
    requestRouting (getChannelL(), getChannelR(), getStereoMode());
}

void TarvelProcessor::requestRouting (int channelL, int channelR, int stereoMode)
{
    // The word's fields would wrap a channel beyond the bus to another one.
    const int l = juce::jlimit (-1, highestBusChannel, channelL);
    const int r = juce::jlimit (-1, highestBusChannel, channelR);
    const int inputs = getTotalNumInputChannels();
    const bool stereoValid = inputs >= 2 && l >= 0 && l < inputs && r >= 0 && r < inputs;
    const int mode = stereoValid ? juce::jlimit (0, 2, stereoMode) : 0;

    router.requestRouting (SignalRouter::encode (l, r, mode));
}

float TarvelProcessor::getReferenceLevelDbu() const noexcept
{
    return (float) referenceLevelAt (getParameterSnapshot().refLevel);
}

//==============================================================================
double TarvelProcessor::linkOffsetToSave() const noexcept
{
    // A restore that no block has taken over yet is what the state holds.
    if (restoreGeneration.load (std::memory_order_acquire) != appliedRestoreGeneration.load (std::memory_order_acquire))
        return restoredLinkOffsetDb.load();
    return publishedLinkOffsetDb.load();
}

void TarvelProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The copy is made under the parameter state's lock, and the values of the
    // moment of saving go into the copy only: the live tree is never written
    // from the host's thread, where the parameter state's own timer may be
    // flushing values into it.
    juce::ValueTree copy;
    {
        const juce::ScopedLock lock (stateLock);
        copy = parameters.copyState();
    }

    copy.setProperty ("circuitRevision", (int) engine.getTable().revision, nullptr);
    copy.setProperty ("gainLinkOffset", linkOffsetToSave(), nullptr);
    copy.setProperty ("bypass", bypassParameter->get(), nullptr);
    // Written by the framework, a double would follow the process's C++ locale.
    numberText::storeDoublesAsText (copy);

    if (auto xml = copy.createXml())
        copyXmlToBinary (*xml, destData);
}

juce::StringArray TarvelProcessor::hostParameterIds() const
{
    juce::StringArray ids;
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ids.add (ranged->paramID);
    return ids;
}

void TarvelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = restoredState::parseBinaryXml (data, sizeInBytes);
    if (! xml.has_value() || ! juce::String (xml->elements.front().name).equalsIgnoreCase (stateType.toString()))
        return;

    const auto restored = restoredState::makeRestoredTree (*xml, juce::StringArray (restoredState::savedPropertyNames, 11),
                                                           hostParameterIds());
    juce::ValueTree current;
    {
        const juce::ScopedLock lock (stateLock);
        current = parameters.copyState();
    }

    const auto installed = restoredState::makeInstallableState (restored, current, parameters);
    const auto offset = restoredState::readNumber (installed["gainLinkOffset"]).value_or (0.0);

    // From here on, a held output gain that the timer is about to write back
    // belongs to the state being replaced.
    restoresBegun.fetch_add (1);

    {
        const juce::ScopedLock lock (stateLock);
        parameters.replaceState (installed);
        updateRoutingWord();
    }

    // The host is told of the values below with no lock of ours held.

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

    // A state saved before the bypass was part of it plays.
    const float bypass = restoredState::readBool (restored["bypass"]).value_or (false) ? 1.0f : 0.0f;
    auto& hostBypass = static_cast<juce::AudioProcessorParameter&> (*bypassParameter);
    if (hostBypass.getValue() != bypass)
        hostBypass.setValueNotifyingHost (bypass);

    {
        const juce::ScopedLock lock (hostCallLock);
        calibrationKey = {};
    }

    restoredLinkOffsetDb.store (offset);
    restoredLinked.store (getParameterSnapshot().gainLink);
    publishedLinkOffsetDb.store (offset);
    gainWriteBackPending.store (false);
    restoreGeneration.fetch_add (1, std::memory_order_acq_rel);
}

} // namespace tarvshell
