#include "editor/layout/LayoutReader.h"

#include "editor/layout/ControlTable.h"
#include "processor/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <string_view>

namespace tarvui
{

const juce::StringArray layoutElementKinds { "knob", "text", "vline", "toggle", "lamp", "lever", "logo",
                                             "strip", "frame", "xfmr", "trio", "meters", "button", "zone" };

namespace
{

// Why the text must not reach the JSON parser, or an empty text when it may.
juce::String refusalReason (const juce::String& text)
{
    const auto numBytes = text.getNumBytesAsUTF8();

    if (numBytes > (size_t) maxLayoutFileBytes)
        return "fichier trop long (" + juce::String ((juce::int64) numBytes) + " octets, au plus "
               + juce::String (maxLayoutFileBytes) + ")";

    // A minus sign followed by nothing but white space makes the parser take the
    // terminating zero for the number's first digit and read on past it. Only the
    // last minus of the text can be such a one; the white space is judged by the
    // parser's own rule, so no kind of space slips through.
    if (const auto lastMinus = text.lastIndexOfChar ('-'); lastMinus >= 0
                                                           && (text.getCharPointer() + lastMinus + 1).findEndOfWhitespace().isEmpty())
        return juce::String (juce::CharPointer_UTF8 ("nombre inachev\xc3\xa9 en fin de texte"));

    // Brackets, quotes and digits are ASCII, and no byte of a multi-byte UTF-8
    // sequence is, so a byte scan finds them exactly.
    const char* bytes = text.toRawUTF8();
    int depth = 0;
    char quote = 0;
    int digitRun = 0;
    int significantDigits = 0; // of the run, leading zeros aside
    bool runIsIntegerPart = false;
    bool runIsExponent = false;
    char previous = 0, beforePrevious = 0;

    for (size_t i = 0; i < numBytes; ++i)
    {
        const char c = bytes[i];

        if (quote != 0)
        {
            if (c == '\\' && i + 1 < numBytes)
                ++i;
            else if (c == quote)
                quote = 0;

            previous = beforePrevious = 0;
            continue;
        }

        if (c >= '0' && c <= '9')
        {
            if (digitRun++ == 0)
            {
                runIsExponent = previous == 'e' || previous == 'E' || previous == '+'
                                || (previous == '-' && (beforePrevious == 'e' || beforePrevious == 'E'));
                runIsIntegerPart = previous != '.' && ! runIsExponent;
                significantDigits = 0;
            }

            if (c != '0' || significantDigits > 0)
                ++significantDigits;

            if (runIsIntegerPart && digitRun > maxLayoutNumberDigits)
                return "nombre de plus de " + juce::String (maxLayoutNumberDigits) + " chiffres";

            if (runIsExponent && significantDigits > maxLayoutExponentDigits)
                return "exposant de plus de " + juce::String (maxLayoutExponentDigits) + " chiffres";
        }
        else
        {
            digitRun = 0;

            if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '{' || c == '[')
            {
                if (++depth > maxLayoutNesting)
                    return "imbrication de plus de " + juce::String (maxLayoutNesting) + " niveaux";
            }
            else if (c == '}' || c == ']')
            {
                depth = std::max (0, depth - 1);
            }
        }

        beforePrevious = previous;
        previous = c;
    }

