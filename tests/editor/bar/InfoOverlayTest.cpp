/*
 * Tests the info overlay's layout, its close rules, the option callbacks, the mono-track channel
 * menu and its painting. The fixture gives the overlay a fake source, records every zoom, tilt and
 * source callback, and shows the overlay. Each test then sends synthetic presses at points taken
 * from the overlay's own bounds getters. It checks visibility, the recorded callbacks, the calls
 * logged on the fake and painted pixels. The fixed coordinates assume the default size of 1192 by
 * 294.
 */
#include "FakeBarSource.h"

#include "editor/CorvaneLookAndFeel.h"
#include "editor/bar/InfoOverlay.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

using namespace tarvui;

namespace
{

// Fixture shared by every overlay test. The source pointer stays usable until TearDown destroys
// the overlay that owns it.
class InfoOverlayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto fake = std::make_unique<FakeBarSource>();
        // Kept before the move so tests can change the state of the fake the overlay now owns.
        source = fake.get();
        overlay = std::make_unique<InfoOverlay> (std::move (fake));
        overlay->setLookAndFeel (&lookAndFeel);
        overlay->onZoom = [this] (int z) { zooms.push_back (z); };
        overlay->onTilt = [this] (bool t) { tilts.push_back (t); };
        overlay->onSources = [this] (bool m, bool s, bool o) { sources.emplace_back (m, s, o); };
        overlay->showOverlay();
    }

    void TearDown() override
    {
        // The look and feel is detached first, so the overlay is never destroyed still pointing at
        // it.
        overlay->setLookAndFeel (nullptr);
        overlay.reset();
    }

    void press (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        const auto now = juce::Time::getCurrentTime();
        // mouseDown is called directly, with the overlay as both event and origin component and a
        // click count of 1. No real mouse or desktop routing is involved.
        overlay->mouseDown ({ juce::Desktop::getInstance().getMainMouseSource(), p, mods,
                              juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                              juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                              juce::MouseInputSource::defaultTiltY, overlay.get(), overlay.get(), now, p, now, 1, false });
    }

    juce::Image paintOverlay()
    {
        juce::Image image (juce::Image::ARGB, overlay->getWidth(), overlay->getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        // The black fill lets tests measure the translucent backdrop against a known base.
        g.fillAll (juce::Colours::black);
        // paintEntireComponent also draws the children, such as the close button and the link,
        // unlike a bare paint call.
        overlay->paintEntireComponent (g, true);
        return image;
    }

    // Declared first, so the GUI subsystem is set up before the look and feel and overlay, and
    // torn down after them.
    juce::ScopedJuceInitialiser_GUI gui;
    CorvaneLookAndFeel lookAndFeel;
    FakeBarSource* source = nullptr;
    std::unique_ptr<InfoOverlay> overlay;
    std::vector<int> zooms;
    std::vector<bool> tilts;
    std::vector<std::tuple<bool, bool, bool>> sources;
};

} // namespace

TEST_F (InfoOverlayTest, ShowsItselfAndItsCloseButtonLaidOutOnTheCentredCard)
{
    EXPECT_TRUE (overlay->isVisible());
    EXPECT_TRUE (overlay->getCloseButton().isVisible());
    // The card is centred in the 1192 width: (1192 - 640) / 2 = 276. It sits 2 px down and is 290
    // tall inside the 294 height.
    EXPECT_EQ (overlay->getCardBounds(), juce::Rectangle<float> (276.0f, 2.0f, 640.0f, 290.0f));
    // 276 + 518 = 794, and the button's right edge at 890 is 26 px inside the card's right edge at
    // 916. The link ends at the same x.
    EXPECT_EQ (overlay->getCloseButton().getBounds(), juce::Rectangle<int> (794, 256, 96, 28));
    EXPECT_EQ (overlay->getWebsiteLink().getBounds(), juce::Rectangle<int> (690, 34, 200, 20));
    EXPECT_EQ (overlay->getSizeOptionBounds (2), juce::Rectangle<int> (530, 63, 60, 28));
    EXPECT_EQ (overlay->getAnalyzerOptionBounds (2), juce::Rectangle<float> (302.0f + 104.0f + 136.0f, 93.0f, 112.0f, 28.0f));

    // An odd width puts the card on a half pixel; children round it to even.
    overlay->setSize (1193, 294);
    EXPECT_EQ (overlay->getCardBounds().getX(), 276.5f);
    // (1193 - 640) / 2 = 276.5. Children use 276 here, and with 1195 the card x of 277.5 moves
    // them to 278.
    EXPECT_EQ (overlay->getCloseButton().getX(), 276 + 518);
    overlay->setSize (1195, 294);
    EXPECT_EQ (overlay->getCloseButton().getX(), 278 + 518);

    // The button's handler is called directly; hiding leaves the overlay ready for showOverlay.
    overlay->getCloseButton().onClick();
    EXPECT_FALSE (overlay->isVisible());
    overlay->showOverlay();
    EXPECT_TRUE (overlay->isVisible());
}

