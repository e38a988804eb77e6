/*
 * Draws an information card over the editor. It holds display-size, analyzer-source, slope and
 * left/right input-channel controls, and routing is read and written only through the owned
 * ChannelRoutingSource. mouseDown hit-tests clicks against bounds derived from the card position
 * and reports choices through the onZoom, onTilt and onSources callbacks. Channel boxes open an
 * asynchronous popup whose result goes back to the source. The size-option bounds are stored only
 * by resized, so showOverlay calls it before the overlay takes clicks, and a click outside the
 * card hides the overlay.
 */
#include "editor/bar/InfoOverlay.h"

#include "editor/assets/Fonts.h"
#include "editor/Palette.h"
#include "editor/Preferences.h"
#include "editor/bar/ProcessorBarSource.h"

#include <algorithm>

namespace tarvui
{

namespace
{

// Width of the text column that the title, notice and separators span. The right channel box, 358
// + 230, ends exactly at it.
constexpr float columnWidth = 588.0f;
// Shared by the channel box bounds, drawChannelBox and the menu's target area, so all three line
// up.
constexpr float channelRowY = 124.0f;
constexpr float channelRowHeight = 26.0f;

const char* const websiteText = "www.corvane.com";
const char* const websiteAddress = "https://www.corvane.com";
const char* const noticeText = "A passive program equaliser, its JFET amplifier and its output iron, modelled down to the circuit.";

// The texts, offsets and widths are parallel by index. For example, option 2 starts at 136 after
// option 1 ends at 66 + 66, leaving a 4-pixel gap.
const char* const sourceTexts[] = { "MID", "SIDE", "SIDE > MID" };
constexpr float sourceOffsets[] = { 0.0f, 66.0f, 136.0f };
constexpr float sourceWidths[] = { 62.0f, 66.0f, 112.0f };

// Decodes the literal as UTF-8 instead of taking its bytes in the default char encoding.
juce::String text (const char* utf8) { return juce::String (juce::CharPointer_UTF8 (utf8)); }

} // namespace

// Wraps the processor in a ProcessorBarSource, which the overlay then owns.
InfoOverlay::InfoOverlay (tarvshell::TarvelProcessor& processor)
    : InfoOverlay (std::make_unique<ProcessorBarSource> (processor))
{
}

InfoOverlay::InfoOverlay (std::unique_ptr<ChannelRoutingSource> routingSource)
    : source (std::move (routingSource))
{
    // The close button is added hidden. showOverlay makes it visible.
    closeButton.onClick = [this] { onCloseClicked(); };
    addChildComponent (closeButton);

    websiteLink.setButtonText (websiteText);
    websiteLink.setURL (juce::URL (websiteAddress));
    websiteLink.setColour (juce::HyperlinkButton::textColourId, palette::amber);
    websiteLink.setFont (makeUiFont (13.0f, 0.04f), false, juce::Justification::centredRight);
    addAndMakeVisible (websiteLink);

    // The panel area of the embedded layout, until the editor places it.
    setSize (1192, 294);
}

InfoOverlay::~InfoOverlay() = default;

// Centres the card horizontally within the overlay's current width.
float InfoOverlay::cardX() const noexcept
{
    return ((float) getWidth() - cardWidth) * 0.5f;
}

int InfoOverlay::inputChannelCount() const
{
    // At least 1, so a source reporting no inputs is handled like a mono track by paint and
    // mouseDown.
    return std::max (1, source->numInputChannels());
}

juce::Rectangle<float> InfoOverlay::getCardBounds() const noexcept
{
    return { cardX(), cardTop, cardWidth, cardHeight };
}

juce::Rectangle<float> InfoOverlay::getAnalyzerOptionBounds (int i) const noexcept
{
    // Indices outside 0..2 give an empty rectangle instead of reading past the tables. Example: i
    // = 1 starts 170 to the right of textLeft() and is 66 wide.
    if (i < 0 || i > 2)
        return {};
    return { textLeft() + 104.0f + sourceOffsets[i], 93.0f, sourceWidths[i], 28.0f };
}

juce::Rectangle<float> InfoOverlay::getSlopeOptionBounds (bool tilt) const noexcept
{
    // Both slope options share the analyzer row's y of 93. The divider drawn at +356 separates
    // them from the source options.
    return tilt ? juce::Rectangle<float> (textLeft() + 438.0f, 93.0f, 130.0f, 28.0f)
                : juce::Rectangle<float> (textLeft() + 368.0f, 93.0f, 66.0f, 28.0f);
}

juce::Rectangle<float> InfoOverlay::getChannelBoxBounds (ChannelSide side) const noexcept
{
    // Each box starts just after its 52-wide label. LEFT sits at +0 and RIGHT at +306, so the
    // boxes start at +52 and +358.
    return side == ChannelSide::left ? juce::Rectangle<float> (textLeft() + 52.0f, channelRowY, 232.0f, channelRowHeight)
                                     : juce::Rectangle<float> (textLeft() + 358.0f, channelRowY, 230.0f, channelRowHeight);
}

void InfoOverlay::showOverlay()
{
    closeButton.setVisible (true);
    setVisible (true);
    // Recomputes the child bounds, since the width may have changed since the last layout.
    resized();
    repaint();
}

void InfoOverlay::onCloseClicked()
{
    setVisible (false);
}

void InfoOverlay::resized()
{
    // The card's x is rounded once so every integer child bound shares one origin. The size
    // options are 60 wide and 62 apart, so option 2 starts at x0 + 254.
    const int x0 = juce::roundToInt (cardX());

    websiteLink.setBounds (x0 + 414, 34, 200, 20);
    for (int i = 0; i < 3; ++i)
        sizeOptionBounds[i] = { x0 + 130 + 62 * i, 63, 60, 28 };
    closeButton.setBounds (x0 + 518, 256, 96, 28);
}

// Hit tests run in a fixed order: size, slope, analyzer source, channel boxes, then outside the
// card. The first hit returns, so overlapping areas go to the earliest.
void InfoOverlay::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;

