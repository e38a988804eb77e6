/*
 * Checks that a NaN or an infinity handed to any of the plug-in's parameters, or to the host's
 * bypass, is refused. The parameter keeps its normalised value, its raw value and its text, and a
 * saved state holds no non-finite number. The audio output matches that of the last valid value
 * sample for sample, and the value in force is reported back to the host once on the next timer
 * tick. The helpers list the parameters as hosts address them, pick a valid value away from each
 * default, read raw values through the parameter state and play a shared test tone in 512-sample
 * blocks. A last test holds finite values against JUCE's own parameter classes.
 */
#include "StateTestSupport.h"
#include "TestTone.h"
#include "processor/ParameterTable.h"
#include "processor/TarvelProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

using namespace tarvshell;

namespace
{
// Quiet NaN and both infinities; every test runs each of them through each host parameter.
const float nonFiniteValues[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity() };

// A valid value away from the parameter's default, fractional for most.
float validValue (const juce::AudioProcessorParameter& parameter)
{
    // Picks the far side of the normalised range from the default, so the set value always differs
    // from it: a default of 0.2 gives 0.83, and a default of 0.5 or above gives 0.17.
    return parameter.getDefaultValue() < 0.5f ? 0.83f : 0.17f;
}

// The plug-in's parameters and the host's bypass, as JUCE's VST3 wrapper addresses them.
juce::Array<juce::AudioProcessorParameter*> hostParameters (TarvelProcessor& p)
{
    // The bypass is appended after the plug-in's own parameters, so an index into this array names
    // the same parameter on every fresh instance, which the output test relies on when it indexes
    // two instances alike.
    auto parameters = p.getParameters();
    parameters.add (p.getBypassParameter());
    return parameters;
}

float rawValue (TarvelProcessor& p, juce::AudioProcessorParameter& parameter)
{
    // A ranged parameter is read from the parameter state's atomic in plain units; any other
    // parameter, or one the state holds no raw value for, falls back to its normalised value.
    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (&parameter))
        if (auto* raw = p.getParameterState().getRawParameterValue (ranged->paramID))
            return raw->load();
    return parameter.getValue();
}

using processorTest::tone;

// Plays samples [from, from + count) of the tone through p in blocks of 512.
std::vector<float> play (TarvelProcessor& p, int from, int count)
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // The one buffer is refilled from the tone each block because processBlock works in place. The
    // count is covered in whole blocks, and out gets each block's left channel, then its right, so
    // 1024 samples give 2048 floats.
    for (int start = from; start < from + count; start += 512)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, tone (c, start + i));
        p.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                out.push_back (buffer.getSample (c, i));
    }
    return out;
}

struct NonFiniteHostValueTest : ::testing::Test
{
    // JUCE is initialised for each test before its processors are built.
    juce::ScopedJuceInitialiser_GUI juce;
};
} // namespace

TEST_F (NonFiniteHostValueTest, ParameterKeepsItsValueTextAndSavedState)
{
    for (const float bad : nonFiniteValues)
    {
        TarvelProcessor p;
        const auto parameters = hostParameters (p);
        for (auto* parameter : parameters)
        {
            SCOPED_TRACE (parameter->getName (100) + " given " + juce::String (bad));
            // A valid value first, so that a refused bad value has something other than the
            // default to keep.
            parameter->setValueNotifyingHost (validValue (*parameter));
            const float value = parameter->getValue();
            const float raw = rawValue (p, *parameter);
            const auto text = parameter->getCurrentValueAsText();

            // As JUCE's VST3 wrapper hands over a host's change.
            parameter->setValueNotifyingHost (bad);

            // All three views must be as they were before the bad value: the normalised value, the
            // raw plain value and the shown text.
            EXPECT_EQ (parameter->getValue(), value);
            EXPECT_EQ (rawValue (p, *parameter), raw);
            EXPECT_EQ (parameter->getCurrentValueAsText(), text);
            // A host that kept the value it sent asks for that value's text.
            EXPECT_EQ (parameter->getText (bad, 100), text);
        }

        // The saved state is searched as lower-cased text, so any spelling of NaN or infinity that
        // number formatting could write is caught.
        const auto block = stateTest::save (p);
        const auto saved = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        ASSERT_NE (saved, nullptr);
        const auto savedText = saved->toString().toLowerCase();
        EXPECT_FALSE (savedText.contains ("nan")) << savedText;
        EXPECT_FALSE (savedText.contains ("inf")) << savedText;
    }
}

