/*
 * Tests that drive the editor's SystemBar and InfoOverlay against a real TarvelProcessor and check
 * the results on the processor's parameters, state tree, router and engine. The fixture registers
 * a HostLog as a processor listener, so host.collapsed() can show which parameter changes reached
 * the host. Its helpers read a parameter in its own units, set the bus layout, and feed sine
 * blocks through processBlock. Each test makes its bar or overlay itself, and the bar's tick() is
 * what pulls processor changes into what the bar shows.
 */
#include "../PanelTestSupport.h"

#include "editor/bar/InfoOverlay.h"
#include "editor/bar/SystemBar.h"
#include "processor/TarvelProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarvui;

namespace
{

class BarOnProcessorTest : public ::testing::Test
{
protected:
    // TearDown runs before the members are destroyed, so the processor no longer points at host
    // when host, declared last, is destroyed first.
    void SetUp() override { processor.addListener (&host); }
    void TearDown() override { processor.removeListener (&host); }

    juce::ValueTree state() { return processor.getParameterState().state; }

    // Maps the normalised 0..1 value back to the parameter's range, so a switch reads exactly 0 or
    // 1 and midLevel reads 1.18.
    float plain (const char* id)
    {
        auto& p = *processor.getParameterState().getParameter (id);
        return p.convertFrom0to1 (p.getValue());
    }

    // Input and output get the same set; a failed ASSERT here returns from this helper only, and
    // the test then carries on.
    void setBus (const juce::AudioChannelSet& set)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        ASSERT_TRUE (processor.setBusesLayout (layout));
    }

    // 480 samples at 48 kHz hold exactly ten 1 kHz periods, so restarting the phase at i = 0 in
    // each block still gives a continuous sine on both channels.
    void playSine (float amplitude, int blocks)
    {
        juce::AudioBuffer<float> buffer (2, 480);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 480; ++i)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / 48000.0));
            processor.processBlock (buffer, midi);
        }
    }

    // Declared before the processor, so JUCE is set up before the processor is built and is torn
    // down after it.
    juce::ScopedJuceInitialiser_GUI gui;
    tarvshell::TarvelProcessor processor;
    panelTest::HostLog host;
};

} // namespace

TEST_F (BarOnProcessorTest, TheEconomySwitchIsAPlainChangeAndTheTickShowsIt)
{
    SystemBar bar (&processor);
    processor.prepareToPlay (48000.0, 480);
    bar.tick();

    bar.mouseDown (panelTest::mouseAt (bar, { 1000.0f, 20.0f }));
    EXPECT_EQ (plain ("economy"), 1.0f);
    EXPECT_EQ (host.collapsed(), (std::vector<std::string> { "set economy" })); // no gesture

    // The latency check below comes only after four silent blocks have gone through processBlock.
    playSine (0.0f, 4); // the engine switches path and its latency on the audio thread
    EXPECT_EQ (bar.tick(), 1 << 6);
    EXPECT_EQ (processor.getEngine().getLatency(), 4);

    bar.mouseDown (panelTest::mouseAt (bar, { 1000.0f, 20.0f }));
    EXPECT_EQ (plain ("economy"), 0.0f);
}

TEST_F (BarOnProcessorTest, TheSelectorAndTheProgramMenuActOnTheProcessor)
{
    SystemBar bar (&processor);

    bar.mouseDown (panelTest::mouseAt (bar, { 910.0f, 20.0f }));
    EXPECT_EQ ((int) state().getProperty ("stereoMode"), 1);
    EXPECT_EQ (processor.getRouter().getPendingWord(), 33u | (1u << 8));
    bar.tick();
    EXPECT_EQ (bar.getChannelText(), "M S");

    // The menu id is one more than the program index: choosing 5 selects program 4.
    bar.onProgramChosen (5);
    EXPECT_EQ (processor.getCurrentProgram(), 4);
    EXPECT_FLOAT_EQ (plain ("midLevel"), 1.18f);
    EXPECT_EQ (bar.tick() & (1 << 2), 1 << 2);
    EXPECT_EQ (bar.getProgramName(), processor.getProgramName (4));
}

