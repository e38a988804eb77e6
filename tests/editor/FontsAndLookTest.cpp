/*
 * Checks the editor's fonts, palette and look-and-feel by drawing into transparent software images
 * and reading back pixels, glyph outlines and string widths. Each test runs with the JUCE GUI
 * subsystem started by the fixture, gets its fonts from the embedded typefaces by file name or
 * through makeUiFont and monoFont, and compares what CorvaneLookAndFeel reports or paints against
 * fixed ARGB values and sizes. The free helpers make blank images and find the strongest drawn
 * pixel, so a text colour can be read from antialiased output.
 */
#include "editor/CorvaneLookAndFeel.h"
#include "editor/assets/Fonts.h"
#include "editor/Palette.h"

#include <gtest/gtest.h>

using namespace tarvui;

namespace
{

// Each test gets its own GUI initialiser, which font loading, glyph layout and image drawing need;
// it shuts down when the test ends.
class FontsAndLook : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
};

// Test pictures start transparent, so anything drawn shows.
juce::Image blankImage (int w, int h)
{
    // Clearing the image makes every pixel start at zero alpha, and a software image keeps its
    // pixels in memory so getPixelAt reads what was drawn.
    return juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
}

// The most opaque pixel of a region, unpremultiplied: the colour text was drawn in.
juce::Colour strongestPixel (const juce::Image& image, juce::Rectangle<int> area)
{
    // Starting from transparent black, only a strictly higher alpha replaces the best, so the
    // first most-opaque pixel wins and an empty area or blank image gives zero alpha.
    juce::Colour best (0x00000000);

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getAlpha() > best.getAlpha())
                best = c;

    return best;
}

bool sameRgb (juce::Colour a, juce::Colour b, int tolerance)
{
    // Only red, green and blue are compared; the callers check alpha separately.
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

} // namespace

TEST_F (FontsAndLook, EmbeddedTypefacesLoadByExactFileName)
{
    const auto jost = loadEmbeddedTypeface ("Jost-Regular.ttf");
    ASSERT_NE (jost, nullptr);
    EXPECT_EQ (jost->getName(), "Jost");
    EXPECT_EQ (jost->getStyle(), "Regular");

    const auto mono = loadEmbeddedTypeface ("CorvaneMono-Regular.ttf");
    ASSERT_NE (mono, nullptr);
    EXPECT_EQ (mono->getName(), "Corvane Mono");

    // The name must match exactly: a different case or a mangled resource name finds nothing.
    EXPECT_EQ (loadEmbeddedTypeface ("jost-regular.ttf"), nullptr);
    EXPECT_EQ (loadEmbeddedTypeface ("JostRegular_ttf"), nullptr);
    EXPECT_EQ (loadEmbeddedTypeface (""), nullptr);
    // An empty name and a null pointer both give nullptr.
    EXPECT_EQ (loadEmbeddedTypeface (nullptr), nullptr);
    // An embedded file that is no font gives no typeface either.
    EXPECT_EQ (loadEmbeddedTypeface ("disposition-pro-figee.json"), nullptr);
}

TEST_F (FontsAndLook, UiFontIsJostAtAnyHeightOnOneSharedTypeface)
{
    const auto a = makeUiFont (13.0f, 0.16f);
    const auto b = makeUiFont (13.0f, 0.16f);

    // Two fonts built with the same height and kerning compare equal and point at one typeface
    // object.
    EXPECT_EQ (a, b);
    EXPECT_EQ (a.getTypefacePtr().get(), b.getTypefacePtr().get());
    EXPECT_EQ (a.getTypefaceName(), "Jost");
    EXPECT_EQ (a.getHeight(), 13.0f);
    EXPECT_EQ (a.getExtraKerningFactor(), 0.16f);

    // Another height, or a height change afterwards, keeps the embedded typeface
    // instead of falling back to a system font of the same name.
    const auto big = makeUiFont (40.0f, 0.0f);
    EXPECT_EQ (big.getTypefacePtr().get(), a.getTypefacePtr().get());
    EXPECT_EQ (a.withHeight (27.0f).getTypefacePtr().get(), a.getTypefacePtr().get());
    EXPECT_EQ (big.getTypefacePtr()->getName(), "Jost");

    // Kerning is a fraction of the height: it widens a line in proportion.
    const auto plain = makeUiFont (20.0f, 0.0f);
    const auto spaced = makeUiFont (20.0f, 0.1f);
    // Extra kerning is a fraction of the height added per character: 0.1 × 20 = 2 pixels for each
    // of the seven letters, about 14 pixels, so the spaced line must be more than 10 wider.
    EXPECT_GT (spaced.getStringWidthFloat ("CORVANE"), plain.getStringWidthFloat ("CORVANE") + 10.0f);
}