    return {};
}

// A number held as a text, read as the framework reads one (white space first, a sign,
// digits with a point, an exponent, "inf", "nan"; whatever follows is left, and a text
// that starts with no number is 0), but the same in every locale and for any exponent:
// a value out of the range of a double is not a number, which the callers take as 0.
double numberInText (const juce::String& text)
{
    const auto trimmed = text.trimStart().toStdString();
    std::string_view number (trimmed);
    const bool negative = ! number.empty() && number[0] == '-';

    if (! number.empty() && (number[0] == '-' || number[0] == '+'))
        number.remove_prefix (1);

    if (number.empty() || number[0] == '-' || number[0] == '+')
        return 0.0;

    double value = 0.0;
    const auto read = std::from_chars (number.data(), number.data() + number.size(), value);

    if (read.ec == std::errc::invalid_argument)
        return 0.0;

    if (read.ec == std::errc::result_out_of_range)
        return std::numeric_limits<double>::quiet_NaN();

    return negative ? -value : value;
}

// A value as a number, as the framework converts it, except for a text (numberInText).
double numberIn (const juce::var& v)
{
    return v.isString() ? numberInText (v.toString()) : (double) v;
}

// The framework's conversion to a whole number, without its undefined behaviour for
// values beyond the int range: those are clamped, and non-finite values give 0.
int toBoundedInt (const juce::var& v, int limit)
{
    if (v.isDouble() || v.isInt64() || v.isString())
    {
        const double d = numberIn (v);

        if (! std::isfinite (d))
            return 0;

        return (int) std::clamp (d, -(double) limit, (double) limit); // truncates like the framework
    }

    return std::clamp ((int) v, -limit, limit);
}

float toBoundedFloat (const juce::var& v, float lowest, float highest)
{
    const double d = numberIn (v);

    if (! std::isfinite (d))
        return 0.0f;

    return (float) std::clamp (d, (double) lowest, (double) highest);
}

// Arrays count as objects for juce::var; only a JSON object holds keys.
bool isJsonObject (const juce::var& v) { return v.getDynamicObject() != nullptr; }

float coordinate (const juce::var& v) { return toBoundedFloat (v, -maxLayoutCoordinate, maxLayoutCoordinate); }
float extent (const juce::var& v) { return toBoundedFloat (v, 0.0f, maxLayoutElementExtent); }

void readList (const juce::var& root, const char* name, std::vector<LayoutElement>& list,
               juce::StringArray& problems)
{
    const juce::String listName (name);
    const juce::var& items = root[juce::Identifier (name)];

    if (! items.isArray())
    {
        problems.add (juce::String (juce::CharPointer_UTF8 ("liste \xc2\xab ")) + listName
                      + juce::String (juce::CharPointer_UTF8 (" \xc2\xbb absente")));
        return;
    }

    std::set<juce::String> seen;
    const auto& all = *items.getArray();

    if (all.size() > maxLayoutElements)
        problems.add (juce::String (juce::CharPointer_UTF8 ("liste \xc2\xab ")) + listName
                      + juce::String (juce::CharPointer_UTF8 (" \xc2\xbb : ")) + juce::String (all.size())
                      + juce::String (juce::CharPointer_UTF8 (" \xc3\xa9l\xc3\xa9ments, seuls les "))
                      + juce::String (maxLayoutElements) + " premiers sont lus");

    for (int i = 0; i < std::min (all.size(), maxLayoutElements); ++i)
    {
        const auto& item = all.getReference (i);
        auto element = readLayoutElement (item);

        if (element.id.isEmpty())
        {
            problems.add (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9l\xc3\xa9ment sans id dans \xc2\xab "))
                          + listName + juce::String (juce::CharPointer_UTF8 (" \xc2\xbb")));
            continue;
        }

        if (! seen.insert (element.id).second)
            problems.add ("id en double : " + element.id);

        if (! layoutElementKinds.contains (element.type, false))
            problems.add ("type inconnu : " + element.id + ", " + element.type);

        if (isControlType (element) && findControlSpec (element.id) == nullptr)
            problems.add (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9l\xc3\xa9ment sans param\xc3\xa8tre : "))
                          + element.id);

        if (element.type == "knob" && element.style != "bakelite" && element.style != "chicken"
            && element.style != "trimmer")
            problems.add ("style de bouton inconnu : " + element.id + ", " + element.style);

        list.push_back (std::move (element));
    }
}

} // namespace

bool isControlType (const LayoutElement& element)
{
    const auto& t = element.type;
    return t == "knob" || t == "toggle" || t == "lever" || t == "xfmr" || t == "trio" || t == "button";
}

