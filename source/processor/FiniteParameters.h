#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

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
class FiniteFloatParameter final : public juce::AudioParameterFloat
{
public:
    using juce::AudioParameterFloat::AudioParameterFloat;

private:
    void setValue (float newValue) override;
    juce::String getText (float normalisedValue, int maximumLength) const override;
};

class FiniteChoiceParameter final : public juce::AudioParameterChoice
{
public:
    using juce::AudioParameterChoice::AudioParameterChoice;

private:
    void setValue (float newValue) override;
    juce::String getText (float normalisedValue, int maximumLength) const override;
};

class FiniteBoolParameter final : public juce::AudioParameterBool
{
public:
    using juce::AudioParameterBool::AudioParameterBool;

private:
    void setValue (float newValue) override;
    juce::String getText (float normalisedValue, int maximumLength) const override;
};

} // namespace tarvshell
