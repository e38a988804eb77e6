/*
 * Tests StateXmlReader, which reads state text into two flat arrays or refuses it whole. Elements
 * carry a parent index and a run of attribute indices, and attributes carry a name and a value.
 * The local read helper rebuilds a framework element tree from those arrays, so results can be
 * compared with what the framework writes, and it returns null on refusal. The tests cover a round
 * trip of the processor's own state, the XML subset that is accepted, and the bounds on depth,
 * size and element count.
 */
#include "processor/StateXmlReader.h"
#include "processor/TarvelProcessor.h"

#include <gtest/gtest.h>

using namespace tarvshell;

namespace
{
// The flat record as the framework's element tree, for comparison.
std::unique_ptr<juce::XmlElement> read (const std::string& text)
{
    const auto xml = StateXmlReader::read (text.data(), (int) text.size());
    if (! xml.has_value())
        return {};

    std::vector<juce::XmlElement*> built;
    std::unique_ptr<juce::XmlElement> root;
    // Elements come in document order, so each parent index names an element already built. The
    // raw pointers in built stay valid because each element is owned either by root or by its
    // parent.
    for (const auto& e : xml->elements)
    {
        auto element = std::make_unique<juce::XmlElement> (juce::String (e.name));
        for (int i = e.firstAttribute; i < e.firstAttribute + e.numAttributes; ++i)
        {
            const auto& a = xml->attributes[(size_t) i];
            // Values are taken by length rather than as null-terminated strings, and they are
            // decoded from UTF-8.
            element->setAttribute (juce::String (a.name), juce::String::fromUTF8 (a.value.data(), (int) a.value.size()));
        }
        built.push_back (element.get());
        // A negative parent marks the root. The reader refuses a second root, so root is set once.
        if (e.parent < 0)
            root = std::move (element);
        else
            built[(size_t) e.parent]->addChildElement (element.release());
    }
    return root;
}

// Gives one root holding count - 1 empty children, count elements in all: elements (3) is
// <a><b/><b/></a>.
std::string elements (int count)
{
    std::string text = "<a>";
    for (int i = 1; i < count; ++i)
        text += "<b/>";
    return text + "</a>";
}
} // namespace

TEST (StateXmlReader, ReadsWhatTheStateWriterWrites)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TarvelProcessor processor;
    auto& state = processor.getParameterState().state;
    // Quotes, angle brackets, ampersand, apostrophe, tab, a non-ASCII character and a newline each
    // need escaping in an attribute, so the round trip exercises every escape.
    state.setProperty ("label", juce::String (juce::CharPointer_UTF8 ("a \"quoted\" <&> 'text'\t\xce\xa9\n")), nullptr);

    const auto xml = processor.getParameterState().copyState().createXml();
    // Both the single-line and the default indented layouts must parse to an equivalent tree. The
    // false argument keeps attribute order significant in the comparison.
    for (const auto& format : { juce::XmlElement::TextFormat().singleLine(), juce::XmlElement::TextFormat() })
    {
        const auto text = xml->toString (format).toStdString();
        const auto parsed = read (text);
        ASSERT_NE (parsed, nullptr) << text;
        EXPECT_TRUE (parsed->isEquivalentTo (xml.get(), false));
    }
}

