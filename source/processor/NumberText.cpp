#include "NumberText.h"

#include <charconv>
#include <cmath>

namespace tarvshell
{

namespace numberText
{
namespace
{
enum class Notation
{
    fixed,
    scientific
};

// As printf's %.*f or %.*e in the C locale.
std::string formatted (double value, Notation notation, int places)
{
    char buffer[400]; // the longest fixed form of a double with 20 places fits
    const auto format = notation == Notation::fixed ? std::chars_format::fixed : std::chars_format::scientific;
    const auto [end, error] = std::to_chars (buffer, buffer + sizeof (buffer), value, format, places);
    return error == std::errc() ? std::string (buffer, end) : std::string();
}

// The framework's shortening of a stored number: trailing zeros of the
// fraction go (one digit stays after the point), and so do an exponent's sign
// "+", its leading zeros, and an exponent of zero.
std::string shortened (const std::string& text)
{
    const auto exponent = text.find_first_of ("eE");
    auto mantissa = text.substr (0, exponent);

    if (const auto point = mantissa.find ('.'); point != std::string::npos)
    {
        const auto lastKept = std::max (mantissa.find_last_not_of ('0'), point + 1);
        mantissa.erase (lastKept + 1);
    }

    if (exponent == std::string::npos)
        return mantissa;

    auto digits = text.substr (exponent + 1);
    std::string sign;
    if (! digits.empty() && digits.front() == '-')
    {
        sign = "-";
        digits.erase (0, 1);
    }
    if (! digits.empty() && digits.front() == '+')
        digits.erase (0, 1);

    const auto firstNonZero = digits.find_first_not_of ('0');
    if (firstNonZero == std::string::npos)
        return mantissa;

    return mantissa + text[exponent] + sign + digits.substr (firstNonZero);
}

// The framework's number of decimals for a stored number of this size, chosen
// to give about 17 significant digits.
int storedPlaces (double magnitude)
{
    if (magnitude < 1.0)
    {
        if (magnitude >= 1.0e-1)
            return 16;
        if (magnitude >= 1.0e-2)
            return 17;
        if (magnitude >= 1.0e-3)
            return 18;
        return magnitude >= 1.0e-4 ? 19 : 20;
    }

    if (magnitude < 1.0e1)
        return 15;
    if (magnitude < 1.0e2)
        return 14;
    if (magnitude < 1.0e3)
        return 13;
    if (magnitude < 1.0e4)
        return 12;
    return magnitude < 1.0e5 ? 11 : 10;
}
} // namespace

std::optional<double> read (const std::string& text)
{
    const char* first = text.data();
    const char* const last = first + text.size();
    if (last - first > 1 && *first == '+' && first[1] != '-' && first[1] != '+')
        ++first;

    double number = 0.0;
    const auto [end, error] = std::from_chars (first, last, number);
    if (error != std::errc() || end != last || ! std::isfinite (number))
        return std::nullopt;
    return number;
}

juce::String withDecimals (double value, int places)
{
    return formatted (value, Notation::fixed, places);
}

juce::String stored (double value)
{
    if (! std::isfinite (value))
        return formatted (value, Notation::fixed, 1);

    const double magnitude = std::abs (value);
    if (magnitude >= 1.0e6 || magnitude <= 1.0e-5)
        return shortened (formatted (value, Notation::scientific, 15));

    if (value == std::trunc (value))
        return formatted (value, Notation::fixed, 1);

    return shortened (formatted (value, Notation::fixed, storedPlaces (magnitude)));
}

void storeDoublesAsText (juce::ValueTree& tree)
{
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        if (const auto& value = tree[name]; value.isDouble())
            tree.setProperty (name, stored ((double) value), nullptr);
    }

    for (auto child : tree)
        storeDoublesAsText (child);
}
} // namespace numberText

} // namespace tarvshell
