/*
 * Tests the pieces that turn saved plugin state back into a live state. The restoredState readers
 * parse numbers, bounded integers and bools from values or their text. parseBinaryXml reads a
 * block made of two header ints and XML text, and makeRestoredTree keeps only the known properties
 * and PARAM children of that XML. makeInstallableState then merges a restored tree with the live
 * state into a full state that can be installed. Each stage is checked on its own with forged
 * input: bad text, out-of-range values, wrong lengths, duplicates and unknown names.
 */
#include "processor/RestoredState.h"
#include "processor/TarvelProcessor.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tarvshell;

using namespace restoredState;

// readNumber accepts finite numbers, given either as a numeric var or as text, and trims
// surrounding spaces (" 1e2 " gives 100). Text with units, hex, several points or a non-finite
// spelling gives no value, as do text that overflows to infinity (1e999), a NaN or infinite var
// and an empty var.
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

// readInteger's bounds are inclusive: -1 and 7 pass, while 8 and -2 are refused rather than
// clamped, and fractional text such as 1.5 is refused. readBool takes "1", "0", "TRUE" and bool
// vars, but other digits and words give no value.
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
// current() copies the processor's live state, so install() builds the installable state against
// what the instance holds at that moment.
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

// The live state is changed first, so the test can tell an initial value apart from the instance's
// current one. Invalid and absent properties fall back to the initial value. Integers out of range
// (channelL 20, stereoMode 3) fall back too rather than being clamped, whereas the number
// gainLinkOffset is clamped to maxLinkOffsetDb. Unknown properties are dropped, and
// circuitRevision is not added.
TEST_F (InstallableStateTest, ValidPropertiesAreTakenOthersStartAtTheirInitialValues)
{
    auto& live = processor.getParameterState().state;
    live.setProperty ("analyzer", false, nullptr);
    live.setProperty ("channelL", 1, nullptr);
    live.setProperty ("phase", true, nullptr);

    juce::ValueTree restored ("TarvelPro");
    restored.setProperty ("curveRange", "18", nullptr);
    restored.setProperty ("curveVisible", "1", nullptr);
    restored.setProperty ("analyzer", "maybe", nullptr);
    restored.setProperty ("channelL", "20", nullptr); // would wrap into the word as channel 4
    restored.setProperty ("channelR", "-1", nullptr);
    restored.setProperty ("stereoMode", "3", nullptr); // would spill into bit 10
    restored.setProperty ("gainLinkOffset", "1e300", nullptr);
    restored.setProperty ("somethingElse", "x", nullptr);

    const auto t = install (restored);
    EXPECT_EQ ((int) t["curveRange"], 18);
    EXPECT_TRUE ((bool) t["curveVisible"]);
    EXPECT_TRUE ((bool) t["analyzer"]) << "invalid: initial value, not the instance's";
    EXPECT_FALSE ((bool) t["phase"]) << "absent: initial value, not the instance's";
    EXPECT_EQ ((int) t["channelL"], 0);
    EXPECT_EQ ((int) t["channelR"], -1);
    EXPECT_EQ ((int) t["stereoMode"], 0);
    EXPECT_DOUBLE_EQ ((double) t["gainLinkOffset"], maxLinkOffsetDb);
    EXPECT_FALSE (t.hasProperty ("somethingElse"));
    EXPECT_FALSE (t.hasProperty ("circuitRevision"));
}

// The result has one child per parameter. Out-of-range values are clamped (99 to 10, -1000 to
// -24), and NaN or an absent value gives the parameter's default rather than the live value set
// just above. An unknown id is dropped.
TEST_F (InstallableStateTest, ParameterValuesAreLimitedOrStartAtTheirDefaults)
{
    processor.setParameterValue ("midLevel", 7.0f);
    processor.setParameterValue ("rv1", 900.0f);
    processor.setParameterValue ("gainLink", 0.0f);

    juce::ValueTree restored ("TarvelPro");
    auto add = [&] (const char* id, const char* value) {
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
    EXPECT_FLOAT_EQ (valueOf (t, "midLevel"), 5.0f) << "a non-finite value gives the default";
    EXPECT_FLOAT_EQ (valueOf (t, "highLevel"), 2.5f);
    EXPECT_FLOAT_EQ (valueOf (t, "rv1"), 1200.0f) << "an absent value gives the default";
    EXPECT_FLOAT_EQ (valueOf (t, "gainLink"), 1.0f);
    EXPECT_FALSE (t.getChildWithProperty ("id", "noSuchParameter").isValid());
}

namespace
{
// storedLength is written apart from the text, so a test can forge a block whose header disagrees
// with the bytes that follow it.
juce::MemoryBlock binaryWithText (const std::string& text, int storedLength)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (storedLength);
    out.write (text.data(), text.size());
    return out.getMemoryBlock();
}
} // namespace

