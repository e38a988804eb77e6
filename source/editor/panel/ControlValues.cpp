#include "editor/panel/ControlValues.h"

#include "circuit/AmpCircuit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvui
{

ControlKind controlKindOf (const LayoutElement& element, const juce::RangedAudioParameter* parameter)
{
    const auto& type = element.type;

    if (type == "knob")
        return dynamic_cast<const juce::AudioParameterChoice*> (parameter) != nullptr ? ControlKind::stepped
                                                                                      : ControlKind::continuous;
    if (type == "trio")
        return ControlKind::trio;

    if (type == "button")
        return ControlKind::button;

    return ControlKind::twoPosition;
}

int controlStepsOf (const LayoutElement& element, const juce::RangedAudioParameter* parameter)
{
    if (element.type == "trio")
        return 3;

    if (element.type == "knob")
        if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (parameter))
            return choice->choices.size();

    return 0;
}

int nearestInt (double value) noexcept
{
    // Converting a NaN, or a number beyond int, to int is undefined: a NaN counts
    // as 0 and the rest is held to int's range.
    if (std::isnan (value))
        return 0;

    constexpr double lowest = (double) std::numeric_limits<int>::min();
    constexpr double highest = (double) std::numeric_limits<int>::max();

    // nearbyint follows the default rounding mode: to nearest, ties to even.
    return (int) std::clamp (std::nearbyint (value), lowest, highest);
}

int clampPosition (int position, int steps) noexcept
{
    return std::clamp (position, 0, std::max (0, steps - 1));
}

int parameterStep (const juce::RangedAudioParameter& parameter)
{
    // A parameter class that stores whatever it is given may hold a NaN: it reads
    // as the parameter's default.
    const float value = parameter.getValue();
    const float normalised = std::isfinite (value) ? std::clamp (value, 0.0f, 1.0f) : parameter.getDefaultValue();

    const auto& range = parameter.getNormalisableRange();
    return nearestInt (range.snapToLegalValue (range.convertFrom0to1 (normalised)));
}

float draggedValue (float value, float dy, bool fine) noexcept
{
    const float factor = fine ? 0.1f : 1.0f;
    return std::clamp (value - dy / 250.0f * factor, 0.0f, 1.0f);
}

void SteppedDrag::move (float dy, int steps) noexcept
{
    accumulator -= dy;

    // Whole positions of 18 pixels each, counted by division so that no movement,
    // however large, keeps the loop of single steps running.
    if (accumulator >= 18.0f)
    {
        const float whole = std::floor (accumulator / 18.0f);
        accumulator -= 18.0f * whole;
        step = (int) std::min ((float) step + whole, 1.0e6f);
    }
    else if (accumulator <= -18.0f)
    {
        const float whole = std::floor (-accumulator / 18.0f);
        accumulator += 18.0f * whole;
        step = (int) std::max ((float) step - whole, -1.0e6f);
    }

    step = clampPosition (step, steps);
}

float wheeledValue (float shown, float movement, bool fine) noexcept
{
    return shown + movement * (fine ? 0.006f : 0.06f);
}

int wheeledStep (int current, float movement, int steps) noexcept
{
    return clampPosition (current + (movement > 0.0f ? 1 : -1), steps);
}

float linkedInputGain (double linkOffsetDb, float outDb, const juce::NormalisableRange<float>& inputRange) noexcept
{
    return std::clamp ((float) linkOffsetDb - outDb, inputRange.start, inputRange.end);
}

int boundFrameIndex (const LayoutElement& element, const SpriteLayer& layer, ControlKind kind, int steps,
                     float shown, float value, int step) noexcept
{
    const auto& type = element.type;

    if (type == "knob")
    {
        if (kind == ControlKind::continuous)
            return nearestInt (shown * 127.0f); // 128-frame strips

        if (element.style == "trimmer")
            return nearestInt ((float) step / (float) std::max (1, steps - 1) * 127.0f);

        return step; // six-frame selector strip
    }

    if (type == "lever")
        return value > 0.5f ? 1 : 0;

    if (type == "toggle" || type == "xfmr")
    {
        // The small lamp lights with the switch; the small lever is up (frame 0) when on.
        if (layer.role == 0)
            return value > 0.5f ? 1 : 0;

        return value <= 0.5f ? 1 : 0;
    }

    if (type == "trio")
        return 2 * layer.role + (layer.role == step ? 1 : 0);

    return 0;
}

bool FactoryConfirmation::click (double nowMs) noexcept
{
    if (deadline > nowMs)
    {
        deadline = 0.0;
        return true;
    }

    deadline = nowMs + windowMs;
    return false;
}

bool FactoryConfirmation::poll (double nowMs) noexcept
{
    if (! (deadline > 0.0))
        return false;

    if (nowMs >= deadline)
        deadline = 0.0;

    return true;
}

} // namespace tarvui
