// A panel control bound to the parameter it drives: its kind, steps, hit area and
// attachment.
#pragma once

#include "editor/layout/LayoutElement.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tarvui
{

// What a bound control is, and so how the mouse moves it and which frame it shows.
enum class ControlKind : int
{
    continuous = 0,  // a knob on a float or bool parameter: 0..1
    stepped = 1,     // a knob on a choice parameter: one position per choice
    twoPosition = 2, // "toggle", "lever", "xfmr": off / on
    trio = 3,        // three device pictures, one lit
    button = 4       // momentary, acts on its own
};

// One layout control tied to the parameter that it drives.
struct ControlBinding
{
    // In the image bank's layout; valid only until the bank reloads, which is why
    // every reader of a panel's bindings lets it rebind first.
    const LayoutElement* element = nullptr;
    juce::RangedAudioParameter* parameter = nullptr; // null for the buttons
    // Sets the parameter inside or as host change gestures; never reports back, as
    // the panel polls.
    std::unique_ptr<juce::ParameterAttachment> attachment;
    ControlKind kind = ControlKind::continuous;
    int steps = 0;
    juce::Rectangle<int> hitRect; // panel pixels
};

} // namespace tarvui