// The round trip through copyXmlToBinary shows that parseBinaryXml reads the framework's own form
// and returns the attribute's raw UTF-8 bytes unchanged.
TEST (RestoredStateBinaryXml, ReadsTheFrameworksFormAndRefusesBrokenText)
{
    juce::XmlElement xml ("TarvelPro");
    xml.setAttribute ("label", juce::String (juce::CharPointer_UTF8 ("1200 \xce\xa9")));
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);

    const auto parsed = parseBinaryXml (block.getData(), (int) block.getSize());
    ASSERT_TRUE (parsed.has_value());
    const auto* label = parsed->findAttribute (parsed->elements[0], "label");
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (juce::String::fromUTF8 (label->data(), (int) label->size()), xml.getStringAttribute ("label"));

    const std::string text = "<TarvelPro label=\"\xce\xa9\"/>";
    const int full = (int) text.size();
    // The size passed is full + 8, which counts the two header ints ahead of the text.
    EXPECT_TRUE (parseBinaryXml (binaryWithText (text, full).getData(), full + 8).has_value());

    // A block cut inside the two-byte omega: the framework's own reader would
    // hand the parser a sequence that runs past the end of the text.
    const auto cut = binaryWithText (text.substr (0, 19), full);
    EXPECT_FALSE (parseBinaryXml (cut.getData(), (int) cut.getSize()).has_value());

    // Bytes that are not valid UTF-8 are refused, even though the header's length covers them.
    const auto invalid = binaryWithText ("<TarvelPro label=\"\xff\xfe\"/>", full);
    EXPECT_FALSE (parseBinaryXml (invalid.getData(), (int) invalid.getSize()).has_value());

    // A stored text length of zero or below is refused whatever bytes follow.
    for (int stored : { 0, -1, -100 })
    {
        const auto b = binaryWithText (text, stored);
        EXPECT_FALSE (parseBinaryXml (b.getData(), (int) b.getSize()).has_value()) << stored;
    }
    // Null data, a block of only the 8 header bytes and a negative size are all refused.
    EXPECT_FALSE (parseBinaryXml (nullptr, 100).has_value());
    EXPECT_FALSE (parseBinaryXml (block.getData(), 8).has_value());
    EXPECT_FALSE (parseBinaryXml (block.getData(), -3).has_value());
}

TEST (RestoredStateBinaryXml, TextBeyondTheSizeLimitIsRefused)
{
    // Valid XML padded with white space up to and past the limit.
    const std::string body = "<TarvelPro curveRange=\"6\"/>";
    // Text of exactly maxBytes is accepted and one byte more is refused. The padding goes in
    // front, so the XML stays well formed. The stored length also counts a terminating null byte,
    // so the limit applies to the text before it.
    for (const auto& [size, accepted] : { std::pair { StateXmlReader::maxBytes, true }, std::pair { StateXmlReader::maxBytes + 1, false } })
    {
        const auto text = std::string ((size_t) size - body.size(), ' ') + body;
        const auto block = binaryWithText (text + '\0', (int) text.size() + 1);
        EXPECT_EQ (parseBinaryXml (block.getData(), (int) block.getSize()).has_value(), accepted) << size;
    }
}

TEST (RestoredStateTree, BuiltOnlyFromWhatARestoreReads)
{
    // In this input the later of two duplicate attributes wins (curveRange 18) but the first of
    // two PARAMs with the same id wins (lowBoost 2). Extra attributes, other element names, nested
    // PARAMs, unknown ids and PARAMs without an id are all dropped. A PARAM without a value is
    // kept with its id alone.
    const std::string text = "<TarvelPro curveRange=\"6\" other=\"x\" curveRange=\"18\" bypass=\"1\">"
                             "<PARAM id=\"lowBoost\" value=\"2\" extra=\"y\"/>"
                             "<PARAM id=\"lowBoost\" value=\"9\"/>"
                             "<NOTPARAM id=\"rv1\" value=\"900\"/>"
                             "<PARAM id=\"unknown\" value=\"1\"/>"
                             "<PARAM value=\"3\"/>"
                             "<x><PARAM id=\"rv2\" value=\"5\"/></x>"
                             "<PARAM id=\"gainIn\"/>"
                             "</TarvelPro>";
    const auto xml = StateXmlReader::read (text.data(), (int) text.size());
    ASSERT_TRUE (xml.has_value());

    // Only the first 11 entries of savedPropertyNames are passed as the names to keep.
    const auto tree = makeRestoredTree (*xml, juce::StringArray (savedPropertyNames, 11),
                                        juce::StringArray { "lowBoost", "rv1", "rv2", "gainIn" });
    EXPECT_EQ (tree.getType().toString(), "TarvelPro");
    EXPECT_EQ (tree.getNumProperties(), 2);
    EXPECT_EQ (tree["curveRange"].toString(), "18");
    EXPECT_EQ (tree["bypass"].toString(), "1");
    ASSERT_EQ (tree.getNumChildren(), 2);
    EXPECT_EQ (tree.getChild (0)["id"].toString(), "lowBoost");
    EXPECT_EQ (tree.getChild (0)["value"].toString(), "2");
    EXPECT_EQ (tree.getChild (0).getNumProperties(), 2);
    EXPECT_EQ (tree.getChild (1)["id"].toString(), "gainIn");
    EXPECT_FALSE (tree.getChild (1).hasProperty ("value"));
}