    for (int i = 0; i < 3; ++i)
    {
        if (sizeOptionBounds[i].toFloat().contains (p))
        {
            // The editor stores the size and repaints the overlay.
            if (onZoom)
                onZoom (displaySizes[i]);
            return;
        }
    }

    for (const bool tilt : { false, true })
    {
        if (getSlopeOptionBounds (tilt).contains (p))
        {
            // Set before the callback, so the repaint shows the new choice whatever the callback
            // does.
            tiltOn = tilt;
            if (onTilt)
                onTilt (tiltOn);
            repaint();
            return;
        }
    }

    // Pointers let one loop toggle whichever flag matches the clicked option.
    bool* const sourceFlags[] = { &showMid, &showSide, &showSideOverMid };
    for (int i = 0; i < 3; ++i)
    {
        // Disabled options still flip: their flag waits for a stereo routing.
        if (getAnalyzerOptionBounds (i).contains (p))
        {
            *sourceFlags[i] = ! *sourceFlags[i];
            if (onSources)
                onSources (showMid, showSide, showSideOverMid);
            repaint();
            return;
        }
    }

    // Channel boxes respond only with two or more inputs, matching paint, which shows "mono track"
    // otherwise.
    if (inputChannelCount() >= 2)
    {
        for (const auto side : { ChannelSide::left, ChannelSide::right })
        {
            if (getChannelBoxBounds (side).contains (p))
            {
                openChannelMenu (side);
                return;
            }
        }
    }

    // A click inside the card that hits no control does nothing.
    if (! getCardBounds().contains (p))
        setVisible (false);
}

juce::PopupMenu InfoOverlay::makeChannelMenu (ChannelSide side) const
{
    juce::PopupMenu menu;
    const int current = side == ChannelSide::left ? source->channelL() : source->channelR();

    // Item 1 means none and channel i gets id i + 2, because PopupMenu reports 0 for a dismissed
    // menu. With 4 inputs the channels take ids 2 to 5.
    menu.addItem (1, "none", true, current < 0);
    for (int i = 0; i < inputChannelCount(); ++i)
        menu.addItem (i + 2, source->inputChannelName (i), true, i == current);

    return menu;
}

void InfoOverlay::onMonoTrackChosen (ChannelSide side, int result)
{
    // A dismissed menu, result 0, changes nothing.
    if (result <= 0)
        return;

    // Undoes the offset of 2. Result 1 gives −1, meaning none, and result 3 gives channel 1.
    const int c = result - 2;
    // The other side's channel is passed back unchanged, and the processor resolves any clash.
    if (side == ChannelSide::left)
        source->setChannels (c, source->channelR());
    else
        source->setChannels (source->channelL(), c);

    repaint();
}