TEST_F (NonFiniteHostValueTest, OutputStaysThatOfTheLastValidValue)
{
    TarvelProcessor names;
    const auto parameters = hostParameters (names);

    // For each host parameter in turn, a reference instance set only to the valid value gives the
    // wanted output. A second instance gets the same value, plays 1024 samples, then gets the bad
    // value and plays the next 1024.
    for (int index = 0; index < parameters.size(); ++index)
    {
        const float valid = validValue (*parameters[index]);
        TarvelProcessor expected;
        hostParameters (expected)[index]->setValueNotifyingHost (valid);
        expected.prepareToPlay (48000.0, 512);
        const auto wanted = play (expected, 0, 2048);

        // The peak is taken over the second half, the part played after the bad value, so that the
        // equality below is not between two silences.
        float peak = 0.0f;
        for (size_t i = 1024; i < wanted.size(); ++i)
            peak = std::max (peak, std::abs (wanted[i]));

        for (const float bad : nonFiniteValues)
        {
            SCOPED_TRACE (parameters[index]->getName (100) + " given " + juce::String (bad));
            TarvelProcessor p;
            auto* parameter = hostParameters (p)[index];
            parameter->setValueNotifyingHost (valid);
            p.prepareToPlay (48000.0, 512);
            auto out = play (p, 0, 1024);
            parameter->setValueNotifyingHost (bad);
            const auto after = play (p, 1024, 1024);
            out.insert (out.end(), after.begin(), after.end());

            ASSERT_EQ (out.size(), wanted.size());
            // Exact equality: a refused value must leave no trace in smoothing or state, not
            // merely stay close.
            EXPECT_TRUE (out == wanted);
            EXPECT_GT (peak, 1.0e-3f) << "the valid value's output is not silent";
        }
    }
}

TEST_F (NonFiniteHostValueTest, RefusedValueIsHandedBackToTheHostOnTheNextTick)
{
    // JUCE's VST3 controller keeps a host's NaN in its own copy: the value in
    // force goes back to it, once, through the host-notifying path.
    struct HostCopy : juce::AudioProcessorListener
    {
        // Every parameter change the processor reports to its listeners, as index and normalised
        // value.
        std::vector<std::pair<int, float>> told;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            told.emplace_back (index, value);
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } host;

    TarvelProcessor p;
    auto* midLevel = p.getParameterState().getParameter ("midLevel");
    midLevel->setValueNotifyingHost (0.25f);
    p.addListener (&host);

    // setValue stores the NaN without telling listeners, so any report the host gets can only come
    // from the timer.
    midLevel->setValue (std::numeric_limits<float>::quiet_NaN());
    p.timerCallback();
    // A second tick must add nothing: the value is handed back once, so exactly one report is
    // expected.
    p.timerCallback();
    p.removeListener (&host);

    ASSERT_EQ (host.told.size(), 1u);
    EXPECT_EQ (host.told[0].first, midLevel->getParameterIndex());
    // The reported value is the last finite one, 0.25, not the NaN.
    EXPECT_EQ (host.told[0].second, 0.25f);
}

TEST_F (NonFiniteHostValueTest, FiniteValuesBehaveAsTheFrameworksOwnClasses)
{
    // The overrides copy the framework's setValue and getText for finite values:
    // a framework version that changes either shows here.
    TarvelProcessor p;
    // Values include both ends, points near step boundaries and two outside 0 to 1, where the
    // framework's clamping and rounding must match as well.
    const float values[] = { 0.0f, 0.004f, 0.1f, 0.25f, 0.3333f, 0.5f, 0.51f, 0.77f, 0.999f, 1.0f, -0.5f, 1.5f };

    for (auto* parameter : hostParameters (p))
    {
        std::unique_ptr<juce::RangedAudioParameter> framework;
        // One ID for every framework copy; the copies are never added to a processor, so it need
        // only be valid.
        const juce::ParameterID id { "pin", 1 };
        if (auto* f = dynamic_cast<juce::AudioParameterFloat*> (parameter))
        {
            // The float copy takes the plug-in's range and default, and the to-text function of
            // its table row, so only the overridden setValue and getText can differ between the
            // two.
            const auto* spec = findParameterSpec (f->getParameterID());
            ASSERT_NE (spec, nullptr) << parameter->getName (100);
            framework = std::make_unique<juce::AudioParameterFloat> (
                id, "pin", f->range, f->convertFrom0to1 (parameter->getDefaultValue()),
                juce::AudioParameterFloatAttributes().withStringFromValueFunction (spec->toText));
        }
        else if (auto* c = dynamic_cast<juce::AudioParameterChoice*> (parameter))
            framework = std::make_unique<juce::AudioParameterChoice> (id, "pin", c->choices, c->getIndex());
        else if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
            framework = std::make_unique<juce::AudioParameterBool> (id, "pin", false);
        ASSERT_NE (framework, nullptr) << parameter->getName (100);

        for (const float v : values)
        {
            SCOPED_TRACE (parameter->getName (100) + " at " + juce::String (v));
            // Both are set through the host-notifying path, and for each finite value their value,
            // shown text and text of v must match exactly.
            parameter->setValueNotifyingHost (v);
            framework->setValueNotifyingHost (v);
            EXPECT_EQ (parameter->getValue(), framework->getValue());
            EXPECT_EQ (parameter->getCurrentValueAsText(), framework->getCurrentValueAsText());
            EXPECT_EQ (parameter->getText (v, 100), framework->getText (v, 100));
        }
    }
}
