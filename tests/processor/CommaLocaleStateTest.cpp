/*
 * Checks that saved state and parameter texts keep a decimal point when the process's numeric
 * locale writes a comma. The fixture switches between the comma locale and the classic one, and
 * puts the classic one back after every test. The first test saves every moved parameter and a
 * gain-link offset of "2.5" under one locale, then restores it under another. The second compares
 * each parameter's text under the comma locale with the C-locale text, and checks that typing it
 * back round-trips.
 */
#include "CommaLocale.h"
#include "StateTestSupport.h"
#include "processor/TarvelProcessor.h"

#include <gtest/gtest.h>

using namespace tarvshell;

namespace
{
using stateTest::rawValues;
using stateTest::restore;
using stateTest::save;

// A host in a German session: numbers in the process's own formatting read 2,5.
struct CommaLocaleStateTest : ::testing::Test
{
    void SetUp() override
    {
        TARVEL_USE_COMMA_LOCALE_OR_SKIP();
    }

    // Restoring here keeps the comma locale from leaking into later tests, even when a fatal
    // assertion ends a test early.
    void TearDown() override { commaLocale::restoreClassic(); }

    void setLocale (bool comma)
    {
        // A fatal failure here returns only from setLocale, so the calling test goes on running.
        if (comma)
            ASSERT_EQ (commaLocale::install(), commaLocale::Outcome::installed);
        else
            commaLocale::restoreClassic();
    }

    // Keeps JUCE initialised for as long as the fixture lives, before any TarvelProcessor is
    // built.
    juce::ScopedJuceInitialiser_GUI juce;
};

// Every parameter away from its default, most of them at fractional values,
// and a gain-link offset of 2.5 dB.
juce::MemoryBlock stateAwayFromDefaults (TarvelProcessor& source)
{
    // A default below 0.5 goes to 0.83, any other to 0.17, e.g. a default of 0.5 lands on 0.17, so
    // every parameter moves.
    for (auto* parameter : source.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? 0.83f : 0.17f);

    const auto saved = save (source);
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    // Written as text straight into the XML, so a restore must read "2.5" with a point under
    // either locale.
    xml->setAttribute ("gainLinkOffset", "2.5");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}
} // namespace

TEST_F (CommaLocaleStateTest, StateSurvivesWhicheverLocaleSavedAndRestoredIt)
{
    struct Case
    {
        bool savedUnderComma, restoredUnderComma;
    };

    for (const auto c : { Case { true, true }, Case { false, true }, Case { true, false } })
    {
        SCOPED_TRACE (juce::String ("saved under ") + (c.savedUnderComma ? "comma" : "C") + ", restored under "
                      + (c.restoredUnderComma ? "comma" : "C"));

        setLocale (c.savedUnderComma);
        TarvelProcessor source;
        const auto state = stateAwayFromDefaults (source);

        setLocale (c.restoredUnderComma);
        // fresh only supplies the defaults, so the check on expected and defaults differing can
        // prove each parameter really moved.
        TarvelProcessor fresh, restored;
        restore (restored, state);

        const auto expected = rawValues (source);
        const auto defaults = rawValues (fresh);
        const auto actual = rawValues (restored);
        ASSERT_EQ (actual.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_NE (expected[i], defaults[i]) << "parameter " << i << " left at its default by the test";
            EXPECT_EQ (actual[i], expected[i]) << "parameter " << i;
        }

        // Saved again, the offset is written as it was read, with a point.
        const auto again = save (restored);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (again.getData(), (int) again.getSize());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("gainLinkOffset"), "2.5");
        // The whole saved XML holds no comma, not just the offset attribute.
        EXPECT_FALSE (xml->toString().contains (","));
    }
}

TEST_F (CommaLocaleStateTest, ValueTextsAreWrittenAndReadBackWithAPoint)
{
    const float normalisedValues[] = { 0.0f, 0.123f, 0.5f, 0.777f, 1.0f };

    // The texts a host shows in the C locale are the reference.
    setLocale (false);
    // Filled parameter by parameter, then value by value; the loop below walks the same order with
    // index.
    std::vector<juce::String> reference;
    {
        TarvelProcessor processor;
        for (auto* parameter : processor.getParameters())
            for (const float v : normalisedValues)
                reference.push_back (parameter->getText (v, 100));
    }

    setLocale (true);
    TarvelProcessor processor;
    size_t index = 0;
    for (auto* parameter : processor.getParameters())
    {
        for (const float v : normalisedValues)
        {
            const auto text = parameter->getText (v, 100);
            SCOPED_TRACE (parameter->getName (100) + " " + text);
            EXPECT_EQ (text, reference[index++]);

            // Typed back as shown, the value lands where its text says.
            const float typed = parameter->getValueForText (text);
            // Compared as text rather than as a value, since getValueForText may land on a
            // slightly different normalised value that shows the same text.
            EXPECT_EQ (parameter->getText (typed, 100), text);
        }
    }
}
