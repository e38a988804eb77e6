/*
 * Tests the top bar. It covers hit zones, repainting driven by ticks, the meters' levels and
 * holds, clicks and callbacks, the stereo selector, the program menu, tooltips and painting. The
 * fixture gives the bar a fake source it owns and keeps a raw pointer to change its state. Each
 * tick reads the source and returns a bit mask of zones that need repainting. Presses, moves and
 * exits are sent as synthetic events, and paintBar draws only the bar's own paint.
 */
#include "FakeBarSource.h"

#include "editor/CorvaneLookAndFeel.h"
#include "editor/bar/MeterLevels.h"
#include "editor/bar/SystemBar.h"
#include "editor/Palette.h"
#include "processor/SignalRouter.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tarvui;

namespace
{

// Sets bit z for each zone, matching the mask tick returns. Example: zones 3 and 4 give 0b11000 =
// 24.
int zonesMask (std::initializer_list<int> zones)
{
    int mask = 0;
    for (int z : zones)
        mask |= 1 << z;
    return mask;
}

class SystemBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto fake = std::make_unique<FakeBarSource>();
        source = fake.get();
        bar = std::make_unique<SystemBar> (std::move (fake));
        bar->setLookAndFeel (&lookAndFeel);
    }

    void TearDown() override
    {
        bar->setLookAndFeel (nullptr);
        bar.reset();
    }

    juce::MouseEvent event (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), p, mods, juce::MouseInputSource::defaultPressure,
                 juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                 juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                 bar.get(), bar.get(), now, p, now, 1, false };
    }

    void press (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        // mouseDown is called directly, without desktop routing.
        bar->mouseDown (event (p, mods));
    }

    juce::Image paintBar()
    {
        juce::Image image (juce::Image::ARGB, bar->getWidth(), bar->getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        // Only paint runs, so no children are drawn. The image starts transparent, which works
        // because the bar reports itself opaque.
        bar->paint (g);
        return image;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    CorvaneLookAndFeel lookAndFeel;
    FakeBarSource* source = nullptr;
    std::unique_ptr<SystemBar> bar;
};

} // namespace

