#include "processor/ParameterLayout.h"
#include "processor/TarvelProcessor.h"

#include <gtest/gtest.h>

namespace
{
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

class ParametersTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
    TarvelProcessor processor;

    juce::RangedAudioParameter& parameter (const char* id)
    {
        auto* p = processor.getParameterState().getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    juce::String textOf (const char* id, float plainValue)
    {
        auto& p = parameter (id);
        return p.getText (p.convertTo0to1 (plainValue), 100);
    }
};
} // namespace

TEST_F (ParametersTest, HostOrderIdsAndAutomation)
{
    const char* hostOrder[] = { "lowBoost", "lowFreq", "lowAtten", "lowAttenFreq", "midLevel", "midFreq", "midWidth", "highLevel",
                                "highFreq", "netBypass", "gainIn", "gainOut", "gainLink", "xfOn", "refLevel", "q1Type", "rv1",
                                "fbDose", "q2Type", "rv2", "character", "ferOn", "ferDose", "economy" };
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 24);
    for (int i = 0; i < 24; ++i)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), hostOrder[i]);
        EXPECT_EQ (withId->getVersionHint(), 1);
        EXPECT_EQ (withId->isAutomatable(), i != 23) << hostOrder[i];
    }
}

TEST_F (ParametersTest, FreshInstanceSnapshot)
{
    const auto s = processor.getParameterSnapshot();
    const float expected[] = { 0, 0, 3, 3, 5, 0, 3, 5, 1, 0, 1, 4, 0, 0, 1, 0, 10, 1, 1, 1200, 124, 0, 0, 5 };
    const float actual[] = { s.lowBoost, s.lowAtten, s.lowFreq, s.lowAttenFreq, s.midLevel, s.midWidth, s.midFreq, s.highLevel,
                             s.highFreq, s.netBypass, s.xfOn, s.refLevel, s.gainIn, s.gainOut, s.gainLink, s.economy,
                             s.fbDose, s.q1Type, s.q2Type, s.rv1, s.rv2, s.character, s.ferOn, s.ferDose };
    for (size_t i = 0; i < std::size (expected); ++i)
        EXPECT_EQ (actual[i], expected[i]) << "snapshot field " << i;
}

TEST_F (ParametersTest, ValueTexts)
{
    const struct { const char* id; float value; const char* text; } cases[] = {
        { "lowBoost", 5.0f, "5.0" },
        { "lowBoost", 0.0f, "0.0" },
        { "gainOut", 24.0f, "+24.0 dB" },
        { "gainOut", -24.0f, "-24.0 dB" },
        { "gainOut", 0.0f, "0.0 dB" },
        { "gainIn", 3.5f, "+3.5 dB" },
        { "rv2", 0.0f, "0 \xce\xa9" },
        { "rv1", 2200.0f, "2200 \xce\xa9" },
        { "rv1", 1200.0f, "1200 \xce\xa9" },
        { "fbDose", 10.0f, "100 %" },
        { "fbDose", 0.05f, "0 %" },
        { "fbDose", 0.25f, "2 %" },
        { "fbDose", 0.35f, "4 %" },
        { "refLevel", 4.0f, "+18 dBu (EBU R68)" },
        { "refLevel", 7.0f, "+24 dBu (SMPTE)" },
        { "refLevel", 0.0f, "+10 dBu" },
        { "q1Type", 0.0f, "A \xc2\xb7 Low: 5 mA, \xe2\x88\x92" "1.0 V" },
        { "q2Type", 2.0f, "C \xc2\xb7 High: 18 mA, \xe2\x88\x92" "2.4 V" },
        { "highFreq", 5.0f, "13.6 kHz" },
        { "lowAttenFreq", 0.0f, "58 Hz" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (textOf (c.id, c.value), utf8 (c.text)) << c.id << " " << c.value;
}

TEST_F (ParametersTest, ShownValuesReadBack)
{
    // What a user types as shown lands where it was shown.
    const struct { const char* id; const char* text; float plain; } cases[] = {
        { "fbDose", "50 %", 5.0f },
        { "fbDose", "100 %", 10.0f },
        { "fbDose", "2 %", 0.2f },
        { "gainIn", "+3.5 dB", 3.5f },
        { "gainOut", "-24.0 dB", -24.0f },
        { "rv1", "1500 \xce\xa9", 1500.0f },
        { "midLevel", "7.5", 7.5f },
    };
    for (const auto& c : cases)
    {
        auto& p = parameter (c.id);
        EXPECT_NEAR (p.convertFrom0to1 (p.getValueForText (utf8 (c.text))), c.plain, 1.0e-3f) << c.id << " " << c.text;
    }
}

TEST_F (ParametersTest, ReferenceLevelItemsFollowTheTable)
{
    const auto items = referenceLevelItems();
    ASSERT_EQ (items.size(), 8);
    EXPECT_EQ (items[1], "+12 dBu");
    EXPECT_EQ (items[4], "+18 dBu (EBU R68)");
    EXPECT_EQ (items[7], "+24 dBu (SMPTE)");
}