TEST_F (InfoOverlayTest, APressOutsideTheCardClosesIt)
{
    struct Case
    {
        float x, y;
        bool staysOpen;
    };
    // The card covers x in [276, 916) and y in [2, 292). Left and top edges count as inside, right
    // and bottom as outside.
    const Case cases[] = {
        { 275.0f, 200.0f, false },
        { 916.0f, 200.0f, false },
        { 300.0f, 292.0f, false },
        { 300.0f, 1.0f, false },
        { 276.0f, 200.0f, true },
        { 915.9f, 291.9f, true },
        { 600.0f, 2.0f, true },
    };

    for (const auto& c : cases)
    {
        // A press outside hides the overlay, so each case starts shown again.
        overlay->showOverlay();
        press ({ c.x, c.y });
        EXPECT_EQ (overlay->isVisible(), c.staysOpen) << c.x << ", " << c.y;
    }

    // None of the inside points lands on an option, so no callback may fire.
    EXPECT_TRUE (zooms.empty() && tilts.empty() && sources.empty());
}

TEST_F (InfoOverlayTest, SizeOptionsAskTheEditorAndWaitForIt)
{
    // Option 1 asks for 125 and option 2 for 150. The bottom-right corner of option 0 lies outside
    // its half-open bounds.
    press (overlay->getSizeOptionBounds (1).toFloat().getCentre());
    press (overlay->getSizeOptionBounds (2).toFloat().getTopLeft());
    press (overlay->getSizeOptionBounds (0).toFloat().getBottomRight()); // just outside
    EXPECT_EQ (zooms, (std::vector<int> { 125, 150 }));
    EXPECT_EQ (overlay->zoomPercent, 100); // the editor writes it back

    // With no handler, a press changes nothing and does not close the overlay.
    overlay->onZoom = nullptr;
    press (overlay->getSizeOptionBounds (1).toFloat().getCentre());
    EXPECT_EQ (overlay->zoomPercent, 100);
    EXPECT_TRUE (overlay->isVisible());
}

TEST_F (InfoOverlayTest, SlopeOptionsReportEvenAnUnchangedChoice)
{
    const auto flat = overlay->getSlopeOptionBounds (false).getCentre();
    const auto tilt = overlay->getSlopeOptionBounds (true).getCentre();

    // Pressing the already-chosen flat option reports again, with the right button counting too.
    // That gives the two false entries.
    press (flat);
    press (flat, juce::ModifierKeys::rightButtonModifier);
    EXPECT_FALSE (overlay->tiltOn);
    press (tilt);
    EXPECT_EQ (tilts, (std::vector<bool> { false, false, true }));
    EXPECT_TRUE (overlay->tiltOn);

    overlay->onTilt = nullptr;
    press (flat);
    EXPECT_FALSE (overlay->tiltOn); // the flag still changes
}

