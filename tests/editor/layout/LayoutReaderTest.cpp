/*
 * Checks how the layout reader turns the layout file's JSON into a PanelLayout of front and
 * calibration element lists, and what it adds to the problems list. Text that cannot be parsed, or
 * could harm the parser, leaves the layout as it was and adds one message; a readable file with
 * faults still replaces the lists, adds one message per fault and returns false. Numbers are
 * clamped to bounded ranges and read the same under a decimal-comma locale. Element kinds, which
 * of them are controls, and the control table's mapping from layout ids to parameter ids are
 * checked at the end.
 */
#include "../PanelTestSupport.h"
#include "CommaLocale.h"

#include "editor/layout/ControlTable.h"
#include "editor/assets/EmbeddedFiles.h"
#include "editor/layout/LayoutReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

using namespace tarvui;
using panelTest::utf8;

namespace
{

// Empty when the file is not embedded, which the first test turns into a failure.
juce::String embeddedLayoutText()
{
    int size = 0;
    const char* data = findEmbeddedFile ("disposition-pro-figee.json", size);
    return data != nullptr ? juce::String::fromUTF8 (data, size) : juce::String();
}

// One element as the reader should give it; marks are written joined by commas, and absent keys
// keep the defaults value 0.5, on true, lamp false.
struct ExpectedElement
{
    const char *id, *type, *style, *label, *unit;
    float x, y, size, w, h;
    const char *text, *marks;
    bool hasSel;
    int sel;
    bool hasValue;
    float value;
    bool on, lamp;
};

// The two lists as the panels are drawn from them, in file order.
const ExpectedElement expectedFront[] = {
    { "gain_title", "text", "", "", "", 75.0f, 22.0f, 0.0f, 0.0f, 0.0f, "GAIN", "", false, 0, false, 0.5f, true, false },
    { "gain_in", "knob", "bakelite", "INPUT", "", 76.0f, 107.0f, 44.0f, 0.0f, 0.0f, "", "0,1,2,3,4,5,6,7,8,9,10", false, 0, true, 0.5f, true, false },
    { "link", "toggle", "", "LINK", "", 64.0f, 274.0f, 33.0f, 0.0f, 0.0f, "", "", false, 0, false, 0.5f, true, true },
    { "gain_out", "knob", "bakelite", "OUTPUT", "", 76.0f, 218.0f, 44.0f, 0.0f, 0.0f, "", "0,1,2,3,4,5,6,7,8,9,10", false, 0, true, 0.5f, true, false },
    { "sep1", "vline", "", "", "", 144.0f, 0.0f, 0.0f, 0.0f, 0.0f, "", "", false, 0, false, 0.5f, true, false },
    { "low_title", "text", "", "", "", 316.0f, 23.0f, 0.0f, 0.0f, 0.0f, "LOW FREQUENCY", "", false, 0, false, 0.5f, true, false },
    { "low_boost", "knob", "bakelite", "BOOST", "", 230.0f, 118.0f, 76.0f, 0.0f, 0.0f, "", "0,1,2,3,4,5,6,7,8,9,10", false, 0, true, 0.45f, true, false },
    { "low_atten", "knob", "bakelite", "ATTEN", "", 402.0f, 118.0f, 76.0f, 0.0f, 0.0f, "", "0,1,2,3,4,5,6,7,8,9,10", false, 0, true, 0.2f, true, false },
    { "low_boost_f", "knob", "chicken", "", "CPS", 230.0f, 238.0f, 54.0f, 0.0f, 0.0f, "", "38,55,80,113,170,249", true, 2, false, 0.5f, true, false },
    { "low_atten_f", "knob", "chicken", "", "CPS", 402.0f, 238.0f, 54.0f, 0.0f, 0.0f, "", "58,84,120,175,250,370", true, 3, false, 0.5f, true, false },
    { "mid_title", "text", "", "", "", 637.0f, 23.0f, 0.0f, 0.0f, 0.0f, "MID FREQUENCY", "", false, 0, false, 0.5f, true, false },
    { "mid_level", "knob", "bakelite", "LEVEL", "", 635.0f, 118.0f, 76.0f, 0.0f, 0.0f, "", "\xe2\x88\x92"
                                                                                           "5,\xe2\x88\x92"
                                                                                           "4,\xe2\x88\x92"
                                                                                           "3,\xe2\x88\x92"
                                                                                           "2,\xe2\x88\x92"
                                                                                           "1,0,+1,+2,+3,+4,+5",
      false, 0, true, 0.62f, true, false },
    { "mid_f", "knob", "chicken", "", "KCS", 574.0f, 238.0f, 54.0f, 0.0f, 0.0f, "", ".52,.76,1.1,1.6,2.3,3.4", true, 3, false, 0.5f, true, false },
    { "mid_width", "knob", "bakelite", "", "", 713.0f, 233.0f, 44.0f, 0.0f, 0.0f, "", "~narrow,,,,,,,,~wide", false, 0, true, 0.4f, true, false },
    { "high_title", "text", "", "", "", 863.0f, 23.0f, 0.0f, 0.0f, 0.0f, "HIGH FREQUENCY", "", false, 0, false, 0.5f, true, false },
    { "high_level", "knob", "bakelite", "LEVEL", "", 863.0f, 118.0f, 76.0f, 0.0f, 0.0f, "", "\xe2\x88\x92"
                                                                                            "5,\xe2\x88\x92"
                                                                                            "4,\xe2\x88\x92"
                                                                                            "3,\xe2\x88\x92"
                                                                                            "2,\xe2\x88\x92"
                                                                                            "1,0,+1,+2,+3,+4,+5",
      false, 0, true, 0.6f, true, false },
    { "high_f", "knob", "chicken", "", "KCS", 863.0f, 238.0f, 54.0f, 0.0f, 0.0f, "", "2.6,3.6,5.1,7,10,13.6", true, 4, false, 0.5f, true, false },
    { "lamp", "lamp", "", "", "", 1018.0f, 160.0f, 16.0f, 0.0f, 0.0f, "", "", false, 0, false, 0.5f, true, false },
    { "eq_in", "lever", "", "EQ IN", "", 1018.0f, 240.0f, 76.0f, 0.0f, 0.0f, "", "", false, 0, false, 0.5f, true, false },
    { "brand_left", "text", "", "", "", 1018.0f, 107.0f, 0.0f, 0.0f, 0.0f, "CORVANE", "", false, 0, false, 0.5f, true, false },
    { "brand_right", "text", "", "", "", 1018.0f, 125.0f, 0.0f, 0.0f, 0.0f, "TARVEL PRO", "", false, 0, false, 0.5f, true, false },
    { "logo", "logo", "", "", "", 1018.0f, 56.0f, 56.0f, 0.0f, 0.0f, "", "", false, 0, false, 0.5f, true, false },
    { "hood_gain", "zone", "", "", "", -40.0f, 0.0f, 0.0f, 184.0f, 294.0f, "", "", false, 0, false, 0.5f, true, false },
    { "hood_right", "zone", "", "", "", 930.0f, 0.0f, 0.0f, 222.0f, 294.0f, "", "", false, 0, false, 0.5f, true, false },
};
// The calibration list repeats the gain section with values of its own, e.g. gain_in at 0.62 where
// the front has 0.5.
const ExpectedElement expectedCalib[] = {
    { "strip", "strip", "", "", "", 0.0f, 0.0f, 0.0f, 144.0f, 294.0f, "", "", false, 0, false, 0.5f, true, false },
    { "gain_title", "text", "", "", "", 75.0f, 22.0f, 0.0f, 0.0f, 0.0f, "GAIN", "", false, 0, false, 0.5f, true, false },
    { "gain_in", "knob", "bakelite", "INPUT", "", 76.0f, 107.0f, 44.0f, 0.0f, 0.0f, "", "0,1,2,3,4,5,6,7,8,9,10", false, 0, true, 0.62f, true, false },
    { "link", "toggle", "", "LINK", "", 64.0f, 274.0f, 33.0f, 0.0f, 0.0f, "", "", false, 0, false, 0.5f, true, true },
    { "gain_out", "knob", "bakelite", "OUTPUT", "", 76.0f, 218.0f, 44.0f, 0.0f, 0.0f, "", "0,1,2,3,4,5,6,7,8,9,10", false, 0, true, 0.38f, true, false },
    { "f_input", "frame", "", "", "", 165.0f, 10.0f, 0.0f, 112.0f, 274.0f, "INPUT", "", false, 0, false, 0.5f, true, false },
    { "xfmr", "xfmr", "", "TRANSFORMER", "", 223.0f, 82.0f, 0.0f, 0.0f, 0.0f, "", "", false, 0, false, 0.5f, true, false },
    { "ref", "knob", "trimmer", "REFERENCE", "+18 dBu", 220.0f, 222.0f, 28.0f, 0.0f, 0.0f, "", "+10,+12,+14,+16,+18,+20,+22,+24", true, 4, false, 0.5f, true, false },
    { "f_stage1", "frame", "", "", "", 292.0f, 10.0f, 0.0f, 115.0f, 274.0f, "STAGE 1", "", false, 0, false, 0.5f, true, false },
    { "q1", "trio", "", "Q1 \xc2\xb7"
                        " J113",
      "", 349.0f, 76.0f, 0.0f, 0.0f, 0.0f, "", "", true, 1, false, 0.5f, true, false },
    { "rv1", "knob", "trimmer", "RV1", "1.20 k\xce\xa9"
                                       "",
      348.0f, 159.0f, 28.0f, 0.0f, 0.0f, "", ",,,,,,", false, 0, true, 0.45f, true, false },
    { "feedback", "knob", "trimmer", "FEEDBACK", "0 %", 348.0f, 247.0f, 28.0f, 0.0f, 0.0f, "", ",,,,,,", false, 0, true, 0.0f, true, false },
    { "f_stage2", "frame", "", "", "", 422.0f, 10.0f, 0.0f, 115.0f, 274.0f, "STAGE 2", "", false, 0, false, 0.5f, true, false },
    { "q2", "trio", "", "Q2 \xc2\xb7"
                        " J113",
      "", 480.0f, 76.0f, 0.0f, 0.0f, 0.0f, "", "", true, 1, false, 0.5f, true, false },
    { "rv2", "knob", "trimmer", "RV2", "124 \xce\xa9"
                                       "",
      479.0f, 159.0f, 28.0f, 0.0f, 0.0f, "", ",,,,,,", false, 0, true, 0.12f, true, false },
    { "bias", "knob", "trimmer", "BIAS", "30 %", 481.0f, 247.0f, 28.0f, 0.0f, 0.0f, "", ",,,,,,", false, 0, true, 0.3f, true, false },
    { "f_tp", "frame", "", "", "", 554.0f, 10.0f, 0.0f, 327.0f, 274.0f, "TEST POINTS", "", false, 0, false, 0.5f, true, false },
    { "tp", "meters", "", "", "", 554.0f, 47.0f, 0.0f, 327.0f, 240.0f, "", "", false, 0, false, 0.5f, true, false },
    { "f_iron", "frame", "", "", "", 1017.0f, 10.0f, 0.0f, 80.0f, 270.0f, "IRON", "", false, 0, false, 0.5f, true, false },
    { "iron_on", "xfmr", "", "", "", 1057.0f, 82.0f, 0.0f, 0.0f, 0.0f, "", "", false, 0, false, 0.5f, false, false },
    { "iron", "knob", "trimmer", "", "1.9 mA", 1057.0f, 242.0f, 28.0f, 0.0f, 0.0f, "", ",,,,,,", false, 0, true, 0.55f, true, false },
    { "f_cal", "frame", "", "", "", 898.0f, 10.0f, 0.0f, 104.0f, 274.0f, "INFO", "", false, 0, false, 0.5f, true, false },
    { "calibrate", "button", "", "", "", 906.0f, 210.0f, 0.0f, 88.0f, 26.0f, "AUTO CAL.", "", false, 0, false, 0.5f, true, false },
    { "factory", "button", "", "", "", 906.0f, 244.0f, 0.0f, 88.0f, 26.0f, "FACTORY", "", false, 0, false, 0.5f, true, false },
    { "hood_gain", "zone", "", "", "", -40.0f, 0.0f, 0.0f, 184.0f, 294.0f, "", "", false, 0, false, 0.5f, true, false },
    { "hood_ear", "zone", "", "", "", 1112.0f, 0.0f, 0.0f, 40.0f, 294.0f, "", "", false, 0, false, 0.5f, true, false },
};

// Compares every field in order; the size ASSERT returns first, so a length mismatch never indexes
// past either list.
void expectElements (const std::vector<LayoutElement>& actual, const ExpectedElement* expected, size_t count)
{
    ASSERT_EQ (actual.size(), count);

    for (size_t i = 0; i < count; ++i)
    {
        const auto& a = actual[i];
        const auto& e = expected[i];
        SCOPED_TRACE (e.id);

        EXPECT_EQ (a.id, utf8 (e.id));
        EXPECT_EQ (a.type, utf8 (e.type));
        EXPECT_EQ (a.style, utf8 (e.style));
        EXPECT_EQ (a.label, utf8 (e.label));
        EXPECT_EQ (a.unit, utf8 (e.unit));
        EXPECT_EQ (a.text, utf8 (e.text));
        EXPECT_EQ (a.x, e.x);
        EXPECT_EQ (a.y, e.y);
        EXPECT_EQ (a.size, e.size);
        EXPECT_EQ (a.w, e.w);
        EXPECT_EQ (a.h, e.h);
        EXPECT_EQ (a.marks.joinIntoString (","), utf8 (e.marks));
        // Expected mark count is commas + 1, or 0 for an empty string, since the reader keeps
        // empty items: ",,,,,," gives 7.
        const int commas = (int) std::count (e.marks, e.marks + std::strlen (e.marks), ',');
        EXPECT_EQ (a.marks.size(), *e.marks == 0 ? 0 : commas + 1);
        EXPECT_EQ (a.hasSel, e.hasSel);
        EXPECT_EQ (a.sel, e.sel);
        EXPECT_EQ (a.hasValue, e.hasValue);
        EXPECT_EQ (a.value, e.value);
        EXPECT_EQ (a.on, e.on);
        EXPECT_EQ (a.lamp, e.lamp);
    }
}

// A layout that already holds something, to tell "left untouched" from "emptied".
PanelLayout previouslyReadLayout()
{
    // Values a real file would not give, so any overwrite shows.
    PanelLayout layout;
    layout.version = 7;
    layout.width = 100;
    layout.height = 50;
    layout.front.push_back ({});
    layout.front.back().id = "old";
    return layout;
}

// Besides the header, this checks the front list still holds only "old" and the calibration list
// is still empty.
void expectUntouched (const PanelLayout& layout)
{
    EXPECT_EQ (layout.version, 7);
    EXPECT_EQ (layout.width, 100);
    EXPECT_EQ (layout.height, 50);
    ASSERT_EQ (layout.front.size(), 1u);
    EXPECT_EQ (layout.front[0].id, "old");
    EXPECT_TRUE (layout.calib.empty());
}

// A well-formed file around the given element lists.
juce::String layoutText (const juce::String& front, const juce::String& calib,
                         const juce::String& header = "\"version\": 12, \"width\": 1112, \"height\": 294")
{
    // The default header is exactly the expected version and size, so only the faults a case adds
    // are reported.
    return "{ " + header + ", \"front\": [" + front + "], \"calib\": [" + calib + "] }";
}

} // namespace

