#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Reads the XML of a saved state: the part of XML that the state's writer
// produces, and nothing else. A state comes from outside (a damaged project, a
// foreign block), and the framework's general XML parser neither stops on every
// malformed input nor stays inside its buffer on all of them; this reader walks
// the text once, never past its end, and refuses anything it does not expect.
//
// Accepted: an optional leading <?xml ...?> declaration; elements with
// attributes in single or double quotes, either empty (<a x="1"/>) or holding
// further elements (<a>...</a>), nested at most maxDepth deep; white space
// between them; the five named entities and numeric character references in
// attribute values. Refused: text content, comments, CDATA, other processing
// instructions and declarations, unmatched or misnamed closing tags, and any
// text after the root element.
class StateXmlReader
{
public:
    static constexpr int maxDepth = 16;

    // `text` holds `length` bytes of UTF-8 that the caller has checked.
    static std::unique_ptr<juce::XmlElement> read (const char* text, int length);

private:
    StateXmlReader (const char* text, int length) : end (text + length), p (text) {}

    std::unique_ptr<juce::XmlElement> readDocument();
    std::unique_ptr<juce::XmlElement> readElement (int depth);
    bool readName (juce::String& name);
    bool readAttributeValue (juce::String& value);
    bool readReference (juce::MemoryOutputStream& out);
    void skipWhiteSpace() noexcept;
    bool startsWith (const char* literal) const noexcept;

    const char* const end;
    const char* p;
};