TEST_F (FontsAndLook, MonoFontIsTheEmbeddedMonoWithoutKerning)
{
    const auto mono = monoFont (12.0f);
    EXPECT_EQ (mono.getTypefaceName(), "Corvane Mono");
    EXPECT_EQ (mono.getHeight(), 12.0f);
    EXPECT_EQ (mono.getExtraKerningFactor(), 0.0f);
    EXPECT_EQ (mono.getTypefacePtr().get(), monoFont (30.0f).getTypefacePtr().get());
    // The mono font shares one typeface across heights, but it is not the UI typeface.
    EXPECT_NE (mono.getTypefacePtr().get(), makeUiFont (12.0f, 0.0f).getTypefacePtr().get());

    // Readouts line up only if every digit is as wide as any other glyph.
    EXPECT_FLOAT_EQ (mono.getStringWidthFloat ("1111"), mono.getStringWidthFloat ("MMMM"));
    EXPECT_FLOAT_EQ (mono.getStringWidthFloat ("-0.12"), mono.getStringWidthFloat ("+8.88"));
}

TEST_F (FontsAndLook, MonoZeroIsOpenInTheMiddleWhereTheEightHasItsWaist)
{
    // A dot or a slash in the zero's counter fills in at readout sizes and the
    // zero reads as an eight; the zero must leave its middle empty.
    const auto middleIsInked = [] (const char* text) {
        // Lays the text out at 100 pixels and turns it into one outline path, so glyph ink can be
        // tested by point containment.
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (monoFont (100.0f), text, 0.0f, 0.0f);
        juce::Path outline;
        glyphs.createPath (outline);
        const auto box = outline.getBounds();
        const auto middle = box.getCentre();

        // Probes a 3 × 3 grid around the centre of the outline's bounds, 6 % of its width and
        // height apart; any probe inside the path counts as ink.
        for (const auto dx : { -0.06f, 0.0f, 0.06f })
            for (const auto dy : { -0.06f, 0.0f, 0.06f })
                if (outline.contains (middle + juce::Point<float> (dx * box.getWidth(), dy * box.getHeight())))
                    return true;

        return false;
    };

    EXPECT_FALSE (middleIsInked ("0"));
    EXPECT_TRUE (middleIsInked ("8"));
}

TEST_F (FontsAndLook, ReadoutCharactersHaveGlyphsInTheMonoFont)
{
    const auto mono = monoFont (13.0f);
    const auto outline = [&] (const juce::String& text) {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (mono, text, 0.0f, 0.0f);
        juce::Path path;
        glyphs.createPath (path);
        return path.toString();
    };
    // The outline of a private-use character serves as the missing-glyph reference for the
    // comparisons below.
    const auto missing = outline (juce::String::charToString ((juce::juce_wchar) 0xe000));

    // The font has no Greek capital omega: drawn as is, it would be the missing-glyph box.
    const auto omega = juce::String::charToString ((juce::juce_wchar) 0x03a9);
    EXPECT_EQ (outline (omega), missing);

    for (const auto* text : { "\xce\xa9", "124 \xce\xa9", "1.20 k\xce\xa9", "\xe2\x88\x92"
                                                                            "3.5 dB",
                              "+18 dBu", "\xe2\x80\x94", "0.79 mA", "100 %" })
    {
        // forMonoFont rewrites each readout string before drawing; every character it leaves must
        // then draw differently from the missing-glyph box.
        const auto shown = forMonoFont (juce::String (juce::CharPointer_UTF8 (text)));
        for (auto c : shown)
        {
            // A space draws no ink, so comparing it would prove nothing.
            if (c == ' ')
                continue;
            EXPECT_NE (outline (juce::String::charToString (c)), missing) << "U+" << juce::String::toHexString ((int) c) << " in " << shown;
        }
    }
    // The Greek omega is replaced by a different character, one the loop above showed the font can
    // draw.
    EXPECT_EQ (forMonoFont ("1.20 k" + omega), juce::String (juce::CharPointer_UTF8 ("1.20 k\xe2\x84\xa6")));
}