// A member that holds text; a number written in its place reads as the
// framework writes it in the C locale, whatever locale the process is in.
juce::String textOf (const juce::var& value)
{
    return value.isDouble() ? tarvshell::numberText::stored ((double) value) : value.toString();
}

LayoutElement readLayoutElement (const juce::var& object)
{
    LayoutElement e;

    if (! isJsonObject (object))
        return e;

    e.id = textOf (object["id"]);
    e.type = textOf (object["type"]);
    e.style = textOf (object["style"]);
    e.label = textOf (object["label"]);
    e.unit = textOf (object["unit"]);
    e.text = textOf (object["text"]);

    e.x = coordinate (object["x"]);
    e.y = coordinate (object["y"]);
    e.size = extent (object["size"]);
    e.w = extent (object["w"]);
    e.h = extent (object["h"]);

    const auto has = [&object] (const char* key) { return object.hasProperty (juce::Identifier (key)); };

    if (has ("marks"))
        e.marks = juce::StringArray::fromTokens (textOf (object["marks"]), ",", "");

    if (has ("sel"))
    {
        e.hasSel = true;
        e.sel = toBoundedInt (object["sel"], maxLayoutSelection);
    }

    if (has ("value"))
    {
        e.hasValue = true;
        e.value = toBoundedFloat (object["value"], 0.0f, 1.0f);
    }

    if (has ("on"))
        e.on = (bool) object["on"];

    if (has ("lamp"))
        e.lamp = (bool) object["lamp"];

    return e;
}

namespace
{
// What reading a layout text gave.
struct Reading
{
    bool parsed = false;
    bool dimensionsInBounds = false;
};

Reading readDocument (PanelLayout& layout, const juce::String& text, juce::StringArray& problems)
{
    const juce::String unreadable ("fichier de cotes illisible : ");

    if (const auto reason = refusalReason (text); reason.isNotEmpty())
    {
        problems.add (unreadable + reason);
        return {};
    }

    juce::var root;
    const auto parsed = juce::JSON::parse (text, root);

    if (parsed.failed() || ! isJsonObject (root))
    {
        problems.add (unreadable + parsed.getErrorMessage());
        return {};
    }

    constexpr int intLimit = std::numeric_limits<int>::max();
    const int version = toBoundedInt (root["version"], intLimit);
    const int width = toBoundedInt (root["width"], intLimit);
    const int height = toBoundedInt (root["height"], intLimit);

    layout.version = version;
    layout.width = std::clamp (width, 0, maxLayoutPanelWidth);
    layout.height = std::clamp (height, 0, maxLayoutPanelHeight);

    if (version != 12)
        problems.add ("fichier de cotes en version " + juce::String (version) + ", attendu " + juce::String (12));

    if (width != suppliedPanelWidth || height != suppliedPanelHeight)
        problems.add ("dimensions " + juce::String (width) + " x " + juce::String (height)
                      + ", attendu 1112 x 294");

    if (layout.width != width || layout.height != height)
        problems.add (juce::String (juce::CharPointer_UTF8 ("dimensions ramen\xc3\xa9"
                                                            "es \xc3\xa0 "))
                      + juce::String (layout.width) + " x " + juce::String (layout.height));

    layout.front.clear();
    layout.calib.clear();

    readList (root, "front", layout.front, problems);
    readList (root, "calib", layout.calib, problems);

    return { true, layout.width == width && layout.height == height };
}
} // namespace

bool readLayoutFile (PanelLayout& layout, const juce::String& text, juce::StringArray& problems)
{
    readDocument (layout, text, problems);
    return problems.isEmpty();
}

bool readUsableLayoutFile (PanelLayout& layout, const juce::String& text, juce::StringArray& problems)
{
    const auto reading = readDocument (layout, text, problems);
    return reading.parsed && reading.dimensionsInBounds && layout.width >= 1 && layout.height >= 1
           && ! layout.front.empty();
}

} // namespace tarvui
