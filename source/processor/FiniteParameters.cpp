#include "FiniteParameters.h"

#include "TypedText.h"

#include <atomic>
#include <cmath>
#include <functional>

namespace tarvshell
{

namespace
{
// Each framework parameter class keeps its stored value and its text function
// private, and uses them in its own setValue and getText, which are private
// too: an override cannot call them. The overrides below must do for a finite
// value exactly what those do, so they use the same members. An explicit
// instantiation may name a private member; this one hands out a pointer to it
// through a friend function of the member's tag. A framework version that
// renames a member fails to compile here.
template <typename Tag, typename Tag::Member member>
struct MemberOf
{
    friend constexpr typename Tag::Member memberOf (Tag) noexcept { return member; }
};

template <typename Parameter, typename Type>
struct MemberTag
{
    using Member = Type Parameter::*;
};

struct FloatValue : MemberTag<juce::AudioParameterFloat, std::atomic<float>>
{
    friend constexpr Member memberOf (FloatValue) noexcept;
};

struct FloatText : MemberTag<juce::AudioParameterFloat, std::function<juce::String (float, int)>>
{
    friend constexpr Member memberOf (FloatText) noexcept;
};

struct ChoiceValue : MemberTag<juce::AudioParameterChoice, std::atomic<float>>
{
    friend constexpr Member memberOf (ChoiceValue) noexcept;
};

struct ChoiceText : MemberTag<juce::AudioParameterChoice, std::function<juce::String (int, int)>>
{
    friend constexpr Member memberOf (ChoiceText) noexcept;
};

struct BoolValue : MemberTag<juce::AudioParameterBool, std::atomic<float>>
{
    friend constexpr Member memberOf (BoolValue) noexcept;
};

struct BoolText : MemberTag<juce::AudioParameterBool, std::function<juce::String (bool, int)>>
{
    friend constexpr Member memberOf (BoolText) noexcept;
};

template struct MemberOf<FloatValue, &juce::AudioParameterFloat::value>;
template struct MemberOf<FloatText, &juce::AudioParameterFloat::stringFromValueFunction>;
template struct MemberOf<ChoiceValue, &juce::AudioParameterChoice::value>;
template struct MemberOf<ChoiceText, &juce::AudioParameterChoice::stringFromIndexFunction>;
template struct MemberOf<BoolValue, &juce::AudioParameterBool::value>;
template struct MemberOf<BoolText, &juce::AudioParameterBool::stringFromBoolFunction>;

// The framework's classes make getValue private; their base has it public.
float valueInForce (const juce::AudioProcessorParameter& parameter)
{
    return parameter.getValue();
}

// The normalised value itself when finite, else the parameter's value in force.
float finiteOr (float normalisedValue, const juce::AudioProcessorParameter& parameter)
{
    return std::isfinite (normalisedValue) ? normalisedValue : valueInForce (parameter);
}
} // namespace

FiniteFloatParameter::FiniteFloatParameter (const juce::ParameterID& id, const juce::String& parameterName,
                                            juce::NormalisableRange<float> valueRange, float defaultValue,
                                            const juce::AudioParameterFloatAttributes& attributes, TextReader reader)
    : juce::AudioParameterFloat (id, parameterName, valueRange, defaultValue, attributes),
      readText (reader)
{
}

// Each setValue and getText body is the framework's own, behind the check.
void FiniteFloatParameter::setValue (float newValue)
{
    if (! std::isfinite (newValue))
    {
        refuse();
        return;
    }

    this->*memberOf (FloatValue {}) = convertFrom0to1 (newValue);
    valueChanged (get());
}

juce::String FiniteFloatParameter::getText (float normalisedValue, int maximumLength) const
{
    return (this->*memberOf (FloatText {})) (convertFrom0to1 (finiteOr (normalisedValue, *this)), maximumLength);
}

float FiniteFloatParameter::getValueForText (const juce::String& text) const
{
    const auto plain = readText != nullptr ? readText (text) : std::nullopt;
    return plain.has_value() && std::isfinite (*plain) ? convertTo0to1 (*plain) : valueInForce (*this);
}

void FiniteChoiceParameter::setValue (float newValue)
{
    if (! std::isfinite (newValue))
    {
        refuse();
        return;
    }

    this->*memberOf (ChoiceValue {}) = convertFrom0to1 (newValue);
    valueChanged (getIndex());
}

juce::String FiniteChoiceParameter::getText (float normalisedValue, int maximumLength) const
{
    return (this->*memberOf (ChoiceText {})) ((int) convertFrom0to1 (finiteOr (normalisedValue, *this)), maximumLength);
}

float FiniteChoiceParameter::getValueForText (const juce::String& text) const
{
    const int index = typedText::readItem (choices, text);
    return index >= 0 ? convertTo0to1 ((float) index) : valueInForce (*this);
}

void FiniteBoolParameter::setValue (float newValue)
{
    if (! std::isfinite (newValue))
    {
        refuse();
        return;
    }

    this->*memberOf (BoolValue {}) = newValue;
    valueChanged (get());
}

juce::String FiniteBoolParameter::getText (float normalisedValue, int maximumLength) const
{
    return (this->*memberOf (BoolText {})) (finiteOr (normalisedValue, *this) >= 0.5f, maximumLength);
}

float FiniteBoolParameter::getValueForText (const juce::String& text) const
{
    const auto on = typedText::readSwitch (text, getText (1.0f, 1024), getText (0.0f, 1024));
    return on.has_value() ? (*on ? 1.0f : 0.0f) : valueInForce (*this);
}

} // namespace tarvshell
