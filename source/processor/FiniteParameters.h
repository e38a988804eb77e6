// The plug-in's parameter classes: the framework's float, choice and bool parameters,
// refusing non-finite values.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <optional>
#include <type_traits>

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
// What reaches them depends on the path. Through the processor (JUCE's VST3
// wrapper applies the host's changes inside process, on the audio thread, so
// the check neither allocates nor locks) they see the host's value as sent.
// Through the VST3 controller (the host's setParamNormalized) the wrapper first
// limits the value to 0..1: an infinity or 1.5 arrives as the range's end and
// is taken (+inf on "midLevel" sets 10), and only a NaN passes that limit. The
// controller keeps the NaN in its own copy, which it answers the host with, so
// a refused value is flagged and the processor's timer hands the value in
// force back to the controller and the host.
class RefusesNonFinite
{
public:
    // True once after a value was refused.
    bool takeRefusal() noexcept { return refused.exchange (false); }

protected:
    void refuse() noexcept { refused.store (true); }

private:
    std::atomic<bool> refused { false };
};

// One of the framework's parameter classes (juce::AudioParameterFloat,
// juce::AudioParameterChoice, juce::AudioParameterBool) that takes finite values
// only, as above.
template <typename FrameworkParameter>
class FiniteParameter final : public FrameworkParameter,
                              public RefusesNonFinite
{
public:
    // The plain value a typed text names, or nothing: how a float parameter reads one.
    using TextReader = std::optional<float> (*) (const juce::String&);

    using FrameworkParameter::FrameworkParameter;

    template <typename Framework = FrameworkParameter,
              std::enable_if_t<std::is_same_v<Framework, juce::AudioParameterFloat>, int> = 0>
    FiniteParameter (const juce::ParameterID& id, const juce::String& parameterName,
                     juce::NormalisableRange<float> valueRange, float defaultValue,
                     const juce::AudioParameterFloatAttributes& attributes, TextReader reader)
        : FrameworkParameter (id, parameterName, valueRange, defaultValue, attributes),
          readText (reader)
    {
    }

private:
    void setValue (float newValue) override;
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;

    TextReader readText = nullptr;
};

extern template class FiniteParameter<juce::AudioParameterFloat>;
extern template class FiniteParameter<juce::AudioParameterChoice>;
extern template class FiniteParameter<juce::AudioParameterBool>;

using FiniteFloatParameter = FiniteParameter<juce::AudioParameterFloat>;
using FiniteChoiceParameter = FiniteParameter<juce::AudioParameterChoice>;
using FiniteBoolParameter = FiniteParameter<juce::AudioParameterBool>;

} // namespace tarvshell