TEST_F (SystemBarTest, ZonesAreHalfOpenRectanglesInOrder)
{
    EXPECT_EQ (bar->getWidth(), 1192);
    EXPECT_EQ (bar->getHeight(), 44);
    EXPECT_TRUE (bar->isOpaque());

    // Zone 0 means no zone and 9 lies past the last one; neither has bounds.
    EXPECT_TRUE (SystemBar::getZoneBounds (0).isEmpty());
    EXPECT_TRUE (SystemBar::getZoneBounds (9).isEmpty());
    EXPECT_EQ (SystemBar::getZoneBounds (5), juce::Rectangle<float> (838.0f, 8.0f, 140.0f, 28.0f));

    struct Case
    {
        float x, y;
        int zone;
    };
    // Zones are half-open: for example zone 1 spans x [10, 198) and y [4, 40), zone 5 spans x
    // [838, 978). The gaps between zones, such as 1146 to 1148, belong to none.
    const Case cases[] = {
        { 10.0f, 4.0f, 1 },
        { 9.9f, 20.0f, 0 },
        { 197.9f, 39.9f, 1 },
        { 198.0f, 20.0f, 0 },
        { 202.0f, 8.0f, 2 },
        { 300.0f, 7.9f, 0 },
        { 300.0f, 36.0f, 0 },
        { 414.0f, 2.0f, 3 },
        { 615.9f, 41.9f, 3 },
        { 616.0f, 20.0f, 0 },
        { 626.0f, 20.0f, 4 },
        { 500.0f, 42.0f, 0 },
        { 838.0f, 20.0f, 5 },
        { 977.9f, 20.0f, 5 },
        { 978.0f, 20.0f, 0 },
        { 982.0f, 8.0f, 6 },
        { 1113.9f, 20.0f, 0 },
        { 1114.0f, 6.0f, 7 },
        { 1146.0f, 20.0f, 0 },
        { 1148.0f, 20.0f, 8 },
        { 1179.9f, 37.9f, 8 },
        { 1180.0f, 20.0f, 0 },
        { -1.0f, -1.0f, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SystemBar::findZoneAt ({ c.x, c.y }), c.zone) << c.x << ", " << c.y;
}

TEST_F (SystemBarTest, TicksRepaintOnlyTheZonesWhoseContentChanged)
{
    // First tick: the program, stereo-mode and economy keys start unset.
    EXPECT_EQ (bar->tick(), zonesMask ({ 2, 5, 6 }));
    EXPECT_EQ (bar->getProgramName(), "P0");
    EXPECT_EQ (bar->tick(), 0);

    source->inputPeaks = { 0.5f, 0.5f };
    // The fake clears peaks when they are taken, so the next tick sees silence and the bars start
    // to fall.
    EXPECT_EQ (bar->tick(), zonesMask ({ 3, 4 }));
    EXPECT_EQ (bar->tick(), zonesMask ({ 3, 4 })); // falling
    // Far more ticks than the 60 a fall from full scale needs, so every bar settles on the floor.
    for (int i = 0; i < 400; ++i)
        bar->tick();
    EXPECT_EQ (bar->tick(), 0); // at rest on the floor

    source->economy = true;
    EXPECT_EQ (bar->tick(), zonesMask ({ 6 }));
    // A latency change alone repaints the economy zone, since the zone's key includes the latency.
    source->values.latencySamples = 12;
    EXPECT_EQ (bar->tick(), zonesMask ({ 6 }));

    source->current = 4;
    EXPECT_EQ (bar->tick(), zonesMask ({ 2 }));
    EXPECT_EQ (bar->getProgramName(), "P4");

    source->mode = 1;
    // The mode change relabels both meters and moves the selector's mark.
    EXPECT_EQ (bar->tick(), zonesMask ({ 3, 4, 5 })); // labels "M S" and the selector
    EXPECT_EQ (bar->getChannelText(), "M S");

    source->inputs = 1;
    // Dropping to one input gives "MONO", which again touches both meters and the selector.
    EXPECT_EQ (bar->tick(), zonesMask ({ 3, 4, 5 }));
    EXPECT_EQ (bar->getChannelText(), "MONO");
}

TEST_F (SystemBarTest, FullScaleAtPlus18DbuFillsTheInputBarsToTheMark)
{
    const float fullScale = fullScaleVolts (18.0f);
    source->inputPeaks = { fullScale, fullScale };
    source->outputPeaks = { 0.5f, 1.0f };
    bar->tick();

    const auto& in = bar->getInputMeter();
    EXPECT_NEAR (in.levelDb[0], 18.0, 1e-5);
    EXPECT_NEAR (in.levelDb[1], 18.0, 1e-5);
    EXPECT_EQ (holdReadingText (in.holdDb), "+18.0");
    // Output peaks read in dBFS, so the 1.0 peak puts the output hold at 0.
    EXPECT_NEAR (bar->getOutputMeter().holdDb, 0.0, 1e-9);
    EXPECT_FLOAT_EQ (bar->overPeak, 1.0f);

    // The editor's refresh takes the over peak; later ticks keep the largest.
    bar->overPeak = 0.0f;
    source->outputPeaks = { 0.25f, 0.0f };
    bar->tick();
    source->outputPeaks = { 0.125f, 0.0f };
    bar->tick();
    // The larger of 0.25 and 0.125 is kept.
    EXPECT_FLOAT_EQ (bar->overPeak, 0.25f);
}

TEST_F (SystemBarTest, TheUnprocessedChannelOfATwoChannelBusNeverRaisesTheHolds)
{
    source->right = -1; // only "channelL"
    source->inputPeaks = { 0.01f, 0.0f };
    source->outputPeaks = { 0.1f, 0.0f };
    // Right -1 leaves one path on a two-channel bus, so the second slots come from the unrouted
    // cell.
    source->routerPeaks[tarvshell::SignalRouter::peakUnrouted] = 0.9f;
    bar->tick();

    EXPECT_EQ (bar->getChannelText(), "L R");
    EXPECT_NEAR (bar->getOutputMeter().levelDb[1], 20.0 * std::log10 (0.9), 1e-5);
    // 0.1 → -20 dBFS from slot 0. The 0.9 in slot 1, about -0.92 dBFS, is shown but not held.
    EXPECT_NEAR (bar->getOutputMeter().holdDb, -20.0, 1e-5); // slot 0's reading only
    // The input hold likewise comes from slot 0's 0.01 V only.
    EXPECT_NEAR (bar->getInputMeter().holdDb, peakVoltsToDbu (0.01), 1e-5);
}

TEST_F (SystemBarTest, ClicksOnTheZones)
{
    int info = 0, curve = 0, calibration = 0;

    // Empty callbacks do nothing.
    for (int z : { 1, 7, 8 })
        press (SystemBar::getZoneBounds (z).getCentre());

    bar->onInfo = [&] { ++info; };
    bar->onCurve = [&] { ++curve; };
    bar->onCalibration = [&] { ++calibration; };

    press ({ 100.0f, 20.0f });
    press ({ 1130.0f, 20.0f }, juce::ModifierKeys::rightButtonModifier); // any button
    press ({ 1160.0f, 20.0f });
    // x 1147 falls in the gap between zone 7, which ends before 1146, and zone 8, which starts at
    // 1148.
    press ({ 1147.0f, 20.0f }); // between the buttons
    EXPECT_EQ (info, 1);
    EXPECT_EQ (curve, 1);
    EXPECT_EQ (calibration, 1);

    // Meter clicks reset the holds.
    source->inputPeaks = { 1.0f, 1.0f };
    source->outputPeaks = { 1.0f, 1.0f };
    bar->tick();
    // Zone 3 (input meter) resets only the input hold. Zone 4 at x 700 resets the output hold.
    press ({ 500.0f, 20.0f });
    EXPECT_EQ (bar->getInputMeter().holdDb, meterFloorDb);
    EXPECT_EQ (bar->getOutputMeter().holdDb, 0.0);
    press ({ 700.0f, 20.0f });
    EXPECT_EQ (bar->getOutputMeter().holdDb, meterFloorDb);
    EXPECT_GT (bar->getOutputMeter().levelDb[0], -1.0); // the bars stay

    // The economy switch flips the parameter; its zone repaints on the next tick.
    press ({ 1000.0f, 20.0f });
    // The fake applies each setEconomy call, so the second press reads true and asks for false.
    press ({ 1000.0f, 20.0f });
    EXPECT_EQ (source->economyCalls, (std::vector<bool> { true, false }));
}

TEST_F (SystemBarTest, TheSelectorChoosesAModeOnlyWithAValidStereoRouting)
{
    // Offsets from 838 are 62, 100 and 61.9, which give modes 1, 2 and 0.
    press ({ 900.0f, 20.0f });
    press ({ 938.0f, 20.0f });
    press ({ 899.9f, 20.0f });
    EXPECT_EQ (source->modeCalls, (std::vector<int> { 1, 2, 0 }));

    source->modeCalls.clear();
    source->right = -1;
    // right -1 makes the routing invalid, so the selector ignores the press.
    press ({ 950.0f, 20.0f });
    EXPECT_TRUE (source->modeCalls.empty());

    // Invalid routing: MONO underlined even though the state says MID.
    source->mode = 1;
    source->inputs = 1;
    const auto image = paintBar();
    // These are the middles of the first segment [0, 62) and the second [62, 100). Row 32 is where
    // the underline is checked.
    const int monoCentre = 838 + 31, midCentre = 838 + 62 + 19;
    EXPECT_GT (image.getPixelAt (monoCentre, 32).getBrightness(), 0.8f);
    EXPECT_LT (image.getPixelAt (midCentre, 32).getBrightness(), 0.3f);
}

TEST_F (SystemBarTest, TheProgramMenuTicksTheCurrentProgramAndSelectsTheChosenOne)
{
    source->current = 3;
    const auto menu = bar->makeProgramMenu();

    int count = 0;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // Ids are the program index plus 1, so 0 stays free for a dismissed menu.
        EXPECT_EQ (item.itemID, count + 1);
        EXPECT_EQ (item.text, "P" + juce::String (count));
        EXPECT_TRUE (item.isEnabled);
        EXPECT_EQ (item.isTicked, count == 3);
        ++count;
    }
    EXPECT_EQ (count, 31);

    bar->onProgramChosen (0); // dismissed
    EXPECT_TRUE (source->programCalls.empty());
    // Id 5 selects program 5 - 1 = 4.
    bar->onProgramChosen (5);
    EXPECT_EQ (source->programCalls, (std::vector<int> { 4 }));
}

