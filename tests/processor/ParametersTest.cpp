/*
 * Checks the plug-in's parameters as hosts and saved sessions see them and as its table describes
 * them. It covers the host order of the 24 IDs with their version hint, automation flag and plain
 * default, and the fresh snapshot against each table row. It checks that every row fills exactly
 * one snapshot field of its kind, with no two rows sharing one, and which settings a factory reset
 * puts back. It also covers the texts shown for values, the values read back from shown and typed
 * texts, and the items listed for the switches. The fixture fetches a parameter by ID from the
 * processor's parameter state and gives a plain value's text through that parameter's own
 * normalising.
 */
#include "processor/ParameterLayout.h"
#include "processor/ParameterTable.h"
#include "processor/TarvelProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <set>
#include <string>

using namespace tarvshell;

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
        // Each lookup is checked with the ID in the failure message, so a misspelt ID is named.
        auto* p = processor.getParameterState().getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    juce::String textOf (const char* id, float plainValue)
    {
        auto& p = parameter (id);
        // getText takes a normalised value, so the plain value goes through convertTo0to1 first;
        // 100 is the most characters the text may have.
        return p.getText (p.convertTo0to1 (plainValue), 100);
    }
};
} // namespace

TEST_F (ParametersTest, HostOrderIdsDefaultsAndAutomation)
{
    // What hosts and saved sessions rely on: never derived from the table.
    const struct
    {
        const char* id;
        float plainDefault;
    } hostOrder[] = {
        { "lowBoost", 0 },
        { "lowFreq", 3 },
        { "lowAtten", 0 },
        { "lowAttenFreq", 3 },
        { "midLevel", 5 },
        { "midFreq", 3 },
        { "midWidth", 0 },
        { "highLevel", 5 },
        { "highFreq", 1 },
        { "netBypass", 0 },
        { "gainIn", 0 },
        { "gainOut", 0 },
        { "gainLink", 1 },
        { "xfOn", 1 },
        { "refLevel", 4 },
        { "q1Type", 1 },
        { "rv1", 1200 },
        { "fbDose", 10 },
        { "q2Type", 1 },
        { "rv2", 124 },
        { "character", 0 },
        { "ferOn", 0 },
        { "ferDose", 5 },
        { "economy", 0 },
    };
    // The index is the host's parameter order, and all 24 are checked in turn, so a reorder, a
    // renamed ID or a changed default fails here.
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 24);
    for (int i = 0; i < 24; ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), hostOrder[i].id);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        // Only the last one, economy, is not automatable.
        EXPECT_EQ (ranged->isAutomatable(), i != 23) << hostOrder[i].id;
        // The default is checked twice: from the parameter's normalised default, and from the raw
        // value the state holds before anything is set.
        EXPECT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), hostOrder[i].plainDefault) << hostOrder[i].id;
        EXPECT_EQ (*processor.getParameterState().getRawParameterValue (hostOrder[i].id), hostOrder[i].plainDefault)
            << hostOrder[i].id;
    }
}

TEST_F (ParametersTest, FreshInstanceSnapshotHoldsEachRowsDefault)
{
    const auto s = processor.getParameterSnapshot();
    // A default-constructed snapshot; the three fields compared at the end must match the
    // instance's, so the struct's own initialisers agree with the table.
    const ParameterSnapshot fresh;
    for (const auto& spec : parameterTable)
    {
        const auto& field = spec.field;
        // Each row points at one snapshot field through a member pointer: a plain number compared
        // as is, an on/off compared with default above 0.5, or a choice position compared with the
        // default cast to int.
        if (field.plain != nullptr)
            EXPECT_EQ (s.*field.plain, spec.defaultValue) << spec.id;
        else if (field.onOff != nullptr)
            EXPECT_EQ (s.*field.onOff, spec.defaultValue > 0.5f) << spec.id;
        else
            EXPECT_EQ (s.*field.position, (int) spec.defaultValue) << spec.id;
    }

    EXPECT_EQ (s.lowFreq, fresh.lowFreq);
    EXPECT_EQ (s.gainLink, fresh.gainLink);
    EXPECT_EQ (s.rv2, fresh.rv2);
}

TEST_F (ParametersTest, TableRowsAreWhole)
{
    std::set<std::string> ids, controls;
    for (const auto& spec : parameterTable)
    {
        EXPECT_TRUE (ids.insert (spec.id).second) << spec.id;
        if (spec.controlId != nullptr)
        {
            EXPECT_TRUE (controls.insert (spec.controlId).second) << spec.controlId;
        }

        // Counts the non-null member pointers: exactly one must be set, and it must be the one
        // matching the row's kind.
        const int fields = (spec.field.plain != nullptr) + (spec.field.onOff != nullptr) + (spec.field.position != nullptr);
        EXPECT_EQ (fields, 1) << spec.id;
        EXPECT_EQ (spec.field.plain != nullptr, spec.kind == ParameterKind::number) << spec.id;
        EXPECT_EQ (spec.field.onOff != nullptr, spec.kind == ParameterKind::toggle) << spec.id;
        EXPECT_EQ (spec.field.position != nullptr, spec.kind == ParameterKind::choice) << spec.id;
    }

    // Two rows filling one field would leave another at its default.
    std::set<std::string> fieldsSeen;
    ParameterSnapshot probe;
    for (const auto& spec : parameterTable)
    {
        const auto& f = spec.field;
        // Member pointers of different types can't be compared directly, so each is resolved on
        // one probe snapshot and its address compared as a number; a repeated address means two
        // rows fill one field.
        const void* address = f.plain != nullptr   ? (const void*) &(probe.*f.plain)
                              : f.onOff != nullptr ? (const void*) &(probe.*f.onOff)
                                                   : (const void*) &(probe.*f.position);
        EXPECT_TRUE (fieldsSeen.insert (std::to_string ((std::uintptr_t) address)).second) << spec.id;
    }
}

