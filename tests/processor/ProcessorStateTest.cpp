/*
 * Tests how TarvelProcessor saves and restores its state: byte-identical round trips, survival of
 * every parameter and tree property including the gain-link offset attribute, a case-insensitive
 * tag match, snapping of boolean parameters, and the handling of foreign, truncated, out-of-range
 * and randomly damaged blocks. The save, restore and rawValues helpers come from StateTestSupport,
 * while binaryOf and xmlOf convert between XML and JUCE's binary wrapper so a test can edit a
 * saved state as XML and feed it back. variedState builds a reference state in which every value
 * differs from a new instance's.
 */
#include "StateTestSupport.h"
#include "processor/TarvelProcessor.h"

#include <gtest/gtest.h>

#include <random>

using namespace tarvshell;

namespace
{
using stateTest::rawValues;
using stateTest::restore;
using stateTest::save;

// The ten non-parameter attributes on the saved root element; the damage loop picks one with
// random() % 10.
const char* const propertyNames[] = { "curveRange", "curveVisible", "analyzer", "curveEdit", "phase",
                                      "channelL", "channelR", "stereoMode", "circuitRevision", "gainLinkOffset" };

juce::MemoryBlock binaryOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// getXmlFromBinary gives null when the block does not hold a valid wrapped XML document.
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

// A silent 64-sample block, enough for the processor to publish values such as the link offset.
void processOneBlock (TarvelProcessor& p)
{
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

struct ProcessorStateTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
    TarvelProcessor processor;

    // A state whose parameters and properties all differ from a new instance's.
    juce::MemoryBlock variedState()
    {
        // A separate instance, so the fixture's processor stays at its defaults.
        TarvelProcessor source;
        int i = 0;
        // Parameter i gets the normalised value (0.37 + 0.11 i) mod 1, e.g. 0.37 for i = 0 and
        // 0.03 for i = 6.
        for (auto* parameter : source.getParameters())
            parameter->setValueNotifyingHost (std::fmod (0.37f + 0.11f * (float) i++, 1.0f));
        auto& state = source.getParameterState().state;
        state.setProperty ("curveRange", 18, nullptr);
        state.setProperty ("curveVisible", true, nullptr);
        state.setProperty ("analyzer", false, nullptr);
        state.setProperty ("curveEdit", true, nullptr);
        state.setProperty ("phase", true, nullptr);
        // Swaps the default channels 0 and 1.
        source.setChannels (1, 0);
        state.setProperty ("stereoMode", 2, nullptr);
        auto block = save (source);

        // The offset is written onto the saved XML's root element, since nothing here sets it on
        // the processor.
        auto xml = xmlOf (block);
        xml->setAttribute ("gainLinkOffset", 4.5);
        return binaryOf (*xml);
    }
};
} // namespace

TEST_F (ProcessorStateTest, SaveRestoreSaveGivesTheSameBytes)
{
    // A fresh save already carries circuitRevision 1, an offset of 0 and all ten properties.
    const auto fresh = save (processor);
    auto xml = xmlOf (fresh);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("circuitRevision"), 1);
    EXPECT_EQ (xml->getDoubleAttribute ("gainLinkOffset", -1.0), 0.0);
    for (auto* name : propertyNames)
        EXPECT_TRUE (xml->hasAttribute (name)) << name;

    // For both a fresh and a varied state, restore then save must return the same bytes, and a
    // third instance restored from that save must match both values and bytes.
    for (const auto& state : { fresh, variedState() })
    {
        TarvelProcessor second;
        restore (second, state);
        EXPECT_EQ (save (second), state);

        TarvelProcessor third;
        restore (third, save (second));
        EXPECT_EQ (rawValues (third), rawValues (second));
        EXPECT_EQ (save (third), state);
    }
}