TEST_F (SystemBarTest, HoverAndTooltips)
{
    // Only zones 7 and 8 have tooltips, and their text follows the flags the editor sets.
    EXPECT_EQ (bar->getTooltip(), "");

    bar->mouseMove (event ({ 1130.0f, 20.0f }));
    EXPECT_EQ (bar->getHoveredZone(), 7);
    EXPECT_EQ (bar->getTooltip(), "Show response curve");
    bar->curveVisible = true;
    EXPECT_EQ (bar->getTooltip(), "Hide response curve");

    bar->mouseMove (event ({ 1160.0f, 20.0f }));
    EXPECT_EQ (bar->getTooltip(), "Open calibration panel");
    bar->calibrationShown = true;
    EXPECT_EQ (bar->getTooltip(), "Close calibration panel");

    bar->mouseMove (event ({ 100.0f, 20.0f }));
    EXPECT_EQ (bar->getHoveredZone(), 1);
    EXPECT_EQ (bar->getTooltip(), "");

    // Leaving the bar clears the hovered zone back to 0.
    bar->mouseExit (event ({ 100.0f, 50.0f }));
    EXPECT_EQ (bar->getHoveredZone(), 0);
}

TEST_F (SystemBarTest, PaintsEveryStateAtItsDefaultSize)
{
    auto image = paintBar();
    // The bottom row at y 43 is the separator line.
    EXPECT_EQ (image.getPixelAt (600, 43), palette::bar::separator);
    EXPECT_EQ (image.getPixelAt (450, 25), palette::bar::background); // an empty input bar

    // Hot input (+25 dBu over a +18 mark), mid/side labels, economy, both buttons on.
    const double hot = 25.0;
    source->mode = 1;
    source->economy = true;
    source->values.latencySamples = 1;
    // Peak volts of a sine at +25 dBu: √2 × 0.7745967 × 10^(25/20).
    source->inputPeaks = { (float) (std::sqrt (2.0) * 0.7745967 * std::pow (10.0, hot / 20.0)), 0.0f };
    source->routerPeaks[tarvshell::SignalRouter::peakSideIn] = 0.1f;
    source->routerPeaks[tarvshell::SignalRouter::peakMidOut] = 0.5f;
    source->routerPeaks[tarvshell::SignalRouter::peakSideOut] = 0.25f;
    bar->tick();
    bar->curveVisible = true;
    bar->calibrationShown = true;

    // Hovers over each zone in turn so every hover state is painted.
    for (float x : { 0.0f, 100.0f, 300.0f, 500.0f, 700.0f, 900.0f, 1000.0f, 1130.0f, 1160.0f })
    {
        bar->mouseMove (event ({ x, 20.0f }));
        image = paintBar();
    }

    // The input bar is blue up to the mark and red above it.
    const float x = 414.0f, barW = 142.0f;
    // meterPosition(18, -30, 30, 414, 142) = 414 + 113.6 = 527.6, truncated to 527.
    const int markX = (int) meterPosition (18.0, -30.0, 30.0, x, barW);
    EXPECT_EQ (image.getPixelAt (markX - 10, 2 + 20), palette::bar::midBlue);
    EXPECT_EQ (image.getPixelAt (markX + 6, 2 + 20), palette::bar::red);
    // The second output bar of a mid/side pair is sand.
    EXPECT_EQ (image.getPixelAt (630, 2 + 25), palette::bar::sideSand);

    // A two-channel bus with one path draws the missing channel faintly.
    source->mode = 0;
    source->right = -1;
    source->outputPeaks = { 0.5f, 0.0f };
    source->routerPeaks[tarvshell::SignalRouter::peakUnrouted] = 0.5f;
    bar->tick();
    image = paintBar();
    const auto strong = image.getPixelAt (630, 2 + 20);
    const auto faint = image.getPixelAt (630, 2 + 25);
    EXPECT_EQ (strong, palette::bar::midBlue);
    // Pixels at y 22 and 27 lie in the first and second output bars; the missing channel must be
    // well under the strong bar's brightness.
    EXPECT_LT (faint.getBrightness(), strong.getBrightness() * 0.6f);

    // Covers the default size, a smaller and shorter bar, and a wider one; only the painted width
    // is checked.
    for (const auto size : { juce::Point<int> (1192, 44), juce::Point<int> (300, 20), juce::Point<int> (2000, 44) })
    {
        bar->setSize (size.x, size.y);
        image = paintBar();
        EXPECT_EQ (image.getWidth(), size.x);
    }
}
