#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvshell
{

// A saved state's XML as two flat lists: its elements in document order and
// their attributes. Nothing is looked up or inserted while reading, so a
// document of any shape is read in time linear in its length.
struct StateXml
{
    struct Attribute
    {
        std::string name;
        std::string value; // UTF-8, references resolved
    };

    struct Element
    {
        std::string name;
        int parent = -1; // index of the enclosing element; -1 for the root
        int firstAttribute = 0;
        int numAttributes = 0;
    };

    std::vector<Element> elements; // elements[0] is the root
    std::vector<Attribute> attributes;

    // The value of the element's attribute with this name (the last one, as an
    // XML element that sets an attribute twice keeps the second), or nullptr.
    const std::string* findAttribute (const Element& element, std::string_view name) const noexcept;
};

// Reads the XML of a saved state: the part of XML that the state's writer
// produces, and nothing else. A state comes from outside (a damaged project, a
// foreign block), and the framework's general XML parser neither stops on every
// malformed input nor stays inside its buffer on all of them, and it builds its
// elements in time quadratic in their number; this reader walks the text once,
// never past its end, and refuses anything it does not expect.
//
// Accepted: an optional leading <?xml ...?> declaration; elements with
// attributes in single or double quotes, either empty (<a x="1"/>) or holding
// further elements (<a>...</a>), nested at most maxDepth deep; white space
// between them; the five named entities and numeric character references in
// attribute values. Refused: text content, comments, CDATA, other processing
// instructions and declarations, unmatched or misnamed closing tags, any text
// after the root element, and documents beyond maxBytes or maxElements, which
// are far above what a real state holds (about a kilobyte, 25 elements).
class StateXmlReader
{
public:
    static constexpr int maxDepth = 16;
    static constexpr int maxBytes = 1 << 20;
    static constexpr int maxElements = 10000;

    // `text` holds `length` bytes of UTF-8 that the caller has checked.
    static std::optional<StateXml> read (const char* text, int length);

private:
    StateXmlReader (const char* text, int length) : end (text + length), p (text) {}

    bool readDocument();
    bool readElement (int depth, int parent);
    bool readStartTag (int index, bool& isEmpty);
    bool readName (std::string& name);
    bool readAttributeValue (std::string& value);
    bool readReference (std::string& out);
    void skipWhiteSpace() noexcept;
    bool startsWith (const char* literal) const noexcept;

    const char* const end;
    const char* p;
    StateXml xml;
};

} // namespace tarvshell