// Options 0, 1 and 2 are mid, side and side over mid. Each press flips one flag and reports all
// three. The trace shows the overlay starts with only mid on.
TEST_F (InfoOverlayTest, SourcesFlipIndependentlyEvenWhenDrawnDisabled)
{
    source->inputs = 1; // no side signal: SIDE and SIDE > MID are drawn disabled

    press (overlay->getAnalyzerOptionBounds (1).getCentre());
    press (overlay->getAnalyzerOptionBounds (0).getCentre(), juce::ModifierKeys::rightButtonModifier);
    press (overlay->getAnalyzerOptionBounds (2).getCentre());
    press (overlay->getAnalyzerOptionBounds (1).getCentre());

    using Flags = std::tuple<bool, bool, bool>;
    EXPECT_EQ (sources, (std::vector<Flags> { { true, true, false }, { false, true, false }, { false, true, true }, { false, false, true } }));

    press (overlay->getAnalyzerOptionBounds (2).getCentre());
    EXPECT_FALSE (overlay->showMid || overlay->showSide || overlay->showSideOverMid); // all may be off
    // Painting is exercised with every source off and the side options disabled.
    paintOverlay();
}

TEST_F (InfoOverlayTest, AMonoTrackHasNoChannelBoxes)
{
    source->inputs = 1;
    // With one input the boxes take no presses: no menu, no setChannels call and no closing.
    press (overlay->getChannelBoxBounds (InfoOverlay::ChannelSide::left).getCentre());
    press (overlay->getChannelBoxBounds (InfoOverlay::ChannelSide::right).getCentre());
    EXPECT_TRUE (overlay->isVisible());
    EXPECT_TRUE (source->channelCalls.empty());

    const auto image = paintOverlay();
    const auto box = overlay->getChannelBoxBounds (InfoOverlay::ChannelSide::right);
    // The box centre shows the plain card fill, the same colour as the card pixel in
    // PaintsAtItsDefaultSize, so no box is drawn.
    EXPECT_EQ (image.getPixelAt ((int) box.getCentreX(), (int) box.getCentreY()), juce::Colour (0xff17191c));
}

TEST_F (InfoOverlayTest, TheChannelMenuListsNoneAndEveryInputChannel)
{
    source->inputs = 4;
    source->left = -1;
    source->right = 2;

    struct Expected
    {
        int id;
        const char* text;
        bool ticked;
    };
    // Item ids are 1 for none and channel + 2 for channels. Left -1 ticks none.
    const Expected leftItems[] = { { 1, "none", true }, { 2, "ch. 1", false }, { 3, "ch. 2", false }, { 4, "ch. 3", false }, { 5, "ch. 4", false } };

    const auto leftMenu = overlay->makeChannelMenu (InfoOverlay::ChannelSide::left);
    int i = 0;
    for (juce::PopupMenu::MenuItemIterator it (leftMenu); it.next(); ++i)
    {
        ASSERT_LT (i, 5);
        EXPECT_EQ (it.getItem().itemID, leftItems[i].id);
        EXPECT_EQ (it.getItem().text, leftItems[i].text);
        EXPECT_EQ (it.getItem().isTicked, leftItems[i].ticked);
        EXPECT_TRUE (it.getItem().isEnabled);
    }
    EXPECT_EQ (i, 5);

    const auto rightMenu = overlay->makeChannelMenu (InfoOverlay::ChannelSide::right);
    int ticked = -1;
    for (juce::PopupMenu::MenuItemIterator it (rightMenu); it.next();)
        if (it.getItem().isTicked)
            ticked = it.getItem().itemID;
    // Right channel 2 maps to id 2 + 2 = 4.
    EXPECT_EQ (ticked, 4);

    // A channel beyond a bus that shrank ticks nothing; the box reads "none".
    source->right = 6;
    const auto shrunkMenu = overlay->makeChannelMenu (InfoOverlay::ChannelSide::right);
    for (juce::PopupMenu::MenuItemIterator it (shrunkMenu); it.next();)
        EXPECT_FALSE (it.getItem().isTicked);
}

