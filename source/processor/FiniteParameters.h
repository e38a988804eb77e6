#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace tarvshell
{

// A host hands the plug-in a parameter's normalised value as it likes, a NaN
// or an infinity included (a host's fault, or damaged automation). The
// framework's parameters store what they get: a NaN becomes the parameter's
// value and goes on to the audio, the host's display, the saved state and the
// editor, and an infinity becomes an end of the range. These parameters take
// finite values only: any other leaves the value in force, and the text of a
// value that is not finite is the text of the value in force. In all else they
// are the framework's own classes.
//
// The host's changes arrive on the audio thread (JUCE's VST3 wrapper applies
// them inside process), so the check neither allocates nor locks.
//
// A text typed into a host's value field is read the same in every locale
// (typedText); one that names no value of the parameter leaves the value in
// force, where the framework's classes would take 0 or the first item.
class FiniteFloatParameter final : public juce::AudioParameterFloat
{
public:
    // The plain value a typed text names, or nothing.
    using TextReader = std::optional<float> (*) (const juce::String&);

    FiniteFloatParameter (const juce::ParameterID& id, const juce::String& name, juce::NormalisableRange<float> range,
                          float defaultValue, const juce::AudioParameterFloatAttributes& attributes, TextReader reader);

private:
    void setValue (float newValue) override;
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;

    TextReader readText;
};

class FiniteChoiceParameter final : public juce::AudioParameterChoice
{
public:
    using juce::AudioParameterChoice::AudioParameterChoice;

private:
    void setValue (float newValue) override;
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
};

class FiniteBoolParameter final : public juce::AudioParameterBool
{
public:
    using juce::AudioParameterBool::AudioParameterBool;

private:
    void setValue (float newValue) override;
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
};

} // namespace tarvshell