TEST_F (ProcessorStateTest, EveryPropertyAndParameterSurvives)
{
    const auto state = variedState();
    restore (processor, state);

    const auto& tree = processor.getParameterState().state;
    EXPECT_EQ ((int) tree["curveRange"], 18);
    EXPECT_TRUE ((bool) tree["curveVisible"]);
    EXPECT_FALSE ((bool) tree["analyzer"]);
    EXPECT_TRUE ((bool) tree["curveEdit"]);
    EXPECT_TRUE ((bool) tree["phase"]);
    EXPECT_EQ (processor.getChannelL(), 1);
    EXPECT_EQ (processor.getChannelR(), 0);
    EXPECT_EQ (processor.getStereoMode(), 2);
    // The routing word is rebuilt from the restored channels and stereo mode.
    EXPECT_EQ (processor.getRouter().getPendingWord(), 0x212u);

    TarvelProcessor other;
    restore (other, state);
    EXPECT_EQ (rawValues (other), rawValues (processor));
}

TEST_F (ProcessorStateTest, SaveRightAfterRestoreWritesTheRestoredOffset)
{
    processor.prepareToPlay (48000.0, 64);
    // Publishes an offset of 0, which the restored 4.5 must replace.
    processOneBlock (processor); // publishes offset 0

    restore (processor, variedState());
    // Saving before any block has run must already write the restored 4.5, not the stale published
    // 0.
    EXPECT_DOUBLE_EQ (xmlOf (save (processor))->getDoubleAttribute ("gainLinkOffset"), 4.5);

    processOneBlock (processor);
    EXPECT_DOUBLE_EQ (processor.publishedLinkOffsetDb.load(), 4.5);
    EXPECT_DOUBLE_EQ (xmlOf (save (processor))->getDoubleAttribute ("gainLinkOffset"), 4.5);
}

TEST_F (ProcessorStateTest, MissingOffsetRestoresAsZeroWithoutALinkEdge)
{
    processor.prepareToPlay (48000.0, 64);
    processor.setParameterValue ("gainIn", 3.0f);
    processor.setParameterValue ("gainOut", -2.0f);

    auto xml = xmlOf (save (processor));
    xml->removeAttribute ("gainLinkOffset");
    // Restoring without the attribute gives an offset of 0 and must not capture a new one as if
    // the link had just been switched on.
    restore (processor, binaryOf (*xml));

    processOneBlock (processor);
    // With offset 0 the linked output is -3 + 0 = -3 dB, not the -2 dB an offset captured at
    // restore would give.
    EXPECT_DOUBLE_EQ (processor.effectiveOutputDb.load(), -3.0);
}

TEST_F (ProcessorStateTest, TagComparedWithoutCaseAndBoolsSnappedForTheHost)
{
    auto xml = xmlOf (save (processor));
    // Tag in upper case, a boolean parameter set to 0.7, and an ordinary value of 4.
    xml->setTagName ("TARVELPRO");
    xml->getChildByAttribute ("id", "ferOn")->setAttribute ("value", 0.7);
    xml->getChildByAttribute ("id", "lowBoost")->setAttribute ("value", 4.0);
    restore (processor, binaryOf (*xml));

    EXPECT_FLOAT_EQ (processor.getParameterSnapshot().lowBoost, 4.0f);
    // The boolean is snapped to 1 so the host never reads a value in between.
    EXPECT_EQ (processor.getParameterState().getParameter ("ferOn")->getValue(), 1.0f);
}

TEST_F (ProcessorStateTest, ForeignShortAndEmptyBlocksChangeNothing)
{
    restore (processor, variedState());
    const auto before = save (processor);
    const auto values = rawValues (processor);

    // A foreign tag, a four-byte block, null data and zero or negative sizes must each be rejected
    // without touching the state.
    juce::XmlElement foreign ("SomeOtherPlugin");
    foreign.setAttribute ("channelL", 5);
    const auto foreignBlock = binaryOf (foreign);
    restore (processor, foreignBlock);

    const char shortBlock[] = { 'V', 'C', '2', '!' };
    processor.setStateInformation (shortBlock, (int) sizeof (shortBlock));
    processor.setStateInformation (nullptr, 0);
    processor.setStateInformation (before.getData(), 0);
    processor.setStateInformation (before.getData(), -5);

    EXPECT_EQ (rawValues (processor), values);
    EXPECT_EQ (save (processor), before);
}

