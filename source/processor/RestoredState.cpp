/*
 * Turns a saved state blob into a tree the processor can install. parseBinaryXml checks the header
 * and hands the text to StateXmlReader. makeRestoredTree keeps the listed root attributes and the
 * first PARAM child for each known id. makeInstallableState then checks each property against its
 * allowed values, falls back to defaults, and rebuilds every parameter child within its range. The
 * read helpers accept numbers as var values or as trimmed number text, and accept flags as the
 * words true and false or as 0 and 1.
 */
#include "RestoredState.h"

#include "NumberText.h"
#include "StateXmlReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tarvshell
{

namespace restoredState
{
namespace
{
const juce::Identifier paramType { "PARAM" };
const juce::Identifier idKey { "id" };
const juce::Identifier valueKey { "value" };

bool isNumberText (const juce::String& text)
{
    // This is a cheap gate before numberText::read: "1.5e3" passes, while "0x10" and "inf" fail on
    // their letters.
    return text.isNotEmpty() && text.length() < 64 && text.containsOnly ("0123456789+-.eE");
}

void copyChecked (juce::ValueTree& target, const juce::ValueTree& restored, const juce::ValueTree& initial,
                  const juce::Identifier& key, bool valid)
{
    // An invalid value does not simply drop out, because the initial tree's default replaces it; a
    // key absent from the chosen source stays unset.
    const auto& source = valid ? restored : initial;
    if (source.hasProperty (key))
        target.setProperty (key, source.getProperty (key), nullptr);
}

juce::String textOf (const std::string& utf8)
{
    return juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
}
} // namespace

// Of these names, only the first eight have defaults in setInitialProperties.
const char* const savedPropertyNames[11] = { "curveRange", "curveVisible", "analyzer", "curveEdit", "phase", "channelL",
                                             "channelR", "stereoMode", "circuitRevision", "gainLinkOffset", "bypass" };

void setInitialProperties (juce::ValueTree& state)
{
    // These are the defaults copyChecked falls back to when a restored value is absent or not
    // allowed.
    state.setProperty ("curveRange", 12, nullptr);
    state.setProperty ("curveVisible", false, nullptr);
    state.setProperty ("analyzer", true, nullptr);
    state.setProperty ("curveEdit", false, nullptr);
    state.setProperty ("phase", false, nullptr);
    state.setProperty ("channelL", 0, nullptr);
    state.setProperty ("channelR", 1, nullptr);
    state.setProperty ("stereoMode", 0, nullptr);
}

std::optional<StateXml> parseBinaryXml (const void* data, int sizeInBytes)
{
    constexpr std::uint32_t binaryXmlMagic = 0x21324356; // "VC2!"
    constexpr int headerSize = 8;

    // The header is two little-endian 32-bit words, a magic number and then a length, so a blob no
    // longer than the header holds no text.
    if (data == nullptr || sizeInBytes <= headerSize || juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
        return {};

    const auto storedLength = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (storedLength == 0 || storedLength > (std::uint32_t) StateXmlReader::maxBytes + 1)
        return {};

    const auto* text = static_cast<const char*> (data) + headerSize;
    // The scan never passes the end of the blob: a 100-byte blob whose stored length is 500 scans
    // only 92 bytes.
    const int available = std::min (sizeInBytes - headerSize, (int) storedLength);
    // The text ends at the first zero byte in that window, or at the window's end.
    const int length = (int) (std::find (text, text + available, '\0') - text);

    if (length == 0 || ! juce::CharPointer_UTF8::isValidString (text, length))
        return {};

    return StateXmlReader::read (text, length);
}

juce::ValueTree makeRestoredTree (const StateXml& xml, const juce::StringArray& propertyNames,
                                  const juce::StringArray& parameterIds)
{
    if (xml.elements.empty())
        return {};

    const auto& root = xml.elements.front();
    // Element 0 is the root, and its name becomes the tree's type.
    juce::ValueTree tree (juce::Identifier (textOf (root.name)));

    for (int i = root.firstAttribute; i < root.firstAttribute + root.numAttributes; ++i)
    {
        const auto& attribute = xml.attributes[(size_t) i];
        const auto name = textOf (attribute.name);
        // Attributes not named in propertyNames are dropped; kept values stay text until
        // copyValidProperties reads them.
        if (propertyNames.contains (name))
            tree.setProperty (juce::Identifier (name), textOf (attribute.value), nullptr);
    }

    juce::StringArray taken;
    for (const auto& element : xml.elements)
    {
        // Only direct children of the root named PARAM count; deeper elements are ignored.
        if (element.parent != 0 || element.name != "PARAM")
            continue;

        const auto* id = xml.findAttribute (element, "id");
        // The first PARAM for an id wins, and later duplicates and unknown ids are skipped.
        if (id == nullptr || ! parameterIds.contains (textOf (*id)) || taken.contains (textOf (*id)))
            continue;
        taken.add (textOf (*id));

        juce::ValueTree child (paramType);
        child.setProperty (idKey, textOf (*id), nullptr);
        // A PARAM without a value keeps only its id, and appendParameters then gives it its
        // default.
        if (const auto* value = xml.findAttribute (element, "value"))
            child.setProperty (valueKey, textOf (*value), nullptr);
        tree.appendChild (child, nullptr);
    }

    return tree;
}

std::optional<double> readNumber (const juce::var& value)
{
    double number = 0.0;

    // A bool counts as the number 0 or 1.
    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
    {
        number = (double) value;
    }
    else if (value.isString())
    {
        // " 2.5 " reads 2.5, while "2,5" fails the gate, because numberText reads only a point.
        const auto text = value.toString().trim();
        if (! isNumberText (text))
            return std::nullopt;

        const auto parsed = numberText::read (text.toStdString());
        if (! parsed.has_value())
            return std::nullopt;
        number = *parsed;
    }
    else
    {
        return std::nullopt;
    }

    // This also rejects infinite or NaN doubles that arrived as var values.
    if (! std::isfinite (number))
        return std::nullopt;
    return number;
}

std::optional<int> readInteger (const juce::var& value, int lowest, int highest)
{
    const auto number = readNumber (value);
    // Only whole numbers pass, within inclusive bounds: 12, 12.0 and "12" pass, while 12.5 fails.
    if (! number.has_value() || *number != std::floor (*number) || *number < lowest || *number > highest)
        return std::nullopt;
    return (int) *number;
}

std::optional<bool> readBool (const juce::var& value)
{
    if (value.isString())
    {
        const auto text = value.toString().trim();
        // The words are matched without regard to case after trimming. Any other text goes through
        // readInteger, so 1, "1" and "1.0" give true, and 2 gives nothing.
        if (text.equalsIgnoreCase ("true"))
            return true;
        if (text.equalsIgnoreCase ("false"))
            return false;
    }

    const auto number = readInteger (value, 0, 1);
    if (! number.has_value())
        return std::nullopt;
    return *number == 1;
}

namespace
{
// The saved properties whose restored value is valid, the others at their defaults.
void copyValidProperties (juce::ValueTree& result, const juce::ValueTree& restored, const juce::ValueTree& initial)
{
    auto property = [&] (const char* name, bool valid) {
        // A property counts only if restored has it and its value is allowed; otherwise initial's
        // default is copied.
        copyChecked (result, restored, initial, juce::Identifier (name), valid && restored.hasProperty (name));
    };

    const auto range = readInteger (restored["curveRange"], 6, 18);
    // Only 6, 12 and 18 pass: 9 lies within the range but is not a multiple of 6.
    property ("curveRange", range.has_value() && *range % 6 == 0);
    for (auto* name : { "curveVisible", "analyzer", "curveEdit", "phase" })
        property (name, readBool (restored[name]).has_value());
    // A bus has at most eight channels; -1 is none. A channel beyond the current
    // bus is kept: it routes nothing until the bus has it.
    property ("channelL", readInteger (restored["channelL"], -1, 7).has_value());
    property ("channelR", readInteger (restored["channelR"], -1, 7).has_value());
    // stereoMode takes only the positions 0, 1 and 2.
    property ("stereoMode", readInteger (restored["stereoMode"], 0, 2).has_value());

    // circuitRevision has no default, so it is copied as it stands when it is a non-negative whole
    // number and left out otherwise.
    if (readInteger (restored["circuitRevision"], 0, std::numeric_limits<int>::max()).has_value())
        result.setProperty ("circuitRevision", restored["circuitRevision"], nullptr);

    // Any finite offset is kept, clamped into the limit rather than rejected.
    if (const auto offset = readNumber (restored["gainLinkOffset"]))
        result.setProperty ("gainLinkOffset", juce::jlimit (-maxLinkOffsetDb, maxLinkOffsetDb, *offset), nullptr);
}

// Written back as the text the processor reads, so a restored state reads as a live one.
void writeAsLiveText (juce::ValueTree& result)
{
    // Numbers that arrived as text become int vars, so "12" becomes 12; a missing property stays
    // missing.
    for (auto* name : { "curveRange", "channelL", "channelR", "stereoMode", "circuitRevision" })
    {
        if (const auto number = readNumber (result[name]))
            result.setProperty (name, (int) *number, nullptr);
        else
            result.removeProperty (name, nullptr);
    }
    for (auto* name : { "curveVisible", "analyzer", "curveEdit", "phase" })
    {
        // Flags become bool vars, so "TRUE", "1" and 1 all store true.
        if (const auto flag = readBool (result[name]))
            result.setProperty (name, *flag, nullptr);
        else
            result.removeProperty (name, nullptr);
    }
}

// Children in the order the parameter state keeps them, so that a state saved
// after a restore reads byte for byte as the one restored.
juce::StringArray parameterIdsInStateOrder (const juce::ValueTree& current, juce::AudioProcessorValueTreeState& parameters)
{
    juce::StringArray ids;
    // The current tree's order comes first; any parameter the processor has that current lacks is
    // appended after it in processor order.
    for (const auto& child : current)
        if (child.hasType (paramType))
            ids.addIfNotAlreadyThere (child[idKey].toString());
    for (auto* p : parameters.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            ids.addIfNotAlreadyThere (ranged->paramID);
    return ids;
}

// Every parameter at its restored value within its range, or at its default.
void appendParameters (juce::ValueTree& result, const juce::ValueTree& restored, const juce::ValueTree& current,
                       juce::AudioProcessorValueTreeState& parameters)
{
    for (const auto& id : parameterIdsInStateOrder (current, parameters))
    {
        auto* ranged = parameters.getParameter (id);
        // An id taken from current's children may name no parameter, and such an id is skipped.
        if (ranged == nullptr)
            continue;

        const auto& r = ranged->getNormalisableRange();
        // The default is normalised, so it is converted to plain units before it stands in for a
        // missing value.
        float value = ranged->convertFrom0to1 (ranged->getDefaultValue());

        // When no child has this id, the result is an invalid tree, and the type check below
        // fails.
        const auto stored = restored.getChildWithProperty (idKey, id);
        if (stored.hasType (paramType))
            if (const auto number = readNumber (stored[valueKey]))
                value = (float) juce::jlimit ((double) r.start, (double) r.end, *number);

        juce::ValueTree child (paramType);
        child.setProperty (idKey, id, nullptr);
        child.setProperty (valueKey, value, nullptr);
        result.appendChild (child, nullptr);
    }
}
} // namespace

juce::ValueTree makeInstallableState (const juce::ValueTree& restored, const juce::ValueTree& current,
                                      juce::AudioProcessorValueTreeState& parameters)
{
    // Both trees take current's type rather than the restored root's name; initial holds only the
    // defaults.
    juce::ValueTree result (current.getType());
    juce::ValueTree initial (current.getType());
    setInitialProperties (initial);

    copyValidProperties (result, restored, initial);
    // writeAsLiveText converts the texts copyValidProperties just copied, so it has to run after
    // it.
    writeAsLiveText (result);
    appendParameters (result, restored, current, parameters);
    return result;
}
} // namespace restoredState

} // namespace tarvshell