// The component pointer from ModalCallbackFunction::forComponent is null when the overlay was
// deleted while the menu was open.
void InfoOverlay::channelChosenCallback (int result, InfoOverlay* overlay, ChannelSide side)
{
    if (overlay != nullptr)
        overlay->onMonoTrackChosen (side, result);
}

juce::PopupMenu::Options InfoOverlay::makeChannelMenuOptions (ChannelSide side)
{
    const auto box = getChannelBoxBounds (side);
    // The popup is anchored to the box rounded to whole pixels, converted to screen space, and
    // made at least as wide as the box.
    const juce::Rectangle<int> area (juce::roundToInt (box.getX()), (int) channelRowY, juce::roundToInt (box.getWidth()),
                                     (int) channelRowHeight);

    return juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea (localAreaToGlobal (area)).withMinimumWidth (area.getWidth());
}

void InfoOverlay::openChannelMenu (ChannelSide side)
{
    auto menu = makeChannelMenu (side);
    // The menu is given the overlay's look and feel. Showing it asynchronously lets mouseDown
    // return at once.
    menu.setLookAndFeel (&getLookAndFeel());
    menu.showMenuAsync (makeChannelMenuOptions (side), juce::ModalCallbackFunction::forComponent (channelChosenCallback, this, side));
}

void InfoOverlay::drawOptionItem (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& label, bool on) const
{
    // A chosen option gets a filled 9-pixel dot. Any other option gets an 8-pixel outline in
    // dimmed taupe.
    const float cy = r.getY() + r.getHeight() * 0.5f;
    g.setColour (on ? palette::cream : palette::taupe.withAlpha (0.7f));

    if (on)
        g.fillEllipse (r.getX() + 2.0f, cy - 4.5f, 9.0f, 9.0f);
    else
        g.drawEllipse (r.getX() + 2.5f, cy - 4.0f, 8.0f, 8.0f, 1.0f);

    g.setFont (monoFont (13.5f));
    // The label starts 16 pixels in, and its width is clamped at zero for boxes narrower than the
    // dot.
    g.drawText (label, juce::Rectangle<float> (r.getX() + 16.0f, r.getY(), std::max (0.0f, r.getWidth() - 16.0f), r.getHeight()),
                juce::Justification::centredLeft, true);
}

void InfoOverlay::drawSeparator (juce::Graphics& g, float y) const
{
    g.setColour (palette::overlay::rule);
    g.fillRect (textLeft(), y, columnWidth, 1.0f);
}