TEST_F (ParametersTest, FactoryResetsTheCalibrationSettingsInItsOrder)
{
    // Both the order and the set matter: factoryResetSpecs must return these rows in this
    // sequence.
    const char* expected[] = { "xfOn", "refLevel", "q1Type", "q2Type", "rv1", "rv2", "fbDose", "character", "ferOn", "ferDose" };
    const auto specs = factoryResetSpecs();
    ASSERT_EQ (specs.size(), std::size (expected));
    for (size_t i = 0; i < specs.size(); ++i)
        EXPECT_STREQ (specs[i]->id, expected[i]);

    const struct
    {
        const char* id;
        float changed;
    } settings[] = {
        { "xfOn", 0 },
        { "refLevel", 7 },
        { "q1Type", 0 },
        { "rv1", 300 },
        { "fbDose", 2 },
        { "ferOn", 1 },
        { "ferDose", 9 },
        { "lowBoost", 4 },
        { "gainIn", 6 },
        { "economy", 1 },
    };
    // Seven reset settings and three others are changed, so the check below sees both that reset
    // rows return to their defaults and that the rest keep their changes.
    for (const auto& c : settings)
        processor.setParameterValue (c.id, c.changed);

    processor.resetFactorySettings();

    for (const auto& c : settings)
    {
        auto& p = parameter (c.id);
        const bool reset = std::any_of (std::begin (expected), std::end (expected),
                                        [&] (const char* id) { return std::strcmp (id, c.id) == 0; });
        // A setting in the expected list must be back at its default, and any other must keep the
        // value set, compared in normalised form.
        EXPECT_EQ (p.getValue(), reset ? p.getDefaultValue() : p.convertTo0to1 (c.changed)) << c.id;
    }
}

TEST_F (ParametersTest, ValueTexts)
{
    const struct
    {
        const char* id;
        float value;
        const char* text;
    } cases[] = {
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
        { "q1Type", 0.0f, "A \xc2\xb7 Low: 5 mA, \xe2\x88\x92"
                          "1.0 V" },
        { "q2Type", 2.0f, "C \xc2\xb7 High: 18 mA, \xe2\x88\x92"
                          "2.4 V" },
        { "highFreq", 5.0f, "13.6 kHz" },
        { "lowAttenFreq", 0.0f, "58 Hz" },
    };
    // Gain texts carry a plus sign above zero but none at zero, and fbDose shows ten times its
    // plain value as a percent, so 10 reads "100 %".
    for (const auto& c : cases)
        EXPECT_EQ (textOf (c.id, c.value), utf8 (c.text)) << c.id << " " << c.value;
}

TEST_F (ParametersTest, ShownValuesReadBack)
{
    // What a user types as shown lands where it was shown.
    const struct
    {
        const char* id;
        const char* text;
        float plain;
    } cases[] = {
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
        // getValueForText returns a normalised value, which is converted back to plain here; "2 %"
        // lands at 0.2, the inverse of the tenfold shown percent.
        EXPECT_NEAR (p.convertFrom0to1 (p.getValueForText (utf8 (c.text))), c.plain, 1.0e-3f) << c.id << " " << c.text;
    }
}