TEST_F (InfoOverlayTest, TheChannelMenuOpensUnderItsBoxAndAsWideAsIt)
{
    // Inside content scaled by the display size, as in the editor.
    juce::Component content;
    content.setBounds (0, 0, overlay->getWidth(), overlay->getHeight());
    content.addAndMakeVisible (*overlay);

    for (const float scale : { 1.0f, 1.25f, 1.5f })
    {
        // Only the parent is scaled. The target area must follow it into screen space while the
        // width stays in the box's own units.
        content.setTransform (juce::AffineTransform::scale (scale));

        for (const auto side : { InfoOverlay::ChannelSide::left, InfoOverlay::ChannelSide::right })
        {
            SCOPED_TRACE (juce::String (scale) + (side == InfoOverlay::ChannelSide::left ? " left" : " right"));
            const auto box = overlay->getChannelBoxBounds (side).toNearestInt();
            const auto options = overlay->makeChannelMenuOptions (side);

            EXPECT_EQ (options.getTargetComponent(), overlay.get());
            EXPECT_EQ (options.getTargetScreenArea(), overlay->localAreaToGlobal (box));
            // The menu lays itself out in its target's units (the screen area divided
            // by the target's scale), so the box's own width is the one to ask for.
            EXPECT_EQ (options.getMinimumWidth(), box.getWidth());
        }
    }

    // Leaves the overlay without a parent before the local content goes out of scope.
    content.removeChildComponent (overlay.get());
}

TEST_F (InfoOverlayTest, AChosenChannelGoesToTheRoutingWithTheOtherSideKept)
{
    // A result of 0 means the menu was dismissed. It and negative ids are ignored.
    overlay->onMonoTrackChosen (InfoOverlay::ChannelSide::left, 0); // dismissed
    overlay->onMonoTrackChosen (InfoOverlay::ChannelSide::left, -1);
    EXPECT_TRUE (source->channelCalls.empty());

    overlay->onMonoTrackChosen (InfoOverlay::ChannelSide::left, 1); // "none"
    overlay->onMonoTrackChosen (InfoOverlay::ChannelSide::right, 2);
    overlay->onMonoTrackChosen (InfoOverlay::ChannelSide::left, 3);

    using Call = std::pair<int, int>;
    // Starting from left 0, right 1: id 1 sets left to -1 (-1, 1); id 2 on the right gives channel
    // 0 (-1, 0); id 3 on the left gives channel 1 (1, 0). The other side is carried from the
    // current state each time.
    EXPECT_EQ (source->channelCalls, (std::vector<Call> { { -1, 1 }, { -1, 0 }, { 1, 0 } }));
}

TEST_F (InfoOverlayTest, PaintsAtItsDefaultSize)
{
    auto image = paintOverlay();
    EXPECT_EQ (image.getWidth(), 1192);
    EXPECT_EQ (image.getHeight(), 294);

    // Backdrop over black: 0xff0a0d12 at 82 %; the card's own fill inside it.
    const auto backdrop = image.getPixelAt (100, 100);
    // At 82 % over black, red should be about 10 × 0.82 ≈ 8.2 and blue about 18 × 0.82 ≈ 14.8. The
    // 1.5 tolerance allows for rounding.
    EXPECT_NEAR (backdrop.getRed(), 0x0a * 0.82, 1.5);
    EXPECT_NEAR (backdrop.getBlue(), 0x12 * 0.82, 1.5);
    EXPECT_EQ (image.getPixelAt (300, 200), juce::Colour (0xff17191c));
    EXPECT_EQ (image.getPixelAt (400, 58), juce::Colour (0xff3a3e44)); // separator

    // The chosen size is marked with a filled dot, the others with a ring.
    const auto dotAt = [&] (juce::Rectangle<int> r) { return image.getPixelAt (r.getX() + 6, r.getCentreY()); };
    EXPECT_GT (dotAt (overlay->getSizeOptionBounds (0)).getBrightness(), 0.8f);
    EXPECT_LT (dotAt (overlay->getSizeOptionBounds (1)).getBrightness(), 0.3f);
    overlay->zoomPercent = 125;
    image = paintOverlay();
    EXPECT_LT (dotAt (overlay->getSizeOptionBounds (0)).getBrightness(), 0.3f);
    EXPECT_GT (dotAt (overlay->getSizeOptionBounds (1)).getBrightness(), 0.8f);

    // Bus sizes from none to eight, with left at 7 out of range on most. Only checks that painting
    // copes.
    for (const int inputs : { 0, 1, 2, 8 })
    {
        source->inputs = inputs;
        source->left = 7;
        paintOverlay();
    }

    // Sizes below and above the default must paint at the requested width.
    for (const auto size : { juce::Point<int> (600, 100), juce::Point<int> (2000, 400) })
    {
        overlay->setSize (size.x, size.y);
        image = paintOverlay();
        EXPECT_EQ (image.getWidth(), size.x);
    }
}