TEST (LayoutReader, EmbeddedFileGivesBothPanelsWithoutProblems)
{
    const auto text = embeddedLayoutText();
    ASSERT_TRUE (text.isNotEmpty());

    PanelLayout layout;
    juce::StringArray problems;
    // A clean read returns true only with no problems at all.
    EXPECT_TRUE (readLayoutFile (layout, text, problems));
    EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString (" | ");

    EXPECT_EQ (layout.version, 12);
    EXPECT_EQ (layout.width, 1112);
    EXPECT_EQ (layout.height, 294);

    expectElements (layout.front, expectedFront, std::size (expectedFront));
    expectElements (layout.calib, expectedCalib, std::size (expectedCalib));

    // The gain section stands on both panels; lookups keep to their own list.
    ASSERT_NE (findLayoutElement (layout, 0, "gain_in"), nullptr);
    EXPECT_EQ (findLayoutElement (layout, 0, "gain_in")->value, 0.5f);
    EXPECT_EQ (findLayoutElement (layout, 1, "gain_in")->value, 0.62f);
    // List 7 finds in the calibration list, and the pointer is to the element inside the layout,
    // not a copy.
    EXPECT_EQ (findLayoutElement (layout, 7, "hood_ear"), &layout.calib.back());
    EXPECT_EQ (findLayoutElement (layout, 0, "hood_ear"), nullptr);
    // Lookups match ids exactly, case included.
    EXPECT_EQ (findLayoutElement (layout, 0, "GAIN_IN"), nullptr);
}

