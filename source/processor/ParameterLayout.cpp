/*
 * Builds the host's parameter layout from the parameter table, and supplies the value writers,
 * text readers and item lists that the table's rows point to. makeParameterLayout walks
 * parameterTable in order, and makeParameter turns each row into a FiniteFloatParameter,
 * FiniteChoiceParameter or FiniteBoolParameter according to its kind. The number writers go
 * through numberText, so they write a point whatever the process locale. Each reader passes
 * typedText::readValue the grouping and unit words its writer's form needs, then scales the result
 * back to the parameter's plain value.
 */
#include "ParameterLayout.h"

#include "FiniteParameters.h"
#include "NumberText.h"
#include "ParameterTable.h"
#include "SteppedFrequencies.h"
#include "TarvelProcessor.h"
#include "TypedText.h"

namespace tarvshell
{

namespace valueText
{
// Not juce::String (value, 1), which follows the process's C++ global locale.
juce::String oneDecimal (float value, int)
{
    return numberText::withDecimals (value, 1);
}

juce::String signedDecibels (float value, int)
{
    // Only values above zero get a "+"; zero and negative values rely on the number's own text, so
    // 0 shows "0.0 dB" and -3 shows "-3.0 dB".
    return (value > 0.0f ? "+" : "") + numberText::withDecimals (value, 1) + " dB";
}

juce::String ohms (float value, int)
{
    // The value is rounded to whole ohms, so 1199.6 shows as "1200" followed by the unit; the
    // integer text has no decimal point for readOhms to meet.
    return juce::String (juce::roundToInt (value)) + juce::String (juce::CharPointer_UTF8 (" \xce\xa9"));
}

juce::String percent (float value, int)
{
    // The 0..10 stored value times ten is the shown percentage: 5.0 shows "50 %", and 2.345
    // becomes 23.45, which rounds to "23 %".
    const float tenfold = value * 10.0f;
    return juce::String (juce::roundToInt (tenfold)) + " %";
}

// A read value as a parameter's plain float, divided by `divisor`.
std::optional<float> plainFloat (std::optional<double> value, double divisor = 1.0)
{
    // The double narrows to float here; an empty reading stays empty, so a text that names no
    // value sets nothing.
    return value.has_value() ? std::optional<float> ((float) (*value / divisor)) : std::nullopt;
}

// A typed value: as shown ("+3.5 dB", "1200 Ω", "5.0"), without its unit, or
// with a decimal comma ("-3,5 dB"). Ohms are whole numbers, so "1.200 Ω" groups
// thousands there, and "1.2k" is 1200.
std::optional<float> readPlain (const juce::String& text)
{
    return plainFloat (typedText::readValue (text, typedText::Grouping::never, {}, false));
}

std::optional<float> readDecibels (const juce::String& text)
{
    // This is readPlain with "db" passed as the one unit word the text may carry after its number.
    return plainFloat (typedText::readValue (text, typedText::Grouping::never, { "db" }, false));
}

std::optional<float> readOhms (const juce::String& text)
{
    // This is the only reader that allows grouping of whole numbers and passes true; its unit list
    // holds two encoded symbols and the words "ohm" and "ohms".
    return plainFloat (typedText::readValue (text, typedText::Grouping::wholeNumbers,
                                             { juce::String (juce::CharPointer_UTF8 ("\xce\xa9")),
                                               juce::String (juce::CharPointer_UTF8 ("\xcf\x89")), "ohm", "ohms" },
                                             true));
}

// "fbDose" is shown as a percentage of its 0..10 range: "50 %" means 5.
std::optional<float> readPercent (const juce::String& text)
{
    // Dividing by 10 undoes percent's multiplying: "23 %" typed back reads 23 and lands at 2.3.
    return plainFloat (typedText::readValue (text, typedText::Grouping::never, { "%" }, false), 10.0);
}
} // namespace valueText

juce::StringArray jfetGradeItems()
{
    // The index of an item is the q1Type or q2Type position that makeCircuitSettings passes on.
    // Each literal is split after its hex escape because a following "1" would otherwise be read
    // as one more hex digit.
    return { juce::String (juce::CharPointer_UTF8 ("A \xc2\xb7 Low: 5 mA, \xe2\x88\x92"
                                                   "1.0 V")),
             juce::String (juce::CharPointer_UTF8 ("B \xc2\xb7 Medium: 10 mA, \xe2\x88\x92"
                                                   "1.6 V")),
             juce::String (juce::CharPointer_UTF8 ("C \xc2\xb7 High: 18 mA, \xe2\x88\x92"
                                                   "2.4 V")) };
}

juce::StringArray referenceLevelItems()
{
    juce::StringArray items;
    // There is one item per entry of referenceLevelsDbu, so the item count and referenceLevelAt's
    // clamp both follow that array.
    for (auto level : referenceLevelsDbu)
    {
        // Truncating is exact because every listed level is whole, and the fixed "+" holds because
        // every listed level is positive.
        const int whole = (int) level;
        juce::String item = "+" + juce::String (whole) + " dBu";
        // Only the 18 and 24 levels carry a label; the others show just "+N dBu".
        if (whole == 18)
            item << " (EBU R68)";
        else if (whole == 24)
            item << " (SMPTE)";
        items.add (item);
    }
    return items;
}

namespace
{
// "38 Hz", "1.1 kHz", "7 kHz", "13.6 kHz": kilohertz with one decimal at most.
juce::String frequencyText (double hz)
{
    // Below 1 kHz the value shows in whole hertz: 38.4 shows as "38 Hz".
    if (hz < 1000.0)
        return juce::String (juce::roundToInt (hz)) + " Hz";

    auto kilohertz = numberText::withDecimals (hz / 1000.0, 1);
    // For 7000 the writer gives "7.0", and dropping the ".0" shows "7 kHz"; 13600 keeps its
    // decimal and shows "13.6 kHz".
    if (kilohertz.endsWith (".0"))
        kilohertz = kilohertz.dropLastCharacters (2);
    return kilohertz + " kHz";
}

juce::StringArray frequencyItems (const SteppedFrequencies& frequencies)
{
    juce::StringArray items;
    // Items keep the frequency list's order, so a choice index is a position in that list.
    for (auto hz : frequencies)
        items.add (frequencyText (hz));
    return items;
}

std::unique_ptr<juce::AudioParameterFloat> makeFloat (const juce::String& id, const juce::String& name,
                                                      juce::NormalisableRange<float> range, float defaultValue,
                                                      juce::String (*toText) (float, int),
                                                      FiniteFloatParameter::TextReader fromText)
{
    return std::make_unique<FiniteFloatParameter> (juce::ParameterID { id, 1 }, name, range, defaultValue,
                                                   juce::AudioParameterFloatAttributes().withStringFromValueFunction (toText),
                                                   fromText);
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParameterSpec& spec)
{
    const juce::ParameterID id { spec.id, 1 };

    switch (spec.kind)
    {
        case ParameterKind::number:
            // A skew of 1 makes the range linear, with the row's interval as its step.
            return makeFloat (spec.id, spec.name, { spec.minimum, spec.maximum, spec.interval, 1.0f }, spec.defaultValue,
                              spec.toText, spec.fromText);
        case ParameterKind::choice:
            // The table keeps the default index as a float, and the cast gives back the item
            // index.
            return std::make_unique<FiniteChoiceParameter> (id, spec.name, spec.items(), (int) spec.defaultValue);
        case ParameterKind::toggle:
            // The stored 0 or 1 turns on above one half; only rows marked by notAutomatable pass
            // false.
            return std::make_unique<FiniteBoolParameter> (
                id, spec.name, spec.defaultValue > 0.5f, juce::AudioParameterBoolAttributes().withAutomatable (spec.automatable));
    }

    // This line is reached only if a kind outside the three cases arrives.
    return nullptr;
}
} // namespace

juce::StringArray lowBoostFrequencyItems() { return frequencyItems (lowBoostFrequenciesHz); }
juce::StringArray lowAttenFrequencyItems() { return frequencyItems (lowAttenFrequenciesHz); }
juce::StringArray midFrequencyItems() { return frequencyItems (midFrequenciesHz); }
juce::StringArray highFrequencyItems() { return frequencyItems (highFrequenciesHz); }

juce::AudioProcessorValueTreeState::ParameterLayout makeParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // The layout's order is the table's order, and hosts address parameters by that order.
    for (const auto& spec : parameterTable)
        layout.add (makeParameter (spec));
    return layout;
}

juce::AudioProcessorValueTreeState::ParameterLayout TarvelProcessor::createParameterLayout()
{
    return makeParameterLayout();
}

} // namespace tarvshell
