#include "processor/RestoredState.h"
#include "processor/TarvelProcessor.h"

#include <gtest/gtest.h>

#include <limits>

using namespace restoredState;

TEST (RestoredStateReaders, NumbersFromValuesAndTheirTexts)
{
    EXPECT_EQ (readNumber (juce::var (2.5)), 2.5);
    EXPECT_EQ (readNumber (juce::var (7)), 7.0);
    EXPECT_EQ (readNumber (juce::var ("-3.25")), -3.25);
    EXPECT_EQ (readNumber (juce::var (" 1e2 ")), 100.0);

    for (const char* bad : { "", "abc", "1.2.3", "nan", "inf", "-inf", "1e999", "12dB", "0x10" })
        EXPECT_FALSE (readNumber (juce::var (bad)).has_value()) << bad;
    EXPECT_FALSE (readNumber (juce::var (std::numeric_limits<double>::quiet_NaN())).has_value());
    EXPECT_FALSE (readNumber (juce::var (std::numeric_limits<double>::infinity())).has_value());
    EXPECT_FALSE (readNumber (juce::var()).has_value());
}

TEST (RestoredStateReaders, IntegersAndBoolsWithinTheirRange)
{
    EXPECT_EQ (readInteger (juce::var ("-1"), -1, 7), -1);
    EXPECT_EQ (readInteger (juce::var (7), -1, 7), 7);
    EXPECT_FALSE (readInteger (juce::var (8), -1, 7).has_value());
    EXPECT_FALSE (readInteger (juce::var ("-2"), -1, 7).has_value());
    EXPECT_FALSE (readInteger (juce::var ("1.5"), -1, 7).has_value());
    EXPECT_FALSE (readInteger (juce::var ("20"), -1, 7).has_value());

    EXPECT_EQ (readBool (juce::var ("1")), true);
    EXPECT_EQ (readBool (juce::var ("0")), false);
    EXPECT_EQ (readBool (juce::var ("TRUE")), true);
    EXPECT_EQ (readBool (juce::var (false)), false);
    EXPECT_FALSE (readBool (juce::var ("2")).has_value());
    EXPECT_FALSE (readBool (juce::var ("yes")).has_value());
}

namespace
{
struct InstallableStateTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
    TarvelProcessor processor;

    juce::ValueTree current() { return processor.getParameterState().copyState(); }

    juce::ValueTree install (const juce::ValueTree& restored)
    {
        return makeInstallableState (restored, current(), processor.getParameterState());
    }

    static float valueOf (const juce::ValueTree& tree, const char* id)
    {
        return (float) tree.getChildWithProperty ("id", id)["value"];
    }
};
} // namespace

TEST_F (InstallableStateTest, ValidPropertiesAreTakenInvalidOnesKept)
{
    juce::ValueTree restored ("TarvelPro");
    restored.setProperty ("curveRange", "18", nullptr);
    restored.setProperty ("curveVisible", "1", nullptr);
    restored.setProperty ("analyzer", "maybe", nullptr);
    restored.setProperty ("channelL", "20", nullptr);  // would wrap into the word as channel 4
    restored.setProperty ("channelR", "-1", nullptr);
    restored.setProperty ("stereoMode", "3", nullptr); // would spill into bit 10
    restored.setProperty ("gainLinkOffset", "1e300", nullptr);
    restored.setProperty ("somethingElse", "x", nullptr);

    const auto t = install (restored);
    EXPECT_EQ ((int) t["curveRange"], 18);
    EXPECT_TRUE ((bool) t["curveVisible"]);
    EXPECT_TRUE ((bool) t["analyzer"]) << "kept from the current state";
    EXPECT_EQ ((int) t["channelL"], 0);
    EXPECT_EQ ((int) t["channelR"], -1);
    EXPECT_EQ ((int) t["stereoMode"], 0);
    EXPECT_DOUBLE_EQ ((double) t["gainLinkOffset"], maxLinkOffsetDb);
    EXPECT_FALSE (t.hasProperty ("somethingElse"));
    EXPECT_FALSE (t.hasProperty ("circuitRevision"));
}

TEST_F (InstallableStateTest, ParameterValuesAreLimitedOrKept)
{
    processor.setParameterValue ("midLevel", 7.0f);

    juce::ValueTree restored ("TarvelPro");
    auto add = [&] (const char* id, const char* value)
    {
        juce::ValueTree p ("PARAM");
        p.setProperty ("id", id, nullptr);
        p.setProperty ("value", value, nullptr);
        restored.appendChild (p, nullptr);
    };
    add ("lowBoost", "99");
    add ("gainIn", "-1000");
    add ("midLevel", "nan");
    add ("highLevel", "2.5");
    add ("noSuchParameter", "1");

    const auto t = install (restored);
    EXPECT_EQ (t.getNumChildren(), TarvelProcessor::numParameters);
    EXPECT_FLOAT_EQ (valueOf (t, "lowBoost"), 10.0f);
    EXPECT_FLOAT_EQ (valueOf (t, "gainIn"), -24.0f);
    EXPECT_FLOAT_EQ (valueOf (t, "midLevel"), 7.0f) << "a non-finite value keeps the current one";
    EXPECT_FLOAT_EQ (valueOf (t, "highLevel"), 2.5f);
    EXPECT_FLOAT_EQ (valueOf (t, "rv1"), 1200.0f) << "an absent value keeps the current one";
    EXPECT_FALSE (t.getChildWithProperty ("id", "noSuchParameter").isValid());
}

namespace
{
juce::MemoryBlock binaryWithText (const std::string& text, int storedLength)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (storedLength);
    out.write (text.data(), text.size());
    return out.getMemoryBlock();
}
} // namespace

TEST (RestoredStateBinaryXml, ReadsTheFrameworksFormAndRefusesBrokenText)
{
    juce::XmlElement xml ("TarvelPro");
    xml.setAttribute ("label", juce::String (juce::CharPointer_UTF8 ("1200 \xce\xa9")));
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);

    const auto parsed = parseBinaryXml (block.getData(), (int) block.getSize());
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (parsed->getStringAttribute ("label"), xml.getStringAttribute ("label"));

    const std::string text = "<TarvelPro label=\"\xce\xa9\"/>";
    const int full = (int) text.size();
    EXPECT_NE (parseBinaryXml (binaryWithText (text, full).getData(), full + 8), nullptr);

    // A block cut inside the two-byte omega: the framework's own reader would
    // hand the parser a sequence that runs past the end of the text.
    const auto cut = binaryWithText (text.substr (0, 19), full);
    EXPECT_EQ (parseBinaryXml (cut.getData(), (int) cut.getSize()), nullptr);

    const auto invalid = binaryWithText ("<TarvelPro label=\"\xff\xfe\"/>", full);
    EXPECT_EQ (parseBinaryXml (invalid.getData(), (int) invalid.getSize()), nullptr);

    for (int stored : { 0, -1, -100 })
    {
        const auto b = binaryWithText (text, stored);
        EXPECT_EQ (parseBinaryXml (b.getData(), (int) b.getSize()), nullptr) << stored;
    }
    EXPECT_EQ (parseBinaryXml (nullptr, 100), nullptr);
    EXPECT_EQ (parseBinaryXml (block.getData(), 8), nullptr);
    EXPECT_EQ (parseBinaryXml (block.getData(), -3), nullptr);
}