TEST (LayoutReader, UnreadableTextLeavesTheLayoutAsItWas)
{
    struct Case
    {
        const char* name;
        juce::String text;
        bool parserMessage;
    };
    // parserMessage tells whether the parser's own reason follows the fixed prefix: empty, blank
    // and array texts stop before parsing or after it without a reason, syntax errors carry one.
    const Case cases[] = {
        { "empty text", "", false },
        { "blank text", "  \n ", false },
        { "top-level array", "[ { \"id\": \"a\" } ]", false },
        { "syntax error", "{ \"version\": 12, ", true },
        { "not JSON", "version = 12", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto layout = previouslyReadLayout();
        juce::StringArray problems;

        EXPECT_FALSE (readLayoutFile (layout, c.text, problems));
        ASSERT_EQ (problems.size(), 1);
        EXPECT_TRUE (problems[0].startsWith ("fichier de cotes illisible : "));
        // The prefix is 29 characters long, so anything longer means a reason was appended.
        EXPECT_EQ (problems[0].length() > 29, c.parserMessage) << problems[0];
        expectUntouched (layout);
    }
}

TEST (LayoutReader, EachFaultGivesItsMessageAndReadingGoesOn)
{
    const juce::String knob = "\"type\": \"knob\", \"style\": \"bakelite\"";

    struct Case
    {
        const char* name;
        juce::String text;
        std::vector<const char*> messages; // UTF-8
        size_t frontCount, calibCount;
    };

    // Faults that do not stop the read: version 12 and size 1112 × 294 are checked, each checked
    // independently, and a missing version reads as 0. A list that is absent or not an array is
    // reported and left empty, yet the "old" element is still gone. Elements without an id, or not
    // objects, are dropped; others are kept with a message. For one element the checks run in the
    // order parameter, knob style, duplicate id, kind, and kinds are matched case-sensitively.
    const Case cases[] = {
        { "wrong version",
          layoutText ("{ \"id\": \"gain_in\", " + knob + " }", "",
                      "\"version\": 11, \"width\": 1112, \"height\": 294"),
          { "fichier de cotes en version 11, attendu 12" },
          1,
          0 },
        { "missing version",
          "{ \"width\": 1112, \"height\": 294, \"front\": [], \"calib\": [] }",
          { "fichier de cotes en version 0, attendu 12" },
          0,
          0 },
        { "wrong width",
          layoutText ("", "", "\"version\": 12, \"width\": 1000, \"height\": 294"),
          { "dimensions 1000 x 294, attendu 1112 x 294" },
          0,
          0 },
        { "wrong height and version",
          layoutText ("", "", "\"version\": 13, \"width\": 1112, \"height\": 300"),
          { "fichier de cotes en version 13, attendu 12", "dimensions 1112 x 300, attendu 1112 x 294" },
          0,
          0 },
        { "missing calib",
          "{ \"version\": 12, \"width\": 1112, \"height\": 294, \"front\": [ { \"id\": \"gain_in\", " + knob + " } ] }",
          { "liste \xc2\xab calib \xc2\xbb absente" },
          1,
          0 },
        { "front not an array",
          "{ \"version\": 12, \"width\": 1112, \"height\": 294, \"front\": { \"id\": \"a\" }, \"calib\": [] }",
          { "liste \xc2\xab front \xc2\xbb absente" },
          0,
          0 },
        { "element without id is dropped",
          layoutText ("{ \"type\": \"knob\", \"style\": \"odd\" }, { \"id\": \"\", \"type\": \"text\" }, 5", ""),
          { "\xc3\xa9l\xc3\xa9ment sans id dans \xc2\xab front \xc2\xbb",
            "\xc3\xa9l\xc3\xa9ment sans id dans \xc2\xab front \xc2\xbb",
            "\xc3\xa9l\xc3\xa9ment sans id dans \xc2\xab front \xc2\xbb" },
          0,
          0 },
        { "duplicate id is kept",
          layoutText ("", "{ \"id\": \"t\", \"type\": \"text\" }, { \"id\": \"t\", \"type\": \"vline\" }"),
          { "id en double : t" },
          0,
          2 },
        { "same id in both lists is fine",
          layoutText ("{ \"id\": \"t\", \"type\": \"text\" }", "{ \"id\": \"t\", \"type\": \"text\" }"),
          {},
          1,
          1 },
        { "unknown kind",
          layoutText ("{ \"id\": \"d\", \"type\": \"dial\" }, { \"id\": \"e\" }", ""),
          { "type inconnu : d, dial", "type inconnu : e, " },
          2,
          0 },
        { "control without a parameter",
          layoutText ("{ \"id\": \"spare\", \"type\": \"lever\" }, { \"id\": \"spare2\", \"type\": \"text\" }", ""),
          { "\xc3\xa9l\xc3\xa9ment sans param\xc3\xa8tre : spare" },
          2,
          0 },
        { "knob style differing in case",
          layoutText ("{ \"id\": \"gain_in\", \"type\": \"knob\", \"style\": \"Bakelite\" }", ""),
          { "style de bouton inconnu : gain_in, Bakelite" },
          1,
          0 },
        { "knob without style",
          layoutText ("", "{ \"id\": \"rv1\", \"type\": \"knob\" }"),
          { "style de bouton inconnu : rv1, " },
          0,
          1 },
        { "every check on one element, in order",
          layoutText ("{ \"id\": \"k\", \"type\": \"knob\" }, { \"id\": \"k\", \"type\": \"Knob\" }", ""),
          { "\xc3\xa9l\xc3\xa9ment sans param\xc3\xa8tre : k", "style de bouton inconnu : k, ",
            "id en double : k", "type inconnu : k, Knob" },
          2,
          0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto layout = previouslyReadLayout();
        juce::StringArray problems;

        // True only when the file added no message.
        EXPECT_EQ (readLayoutFile (layout, c.text, problems), c.messages.empty());

        juce::StringArray expected;
        for (auto* m : c.messages)
            expected.add (utf8 (m));

        EXPECT_EQ (problems, expected) << problems.joinIntoString (" | ");
        EXPECT_EQ (layout.front.size(), c.frontCount);
        EXPECT_EQ (layout.calib.size(), c.calibCount);
    }
}

TEST (LayoutReader, DuplicateIdsKeepBothAndTheFirstWins)
{
    PanelLayout layout;
    juce::StringArray problems;
    readLayoutFile (layout, layoutText ("{ \"id\": \"t\", \"type\": \"text\", \"text\": \"A\" }, "
                                        "{ \"id\": \"t\", \"type\": \"text\", \"text\": \"B\" }",
                                        ""),
                    problems);

    // Both duplicates are kept; lookup returns the first in file order.
    ASSERT_EQ (layout.front.size(), 2u);
    EXPECT_EQ (findLayoutElement (layout, 0, "t"), &layout.front[0]);
    EXPECT_EQ (findLayoutElement (layout, 0, "t")->text, "A");
}

TEST (LayoutReader, OnlyTheFirstElementsOfALongListAreRead)
{
    juce::StringArray texts;
    // Five more than the limit in front; calib gets a single element.
    for (int i = 0; i < maxLayoutElements + 5; ++i)
        texts.add ("{ \"id\": \"t" + juce::String (i) + "\", \"type\": \"text\" }");

    PanelLayout layout;
    juce::StringArray problems;
    readLayoutFile (layout, layoutText (texts.joinIntoString (","), texts[0]), problems);

    ASSERT_EQ (layout.front.size(), (size_t) maxLayoutElements);
    EXPECT_EQ (layout.front.back().id, "t" + juce::String (maxLayoutElements - 1));
    EXPECT_EQ (layout.calib.size(), 1u);
    // Reading stops at the limit with one message naming the count and the limit; calib is read in
    // full.
    EXPECT_EQ (problems.joinIntoString ("\n"), "liste « front » : 1029 éléments, seuls les 1024 premiers sont lus");
}

TEST (LayoutReader, EarlierProblemsMakeTheResultFalse)
{
    PanelLayout layout;
    // A problem already in the list makes the result false even though the file itself adds none,
    // and the lists are still filled.
    juce::StringArray problems { "bouton-gain.png : illisible" };

    EXPECT_FALSE (readLayoutFile (layout, embeddedLayoutText(), problems));
    EXPECT_EQ (problems.size(), 1);
    EXPECT_EQ (layout.front.size(), 24u);
}

TEST (LayoutReader, ElementKeysAndTheirDefaults)
{
    // Reads one element from a parsed value, with no file or header around it.
    const auto element = [] (const char* json) { return readLayoutElement (juce::JSON::parse (juce::String (json))); };

    const auto defaults = element ("{}");
    EXPECT_TRUE (defaults.id.isEmpty() && defaults.type.isEmpty() && defaults.text.isEmpty());
    EXPECT_EQ (defaults.x, 0.0f);
    EXPECT_EQ (defaults.size, 0.0f);
    EXPECT_TRUE (defaults.marks.isEmpty());
    EXPECT_FALSE (defaults.hasSel);
    EXPECT_EQ (defaults.sel, 0);
    EXPECT_FALSE (defaults.hasValue);
    EXPECT_EQ (defaults.value, 0.5f);
    EXPECT_TRUE (defaults.on);
    EXPECT_FALSE (defaults.lamp);

    // Anything that is not an object reads as an element with every key absent.
    for (const char* notAnObject : { "[1, 2]", "12", "\"knob\"", "null" })
    {
        const auto e = readLayoutElement (juce::JSON::fromString (notAnObject));
        EXPECT_TRUE (e.id.isEmpty() && e.marks.isEmpty()) << notAnObject;
        EXPECT_TRUE (e.on && ! e.hasValue && ! e.hasSel) << notAnObject;
    }

    // Marks are split at every comma, empty items kept.
    EXPECT_EQ (element (R"({ "marks": ",,,,,," })").marks, juce::StringArray ("", "", "", "", "", "", ""));
    EXPECT_TRUE (element (R"({ "marks": "" })").marks.isEmpty());
    EXPECT_EQ (element (R"({ "marks": "a,,b" })").marks, juce::StringArray ("a", "", "b"));
    EXPECT_EQ (element (R"({ "marks": "\"a,b\"" })").marks.size(), 2); // quotes do not group

    // A key's presence sets hasValue, even at 0; sel 2.7 truncates to 2.
    const auto zero = element (R"({ "value": 0, "sel": 2.7, "on": false, "lamp": true })");
    EXPECT_TRUE (zero.hasValue);
    EXPECT_EQ (zero.value, 0.0f);
    EXPECT_TRUE (zero.hasSel);
    EXPECT_EQ (zero.sel, 2);
    EXPECT_FALSE (zero.on);
    EXPECT_TRUE (zero.lamp);

    // A present null converts like the framework converts it: 0, false, empty.
    const auto nulls = element (R"({ "id": null, "sel": null, "value": null, "on": null, "x": null, "marks": null })");
    EXPECT_TRUE (nulls.id.isEmpty());
    EXPECT_TRUE (nulls.hasSel);
    EXPECT_EQ (nulls.sel, 0);
    EXPECT_TRUE (nulls.hasValue);
    EXPECT_EQ (nulls.value, 0.0f);
    EXPECT_FALSE (nulls.on);
    EXPECT_TRUE (nulls.marks.isEmpty());

    // Texts take whatever stands under the key; numbers may come as texts.
    const auto converted = element (R"({ "id": 5, "label": 1.5, "x": "12.5", "sel": "3" })");
    EXPECT_EQ (converted.id, "5");
    EXPECT_EQ (converted.label, "1.5");
    EXPECT_EQ (converted.x, 12.5f);
    EXPECT_EQ (converted.sel, 3);
}

TEST (LayoutReader, ReplacementFileCannotAskForHugeOrUnboundedValues)
{
    // Sizes become picture sizes and the panel size the editor's size: a replaced
    // file must not be able to ask for absurd ones, nor for values the framework
    // converts with undefined behaviour.
    const auto element = [] (const char* json) { return readLayoutElement (juce::JSON::parse (juce::String (json))); };

    // Out-of-range numbers clamp rather than fail: size and w to maxLayoutElementExtent, a
    // negative h to 0, x and y to ±maxLayoutCoordinate, sel to ±maxLayoutSelection, value to 0..1.
    const auto huge = element (R"({ "size": 1e30, "w": 1e300, "h": -5, "x": -1e300, "y": 1e30, "sel": 1e30, "value": 7 })");
    EXPECT_EQ (huge.size, maxLayoutElementExtent);
    EXPECT_EQ (huge.w, maxLayoutElementExtent);
    EXPECT_EQ (huge.h, 0.0f);
    EXPECT_EQ (huge.x, -maxLayoutCoordinate);
    EXPECT_EQ (huge.y, maxLayoutCoordinate);
    EXPECT_EQ (huge.sel, maxLayoutSelection);
    EXPECT_EQ (huge.value, 1.0f);

    // A sel past the int range clamps, and infinities and NaN read as absent, giving 0.
    const auto big = element (R"({ "sel": -9000000000, "value": -1, "size": "inf", "x": "nan" })");
    EXPECT_EQ (big.sel, -maxLayoutSelection);
    EXPECT_EQ (big.value, 0.0f);
    EXPECT_EQ (big.size, 0.0f);
    EXPECT_EQ (big.x, 0.0f);

    // The whole panel with its ears still fits.
    const auto ear = element (R"({ "x": -40, "w": 1192, "h": 294 })");
    EXPECT_EQ (ear.x, -40.0f);
    EXPECT_EQ (ear.w, 1192.0f);

    // Numbers held as texts are read as the framework reads them, and those beyond
    // the range of a double count as no number, like infinities.
    const auto texts = element (R"({ "sel": "1e99999999999", "x": "-1E+99999999999", "size": " 1e-99999999999",
                                     "value": "+0.25", "y": "\t12.5px", "w": "--3", "h": ".5e1" })");
    // Overflowing texts read as 0 and underflow gives 0; leading whitespace and a plus are skipped
    // and trailing text ignored, so "\t12.5px" is 12.5; "--3" is no number; ".5e1" is 5; "-7.9"
    // truncates towards zero, to −7.
    EXPECT_EQ (texts.sel, 0);
    EXPECT_EQ (texts.x, 0.0f);
    EXPECT_EQ (texts.size, 0.0f);
    EXPECT_EQ (texts.value, 0.25f);
    EXPECT_EQ (texts.y, 12.5f);
    EXPECT_EQ (texts.w, 0.0f);
    EXPECT_EQ (texts.h, 5.0f);
    EXPECT_EQ (element (R"({ "sel": "-7.9", "x": "1e3" })").sel, -7);
}

TEST (LayoutReader, PanelSizeIsKeptToWhatAnEditorCanShow)
{
    // The editor is the panel plus its margins, times up to 150 %: a huge panel
    // would make a window larger than any screen and slow to paint.
    const struct
    {
        const char* header;
        int width, height;
        const char* clampMessage; // empty: none
    } cases[] = {
        { "\"width\": 1e308, \"height\": 1e308", maxLayoutPanelWidth, maxLayoutPanelHeight, "dimensions ramenées à 2224 x 588" },
        { "\"width\": 100000, \"height\": -3", maxLayoutPanelWidth, 0, "dimensions ramenées à 2224 x 0" },
        { "\"width\": \"3000\", \"height\": 294", maxLayoutPanelWidth, 294, "dimensions ramenées à 2224 x 294" },
        { "\"width\": 2224, \"height\": 588", 2224, 588, "" },
        { "\"width\": 1200, \"height\": 300.9", 1200, 300, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.header);
        PanelLayout layout;
        juce::StringArray problems;
        // Every header differs from 1112 × 294, so the first message is the size mismatch; a clamp
        // adds a second naming the size kept. Limits are twice the expected size, 2224 × 588, and
        // 300.9 truncates to 300.
        readLayoutFile (layout, layoutText ("", "", juce::String ("\"version\": 12, ") + c.header), problems);

        EXPECT_EQ (layout.width, c.width);
        EXPECT_EQ (layout.height, c.height);
        ASSERT_EQ (problems.size(), *c.clampMessage != 0 ? 2 : 1) << problems.joinIntoString (" | ");
        EXPECT_TRUE (problems[0].startsWith ("dimensions ")) << problems[0];
        EXPECT_TRUE (problems[0].endsWith (", attendu 1112 x 294")) << problems[0];
        if (*c.clampMessage != 0)
        {
            EXPECT_EQ (problems[1], utf8 (c.clampMessage));
        }
    }

    // Both bounds leave the editor, curve view shown, within a 4K screen at 150 %.
    EXPECT_LE ((maxLayoutPanelWidth + 80) * 3 / 2, 3840);
    EXPECT_LE ((maxLayoutPanelHeight + 44 + 240) * 3 / 2, 2160);
}

TEST (LayoutReader, NumbersReadTheSameInADecimalCommaLocale)
{
    // Numbers as JSON numbers and as texts, header included, all written with '.'; 12.0 reads as
    // version 12 and 1112.9 and 294.5 truncate.
    const auto text = layoutText ("{ \"id\": \"a\", \"type\": \"text\", \"x\": 12.5, \"y\": \"7.25\", \"size\": 4.4e1,"
                                  " \"w\": \"1.5e2\", \"value\": \"0.45\", \"sel\": \"2.7\", \"label\": 1.5 }",
                                  "", "\"version\": 12.0, \"width\": \"1112.9\", \"height\": 294.5");
    const auto expectRead = [&text] {
        PanelLayout layout;
        juce::StringArray problems;
        EXPECT_TRUE (readLayoutFile (layout, text, problems)) << problems.joinIntoString (" | ");
        EXPECT_EQ (layout.version, 12);
        EXPECT_EQ (layout.width, 1112);
        EXPECT_EQ (layout.height, 294);
        ASSERT_EQ (layout.front.size(), 1u);
        const auto& e = layout.front[0];
        EXPECT_EQ (e.x, 12.5f);
        EXPECT_EQ (e.y, 7.25f);
        EXPECT_EQ (e.size, 44.0f);
        EXPECT_EQ (e.w, 150.0f);
        EXPECT_EQ (e.value, 0.45f);
        EXPECT_EQ (e.sel, 2);
        EXPECT_EQ (e.label, "1.5");

        PanelLayout embedded;
        readLayoutFile (embedded, embeddedLayoutText(), problems);
        expectElements (embedded.front, expectedFront, std::size (expectedFront));
        expectElements (embedded.calib, expectedCalib, std::size (expectedCalib));
    };

    expectRead();

    // As in a host that took the user's German locale.
    const commaLocale::ClassicOnExit classicOnExit;
    TARVEL_USE_COMMA_LOCALE_OR_SKIP();
    // strtod stops at the '.', so "2.5" reads as 2: the comma locale is in force for the second
    // read.
    ASSERT_EQ (std::strtod ("2.5", nullptr), 2.0); // what a locale-bound reader would make of a number
    expectRead();
}

TEST (LayoutReader, TextThatCouldHarmTheParserIsRefused)
{
    // levels openings followed by levels closings; an empty closing leaves them unterminated.
    const auto deep = [] (int levels, const char* open, const char* close) {
        return juce::String::repeatedString (open, levels) + juce::String::repeatedString (close, levels);
    };

    struct Case
    {
        const char* name;
        juce::String text;
    };
    // Each must be refused with one message and the layout untouched: text longer than
    // maxLayoutFileBytes, nesting past maxLayoutNesting, and numbers with too many integer or
    // exponent digits.
    const Case refused[] = {
        { "too long", embeddedLayoutText() + juce::String::repeatedString (" ", maxLayoutFileBytes) },
        { "deeply nested arrays", "{ \"front\": " + deep (100000, "[", "]") + " }" },
        { "deeply nested objects", "{ \"a\": " + juce::String::repeatedString ("{\"a\":", maxLayoutNesting) + "1"
                                       + juce::String::repeatedString ("}", maxLayoutNesting) + " }" },
        { "unterminated nesting", deep (maxLayoutNesting + 1, "[", "") },
        { "overlong whole number", layoutText ("", "", "\"version\": 1234567890123456789012, \"width\": 1112, \"height\": 294") },
        { "overlong negative number", layoutText ("{ \"id\": \"a\", \"type\": \"text\", \"x\": -99999999999999999999.5 }", "") },
        { "overlong exponent", layoutText ("", "", "\"version\": 12, \"width\": 1e99999999999, \"height\": 294") },
        { "overlong negative exponent", layoutText ("{ \"id\": \"a\", \"type\": \"text\", \"x\": -2.5E-0012345678901 }", "") },
        { "overlong signed exponent", layoutText ("{ \"id\": \"a\", \"type\": \"text\", \"y\": 0.5e+1000000000 }", "") },
    };

    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.name);
        auto layout = previouslyReadLayout();
        juce::StringArray problems;

        EXPECT_FALSE (readLayoutFile (layout, c.text, problems));
        ASSERT_EQ (problems.size(), 1);
        EXPECT_TRUE (problems[0].startsWith ("fichier de cotes illisible : ")) << problems[0];
        EXPECT_GT (problems[0].length(), 29);
        expectUntouched (layout);
    }

    // The parser would take the end of the text for a number's first digit and read
    // on past it: such a text never reaches it.
    for (const auto* text : { "{\"front\": -", "{\"front\": [ -  \r\n\t", "[1, -", "{\"a\": \"--\", \"b\": -" })
    {
        SCOPED_TRACE (text);
        auto layout = previouslyReadLayout();
        juce::StringArray problems;

        EXPECT_FALSE (readLayoutFile (layout, text, problems));
        // A fixed message of its own, with no parser reason after it.
        EXPECT_EQ (problems, juce::StringArray (juce::CharPointer_UTF8 ("fichier de cotes illisible : nombre inachev\xc3\xa9 en fin de texte")));
        expectUntouched (layout);
    }

    // Brackets and digits inside texts, long fractions and exponents, and nesting
    // up to the limit are ordinary content.
    const Case accepted[] = {
        { "brackets in texts", layoutText ("{ \"id\": \"a\", \"type\": \"text\", \"text\": \""
                                               + juce::String::repeatedString ("[{", 100) + "\\\" 12345678901234567890123\" }",
                                           "") },
        { "long fraction and exponent", layoutText ("{ \"id\": \"a\", \"type\": \"text\", \"x\": 0.1234567890123456789012345, \"y\": 1.5e-0000000000000000000001 }", "") },
        { "exponents up to nine digits", layoutText ("{ \"id\": \"a\", \"type\": \"text\", \"x\": 1e999999999, \"y\": 1E-000999999999, \"size\": 5e+0400 }", "") },
        { "minus signs before the end", layoutText ("{ \"id\": \"a\", \"type\": \"text\", \"text\": \"-\", \"x\": -1, \"y\": -0.5e-1 }", "") },
        { "nesting at the limit", layoutText ("{ \"id\": \"a\", \"type\": \"text\", \"extra\": "
                                                  + deep (maxLayoutNesting - 3, "[", "]") + " }",
                                              "") },
    };

    // At the limit, the outer object, the front array and the element object add three levels to
    // the maxLayoutNesting − 3 arrays.
    for (const auto& c : accepted)
    {
        SCOPED_TRACE (c.name);
        PanelLayout layout;
        juce::StringArray problems;

        EXPECT_TRUE (readLayoutFile (layout, c.text, problems)) << problems.joinIntoString (" | ");
        EXPECT_EQ (layout.front.size(), 1u);
    }
}