TEST_F (FontsAndLook, FontsDrawHeadless)
{
    auto image = blankImage (120, 30);
    {
        juce::Graphics g (image);
        g.setColour (palette::cream);
        g.setFont (makeUiFont (18.0f, 0.05f));
        g.drawText ("TARVEL", 0, 0, 120, 30, juce::Justification::centred);
    }
    // An alpha above 200 shows that text was rendered without any window or display.
    EXPECT_GT (strongestPixel (image, image.getBounds()).getAlpha(), 200);
}

TEST_F (FontsAndLook, Palette)
{
    // The palette constants are fully opaque.
    EXPECT_EQ (palette::cream.getARGB(), 0xfff4f0e6u);
    EXPECT_EQ (palette::amber.getARGB(), 0xffe2a04au);
    EXPECT_EQ (palette::taupe.getARGB(), 0xffa49d8eu);

    // Alpha bytes as withAlpha makes them: a × 255 in single precision, ties to even.
    const std::pair<float, juce::uint8> alphas[] = { { 0.8f, 0xcc }, { 0.7f, 0xb2 }, { 0.6f, 0x99 }, { 0.5f, 0x80 }, { 0.3f, 0x4c } };
    for (const auto& [alpha, byte] : alphas)
    {
        // withAlpha rounds half to even: 0.7 × 255 = 178.5 gives 0xb2 (178), 0.5 × 255 = 127.5
        // gives 0x80 (128) and 0.3 × 255 = 76.5 gives 0x4c (76).
        EXPECT_EQ (palette::amber.withAlpha (alpha).getAlpha(), byte) << alpha;
        // Changing the alpha leaves the colour's red, green and blue bytes untouched.
        EXPECT_EQ (palette::amber.withAlpha (alpha).getARGB() & 0xffffffu, 0xe2a04au);
    }
}

TEST_F (FontsAndLook, LookAndFeelColourTable)
{
    CorvaneLookAndFeel lf;

    const std::pair<int, juce::uint32> table[] = {
        { juce::PopupMenu::backgroundColourId, 0xff15191f },
        { juce::PopupMenu::textColourId, 0xfff4f0e6 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff262d38 },
        { juce::PopupMenu::highlightedTextColourId, 0xffe2a04a },
        { juce::TextButton::buttonColourId, 0xff2a2e34 },
        { juce::TextButton::buttonOnColourId, 0xff3a3e44 },
        { juce::TextButton::textColourOffId, 0xfff4f0e6 },
        { juce::TextButton::textColourOnId, 0xffe2a04a },
        { juce::ComboBox::outlineColourId, 0xff3a3e44 },
        { juce::TextEditor::backgroundColourId, 0xff0d0e10 },
        { juce::TextEditor::outlineColourId, 0xff3a3e44 },
        { juce::TextEditor::focusedOutlineColourId, 0x99e2a04a },
        { juce::TextEditor::textColourId, 0xfff4f0e6 },
        { juce::CaretComponent::caretColourId, 0xffe2a04a },
        { juce::TooltipWindow::backgroundColourId, 0xff15191f },
        { juce::TooltipWindow::textColourId, 0xfff4f0e6 },
        { juce::TooltipWindow::outlineColourId, 0xff3a3e44 },
    };

    // Each id must be set on construction to exactly this ARGB, alpha included: the focused
    // outline is amber at 0x99.
    for (const auto& [id, argb] : table)
        EXPECT_EQ (lf.findColour (id).getARGB(), argb) << std::hex << id;
}