void InfoOverlay::drawChannelBox (juce::Graphics& g, juce::Rectangle<float> box, int channel, int n) const
{
    const float x = box.getX(), w = box.getWidth();

    g.setColour (palette::overlay::boxFill);
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (palette::overlay::boxEdge);
    g.drawRoundedRectangle (x + 0.5f, channelRowY + 0.5f, std::max (0.0f, w - 1.0f), channelRowHeight - 1.0f, 3.0f, 1.0f);

    g.setColour (palette::cream);
    g.setFont (monoFont (13.0f));
    // Any channel outside 0..n−1, whether negative for none or beyond the current input count, is
    // shown as "none".
    const auto name = channel >= 0 && channel < n ? source->inputChannelName (channel) : juce::String ("none");
    g.drawText (name, juce::Rectangle<float> (x + 9.0f, channelRowY, std::max (0.0f, w - 18.0f), channelRowHeight),
                juce::Justification::centredLeft, true);

    juce::Path chevron;
    // The chevron's y values are fixed around 137, the centre of the channel row from 124 to 150.
    chevron.startNewSubPath (x + w - 18.0f, 135.0f);
    chevron.lineTo (x + w - 14.0f, 139.5f);
    chevron.lineTo (x + w - 10.0f, 135.0f);
    g.setColour (palette::taupe);
    g.strokePath (chevron, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void InfoOverlay::paint (juce::Graphics& g)
{
    const auto card = getCardBounds();
    const float xf = card.getX(), left = textLeft();
    const auto leftAligned = juce::Justification::centredLeft;

    // A translucent backdrop covers the whole component, then the card is drawn on top.
    g.fillAll (palette::overlay::backdrop.withAlpha (0.82f));

    g.setColour (palette::overlay::cardFill);
    g.fillRoundedRectangle (card, 5.0f);
    g.setColour (palette::overlay::rule);
    g.drawRoundedRectangle (xf + 0.5f, cardTop + 0.5f, cardWidth - 1.0f, cardHeight - 1.0f, 5.0f, 1.0f);

    g.setColour (palette::cream);
    g.setFont (makeUiFont (15.0f, 0.3f));
    g.drawText ("TARVEL PRO", juce::Rectangle<float> (left, 16.0f, columnWidth, 22.0f), leftAligned, true);

    g.setColour (palette::taupe);
    g.setFont (monoFont (12.0f));
    g.drawText (juce::String ("Version ") + "1.0" + " (rev. " + "5.30" + ")",
                juce::Rectangle<float> (left + 300.0f, 16.0f, 288.0f, 22.0f), juce::Justification::centredRight, true);

    g.setFont (makeUiFont (12.0f, 0.03f));
    g.drawText (text (noticeText), juce::Rectangle<float> (left, 36.0f, columnWidth, 16.0f), leftAligned, true);

    drawSeparator (g, 58.0f);

    const auto sectionFont = makeUiFont (12.0f, 0.12f);
    g.setColour (palette::taupe);
    g.setFont (sectionFont);
    g.drawText ("DISPLAY SIZE", juce::Rectangle<float> (left, 62.0f, 104.0f, 30.0f), leftAligned, true);

    // The size equal to zoomPercent is marked. When none matches, no size is marked.
    for (int i = 0; i < 3; ++i)
        drawOptionItem (g, sizeOptionBounds[i].toFloat(), juce::String (displaySizes[i]) + " %",
                        displaySizes[i] == zoomPercent);

    g.setColour (palette::taupe);
    g.setFont (sectionFont);
    g.drawText ("ANALYZER", juce::Rectangle<float> (left, 92.0f, 100.0f, 30.0f), leftAligned, true);

    const bool stereo = source->isStereoRoutingValid();
    const bool sourceFlags[] = { showMid, showSide, showSideOverMid };
    for (int i = 0; i < 3; ++i)
    {
        const auto r = getAnalyzerOptionBounds (i);
        // MID always draws normally. The side options are dimmed without a stereo routing, but
        // their flags are kept and still toggle.
        if (i == 0 || stereo)
        {
            drawOptionItem (g, r, sourceTexts[i], sourceFlags[i]);
            continue;
        }

        // A side signal needs two routed channels.
        const float cy = r.getY() + r.getHeight() * 0.5f;
        g.setColour (palette::taupe.withAlpha (0.3f));
        g.drawEllipse (r.getX() + 2.5f, cy - 4.0f, 8.0f, 8.0f, 1.0f);
        g.setFont (monoFont (13.5f));
        g.drawText (sourceTexts[i], juce::Rectangle<float> (r.getX() + 16.0f, r.getY(), std::max (0.0f, r.getWidth() - 16.0f), r.getHeight()),
                    leftAligned, true);
    }

    g.setColour (palette::overlay::rule);
    // A divider at +356 between the last source option, which ends at +352, and FLAT at +368.
    g.fillRect (left + 356.0f, 99.0f, 1.0f, 16.0f);

    drawOptionItem (g, getSlopeOptionBounds (false), "FLAT", ! tiltOn);
    drawOptionItem (g, getSlopeOptionBounds (true), "+3 dB/OCT", tiltOn);

    g.setColour (palette::taupe);
    g.setFont (sectionFont);
    g.drawText ("LEFT", juce::Rectangle<float> (left, 123.0f, 52.0f, 28.0f), leftAligned, true);
    g.drawText ("RIGHT", juce::Rectangle<float> (left + 306.0f, 123.0f, 52.0f, 28.0f), leftAligned, true);

    const int n = inputChannelCount();
    // With fewer than two inputs the left box area shows "mono track" and no right box is drawn.
    if (n < 2)
    {
        g.setColour (palette::taupe.withAlpha (0.6f));
        g.setFont (monoFont (13.0f));
        g.drawText ("mono track", getChannelBoxBounds (ChannelSide::left), leftAligned, true);
    }
    else
    {
        drawChannelBox (g, getChannelBoxBounds (ChannelSide::left), source->channelL(), n);
        drawChannelBox (g, getChannelBoxBounds (ChannelSide::right), source->channelR(), n);
    }

    // Closes the channel row.
    drawSeparator (g, 158.0f);
}

} // namespace tarvui
