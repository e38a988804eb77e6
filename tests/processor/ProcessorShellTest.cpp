/*
 * Checks TarvelProcessor's fixed identity and shell behaviour without running audio: name, tail,
 * program count, MIDI flags, bus names, state tree type, which bus layouts it accepts, how factory
 * programs set the equaliser parameters, and how setParameterValue clamps and rounds. The fixture
 * keeps JUCE initialised for each test, and a static helper builds a one-input, one-output
 * BusesLayout from two channel sets.
 */
#include "processor/FactoryPrograms.h"
#include "processor/TarvelProcessor.h"

#include <gtest/gtest.h>

using namespace tarvshell;

namespace
{
class ProcessorShellTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
    TarvelProcessor processor;

    static juce::AudioProcessor::BusesLayout layout (juce::AudioChannelSet in, juce::AudioChannelSet out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    }
};
} // namespace

TEST_F (ProcessorShellTest, Identity)
{
    EXPECT_EQ (processor.getName(), "Tarvel Pro");
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 0.3);
    EXPECT_EQ (processor.getNumPrograms(), 31);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_FALSE (processor.acceptsMidi() || processor.producesMidi() || processor.isMidiEffect());
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getParameterState().state.getType().toString(), "TarvelPro");
}

// Each case pairs an input and output set with whether checkBusesLayoutSupported must accept it.
TEST_F (ProcessorShellTest, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    // Matching enabled sets of up to eight channels pass; nine channels, different widths, a
    // disabled bus, and 5.1 against six discrete channels of the same count are refused.
    const struct
    {
        Set in, out;
        bool accepted;
    } cases[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::discreteChannels (8), Set::discreteChannels (8), true },
        { Set::create7point1(), Set::create7point1(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::discreteChannels (9), Set::discreteChannels (9), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::disabled(), Set::disabled(), false },
        { Set::create5point1(), Set::discreteChannels (6), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout (c.in, c.out)), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
}

TEST_F (ProcessorShellTest, ProgramsSetTheNineEqualiserParameters)
{
    // Program 3 must set all nine equaliser values; frequency selectors are compared exactly.
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 3);
    const auto s = processor.getParameterSnapshot();
    EXPECT_FLOAT_EQ (s.lowBoost, 5.0f);
    EXPECT_FLOAT_EQ (s.lowAtten, 5.0f);
    EXPECT_EQ (s.lowFreq, 3.0f);
    EXPECT_EQ (s.lowAttenFreq, 3.0f);
    EXPECT_FLOAT_EQ (s.midLevel, 5.0f);
    EXPECT_FLOAT_EQ (s.midWidth, 0.0f);
    EXPECT_EQ (s.midFreq, 2.0f);
    EXPECT_FLOAT_EQ (s.highLevel, 8.5f);
    EXPECT_EQ (s.highFreq, 5.0f);

    // Indexes outside 0–30 are ignored: the current program stays 3, the name is empty and the
    // parameters keep program 3's values.
    for (int outOfRange : { 31, -1, 1000 })
    {
        processor.setCurrentProgram (outOfRange);
        EXPECT_EQ (processor.getCurrentProgram(), 3);
        EXPECT_EQ (processor.getProgramName (outOfRange), "");
    }
    EXPECT_FLOAT_EQ (processor.getParameterSnapshot().highLevel, 8.5f);
}

TEST_F (ProcessorShellTest, ProgramNames)
{
    // Names are built from UTF-8 bytes so the separator character compares correctly; each starts
    // with its two-digit index.
    EXPECT_EQ (processor.getProgramName (0), juce::String (juce::CharPointer_UTF8 ("00 \xc2\xb7 Neutral")));
    EXPECT_EQ (processor.getProgramName (30), juce::String (juce::CharPointer_UTF8 ("30 \xc2\xb7 Maximum Sub")));
    for (int i = 0; i < 31; ++i)
        EXPECT_TRUE (processor.getProgramName (i).startsWith (juce::String (i).paddedLeft ('0', 2))) << i;
}

TEST_F (ProcessorShellTest, SetParameterValueSnapsToTheRange)
{
    // -30 is clamped to the -24 lower bound and 3.14 rounds to 3.1; an unknown id changes nothing.
    processor.setParameterValue ("gainOut", -30.0f);
    EXPECT_FLOAT_EQ (processor.getParameterSnapshot().gainOut, -24.0f);
    processor.setParameterValue ("gainOut", 3.14f);
    EXPECT_NEAR (processor.getParameterSnapshot().gainOut, 3.1f, 1.0e-5f);
    processor.setParameterValue ("noSuchParameter", 1.0f); // ignored
}

// Settings that are not parameters live as properties on the state tree, each starting at a fixed
// default.
TEST_F (ProcessorShellTest, NonParameterPropertiesStartAtTheirDefaults)
{
    const auto& state = processor.getParameterState().state;
    EXPECT_EQ ((int) state["curveRange"], 12);
    EXPECT_FALSE ((bool) state["curveVisible"]);
    EXPECT_TRUE ((bool) state["analyzer"]);
    EXPECT_FALSE ((bool) state["curveEdit"]);
    EXPECT_FALSE ((bool) state["phase"]);
    EXPECT_EQ ((int) state["channelL"], 0);
    EXPECT_EQ ((int) state["channelR"], 1);
    EXPECT_EQ ((int) state["stereoMode"], 0);
}