TEST_F (FontsAndLook, TextButtons)
{
    CorvaneLookAndFeel lf;
    juce::TextButton button ("AUTO CAL.");
    button.setLookAndFeel (&lf);
    button.setBounds (0, 0, 88, 26);

    // The button font ignores the height passed in: 26 and 60 pixels both give the 13-pixel UI
    // font.
    EXPECT_EQ (lf.getTextButtonFont (button, 26), makeUiFont (13.0f, 0.16f));
    EXPECT_EQ (lf.getTextButtonFont (button, 60), makeUiFont (13.0f, 0.16f));

    struct Case
    {
        const char* name;
        bool toggled, highlighted, down;
        juce::uint32 fill;
        juce::uint32 edge;
    };
    const Case cases[] = {
        { "resting", false, false, false, 0xff2a2e34, 0xff5b6067 },
        { "toggled, mouse away", true, false, false, 0xff3a3e44, 0xffe2a04a },
        { "toggled and hovered", true, true, false, 0xff3a3e44, 0xffe2a04a },
        { "hovered", false, true, false, 0xff323740, 0 },
        { "pressed", false, true, true, 0xff3a3e44, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        auto image = blankImage (88, 26);
        {
            juce::Graphics g (image);
            // Red is passed as the background colour; the expected fills show it is ignored in
            // favour of the look-and-feel's own button colours.
            lf.drawButtonBackground (g, button, juce::Colours::red, c.highlighted, c.down);
        }

        // The centre pixel shows the fill for each combination of toggle, hover and press.
        EXPECT_EQ (image.getPixelAt (44, 13).getARGB(), c.fill);

        // The 1-pixel outline runs along the pixel edges, so its straight parts are solid.
        if (c.edge != 0)
        {
            // Column x = 0 and row y = 25 lie on the outline of the 88 × 26 button; cases with an
            // edge of 0 are not checked there.
            EXPECT_EQ (image.getPixelAt (0, 13).getARGB(), c.edge);
            EXPECT_EQ (image.getPixelAt (44, 25).getARGB(), c.edge);
        }
    }

    // Detaches the look-and-feel before the button and lf go out of scope.
    button.setLookAndFeel (nullptr);
}

TEST_F (FontsAndLook, MenuItemsAreAlways28PixelsHigh)
{
    CorvaneLookAndFeel lf;
    const auto options = juce::PopupMenu::Options().withStandardItemHeight (20);

    int w = 0, h = 0;
    lf.getIdealPopupMenuItemSizeWithOptions ("Display size 125 %", false, 20, w, h, options);
    EXPECT_EQ (h, 28);

    juce::GlyphArrangement line;
    line.addLineOfText (lf.getPopupMenuFont(), "Display size 125 %", 0.0f, 0.0f);
    // The width is the text's bounding box, trailing whitespace included and truncated to an int,
    // plus a fixed 64 pixels.
    EXPECT_EQ (w, (int) line.getBoundingBox (0, -1, true).getWidth() + 64);
    EXPECT_GT (w, 64 + 60);

    int shortW = 0;
    lf.getIdealPopupMenuItemSize ("", false, 40, shortW, h);
    // Empty text leaves only the fixed 64, and a standard height of 40 still gives 28.
    EXPECT_EQ (shortW, 64);
    EXPECT_EQ (h, 28);

    // A separator item is 50 wide and 9 high, whatever the standard height.
    lf.getIdealPopupMenuItemSizeWithOptions ({}, true, 20, w, h, options);
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 9);

    EXPECT_EQ (lf.getPopupMenuFont(), makeUiFont (14.5f, 0.03f));
}

TEST_F (FontsAndLook, MenuBackgroundAndSeparator)
{
    CorvaneLookAndFeel lf;
    auto image = blankImage (200, 60);
    {
        juce::Graphics g (image);
        lf.drawPopupMenuBackground (g, 200, 60);
    }
    // The edge pixels take the outline colour and the interior the background, so the border is
    // one pixel wide.
    EXPECT_EQ (image.getPixelAt (0, 30).getARGB(), 0xff3a3e44u);
    EXPECT_EQ (image.getPixelAt (199, 59).getARGB(), 0xff3a3e44u);
    EXPECT_EQ (image.getPixelAt (100, 30).getARGB(), 0xff15191fu);

    auto separator = blankImage (200, 9);
    {
        juce::Graphics g (separator);
        // The separator flag yields a single line on row 4 of the 9-pixel item, inset 10 pixels at
        // each end: x 10 to 189 is inked, while x 9, x 190 and the rows above and below stay
        // clear.
        lf.drawPopupMenuItem (g, { 0, 0, 200, 9 }, true, true, true, true, false, "ignored", {}, nullptr, nullptr);
    }
    EXPECT_EQ (separator.getPixelAt (10, 4).getARGB(), 0xff3a3e44u);
    EXPECT_EQ (separator.getPixelAt (189, 4).getARGB(), 0xff3a3e44u);
    EXPECT_EQ (separator.getPixelAt (9, 4).getAlpha(), 0);
    EXPECT_EQ (separator.getPixelAt (190, 4).getAlpha(), 0);
    EXPECT_EQ (separator.getPixelAt (100, 3).getAlpha(), 0);
    EXPECT_EQ (separator.getPixelAt (100, 5).getAlpha(), 0);
}

