#include "FiniteParameters.h"

#include "TypedText.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <type_traits>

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

// Each framework class's stored value and text function.
template <typename FrameworkParameter>
struct MembersOf;

template <>
struct MembersOf<juce::AudioParameterFloat>
{
    using Value = FloatValue;
    using Text = FloatText;
};

template <>
struct MembersOf<juce::AudioParameterChoice>
{
    using Value = ChoiceValue;
    using Text = ChoiceText;
};

template <>
struct MembersOf<juce::AudioParameterBool>
{
    using Value = BoolValue;
    using Text = BoolText;
};

template <typename FrameworkParameter>
constexpr bool isChoice = std::is_same_v<FrameworkParameter, juce::AudioParameterChoice>;

template <typename FrameworkParameter>
constexpr bool isBool = std::is_same_v<FrameworkParameter, juce::AudioParameterBool>;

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

// Each setValue and getText body is the framework's own, behind the check.
template <typename FrameworkParameter>
void FiniteParameter<FrameworkParameter>::setValue (float newValue)
{
    if (! std::isfinite (newValue))
    {
        refuse();
        return;
    }

    auto& stored = this->*memberOf (typename MembersOf<FrameworkParameter>::Value {});
    if constexpr (isBool<FrameworkParameter>)
    {
        stored = newValue;
        this->valueChanged (this->get());
    }
    else if constexpr (isChoice<FrameworkParameter>)
    {
        stored = this->convertFrom0to1 (newValue);
        this->valueChanged (this->getIndex());
    }
    else
    {
        stored = this->convertFrom0to1 (newValue);
        this->valueChanged (this->get());
    }
}

template <typename FrameworkParameter>
juce::String FiniteParameter<FrameworkParameter>::getText (float normalisedValue, int maximumLength) const
{
    const auto& text = this->*memberOf (typename MembersOf<FrameworkParameter>::Text {});
    const float finite = finiteOr (normalisedValue, *this);
    if constexpr (isBool<FrameworkParameter>)
        return text (finite >= 0.5f, maximumLength);
    else if constexpr (isChoice<FrameworkParameter>)
        return text ((int) this->convertFrom0to1 (finite), maximumLength);
    else
        return text (this->convertFrom0to1 (finite), maximumLength);
}

template <typename FrameworkParameter>
float FiniteParameter<FrameworkParameter>::getValueForText (const juce::String& text) const
{
    if constexpr (isBool<FrameworkParameter>)
    {
        const auto on = typedText::readSwitch (text, getText (1.0f, 1024), getText (0.0f, 1024));
        return on.has_value() ? (*on ? 1.0f : 0.0f) : valueInForce (*this);
    }
    else if constexpr (isChoice<FrameworkParameter>)
    {
        const int index = typedText::readItem (this->choices, text);
        return index >= 0 ? this->convertTo0to1 ((float) index) : valueInForce (*this);
    }
    else
    {
        const auto plain = readText != nullptr ? readText (text) : std::nullopt;
        return plain.has_value() && std::isfinite (*plain) ? this->convertTo0to1 (*plain) : valueInForce (*this);
    }
}

template class FiniteParameter<juce::AudioParameterFloat>;
template class FiniteParameter<juce::AudioParameterChoice>;
template class FiniteParameter<juce::AudioParameterBool>;

} // namespace tarvshell