TEST_F (ProcessorStateTest, OutOfRangeRoutingNeverReachesTheWord)
{
    auto xml = xmlOf (save (processor));
    // Channel 20 beyond the bus, a non-numeric channel and stereo mode 7 all fall back to the
    // defaults 0, 1 and 0.
    xml->setAttribute ("channelL", 20);
    xml->setAttribute ("channelR", "x");
    xml->setAttribute ("stereoMode", 7);
    restore (processor, binaryOf (*xml));

    EXPECT_EQ (processor.getChannelL(), 0);
    EXPECT_EQ (processor.getChannelR(), 1);
    EXPECT_EQ (processor.getStereoMode(), 0);
    EXPECT_EQ (processor.getRouter().getPendingWord(), 33u);
}

TEST_F (ProcessorStateTest, RandomlyDamagedStatesNeverCrashOrLeaveInvalidValues)
{
    const auto good = variedState();
    std::mt19937 random (20261212);

    // A parameter must be finite and within its range; in the routing word the two low nibbles are
    // at most 8 and the bits above 8 at most 2; the saved offset must be finite.
    auto checkValid = [this] (const char* what, int trial) {
        for (auto* parameter : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            const float v = processor.getParameterState().getRawParameterValue (ranged->paramID)->load();
            const auto& r = ranged->getNormalisableRange();
            ASSERT_TRUE (std::isfinite (v) && v >= r.start && v <= r.end) << what << " " << trial << " " << ranged->paramID;
        }
        const auto w = processor.getRouter().getPendingWord();
        ASSERT_LE (w & 15u, 8u) << what << " " << trial;
        ASSERT_LE ((w >> 4) & 15u, 8u) << what << " " << trial;
        ASSERT_LE (w >> 8, 2u) << what << " " << trial;
        ASSERT_TRUE (std::isfinite (xmlOf (save (processor))->getDoubleAttribute ("gainLinkOffset")));
    };

    // Every truncation in 7-byte steps, from empty to the full block.
    for (size_t length = 0; length <= good.getSize(); length += 7)
    {
        processor.setStateInformation (good.getData(), (int) length);
        checkValid ("truncated", (int) length);
    }

    for (int trial = 0; trial < 400; ++trial)
    {
        juce::MemoryBlock damaged (good);
        auto* bytes = static_cast<unsigned char*> (damaged.getData());
        // Between one and eight bytes are overwritten per trial.
        const int flips = 1 + (int) (random() % 8);
        for (int f = 0; f < flips; ++f)
        {
            // Aim at the XML text most of the time, at the binary header sometimes.
            const size_t at = random() % 4 == 0 ? random() % 8 : random() % damaged.getSize();
            bytes[at] = (unsigned char) (random() % 256);
        }
        restore (processor, damaged);
        checkValid ("mutated", trial);
    }

    // Text-level damage that keeps the XML well formed.
    const char* values[] = { "nan", "inf", "-1e308", "1e308", "", "x", "-2", "99", "3.5", "-0" };
    auto xml = xmlOf (good);
    for (int trial = 0; trial < 200; ++trial)
    {
        auto copy = std::make_unique<juce::XmlElement> (*xml);
        // One root property and one of the first 24 child elements get a bad value each, keeping
        // the XML well formed.
        const int attribute = (int) (random() % 10);
        copy->setAttribute (propertyNames[attribute], values[random() % std::size (values)]);
        auto* child = copy->getChildElement ((int) (random() % 24));
        child->setAttribute ("value", values[random() % std::size (values)]);
        restore (processor, binaryOf (*copy));
        checkValid ("attribute", trial);
    }
}
