// Readers of values typed into a host's value field, in any locale.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tarvshell
{

// What a user types into a host's value field, read the same in every locale.
// Hosts hand the text over as typed: "2,5", "-3,5 dB", "1.2k", "1 200 Ω".
namespace typedText
{
// A number with what follows it: the unit lower-cased without blanks ("db",
// "hz", "\u03c9"), a "k" before it already applied as a factor of 1000.
struct Number
{
    double value = 0.0;
    juce::String unit;
    bool thousands = false; // written with "k"
};

enum class Grouping
{
    // A lone point or comma is the decimal mark: "1.200" is 1.2, "2,5" is 2.5.
    never,
    // The value is a whole number, so a lone point or comma followed by exactly
    // three digits can only group thousands: "1.200" and "1,200" are 1200.
    wholeNumbers
};

// An optional sign (a hyphen, "+" or U+2212), digits with at most one decimal
// mark (point or comma; where both are written the later one is the mark and
// the other groups thousands), then an optional unit. Nothing when the text
// starts with no number, or its number is not one.
std::optional<Number> readNumber (const juce::String& text, Grouping grouping);

// A plain value typed for a parameter whose texts show `unit` ("" for none):
// the unit may be left out; "k" only where the parameter allows it. Nothing
// when the text names no number or another unit.
std::optional<double> readValue (const juce::String& text, Grouping grouping, const juce::StringArray& units,
                                 bool allowThousands);

// The item of `items` a typed text names: the item itself, written in any case
// and spacing, or the number and unit it starts with ("55", "55 Hz", "1,1k",
// "1100 Hz" name "1.1 kHz"; "18" names "+18 dBu (EBU R68)"). -1 when it names
// none.
int readItem (const juce::StringArray& items, const juce::String& text);

// On or off as a switch's texts, the framework's words ("yes", "true") or a
// number (non-zero is on) say; nothing when the text says neither.
std::optional<bool> readSwitch (const juce::String& text, const juce::String& onText, const juce::String& offText);
} // namespace typedText

} // namespace tarvshell