TEST_F (FontsAndLook, MenuItemStates)
{
    CorvaneLookAndFeel lf;
    const juce::Rectangle<int> area (0, 0, 240, 28);
    const juce::Rectangle<int> textArea (30, 2, 200, 24);
    const auto highlightFill = juce::Colour (0xff262d38);

    struct Case
    {
        const char* name;
        bool active, highlighted, ticked;
        juce::Colour text; // expected text colour, alpha included
        bool filled, dot;
    };

    // A disabled item is taupe at half alpha even under the mouse and gets no fill; only an active
    // highlighted item is filled, and a plain active item uses cream at 0.8 alpha.
    const Case cases[] = {
        { "disabled under the mouse", false, true, false, palette::taupe.withAlpha (0.5f), false, false },
        { "ticked, mouse away", true, false, true, palette::cream, false, true },
        { "highlighted", true, true, false, palette::cream, true, false },
        { "plain", true, false, false, palette::cream.withAlpha (0.8f), false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto image = blankImage (area.getWidth(), area.getHeight());
        {
            juce::Graphics g (image);
            lf.drawPopupMenuItem (g, area, false, c.active, c.highlighted, c.ticked, false,
                                  "HIGH FREQUENCY", {}, nullptr, nullptr);
        }

        // Left of the dot and the text: the highlight fill, or nothing.
        EXPECT_EQ (image.getPixelAt (8, 14).getARGB(), c.filled ? highlightFill.getARGB() : 0u);

        // The tick dot: 7 pixels across, 9 pixels into the item's inner rectangle.
        if (c.dot)
        {
            EXPECT_EQ (image.getPixelAt (16, 14).getARGB(), palette::cream.getARGB());
        }
        else if (! c.filled)
        {
            EXPECT_EQ (image.getPixelAt (16, 14).getAlpha(), 0);
        }

        if (c.filled)
            continue; // text over the fill is blended; its colour is checked on a clear background

        // The most opaque pixel of the text area is taken as the text colour; a tolerance of 2
        // absorbs rounding from antialiasing.
        const auto text = strongestPixel (image, textArea);
        EXPECT_TRUE (sameRgb (text, c.text, 2)) << text.toDisplayString (true);
        EXPECT_NEAR (text.getAlpha(), c.text.getAlpha(), 2);
    }
}

TEST_F (FontsAndLook, LongMenuTextIsShortenedInsideTheItem)
{
    CorvaneLookAndFeel lf;
    auto image = blankImage (120, 28);
    {
        juce::Graphics g (image);
        lf.drawPopupMenuItem (g, { 0, 0, 120, 28 }, false, true, false, false, false,
                              "Analyser sources: mid and side of the routed pair", {}, nullptr, nullptr);
    }

    // Text stays between 4 + 26 from the left and 4 + 10 from the right.
    EXPECT_EQ (strongestPixel (image, { 0, 0, 29, 28 }).getAlpha(), 0);
    // Columns 107 to 119 lie right of 120 − 14 = 106 and must stay clear, so the long text is
    // shortened to fit.
    EXPECT_EQ (strongestPixel (image, { 107, 0, 13, 28 }).getAlpha(), 0);
    // Columns 30 to 105 still show ink, so the text is shortened rather than dropped.
    EXPECT_GT (strongestPixel (image, { 30, 0, 76, 28 }).getAlpha(), 0);
}
