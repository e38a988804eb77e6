/*
 * Gives JUCE's popup menus, tooltips, text editors and text buttons the editor's palette. The
 * constructor registers colour ids that JUCE components, and this class itself, look up later. The
 * overrides draw rounded buttons and menu rows straight from the palette. getPopupMenuFont serves
 * both drawing and measuring a menu item, so the width asked for matches the text that is drawn.
 */
#include "editor/CorvaneLookAndFeel.h"

#include "editor/assets/Fonts.h"
#include "editor/Palette.h"

namespace tarvui
{

CorvaneLookAndFeel::CorvaneLookAndFeel()
{
    using namespace palette;

    // drawPopupMenuBackground reads this id back through findColour, so changing it here also
    // recolours the menu fill.
    setColour (juce::PopupMenu::backgroundColourId, palette::controls::menuBackground);
    setColour (juce::PopupMenu::textColourId, cream);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, palette::controls::menuHighlight);
    setColour (juce::PopupMenu::highlightedTextColourId, amber);
    setColour (juce::TextButton::buttonColourId, palette::controls::buttonFill);
    setColour (juce::TextButton::buttonOnColourId, palette::controls::buttonPressed);
    setColour (juce::TextButton::textColourOffId, cream);
    setColour (juce::TextButton::textColourOnId, amber);
    setColour (juce::ComboBox::outlineColourId, palette::controls::outline);
    setColour (juce::TextEditor::backgroundColourId, palette::controls::fieldBackground);
    setColour (juce::TextEditor::outlineColourId, palette::controls::outline);
    setColour (juce::TextEditor::focusedOutlineColourId, amber.withAlpha (0.6f));
    setColour (juce::TextEditor::textColourId, cream);
    setColour (juce::CaretComponent::caretColourId, amber);
    setColour (juce::TooltipWindow::backgroundColourId, palette::controls::menuBackground);
    setColour (juce::TooltipWindow::textColourId, cream);
    setColour (juce::TooltipWindow::outlineColourId, palette::controls::outline);
}

void CorvaneLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto on = button.getToggleState();
    // Inset by half a pixel so the one-pixel outline falls on pixel centres; jmax keeps the size
    // non-negative for a button under one pixel wide.
    const juce::Rectangle<float> r (0.5f, 0.5f,
                                    (float) juce::jmax (0, button.getWidth() - 1),
                                    (float) juce::jmax (0, button.getHeight() - 1));

    // Pressed or toggled on takes precedence over hover, so a latched button keeps its pressed
    // fill under the mouse.
    g.setColour (shouldDrawButtonAsDown || on    ? palette::controls::buttonPressed
                 : shouldDrawButtonAsHighlighted ? palette::controls::buttonHover
                                                 : palette::controls::buttonFill);
    g.fillRoundedRectangle (r, 3.0f);

    // The outline goes by the toggle state first: amber when on, faded amber on hover, and the
    // plain outline colour otherwise.
    g.setColour (on                              ? palette::amber
                 : shouldDrawButtonAsHighlighted ? palette::amber.withAlpha (0.7f)
                                                 : palette::controls::buttonOutline);
    g.drawRoundedRectangle (r, 3.0f, 1.0f);
}

juce::Font CorvaneLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return makeUiFont (13.0f, 0.16f);
}

void CorvaneLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
    g.setColour (palette::controls::outline);
    g.drawRect (0, 0, width, height, 1);
}

void CorvaneLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                            bool, const juce::String& text, const juce::String&,
                                            const juce::Drawable*, const juce::Colour*)
{
    if (isSeparator)
    {
        g.setColour (palette::controls::outline);
        // A separator is a one-pixel rule across the row's vertical middle, 10 px in from each
        // side.
        g.fillRect (area.getX() + 10, area.getY() + area.getHeight() / 2, juce::jmax (0, area.getWidth() - 20), 1);
        return;
    }

    const juce::Rectangle<float> r ((float) area.getX() + 4.0f, (float) area.getY() + 1.5f,
                                    (float) juce::jmax (0, area.getWidth() - 8),
                                    (float) juce::jmax (0, area.getHeight() - 3));

    // Inactive items get no highlight, even under the mouse.
    if (isHighlighted && isActive)
    {
        g.setColour (palette::controls::menuHighlight);
        g.fillRoundedRectangle (r, 3.0f);
    }

    if (isTicked)
    {
        g.setColour (palette::cream);
        // The 7 px tick dot spans 9 to 16 px into the inset row, to the left of the text, which
        // starts at 26 px.
        g.fillEllipse (r.getX() + 9.0f, r.getY() + r.getHeight() * 0.5f - 3.5f, 7.0f, 7.0f);
    }

    // Active rows dim to 80% cream unless highlighted or ticked; inactive rows use half-alpha
    // taupe.
    if (isActive)
        g.setColour (isHighlighted || isTicked ? palette::cream : palette::cream.withAlpha (0.8f));
    else
        g.setColour (palette::taupe.withAlpha (0.5f));

    g.setFont (getPopupMenuFont());

    const juce::Rectangle<float> textArea (r.getX() + 26.0f, r.getY(),
                                           juce::jmax (0.0f, r.getWidth() - 36.0f), r.getHeight());
    // The last argument lets drawText shorten overflowing text with an ellipsis.
    g.drawText (text, textArea, juce::Justification::centredLeft, true);
}

juce::Font CorvaneLookAndFeel::getPopupMenuFont()
{
    return makeUiFont (14.5f, 0.03f);
}

void CorvaneLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int,
                                                    int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 9;
        return;
    }

    // Measured as the laid-out line of glyphs, the way the menu will draw it.
    juce::GlyphArrangement line;
    line.addLineOfText (getPopupMenuFont(), text, 0.0f, 0.0f);
    // The 64 px cover the offsets drawPopupMenuItem applies, 30 px before the text and 14 px after
    // it, with 20 px to spare; the cast truncates the measured width.
    idealWidth = (int) line.getBoundingBox (0, -1, true).getWidth() + 64;
    // Every item row is 28 px high, whatever standard height is passed in; the text and tick dot
    // are centred vertically in it.
    idealHeight = 28;
}

} // namespace tarvui
