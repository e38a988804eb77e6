#pragma once

#include "EditorMaker.h"
#include "engine/EngineSettings.h"
#include "GainLink.h"
#include "ParameterTable.h"
#include "PublishedValues.h"
#include "SignalRouter.h"
#include "engine/TarvelEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace tarvshell
{

class ProcessorTicker;

// The plug-in's processor: parameters, programs, buses, state, channel routing,
// gain link and calibration around the engine.
class TarvelProcessor : public juce::AudioProcessor
{
public:
    static constexpr int numParameters = tarvshell::numParameters;
    static constexpr int numFactoryPrograms = 31;
    static constexpr int analyzerRingLength = 32768;
    static constexpr int maxRoutedChannels = 8;

    // Without an editor maker the processor has no editor.
    explicit TarvelProcessor (std::unique_ptr<EditorMaker> editorMaker = nullptr);
    ~TarvelProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Host-facing answers.
    const juce::String getName() const override;
    double getTailLengthSeconds() const override { return 0.3; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool hasEditor() const override { return editorMaker != nullptr; }
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override { return numFactoryPrograms; }
    int getCurrentProgram() override { return currentProgram; }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    // The host's bypass switch. The processor owns it, so the VST3 wrapper shows it
    // as the plug-in's bypass and keeps no bypass state of its own: the processor
    // saves and restores its value with the rest of the state.
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypassParameter.get(); }

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Sets a parameter by ID, snapped to its range, notifying the host without a gesture.
    void setParameterValue (const juce::String& id, float plainValue);

    // FACTORY: returns the calibration settings to their defaults, each as a
    // gesture of its own, in the parameter table's reset order. Message thread.
    void resetFactorySettings();

    // The 24 raw values, each an atomic load; callable from any thread.
    ParameterSnapshot getParameterSnapshot() const noexcept;

    juce::AudioProcessorValueTreeState& getParameterState() noexcept { return parameters; }
    double getCalibrationResistance() const noexcept { return calibrationR.load(); }

    // Solves the calibration resistance afresh when the circuit settings it
    // depends on changed. Message thread.
    void updateCalibration();

    // AUTO CAL.: sets "rv2", as a plain value change the host sees, so that Q2's
    // drain sits at the calibration target under the current parameters and the
    // engine's component table. Returns false, changing nothing, when no bias
    // setting reaches the target. Message thread.
    bool autoCalibrate();

    // Channel routing (message thread, preparation and state restore).
    int getChannelL() const;
    int getChannelR() const;
    int getStereoMode() const;
    bool isStereoRoutingValid() const;
    bool isChannelUnassigned (int side) const;
    const juce::String getInputChannelName (int index) const override;
    void setChannels (int newL, int newR);
    void setStereoMode (int mode);
    void updateRoutingWord();
    float getReferenceLevelDbu() const noexcept;

    // The state tree's own properties (the views' options, the channel routing),
    // read and written under the lock that saving and restoring take: a host may
    // save or restore on a thread of its own while the editor changes one, and a
    // write must land in the tree that is saved, not in one being replaced.
    juce::var getStateProperty (const juce::Identifier& name, const juce::var& defaultValue) const;
    void setStateProperty (const juce::Identifier& name, const juce::var& newValue);

    // What the audio thread and the engine last published, read in one call; any thread.
    PublishedValues getPublishedValues() const noexcept;

    // The engine's meters, read and cleared on the message thread; a channel above 1
    // gives 0. The extremes are the test points' volts since the last take, false
    // when none was measured.
    float takeInputPeak (int channel) { return engine.takeInputPeak (channel); }
    float takeOutputPeak (int channel) { return engine.takeOutputPeak (channel); }
    float takeCircuitPeak (int channel) { return engine.takeCircuitPeak (channel); }
    bool takeOperatingExtremes (float* minima, float* maxima) { return engine.takeOperatingExtremes (minima, maxima); }

    // For the tests, which look into the engine; the views read the accessors above.
    tarvengine::TarvelEngine& getEngine() noexcept { return engine; }
    SignalRouter& getRouter() noexcept { return router; }
    const juce::String& getCalibrationKey() const noexcept { return calibrationKey; }

    // Published by the audio thread for the editor and the timer; single atomics.
    std::atomic<bool> hostBypassed { false };
    std::atomic<double> effectiveOutputDb { 0.0 };
    std::atomic<double> publishedLinkOffsetDb { 0.0 };
    std::atomic<double> publishedHeldOutputDb { 0.0 };
    std::atomic<double> publishedGainOutAtReleaseDb { 0.0 };
    std::atomic<bool> gainWriteBackPending { false };
    std::atomic<bool> holdingOutputShown { false };
    std::atomic<double> publishedSampleRate { 48000.0 };

    // Set and cleared by the curve view; while set the audio thread fills the rings.
    std::atomic<bool> analyzerEnabled { false };
    std::array<std::atomic<float>, analyzerRingLength> analyzerMidRing {};
    std::array<std::atomic<float>, analyzerRingLength> analyzerSideRing {};
    std::atomic<std::int32_t> analyzerWriteIndex { 0 };

    // The 100 ms message-thread tick: takes over the engine's calibration,
    // writes a held output gain back into "gainOut", and forwards the latency.
    void timerCallback();

    // The framework's timer that calls timerCallback. It outlives the processor
    // until the message thread has deleted it (for the tests, which call it as
    // the framework's timer thread may after a release on another thread).
    juce::Timer& getTicker() noexcept;

private:
    static BusesProperties stereoBuses();

    void process (juce::AudioBuffer<float>& buffer, bool bypassed);
    static tarvengine::EngineSettings makeEngineSettings (const ParameterSnapshot& s, double calibrationResistance,
                                                          bool bypassed, double outputGainDb) noexcept;
    void takeRestoredGainLink() noexcept;
    double updateGainLink (const ParameterSnapshot& snapshot) noexcept;
    void writeBackHeldGain();
    void resendRefusedValues();
    void reportLatency();
    void requestRouting (int channelL, int channelR, int stereoMode);
    juce::StringArray hostParameterIds() const;
    void captureAnalyzer (const juce::AudioBuffer<float>& buffer) noexcept;
    double linkOffsetToSave() const noexcept;

    juce::AudioProcessorValueTreeState parameters;
    std::unique_ptr<juce::AudioParameterBool> bypassParameter;
    std::atomic<double> calibrationR { 4774.0 };

    // Audio thread only.
    GainLink gainLink;

    // A restore hands the gain link to the audio thread: the values first, then
    // the generation; the audio thread acknowledges the generation it applied.
    std::atomic<double> restoredLinkOffsetDb { 0.0 };
    std::atomic<bool> restoredLinked { true };
    std::atomic<std::uint32_t> restoreGeneration { 0 };
    std::atomic<std::uint32_t> appliedRestoreGeneration { 0 };
    // The restore generation a held output gain was asked for under.
    std::atomic<std::uint32_t> writeBackRestoreGeneration { 0 };
    // Counted when a restore starts replacing the state; equal to the restore
    // generation while none is under way.
    std::atomic<std::uint32_t> restoresBegun { 0 };

    // Taken wherever the calibration key is read or written: by the timer and by
    // the host's restore, which may run on different threads. Never held while the
    // host is called, since a host may wait for a thread that waits for this lock.
    juce::CriticalSection hostCallLock;

    // See getStateProperty.
    mutable juce::CriticalSection stateLock;

    // The latency last told to the host, and who is telling it: one thread at a
    // time, and none waits for another while the host is being told.
    std::atomic<bool> latencyReportUnderWay { false };
    int reportedLatency = 0;

    // Held by the timer callback for its whole run, and taken by the destructor once
    // the timer is stopped: a host that releases the processor from a thread of its
    // own must not free it under a callback running on the plug-in's message thread.
    juce::CriticalSection timerCallbackLock;
    std::atomic<bool> closing { false };

    // Owned, but deleted on the message thread (see ProcessorTicker).
    ProcessorTicker* ticker = nullptr;

    SignalRouter router;
    int subBlockLength = 512;
    std::atomic<bool> prepared { false };

    juce::String calibrationKey;
    tarvengine::TarvelEngine engine;
    int currentProgram = 0;

    // In parameter table order.
    std::array<std::atomic<float>*, numParameters> rawValues {};

    // Keeps what the editors share (their decoded and scaled pictures) for every
    // later opening while the plug-in is loaded. Message thread only; never touched
    // by the audio.
    std::unique_ptr<EditorMaker> editorMaker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarvelProcessor)
};

} // namespace tarvshell
