#pragma once

#include "editor/bar/ChannelRoutingSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tarvshell
{
class TarvelProcessor;
}

namespace tarvui
{

// The information overlay: over the panel area, a darkened backdrop and a
// centred card with the product's name and version, the display size, the
// analyser's sources and slope, and the input channels that feed the two
// processing paths. It keeps its own copy of the display and analyser options for
// drawing and hands every change to the editor through its callbacks; the
// channel choice goes straight to the processor's routing. Message thread only.
class InfoOverlay : public juce::Component
{
public:
    enum class ChannelSide
    {
        left,
        right
    };

    static constexpr float cardWidth = 640.0f;
    static constexpr float cardHeight = 290.0f;
    static constexpr float cardTop = 2.0f;

    explicit InfoOverlay (tarvshell::TarvelProcessor& processor);
    explicit InfoOverlay (std::unique_ptr<ChannelRoutingSource> source);
    ~InfoOverlay() override;

    // Set by the editor: display size in per cent; slope (true = +3 dB per
    // octave); sources mid, side, side above mid.
    std::function<void (int)> onZoom;
    std::function<void (bool)> onTilt;
    std::function<void (bool, bool, bool)> onSources;

    // Written by the editor from the preferences; after that the overlay alone
    // changes the slope and source flags, and the editor the display size.
    int zoomPercent = 100;
    bool tiltOn = true;
    bool showMid = true;
    bool showSide = false;
    bool showSideOverMid = false;

    // Shows the overlay with its options as they are.
    void showOverlay();

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // The channel menu of one side: "none" (id 1) and every input channel i
    // (id i + 2), the side's current channel ticked.
    juce::PopupMenu makeChannelMenu (ChannelSide side) const;

    // Where the channel menu of one side opens: under its box on screen, and at
    // least as wide as the box (the menu measures in the overlay's units).
    juce::PopupMenu::Options makeChannelMenuOptions (ChannelSide side);

    // The channel menu's result: 0 or less (dismissed) does nothing; otherwise
    // the side's channel becomes result − 2, −1 being none.
    void onMonoTrackChosen (ChannelSide side, int result);

    // Geometry in the overlay's own coordinates, from its width.
    juce::Rectangle<float> getCardBounds() const noexcept;
    juce::Rectangle<float> getAnalyzerOptionBounds (int i) const noexcept;
    juce::Rectangle<float> getSlopeOptionBounds (bool tilt) const noexcept;
    juce::Rectangle<float> getChannelBoxBounds (ChannelSide side) const noexcept;
    juce::Rectangle<int> getSizeOptionBounds (int i) const noexcept { return sizeOptionBounds[i]; }

    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    juce::HyperlinkButton& getWebsiteLink() noexcept { return websiteLink; }

private:
    static void channelChosenCallback (int result, InfoOverlay* overlay, ChannelSide side);

    float cardX() const noexcept;
    float textLeft() const noexcept { return cardX() + 26.0f; }
    int inputChannelCount() const;

    void onCloseClicked();
    void openChannelMenu (ChannelSide side);
    void drawOptionItem (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, bool on) const;
    void drawSeparator (juce::Graphics& g, float y) const;
    void drawChannelBox (juce::Graphics& g, juce::Rectangle<float> box, int channel, int n) const;

    std::unique_ptr<ChannelRoutingSource> source;
    juce::TextButton closeButton { "CLOSE" };
    juce::Rectangle<int> sizeOptionBounds[3];
    juce::HyperlinkButton websiteLink;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoOverlay)
};

} // namespace tarvui