TEST (StateXmlReader, AcceptsTheXmlSubsetAndRefusesTheRest)
{
    const struct
    {
        const char* text;
        bool accepted;
    } cases[] = {
        { "<a/>", true },
        { "  <?xml version=\"1.0\"?>\n<a x='1' y=\"2\"><b/>\n<c z=\"&#65;&#x42;&amp;\"></c></a>  ", true },
        { "<a x=\"1\"/><b/>", false },  // two roots
        { "<a>text</a>", false },       // text content
        { "<a><!-- c --></a>", false }, // comment
        { "<a><![CDATA[x]]></a>", false },
        { "<a><?pi x?></a>", false },
        { "<a></b>", false },             // misnamed end tag
        { "<a>", false },                 // unclosed
        { "<a x=\"1\"y=\"2\"/>", false }, // attributes not separated
        { "<a x=\"1/>", false },          // unterminated value
        { "<a x=\"<\"/>", false },
        { "<a x=\"&bogus;\"/>", false },
        { "<a x=\"&#0;\"/>", false },
        { "<a x=\"&#xD800;\"/>", false },
        { "<a x=\"&#x110000;\"/>", false },
        { "<a x=\"&amp\"/>", false },
        { "<?xml version=\"1.0\"", false },
        { "<1a/>", false },
        { "", false },
        { "<a/> junk", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (read (c.text) != nullptr, c.accepted) << c.text;

    // Decimal and hex character references and all five named entities decode inside a value.
    const auto parsed = read ("<a z=\"&#65;&#x42;&amp;&lt;&gt;&quot;&apos;\"/>");
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (parsed->getStringAttribute ("z"), "AB&<>\"'");
}

TEST (StateXmlReader, NestingIsBounded)
{
    std::string deep;
    for (int i = 0; i < StateXmlReader::maxDepth; ++i)
        deep += "<a>";
    std::string closing;
    for (int i = 0; i < StateXmlReader::maxDepth; ++i)
        closing += "</a>";
    // Dropping one opening <a> and one closing </a> and adding <a/> nests exactly maxDepth
    // elements, which is accepted. The next line nests maxDepth + 1 and is refused. A run of
    // 200000 '<' must also be refused.
    EXPECT_NE (read (deep.substr (0, deep.size() - 3) + "<a/>" + closing.substr (4)), nullptr);
    EXPECT_EQ (read (deep + "<a/>" + closing), nullptr);

    std::string hostile (200000, '<');
    EXPECT_EQ (read (hostile), nullptr);
}

TEST (StateXmlReader, DamagedTextThatStallsTheFrameworksParserIsRefusedAtOnce)
{
    // Found by the fuzzer: a declaration inside the element list.
    const std::string text = "<?1xml .ersion=\"TF-8\"?><TarvelPrc ourveRange=\"12\"><P\"1\" stereoMode=\"0\" ci<?ion=\"1.0\"?>";
    EXPECT_EQ (read (text), nullptr);
}

TEST (StateXmlReader, SizeAndElementCountAreBounded)
{
    EXPECT_NE (read (elements (StateXmlReader::maxElements)), nullptr);
    EXPECT_EQ (read (elements (StateXmlReader::maxElements + 1)), nullptr);

    // Attributes are bounded by the size alone.
    std::string attributes = "<a";
    // Each attribute adds about ten bytes, so a text just under maxBytes holds over 90000
    // attributes on one element. No attribute count is refused on its own.
    for (int i = 0; attributes.size() < (size_t) StateXmlReader::maxBytes - 20; ++i)
        attributes += " a" + std::to_string (i) + "=\"\"";
    const auto whole = attributes + "/>";
    const auto accepted = StateXmlReader::read (whole.data(), (int) whole.size());
    ASSERT_TRUE (accepted.has_value());
    EXPECT_GT (accepted->attributes.size(), 90000u);
    EXPECT_EQ (*accepted->findAttribute (accepted->elements[0], "a7"), "");

    auto tooLong = whole;
    // Spaces inserted after <a keep the text well-formed and make it exactly one byte too long, so
    // only the size can refuse it.
    tooLong.insert (2, std::string ((size_t) StateXmlReader::maxBytes - whole.size() + 1, ' '));
    EXPECT_EQ (tooLong.size(), (size_t) StateXmlReader::maxBytes + 1);
    EXPECT_FALSE (StateXmlReader::read (tooLong.data(), (int) tooLong.size()).has_value());
}

TEST (StateXmlReader, RepeatedAttributeReadsAsItsLastValue)
{
    // The root names x twice, and the later value 3 wins. Lookups stay per element, so the child
    // keeps its own x and has no y.
    const std::string text = "<a x=\"1\" y=\"2\" x=\"3\"><b x=\"4\"/></a>";
    const auto xml = StateXmlReader::read (text.data(), (int) text.size());
    ASSERT_TRUE (xml.has_value());
    ASSERT_EQ (xml->elements.size(), 2u);
    EXPECT_EQ (*xml->findAttribute (xml->elements[0], "x"), "3");
    EXPECT_EQ (*xml->findAttribute (xml->elements[1], "x"), "4");
    EXPECT_EQ (xml->findAttribute (xml->elements[1], "y"), nullptr);
    EXPECT_EQ (xml->elements[1].parent, 0);
}
