#include "ParameterLayout.h"

#include "ParameterSnapshot.h"
#include "TarvelProcessor.h"

namespace valueText
{
juce::String oneDecimal (float value, int)
{
    return juce::String (value, 1);
}

juce::String signedDecibels (float value, int)
{
    return (value > 0.0f ? "+" : "") + juce::String (value, 1) + " dB";
}

juce::String ohms (float value, int)
{
    return juce::String (juce::roundToInt (value)) + juce::String (juce::CharPointer_UTF8 (" \xce\xa9"));
}

juce::String percent (float value, int)
{
    const float tenfold = value * 10.0f;
    return juce::String (juce::roundToInt (tenfold)) + " %";
}

// Reads the leading number of a shown value ("+3.5 dB", "1200 Ω", "5.0").
float parsePlain (const juce::String& text)
{
    return text.trim().getFloatValue();
}

// "fbDose" is shown as a percentage of its 0..10 range: "50 %" means 5.
float parsePercent (const juce::String& text)
{
    return parsePlain (text) / 10.0f;
}
} // namespace valueText

juce::StringArray jfetGradeItems()
{
    return { juce::String (juce::CharPointer_UTF8 ("A \xc2\xb7 Low: 5 mA, \xe2\x88\x92" "1.0 V")),
             juce::String (juce::CharPointer_UTF8 ("B \xc2\xb7 Medium: 10 mA, \xe2\x88\x92" "1.6 V")),
             juce::String (juce::CharPointer_UTF8 ("C \xc2\xb7 High: 18 mA, \xe2\x88\x92" "2.4 V")) };
}

juce::StringArray referenceLevelItems()
{
    juce::StringArray items;
    for (auto level : referenceLevelsDbu)
    {
        const int whole = (int) level;
        juce::String item = "+" + juce::String (whole) + " dBu";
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
std::unique_ptr<juce::AudioParameterFloat> makeFloat (const juce::String& id, const juce::String& name,
                                                      juce::NormalisableRange<float> range, float defaultValue,
                                                      juce::String (*toText) (float, int),
                                                      float (*fromText) (const juce::String&))
{
    return std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id, 1 }, name, range, defaultValue,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (toText).withValueFromStringFunction (fromText));
}

std::unique_ptr<juce::AudioParameterChoice> makeChoice (const juce::String& id, const juce::String& name,
                                                        const juce::StringArray& items, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, items, defaultIndex);
}

std::unique_ptr<juce::AudioParameterBool> makeBool (const juce::String& id, const juce::String& name, bool defaultValue,
                                                    bool automatable = true)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue,
                                                       juce::AudioParameterBoolAttributes().withAutomatable (automatable));
}

juce::StringArray hertzItems (std::initializer_list<const char*> texts)
{
    juce::StringArray items;
    for (auto* t : texts)
        items.add (t);
    return items;
}
} // namespace

std::unique_ptr<juce::AudioParameterFloat> makeKnobParameter (const juce::String& id, const juce::String& name, float defaultValue)
{
    return makeFloat (id, name, { 0.0f, 10.0f, 0.01f, 1.0f }, defaultValue, valueText::oneDecimal, valueText::parsePlain);
}

juce::AudioProcessorValueTreeState::ParameterLayout TarvelProcessor::createParameterLayout()
{
    const juce::NormalisableRange<float> gainRange { -24.0f, 24.0f, 0.1f, 1.0f };
    const juce::NormalisableRange<float> doseRange { 0.0f, 10.0f, 0.01f, 1.0f };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeKnobParameter ("lowBoost", "Low Boost", 0.0f));
    layout.add (makeChoice ("lowFreq", "Low Boost Frequency", hertzItems ({ "38 Hz", "55 Hz", "80 Hz", "113 Hz", "170 Hz", "249 Hz" }), 3));
    layout.add (makeKnobParameter ("lowAtten", "Low Atten", 0.0f));
    layout.add (makeChoice ("lowAttenFreq", "Low Atten Frequency", hertzItems ({ "58 Hz", "84 Hz", "120 Hz", "175 Hz", "250 Hz", "370 Hz" }), 3));
    layout.add (makeKnobParameter ("midLevel", "Mid Level", 5.0f));
    layout.add (makeChoice ("midFreq", "Mid Frequency", hertzItems ({ "520 Hz", "760 Hz", "1.1 kHz", "1.6 kHz", "2.3 kHz", "3.4 kHz" }), 3));
    layout.add (makeKnobParameter ("midWidth", "Mid Width", 0.0f));
    layout.add (makeKnobParameter ("highLevel", "High Level", 5.0f));
    layout.add (makeChoice ("highFreq", "High Frequency", hertzItems ({ "2.6 kHz", "3.6 kHz", "5.1 kHz", "7 kHz", "10 kHz", "13.6 kHz" }), 1));
    layout.add (makeBool ("netBypass", "EQ Bypass", false));
    layout.add (makeFloat ("gainIn", "Input Gain", gainRange, 0.0f, valueText::signedDecibels, valueText::parsePlain));
    layout.add (makeFloat ("gainOut", "Output Gain", gainRange, 0.0f, valueText::signedDecibels, valueText::parsePlain));
    layout.add (makeBool ("gainLink", "Gain Link", true));
    layout.add (makeBool ("xfOn", "Input Transformer", true));
    layout.add (makeChoice ("refLevel", "Reference Level", referenceLevelItems(), 4));
    layout.add (makeChoice ("q1Type", "Q1 J113", jfetGradeItems(), 1));
    layout.add (makeFloat ("rv1", "RV1 Q1 Bias", { 100.0f, 2200.0f, 1.0f, 1.0f }, 1200.0f, valueText::ohms, valueText::parsePlain));
    layout.add (makeFloat ("fbDose", "Feedback", doseRange, 10.0f, valueText::percent, valueText::parsePercent));
    layout.add (makeChoice ("q2Type", "Q2 J113", jfetGradeItems(), 1));
    layout.add (makeFloat ("rv2", "RV2 Q2 Bias", { 0.0f, 1000.0f, 1.0f, 1.0f }, 124.0f, valueText::ohms, valueText::parsePlain));
    layout.add (makeFloat ("character", "Bias", doseRange, 0.0f, valueText::oneDecimal, valueText::parsePlain));
    layout.add (makeBool ("ferOn", "Iron", false));
    layout.add (makeFloat ("ferDose", "Iron Dose", doseRange, 5.0f, valueText::oneDecimal, valueText::parsePlain));
    layout.add (makeBool ("economy", "Eco Mode", false, false));
    return layout;
}
