#include "processor/StateXmlReader.h"
#include "processor/TarvelProcessor.h"

#include <gtest/gtest.h>

namespace
{
std::unique_ptr<juce::XmlElement> read (const std::string& text)
{
    return StateXmlReader::read (text.data(), (int) text.size());
}
} // namespace

TEST (StateXmlReader, ReadsWhatTheStateWriterWrites)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TarvelProcessor processor;
    auto& state = processor.getParameterState().state;
    state.setProperty ("label", juce::String (juce::CharPointer_UTF8 ("a \"quoted\" <&> 'text'\t\xce\xa9\n")), nullptr);

    const auto xml = processor.getParameterState().copyState().createXml();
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
    const struct { const char* text; bool accepted; } cases[] = {
        { "<a/>", true },
        { "  <?xml version=\"1.0\"?>\n<a x='1' y=\"2\"><b/>\n<c z=\"&#65;&#x42;&amp;\"></c></a>  ", true },
        { "<a x=\"1\"/><b/>", false },             // two roots
        { "<a>text</a>", false },                  // text content
        { "<a><!-- c --></a>", false },            // comment
        { "<a><![CDATA[x]]></a>", false },
        { "<a><?pi x?></a>", false },
        { "<a></b>", false },                      // misnamed end tag
        { "<a>", false },                          // unclosed
        { "<a x=\"1\"y=\"2\"/>", false },          // attributes not separated
        { "<a x=\"1/>", false },                   // unterminated value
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
