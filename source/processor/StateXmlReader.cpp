#include "StateXmlReader.h"

#include <cstdint>
#include <cstring>

namespace
{
bool isNameStart (char c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
}

bool isNameChar (char c) noexcept
{
    return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool isWhiteSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
} // namespace

std::unique_ptr<juce::XmlElement> StateXmlReader::read (const char* text, int length)
{
    if (text == nullptr || length <= 0)
        return {};

    StateXmlReader reader (text, length);
    return reader.readDocument();
}

std::unique_ptr<juce::XmlElement> StateXmlReader::readDocument()
{
    skipWhiteSpace();

    if (startsWith ("<?xml"))
    {
        p += 5;
        while (p < end && ! startsWith ("?>"))
            ++p;
        if (p >= end)
            return {};
        p += 2;
        skipWhiteSpace();
    }

    auto root = readElement (1);
    if (root == nullptr)
        return {};

    skipWhiteSpace();
    if (p != end)
        return {};

    return root;
}

std::unique_ptr<juce::XmlElement> StateXmlReader::readElement (int depth)
{
    if (depth > maxDepth || p >= end || *p != '<')
        return {};
    ++p;

    juce::String name;
    if (! readName (name))
        return {};

    auto element = std::make_unique<juce::XmlElement> (name);

    // Attributes, up to the end of the start tag.
    for (;;)
    {
        const auto* before = p;
        skipWhiteSpace();
        const bool separated = p != before;

        if (p >= end)
            return {};

        if (*p == '/')
        {
            if (! startsWith ("/>"))
                return {};
            p += 2;
            return element;
        }

        if (*p == '>')
        {
            ++p;
            break;
        }

        juce::String attribute, value;
        if (! separated || ! readName (attribute))
            return {};
        skipWhiteSpace();
        if (p >= end || *p != '=')
            return {};
        ++p;
        skipWhiteSpace();
        if (! readAttributeValue (value))
            return {};

        element->setAttribute (juce::Identifier (attribute), value);
    }

    // Content: elements and white space only, up to the matching end tag.
    for (;;)
    {
        skipWhiteSpace();
        if (p >= end || *p != '<')
            return {};

        if (startsWith ("</"))
        {
            p += 2;
            juce::String closing;
            if (! readName (closing) || closing != name)
                return {};
            skipWhiteSpace();
            if (p >= end || *p != '>')
                return {};
            ++p;
            return element;
        }

        auto child = readElement (depth + 1);
        if (child == nullptr)
            return {};
        element->addChildElement (child.release());
    }
}

bool StateXmlReader::readName (juce::String& name)
{
    if (p >= end || ! isNameStart (*p))
        return false;

    const auto* start = p;
    while (p < end && isNameChar (*p))
        ++p;

    name = juce::String (start, (size_t) (p - start));
    return true;
}

bool StateXmlReader::readAttributeValue (juce::String& value)
{
    if (p >= end || (*p != '"' && *p != '\''))
        return false;

    const char quote = *p++;
    juce::MemoryOutputStream bytes;

    while (p < end && *p != quote)
    {
        if (*p == '<')
            return false;

        if (*p == '&')
        {
            if (! readReference (bytes))
                return false;
            continue;
        }

        bytes.writeByte (*p++);
    }

    if (p >= end)
        return false;
    ++p;

    value = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getDataSize());
    return true;
}

bool StateXmlReader::readReference (juce::MemoryOutputStream& out)
{
    // p is at '&'; a reference is short and ends with ';'.
    const auto* body = p + 1;
    const auto* semicolon = body;
    while (semicolon < end && semicolon - body < 10 && *semicolon != ';')
        ++semicolon;
    if (semicolon >= end || *semicolon != ';')
        return false;

    const auto length = (size_t) (semicolon - body);
    p = semicolon + 1;

    const struct { const char* name; char character; } named[] = {
        { "amp", '&' }, { "lt", '<' }, { "gt", '>' }, { "quot", '"' }, { "apos", '\'' },
    };
    for (const auto& n : named)
    {
        if (std::strlen (n.name) == length && std::memcmp (body, n.name, length) == 0)
        {
            out.writeByte (n.character);
            return true;
        }
    }

    if (length < 2 || body[0] != '#')
        return false;

    const bool hex = body[1] == 'x' || body[1] == 'X';
    const auto* digit = body + (hex ? 2 : 1);
    if (digit == semicolon || semicolon - digit > 7)
        return false;

    std::int64_t code = 0;
    for (; digit < semicolon; ++digit)
    {
        const char c = *digit;
        int value = -1;
        if (c >= '0' && c <= '9')
            value = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            value = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            value = c - 'A' + 10;
        if (value < 0)
            return false;
        code = code * (hex ? 16 : 10) + value;
    }

    if (code <= 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return false;

    out << juce::String::charToString ((juce::juce_wchar) code);
    return true;
}

void StateXmlReader::skipWhiteSpace() noexcept
{
    while (p < end && isWhiteSpace (*p))
        ++p;
}

bool StateXmlReader::startsWith (const char* literal) const noexcept
{
    const auto* q = p;
    for (; *literal != 0; ++literal, ++q)
        if (q >= end || *q != *literal)
            return false;
    return true;
}