TEST_F (ParametersTest, TypedTextsReadAsAUserMeansThemWhateverTheSeparator)
{
    // Hosts hand over what the user typed. A comma is the decimal mark where it
    // can only be one; the texts' own units and "k" are understood; a text that
    // names no value leaves the value in force (marked here as NAN).
    const float inForce = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* id;
        const char* text;
        float plain;
    } cases[] = {
        { "gainOut", "2,5", 2.5f },
        { "gainOut", "-3,5 dB", -3.5f },
        { "gainOut", "\xe2\x88\x92"
                     "3.5 dB",
          -3.5f },
        { "gainOut", "+1.200", 1.2f },
        { "gainIn", "-6db", -6.0f },
        { "gainIn", "6 Hz", inForce },
        { "gainIn", "loud", inForce },
        { "gainIn", "", inForce },
        { "midLevel", "7,25", 7.25f },
        { "midLevel", " 3 ", 3.0f },
        { "rv1", "1.200", 1200.0f },
        { "rv1", "1,200 \xce\xa9", 1200.0f },
        { "rv1", "1.2k", 1200.0f },
        { "rv1", "1,5 k\xce\xa9", 1500.0f },
        { "rv1", "1.200,0", 1200.0f },
        { "rv1", "1500 ohms", 1500.0f },
        { "rv2", "250,4", 250.0f },
        { "rv2", "1.2.3", inForce },
        { "fbDose", "55,5 %", 5.55f },
        { "fbDose", "50", 5.0f },
        { "lowFreq", "2.5", inForce },
        { "lowFreq", "55", 1.0f },
        { "lowFreq", "55 hz", 1.0f },
        { "lowFreq", "Bass", inForce },
        { "midFreq", "1,1 kHz", 2.0f },
        { "midFreq", "1.1k", 2.0f },
        { "midFreq", "1100 Hz", 2.0f },
        { "midFreq", "1100 dB", inForce },
        { "highFreq", "13,6 kHz", 5.0f },
        { "refLevel", "+24 dBu", 7.0f },
        { "refLevel", "12", 1.0f },
        { "refLevel", "+18 DBU (EBU R68)", 4.0f },
        { "q1Type", "c \xc2\xb7 high: 18 ma, -2.4 v", 2.0f },
        { "q1Type", "D", inForce },
        { "netBypass", "on", 1.0f },
        { "netBypass", "Yes", 1.0f },
        { "netBypass", "0", 0.0f },
        { "netBypass", "maybe", inForce },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " \"" + utf8 (c.text) + "\"");
        auto& p = parameter (c.id);
        // A value in force away from every expected one, so that "left alone" shows.
        p.setValueNotifyingHost (0.37f);
        const float before = p.getValue();
        // The expected values follow each parameter's range and steps: "+1.200" reads as 1.2 for
        // gainOut but "1.200" as 1200 for rv1, "250,4" lands at 250 for rv2, and "55" picks index
        // 1 of lowFreq's items.
        const float typed = p.getValueForText (utf8 (c.text));

        // Where no value is expected, the text must leave the normalised value exactly as it was.
        if (std::isnan (c.plain))
            EXPECT_EQ (typed, before);
        else
            EXPECT_NEAR (p.convertFrom0to1 (typed), c.plain, 1.0e-3f);
    }
}

TEST_F (ParametersTest, EveryShownTextTypedBackGivesTheValueItShows)
{
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (ranged, nullptr);
        const auto* spec = findParameterSpec (ranged->getParameterID());
        const bool whole = spec != nullptr && spec->toText == valueText::ohms;
        // Parameters with fewer than 100 steps are walked step by step; the rest get 998 evenly
        // spaced points. A six-item choice has 6 steps, so it is walked at v = 0, 0.2, and so on
        // up to 1.
        const int steps = p->getNumSteps() < 100 ? p->getNumSteps() - 1 : 997;

        for (int i = 0; i <= steps; ++i)
        {
            const float v = (float) i / (float) steps;
            const auto text = p->getText (v, 100);
            SCOPED_TRACE (p->getName (100) + " " + text);
            const float typed = p->getValueForText (text);

            // The round trip must show the same text. Stepped values must come back exactly, and
            // continuous ones within half the shown resolution: about 0.5 for whole-number ohm
            // texts, 0.05 for one decimal.
            EXPECT_EQ (p->getText (typed, 100), text);
            if (p->getNumSteps() < 100)
                EXPECT_EQ (typed, v);
            else
                EXPECT_NEAR (ranged->convertFrom0to1 (typed), ranged->convertFrom0to1 (v), whole ? 0.501f : 0.051f);
        }
    }
}

TEST_F (ParametersTest, ReferenceLevelItemsFollowTheTable)
{
    const auto items = referenceLevelItems();
    // Eight items; indices 1, 4 and 7 are spot-checked, and the last two match the refLevel texts
    // ValueTexts expects.
    ASSERT_EQ (items.size(), 8);
    EXPECT_EQ (items[1], "+12 dBu");
    EXPECT_EQ (items[4], "+18 dBu (EBU R68)");
    EXPECT_EQ (items[7], "+24 dBu (SMPTE)");
}

TEST_F (ParametersTest, FrequencySwitchItemsReadAsHostsKnowThem)
{
    // Written from the switches' numbers; a host shows and may store these texts.
    const struct
    {
        const char* id;
        const char* items;
    } cases[] = {
        { "lowFreq", "38 Hz|55 Hz|80 Hz|113 Hz|170 Hz|249 Hz" },
        { "lowAttenFreq", "58 Hz|84 Hz|120 Hz|175 Hz|250 Hz|370 Hz" },
        { "midFreq", "520 Hz|760 Hz|1.1 kHz|1.6 kHz|2.3 kHz|3.4 kHz" },
        { "highFreq", "2.6 kHz|3.6 kHz|5.1 kHz|7 kHz|10 kHz|13.6 kHz" },
    };
    for (const auto& c : cases)
    {
        // The items are the choices joined with "|"; lowFreq's second item, "55 Hz", is why typing
        // "55" selects index 1 in the typed-text test.
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter (c.id));
        ASSERT_NE (choice, nullptr) << c.id;
        EXPECT_EQ (choice->choices.joinIntoString ("|"), c.items) << c.id;
    }
}
