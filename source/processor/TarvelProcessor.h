#pragma once

#include "ParameterSnapshot.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// The plug-in's processor: parameters, programs, buses and state.
class TarvelProcessor : public juce::AudioProcessor,
                        private juce::Timer
{
public:
    static constexpr int numParameters = 24;
    static constexpr int numFactoryPrograms = 31;

    TarvelProcessor();
    ~TarvelProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Host-facing answers.
    const juce::String getName() const override;
    double getTailLengthSeconds() const override { return 0.3; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    int getNumPrograms() override { return numFactoryPrograms; }
    int getCurrentProgram() override { return currentProgram; }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Sets a parameter by ID, snapped to its range, notifying the host without a gesture.
    void setParameterValue (const juce::String& id, float plainValue);

    // The 24 raw values, each an atomic load; callable from any thread.
    ParameterSnapshot getParameterSnapshot() const noexcept;

    juce::AudioProcessorValueTreeState& getParameterState() noexcept { return parameters; }
    double getCalibrationResistance() const noexcept { return calibrationR.load(); }

private:
    static BusesProperties stereoBuses();
    void timerCallback() override;

    juce::AudioProcessorValueTreeState parameters;
    std::atomic<double> calibrationR { 4774.0 };
    int currentProgram = 0;

    // In ParameterSnapshot order, so a snapshot is a straight copy.
    std::array<std::atomic<float>*, numParameters> rawValues {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarvelProcessor)
};