TEST_F (BarOnProcessorTest, AFullScaleSineAtPlus18DbuHoldsPlus18OnTheInputMeter)
{
    SystemBar bar (&processor);
    processor.prepareToPlay (48000.0, 480);
    playSine (1.0f, 20);
    bar.tick();

    EXPECT_EQ (holdReadingText (bar.getInputMeter().holdDb), "+18.0");
    EXPECT_NEAR (bar.getInputMeter().levelDb[1], 18.0, 0.05);
    EXPECT_GT (bar.overPeak, 0.5f);
    EXPECT_EQ (bar.getChannelText(), "L R");
}

TEST_F (BarOnProcessorTest, TheOverlaysChannelChoiceReachesTheRouting)
{
    InfoOverlay overlay (processor);
    EXPECT_EQ (overlay.makeChannelMenu (InfoOverlay::ChannelSide::left).getNumItems(), 3);

    // Item 1 of the three-item menu is "none": the left side becomes -1 and the right side stays
    // on channel 1.
    overlay.onMonoTrackChosen (InfoOverlay::ChannelSide::left, 1); // "none"
    EXPECT_EQ (processor.getChannelL(), -1);
    EXPECT_EQ (processor.getChannelR(), 1);
    EXPECT_EQ (processor.getRouter().getPendingWord(), 2u << 4);

    SystemBar bar (&processor);
    bar.tick();
    EXPECT_EQ (bar.getChannelText(), "L R");

    // The same channel on both sides: the processor swaps.
    overlay.onMonoTrackChosen (InfoOverlay::ChannelSide::left, 2);
    overlay.onMonoTrackChosen (InfoOverlay::ChannelSide::right, 2);
    EXPECT_EQ (processor.getChannelL(), 1);
    EXPECT_EQ (processor.getChannelR(), 0);
}

TEST_F (BarOnProcessorTest, AMonoBusShowsMonoEverywhere)
{
    // The layout is set before the bar and the overlay are made, so both of them are built against
    // a mono bus.
    setBus (juce::AudioChannelSet::mono());
    SystemBar bar (&processor);
    InfoOverlay overlay (processor);
    bar.tick();

    EXPECT_EQ (bar.getChannelText(), "MONO");
    bar.mouseDown (panelTest::mouseAt (bar, { 950.0f, 20.0f }));
    EXPECT_EQ ((int) state().getProperty ("stereoMode"), 0);

    overlay.showOverlay();
    overlay.mouseDown (panelTest::mouseAt (overlay, overlay.getChannelBoxBounds (InfoOverlay::ChannelSide::left).getCentre()));
    EXPECT_TRUE (overlay.isVisible());

    // These paints make no assertions; they only check that painting a mono layout does not crash.
    juce::Image image (juce::Image::ARGB, 1192, 294, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    overlay.paintEntireComponent (g, true);
    juce::Image barImage (juce::Image::ARGB, 1192, 44, true, juce::SoftwareImageType());
    juce::Graphics gb (barImage);
    bar.paint (gb);
}

TEST_F (BarOnProcessorTest, ChannelNamesComeFromTheBus)
{
    setBus (juce::AudioChannelSet::create5point1());
    InfoOverlay overlay (processor);

    const auto menu = overlay.makeChannelMenu (InfoOverlay::ChannelSide::right);
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().text);

    // A 5.1 set has six channels, which with "none" gives seven menu items.
    ASSERT_EQ (texts.size(), 7);
    EXPECT_EQ (texts[0], "none");
    EXPECT_EQ (texts[1], processor.getInputChannelName (0));
    EXPECT_TRUE (texts[1].startsWith ("ch. 1 ("));
}