TEST (LayoutReader, ElementKindsAndControlKinds)
{
    // Fourteen kinds, in this order.
    EXPECT_EQ (layoutElementKinds, juce::StringArray ({ "knob", "text", "vline", "toggle", "lamp", "lever", "logo",
                                                        "strip", "frame", "xfmr", "trio", "meters", "button", "zone" }));

    for (const auto& kind : layoutElementKinds)
    {
        LayoutElement e;
        e.type = kind;
        // Six kinds are controls; upper-case spellings never are, so the match is case-sensitive.
        const bool control = kind == "knob" || kind == "toggle" || kind == "lever" || kind == "xfmr"
                             || kind == "trio" || kind == "button";
        EXPECT_EQ (isControlType (e), control) << kind;
        e.type = kind.toUpperCase();
        EXPECT_FALSE (isControlType (e)) << kind;
    }
}

TEST (ControlTable, FindsTheParameterOfEachControl)
{
    struct Case
    {
        const char* layoutId;
        const char* parameterId;
        bool found;
    };
    // Buttons are in the table with no parameter, while lamp is absent; lookups are exact, so case
    // or a trailing space finds nothing.
    const Case cases[] = {
        { "gain_in", "gainIn", true },
        { "link", "gainLink", true },
        { "low_boost_f", "lowFreq", true },
        { "low_atten_f", "lowAttenFreq", true },
        { "mid_width", "midWidth", true },
        { "eq_in", "netBypass", true },
        { "xfmr", "xfOn", true },
        { "iron_on", "ferOn", true },
        { "ref", "refLevel", true },
        { "q2", "q2Type", true },
        { "feedback", "fbDose", true },
        { "bias", "character", true },
        { "iron", "ferDose", true },
        { "calibrate", nullptr, true },
        { "factory", nullptr, true },
        { "GAIN_IN", nullptr, false },
        { "gain_in ", nullptr, false },
        { "", nullptr, false },
        { "lamp", nullptr, false },
    };

    for (const auto& c : cases)
    {
        const auto* spec = findControlSpec (c.layoutId);
        ASSERT_EQ (spec != nullptr, c.found) << c.layoutId;

        if (spec == nullptr)
            continue;

        // The returned row carries the id that was asked for.
        EXPECT_STREQ (spec->layoutId, c.layoutId);
        if (c.parameterId == nullptr)
            EXPECT_EQ (spec->parameterId, nullptr) << c.layoutId;
        else
            EXPECT_STREQ (spec->parameterId, c.parameterId);
    }

    // Every row is reachable: no layout id appears twice.
    for (const auto& spec : controlTable)
        EXPECT_EQ (findControlSpec (spec.layoutId), &spec) << spec.layoutId;
}
