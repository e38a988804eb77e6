/*
 * Checks numberText against JUCE's own formatting and reading. Stored text must equal what
 * juce::var writes for a double, and text with decimals what juce::String writes, over fixed and
 * random values. Reading accepts only a whole decimal number. Storing a tree turns its double
 * properties into text and leaves ints and bools as they are.
 */
#include "processor/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace tarvshell;

// The tests run in the C locale, where the framework's own formatting is the
// reference: the saved state and the value texts must read the same as before.
TEST (NumberText, WritesWhatTheFrameworkWritesInTheCLocale)
{
    // A fixed seed keeps the 60,000 random values the same on every run.
    std::mt19937 random (2112);
    std::uniform_real_distribution<double> exponent (-9.0, 9.0);
    std::uniform_int_distribution<int> hundredths (-2400, 240000);

    std::vector<double> values { 0.0, -0.0, 1.0, -1.0, 0.25, 0.75, 2.25, 1.0e6, 999999.5, 1.0e-5, 1.5e-5, 123456.0,
                                 0.1, 1.0 / 3.0, 48.0, -24.0, 2.5, 0.05, 0.35, 1.0e300, -1.0e-300 };
    for (int i = 0; i < 20000; ++i)
    {
        const double magnitude = std::pow (10.0, exponent (random));
        values.push_back (i % 2 == 0 ? magnitude : -magnitude);
        // The product is formed in float before widening, so the double carries the float's
        // rounding.
        values.push_back ((double) (hundredths (random) * 0.01f)); // a snapped parameter, as stored
        values.push_back ((double) (hundredths (random) * 0.1f) / 4.0);
    }

    for (const double v : values)
    {
        ASSERT_EQ (numberText::stored (v), juce::var (v).toString()) << std::hexfloat << v;
        if (std::abs (v) >= 1.0e15)
            continue; // the framework's fixed form is cut short beyond its buffer
        ASSERT_EQ (numberText::withDecimals (v, 1), juce::String (v, 1)) << std::hexfloat << v;
        // The float overload is checked too, on the value narrowed to float.
        ASSERT_EQ (numberText::withDecimals ((float) v, 1), juce::String ((float) v, 1)) << std::hexfloat << v;
    }
}

TEST (NumberText, ReadsWholeDecimalTextsOnly)
{
    const struct
    {
        const char* text;
        std::optional<double> expected;
    } cases[] = {
        { "2.5", 2.5 },
        { "+2.5", 2.5 },
        { "-2.5", -2.5 },
        { ".5", 0.5 },
        { "5.", 5.0 },
        { "1e3", 1e3 },
        { "1.5E-2", 0.015 },
        { "-0", -0.0 },
        { "2,5", std::nullopt },
        { "", std::nullopt },
        { "+", std::nullopt },
        { "+-2", std::nullopt },
        { "++2", std::nullopt },
        { "2.5x", std::nullopt },
        { " 2.5", std::nullopt },
        { "1e", std::nullopt },
        { "1e999", std::nullopt },
        { "0x10", std::nullopt },
        { "nan", std::nullopt },
        { "inf", std::nullopt },
    };

    // An empty optional means refused: a leading space, trailing letters, a comma, hex, nan, inf
    // and an exponent beyond double's range all are.
    for (const auto& c : cases)
        EXPECT_EQ (numberText::read (c.text), c.expected) << c.text;
}

TEST (NumberText, StoresEveryDoubleOfATreeAsText)
{
    juce::ValueTree tree ("T");
    tree.setProperty ("offset", 2.5, nullptr);
    tree.setProperty ("range", 12, nullptr);
    tree.setProperty ("flag", true, nullptr);
    juce::ValueTree child ("PARAM");
    child.setProperty ("value", 1200.0f, nullptr);
    tree.appendChild (child, nullptr);

    // The conversion reaches child trees too, as the PARAM child's value shows.
    numberText::storeDoublesAsText (tree);

    EXPECT_TRUE (tree["offset"].isString());
    EXPECT_EQ (tree["offset"].toString(), "2.5");
    EXPECT_TRUE (tree["range"].isInt());
    EXPECT_TRUE (tree["flag"].isBool());
    // The float property is held by juce::var as a double, so it is converted as well: 1200.0f
    // comes out as "1200.0".
    EXPECT_EQ (tree.getChild (0)["value"].toString(), "1200.0");
}
