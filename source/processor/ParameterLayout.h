// The parameters' value texts and readers, and their switch items.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

namespace tarvshell
{

// The shown forms of the plug-in's values, and their readers. Each reader
// accepts the form its writer produces, so a value typed back as shown lands
// where it was; a text that names no value gives nothing.
namespace valueText
{
juce::String oneDecimal (float value, int maximumLength);
juce::String signedDecibels (float value, int maximumLength);
juce::String ohms (float value, int maximumLength);
juce::String percent (float value, int maximumLength);

std::optional<float> readPlain (const juce::String& text);
std::optional<float> readDecibels (const juce::String& text);
std::optional<float> readOhms (const juce::String& text);
std::optional<float> readPercent (const juce::String& text);
} // namespace valueText

// The frequency switches' items, in switch order, from SteppedFrequencies.h.
juce::StringArray lowBoostFrequencyItems();
juce::StringArray lowAttenFrequencyItems();
juce::StringArray midFrequencyItems();
juce::StringArray highFrequencyItems();

// The three JFET grades, in grade order, shared by "q1Type" and "q2Type".
juce::StringArray jfetGradeItems();

// The eight "refLevel" items, built from referenceLevelsDbu.
juce::StringArray referenceLevelItems();

} // namespace tarvshell
