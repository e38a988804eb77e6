/*
 * Turns text typed into a host's value field into numbers, list indices and switch states. compact
 * removes blanks and folds case. readNumber takes a sign and a run of digits and separators;
 * plainDigits then decides which separator is the decimal mark and rewrites the run as a plain
 * decimal for numberText::read. readValue, readItem and readSwitch all read through readNumber,
 * and the last two also compare compacted texts.
 */
#include "TypedText.h"

#include "NumberText.h"

#include <cmath>

namespace tarvshell
{

namespace typedText
{
namespace
{
using Char = juce::juce_wchar;

bool isDigit (Char c)
{
    return c >= '0' && c <= '9';
}

// Latin letters in lower case (the same in every locale), U+2212 as a hyphen,
// and no blanks at all, not even a no-break space.
juce::String compact (const juce::String& text)
{
    juce::String result;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const Char c = *p;
        // Dropping every blank kind makes "1 200" read as "1200" and "-3,5 dB" become "-3,5db".
        if (c == ' ' || c == '\t' || c == 0xa0 || c == 0x202f)
            continue;
        result << juce::String::charToString (c >= 'A' && c <= 'Z' ? (Char) (c - 'A' + 'a') : c == 0x2212 ? (Char) '-'
                                                                                                          : c);
    }
    return result;
}

// The digits with separators between them as a plain decimal number ("1200.5"),
// or nothing when the separators are not a decimal mark and thousands groups.
std::optional<std::string> plainDigits (const juce::String& digits, Grouping grouping)
{
    // Counted by removal: "1.200,5" loses one character each way, so it has one point and one
    // comma.
    const int points = digits.length() - digits.removeCharacters (".").length();
    const int commas = digits.length() - digits.removeCharacters (",").length();

    Char decimal = 0, group = 0;

    if (points > 0 && commas > 0)
    {
        // In "1.200,5" the comma comes last, so the comma is the decimal mark and the point groups
        // thousands.
        decimal = digits.lastIndexOfChar ('.') > digits.lastIndexOfChar (',') ? '.' : ',';
        group = decimal == '.' ? ',' : '.';
    }
    else if (points + commas == 1)
    {
        const Char mark = points > 0 ? '.' : ',';
        const int after = digits.length() - 1 - digits.indexOfChar (mark);
        // For whole numbers "1,200" is 1200, but "1,20" and ",200" keep the comma as a decimal
        // mark.
        if (grouping == Grouping::wholeNumbers && after == 3 && digits.indexOfChar (mark) > 0)
            group = mark;
        else
            decimal = mark;
    }
    else if (points + commas > 1)
    {
        // Several marks of one kind and none of the other can only group, as in "1.200.000";
        // "1.5.2" then fails the group lengths below.
        group = points > 0 ? '.' : ',';
    }

    const int decimalAt = decimal != 0 ? digits.indexOfChar (decimal) : digits.length();
    // A decimal mark written twice, as the comma in "1,2.3,4", makes the text no number.
    if (decimal != 0 && digits.lastIndexOfChar (decimal) != decimalAt)
        return std::nullopt;

    // Thousands groups: one to three digits first, then exactly three each.
    const auto whole = digits.substring (0, decimalAt);
    if (group != 0)
    {
        const auto groups = juce::StringArray::fromTokens (whole, juce::String::charToString (group), {});
        if (groups[0].isEmpty() || groups[0].length() > 3)
            return std::nullopt;
        for (int i = 1; i < groups.size(); ++i)
            if (groups[i].length() != 3)
                return std::nullopt;
    }

    auto plain = whole.removeCharacters (juce::String::charToString (group != 0 ? group : ' '));
    if (decimal != 0)
        plain << "." << digits.substring (decimalAt + 1);
    return plain.toStdString();
}
} // namespace

std::optional<Number> readNumber (const juce::String& text, Grouping grouping)
{
    const auto t = compact (text);
    int i = 0;
    juce::String sign;
    if (t[0] == '-' || t[0] == '+')
        sign = juce::String::charToString (t[i++]);

    const int start = i;
    while (isDigit (t[i]) || t[i] == '.' || t[i] == ',')
        ++i;

    const auto digits = t.substring (start, i);
    if (! digits.containsAnyOf ("0123456789"))
        return std::nullopt;

    const auto plain = plainDigits (digits, grouping);
    if (! plain.has_value())
        return std::nullopt;

    // Only a minus passes its sign on, and a bare leading mark gains a zero: "-,5" becomes "-0.5".
    auto value = numberText::read ((sign == "-" ? "-" : "") + (plain->front() == '.' ? "0" + *plain : *plain));
    if (! value.has_value())
        return std::nullopt;

    Number number;
    number.value = *value;
    number.unit = t.substring (i);
    // "1.1 kHz" compacts to "1.1khz" and reads as 1100 with unit "hz" and thousands set.
    if (number.unit.startsWithChar ('k'))
    {
        number.value *= 1000.0;
        number.unit = number.unit.substring (1);
        number.thousands = true;
    }
    return number;
}

std::optional<double> readValue (const juce::String& text, Grouping grouping, const juce::StringArray& units,
                                 bool allowThousands)
{
    const auto number = readNumber (text, grouping);
    if (! number.has_value() || (number->thousands && ! allowThousands))
        return std::nullopt;

    // Units are compared as readNumber leaves them, in lower case without blanks; a text with no
    // unit is accepted.
    if (number->unit.isNotEmpty() && ! units.contains (number->unit))
        return std::nullopt;

    return number->value;
}

int readItem (const juce::StringArray& items, const juce::String& text)
{
    // Matching goes exact first, then on compacted texts, and only then by number.
    if (const int exact = items.indexOf (text); exact >= 0)
        return exact;

    const auto typed = compact (text);
    for (int i = 0; i < items.size(); ++i)
        if (compact (items[i]) == typed)
            return i;

    const auto number = readNumber (text, Grouping::never);
    if (! number.has_value())
        return -1;

    for (int i = 0; i < items.size(); ++i)
    {
        // An item's number and the unit word that follows it ("1.1 kHz", "+18 dBu").
        const auto words = items[i].upToFirstOccurrenceOf ("(", false, false);
        const auto shown = readNumber (words, Grouping::never);
        if (! shown.has_value())
            continue;

        // A typed number without a unit matches an item with any unit, and the first match wins.
        // The tolerance scales above 1: for 1100 it is 1.1e-6.
        const auto sameUnit = number->unit.isEmpty() || number->unit == shown->unit;
        if (sameUnit && std::abs (number->value - shown->value) <= 1.0e-9 * std::max (1.0, std::abs (shown->value)))
            return i;
    }

    return -1;
}

std::optional<bool> readSwitch (const juce::String& text, const juce::String& onText, const juce::String& offText)
{
    const auto typed = compact (text);
    // The switch's own texts are checked first, so if the on and off texts compact alike, on wins.
    if (typed == compact (onText) || typed == "on" || typed == "yes" || typed == "true")
        return true;
    if (typed == compact (offText) || typed == "off" || typed == "no" || typed == "false")
        return false;

    const auto number = readNumber (text, Grouping::never);
    // A number with a unit says neither: "1 dB" gives nothing, "0" is off and "2" is on.
    if (number.has_value() && number->unit.isEmpty())
        return number->value != 0.0;
    return std::nullopt;
}
} // namespace typedText

} // namespace tarvshell
