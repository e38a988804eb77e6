// A bound control's kind, steps and values: drags, wheel, linked gain and the frame it
// shows.
#pragma once

#include "editor/panel/ControlBinding.h"
#include "editor/layout/ElementSprites.h"

#include <array>

namespace tarvui
{

// The kind of a control element, and its number of positions, given the parameter it
// drives (null for none).
ControlKind controlKindOf (const LayoutElement& element, const juce::RangedAudioParameter* parameter);
int controlStepsOf (const LayoutElement& element, const juce::RangedAudioParameter* parameter);

// Rounds to the nearest integer, halves to even.
int nearestInt (double value) noexcept;

// i limited to the positions 0..max(0, steps - 1).
int clampPosition (int position, int steps) noexcept;

// The position index of a parameter's value: its real value, snapped and rounded.
// For a choice parameter this is the choice index.
int parameterStep (const juce::RangedAudioParameter& parameter);

// A continuous knob drag step: dy pixels downwards lower the value by dy / 250 of the
// range, ten times less in fine mode.
float draggedValue (float value, float dy, bool fine) noexcept;

// A stepped knob drag: one position per 18 pixels, upwards higher. The accumulator
// carries the pixels towards the next position.
struct SteppedDrag
{
    int step = 0;
    float accumulator = 0.0f;

    void move (float dy, int steps) noexcept;
};

// The wheel on a continuous knob: the shown value plus the wheel's movement scaled
// by 0.06, or 0.006 in fine mode (not clamped here).
float wheeledValue (float shown, float movement, bool fine) noexcept;

// The wheel on a stepped knob: one position per event in the wheel's direction.
int wheeledStep (int current, float movement, int steps) noexcept;

// The input gain that makes the output gain in force equal outDb while the gain link
// holds the offset (output = offset - input), limited to the input range.
float linkedInputGain (double linkOffsetDb, float outDb, const juce::NormalisableRange<float>& inputRange) noexcept;

// The frame of a bound control's sprite layer. shown is the control's displayed
// normalised value, value its parameter's normalised value, step its position.
int boundFrameIndex (const LayoutElement& element, const SpriteLayer& layer, ControlKind kind, int steps,
                     float shown, float value, int step) noexcept;

// The two-click confirmation of FACTORY: a first click opens a 5000 ms window, a
// second click inside it confirms and closes it.
struct FactoryConfirmation
{
    static constexpr double windowMs = 5000.0;
    double deadline = 0.0; // clock ms; 0 when nothing is pending

    // Returns true when this click confirms the reset.
    bool click (double nowMs) noexcept;
    // Closes an expired window; returns whether one was pending before the call.
    bool poll (double nowMs) noexcept;
    bool isPending (double nowMs) const noexcept { return deadline > nowMs; }
};

} // namespace tarvui
