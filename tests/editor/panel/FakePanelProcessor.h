#pragma once

#include "editor/panel/PanelViewSource.h"
#include "processor/ParameterTable.h"
#include "processor/TarvelProcessor.h"

#include <array>
#include <memory>

// A processor stand-in for the panels: the plug-in's parameters on a host-facing
// processor of their own, published values the test sets, and a count of the
// operations asked of it. Each panel reads it through a source of its own, as
// each panel reads the plug-in's processor.
struct FakePanelProcessor
{
    // What the host sees: the parameters, and nothing else.
    struct Host final : juce::AudioProcessor
    {
        const juce::String getName() const override { return "panel fake"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}
    };

    struct Source final : tarvui::PanelViewSource
    {
        explicit Source (FakePanelProcessor& owner) : fake (owner) {}

        juce::AudioProcessorValueTreeState& parameterState() override { return fake.parameters; }
        tarvshell::ParameterSnapshot parameterSnapshot() const override { return fake.snapshot(); }
        tarvshell::PublishedValues published() const override { return fake.values; }
        void resetFactorySettings() override { ++fake.factoryResets; }
        void autoCalibrate() override { ++fake.calibrations; }

        FakePanelProcessor& fake;
    };

    std::unique_ptr<tarvui::PanelViewSource> source() { return std::make_unique<Source> (*this); }

    // Sets a parameter by ID, as the processor does: snapped, without a gesture.
    void setPlain (const char* id, float plainValue)
    {
        auto& parameter = *parameters.getParameter (id);
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (plainValue));
    }

    float plain (const char* id) const { return parameters.getRawParameterValue (id)->load(); }

    tarvshell::ParameterSnapshot snapshot() const
    {
        std::array<float, tarvshell::numParameters> raw {};
        for (size_t i = 0; i < raw.size(); ++i)
            raw[i] = plain (tarvshell::parameterTable[i].id);
        return tarvshell::snapshotOfRawValues (raw);
    }

    Host host;
    juce::AudioProcessorValueTreeState parameters { host, nullptr, "PARAMETERS",
                                                    tarvshell::TarvelProcessor::createParameterLayout() };
    tarvshell::PublishedValues values;
    int factoryResets = 0;
    int calibrations = 0;
};
