/*
 * Parses a saved state's text into a flat StateXml: one list of elements, each with its parent's
 * index and a range into one shared attribute list. read refuses null, empty or oversized input.
 * readDocument then skips an optional declaration, reads exactly one root and allows only white
 * space after it. readElement recurses through child elements, which together with white space are
 * the only content accepted; text, comments and other markup fail. Each step moves p toward end,
 * and depth and element count are capped, so a read always finishes. Any failure discards the
 * whole result.
 */
#include "StateXmlReader.h"

#include <cstdint>
#include <cstring>

namespace tarvshell
{

namespace
{
// Names are ASCII only, so any byte of 0x80 or above ends a name or rejects it.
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

// Callers pass only code points in 1..0x10FFFF outside the surrogates. Example: 233 gives 0xC3
// (0xC0 | 3) and 0xA9 (0x80 | 41).
void appendUtf8 (std::string& out, std::uint32_t code)
{
    if (code < 0x80)
    {
        out.push_back ((char) code);
    }
    else if (code < 0x800)
    {
        out.push_back ((char) (0xc0 | (code >> 6)));
        out.push_back ((char) (0x80 | (code & 0x3f)));
    }
    else if (code < 0x10000)
    {
        out.push_back ((char) (0xe0 | (code >> 12)));
        out.push_back ((char) (0x80 | ((code >> 6) & 0x3f)));
        out.push_back ((char) (0x80 | (code & 0x3f)));
    }
    else
    {
        out.push_back ((char) (0xf0 | (code >> 18)));
        out.push_back ((char) (0x80 | ((code >> 12) & 0x3f)));
        out.push_back ((char) (0x80 | ((code >> 6) & 0x3f)));
        out.push_back ((char) (0x80 | (code & 0x3f)));
    }
}
} // namespace

// On a repeated attribute name the last one wins; the result is nullptr when none matches.
const std::string* StateXml::findAttribute (const Element& element, std::string_view name) const noexcept
{
    const std::string* found = nullptr;
    for (int i = element.firstAttribute; i < element.firstAttribute + element.numAttributes; ++i)
        if (attributes[(size_t) i].name == name)
            found = &attributes[(size_t) i].value;
    return found;
}

std::optional<StateXml> StateXmlReader::read (const char* text, int length)
{
    if (text == nullptr || length <= 0 || length > maxBytes)
        return std::nullopt;

    StateXmlReader reader (text, length);
    if (! reader.readDocument())
        return std::nullopt;
    return std::move (reader.xml);
}

bool StateXmlReader::readDocument()
{
    skipWhiteSpace();

    // An XML declaration is skipped whole without checking its contents; an unclosed one fails.
    if (startsWith ("<?xml"))
    {
        p += 5;
        while (p < end && ! startsWith ("?>"))
            ++p;
        if (p >= end)
            return false;
        p += 2;
        skipWhiteSpace();
    }

    if (! readElement (1, -1))
        return false;

    skipWhiteSpace();
    return p == end;
}

bool StateXmlReader::readElement (int depth, int parent)
{
    // Each call consumes at least the '<', and depth and element count are capped, so recursion
    // always ends.
    if (depth > maxDepth || (int) xml.elements.size() >= maxElements || p >= end || *p != '<')
        return false;
    ++p;

    // Held by index: reading the children grows the list.
    const int index = (int) xml.elements.size();
    // A root has parent -1. An element that fails midway stays in the list, but the whole read
    // then fails, so it is never returned.
    xml.elements.push_back ({});
    xml.elements.back().parent = parent;
    if (! readName (xml.elements.back().name))
        return false;

    bool isEmpty = false;
    if (! readStartTag (index, isEmpty))
        return false;
    if (isEmpty)
        return true;

    // Content: elements and white space only, up to the matching end tag.
    for (;;)
    {
        skipWhiteSpace();
        if (p >= end || *p != '<')
            return false;

        // The end tag must repeat the element's exact name, so <a></b> fails.
        if (startsWith ("</"))
        {
            p += 2;
            std::string closing;
            if (! readName (closing) || closing != xml.elements[(size_t) index].name)
                return false;
            skipWhiteSpace();
            if (p >= end || *p != '>')
                return false;
            ++p;
            return true;
        }

        if (! readElement (depth + 1, index))
            return false;
    }
}

bool StateXmlReader::readStartTag (int index, bool& isEmpty)
{
    // Children are read only after the start tag closes. This element's attributes therefore form
    // one contiguous range in the shared list.
    xml.elements[(size_t) index].firstAttribute = (int) xml.attributes.size();

    for (;;)
    {
        const auto* before = p;
        skipWhiteSpace();
        const bool separated = p != before;

        if (p >= end)
            return false;

        if (*p == '/')
        {
            if (! startsWith ("/>"))
                return false;
            p += 2;
            isEmpty = true;
            return true;
        }

        if (*p == '>')
        {
            ++p;
            isEmpty = false;
            return true;
        }

        StateXml::Attribute attribute;
        // Each attribute must follow white space, so <a x='1'y='2'> is refused.
        if (! separated || ! readName (attribute.name))
            return false;
        skipWhiteSpace();
        if (p >= end || *p != '=')
            return false;
        ++p;
        skipWhiteSpace();
        if (! readAttributeValue (attribute.value))
            return false;

        xml.attributes.push_back (std::move (attribute));
        ++xml.elements[(size_t) index].numAttributes;
    }
}

bool StateXmlReader::readName (std::string& name)
{
    if (p >= end || ! isNameStart (*p))
        return false;

    const auto* start = p;
    while (p < end && isNameChar (*p))
        ++p;

    name.assign (start, (size_t) (p - start));
    return true;
}

bool StateXmlReader::readAttributeValue (std::string& value)
{
    if (p >= end || (*p != '"' && *p != '\''))
        return false;

    const char quote = *p++;
    value.clear();

    while (p < end && *p != quote)
    {
        // A raw '<' is refused in a value. Either quote may enclose the value, and the other quote
        // passes as a plain character.
        if (*p == '<')
            return false;

        if (*p == '&')
        {
            if (! readReference (value))
                return false;
            continue;
        }

        value.push_back (*p++);
    }

    if (p >= end)
        return false;
    ++p;
    return true;
}

bool StateXmlReader::readReference (std::string& out)
{
    // p is at '&'; a reference is short and ends with ';'.
    const auto* body = p + 1;
    // The ';' must come within ten bytes after the '&', which bounds the scan.
    const auto* semicolon = body;
    while (semicolon < end && semicolon - body < 10 && *semicolon != ';')
        ++semicolon;
    if (semicolon >= end || *semicolon != ';')
        return false;

    const auto length = (size_t) (semicolon - body);
    p = semicolon + 1;

    const struct
    {
        const char* name;
        char character;
    } named[] = {
        { "amp", '&' },
        { "lt", '<' },
        { "gt", '>' },
        { "quot", '"' },
        { "apos", '\'' },
    };
    for (const auto& n : named)
    {
        if (std::strlen (n.name) == length && std::memcmp (body, n.name, length) == 0)
        {
            out.push_back (n.character);
            return true;
        }
    }

    // Past the five named entities, only a numeric reference is accepted, either decimal or
    // hexadecimal with x.
    if (length < 2 || body[0] != '#')
        return false;

    const bool hex = body[1] == 'x' || body[1] == 'X';
    const auto* digit = body + (hex ? 2 : 1);
    // At most seven digits keep the value well within std::int64_t; seven hex digits reach at most
    // 0xFFFFFFF.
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

    // Zero, values beyond 0x10FFFF and the surrogate range are not characters and fail. Example:
    // &#233; gives 233, appended as two bytes.
    if (code <= 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return false;

    appendUtf8 (out, (std::uint32_t) code);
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
    // Compares without moving p and fails at the end of the text, so a literal running past end
    // never matches.
    for (; *literal != 0; ++literal, ++q)
        if (q >= end || *q != *literal)
            return false;
    return true;
}

} // namespace tarvshell
