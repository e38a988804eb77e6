/*
 * Drives a CurveDrawer bound to a real TarvelProcessor through its mouse handlers, tick() and
 * paint(). Each test then checks the processor's state tree, its parameters and the notifications
 * the host would see. The fixture's listener turns every gesture begin, gesture end and value
 * change into a "begin id", "end id" or "set id" string, so tests can assert the exact order of
 * those notifications. The computed response, range and analyser traces only refresh on
 * tick(true), so tests change the tree or parameters, tick, and then read values or painted
 * pixels. Pixel and header positions assume the 1192 × 240 size set in SetUp.
 */
#include "editor/curve/CurveDrawer.h"

#include "circuit/ComponentTable.h"
#include "circuit/EqNetworkResponse.h"
#include "editor/curve/CurveResponse.h"
#include "processor/TarvelProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace tarvui;

namespace
{

// Records the change gestures and value changes the host would see.
struct CurveHostLog : juce::AudioProcessorListener
{
    // Host notifications in arrival order: "begin", "end" or "set" followed by the parameter ID.
    juce::StringArray events;
    // idOf dereferences this, so it must be set before the first notification arrives.
    juce::AudioProcessor* processor = nullptr;

    // Maps a parameter index to its ID; a parameter without an ID gives "?", so a log line is
    // still written.
    juce::String idOf (int index) const
    {
        if (auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor->getParameters()[index]))
            return p->paramID;
        return "?";
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { events.add ("set " + idOf (index)); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.add ("begin " + idOf (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.add ("end " + idOf (index)); }
};

// Each test gets a fresh processor and a fresh view, sized so the plot spans x 44 to 1148 and y 34
// to 222.
class CurveDrawerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The pointer is set before the listener is registered, so the first callback can already
        // look up IDs.
        log.processor = &processor;
        processor.addListener (&log);
        view = std::make_unique<CurveDrawer> (&processor);
        view->setSize (1192, 240);
    }

    void TearDown() override
    {
        // The view is destroyed while the processor it points at is still alive and before the
        // listener goes; its destruction turns processor.analyzerEnabled off, as a test below
        // checks.
        view.reset();
        processor.removeListener (&log);
    }

    // Root of the processor's state tree, which holds the view's UI flags: curveEdit, phase,
    // analyzer, curveRange and channelR.
    juce::ValueTree state() { return processor.getParameterState().state; }
    juce::RangedAudioParameter& param (const char* id) { return *processor.getParameterState().getParameter (id); }
    // Converts the stored 0–1 value back to the parameter's own range, so tests compare against
    // switch positions and dial values.
    float plain (const char* id) { return param (id).convertFrom0to1 (param (id).getValue()); }
    // Goes through setValueNotifyingHost, so each call also adds a "set" line to the log.
    void setPlain (const char* id, float v) { param (id).setValueNotifyingHost (param (id).convertTo0to1 (v)); }

    // Builds a synthetic event at p whose event component and originating component are both the
    // view, with equal event and mouse-down times and positions; clicks is the click count.
    juce::MouseEvent event (juce::Point<float> p, juce::ModifierKeys mods = {}, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), p, mods, juce::MouseInputSource::defaultPressure,
                 juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                 juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                 view.get(), view.get(), now, p, now, clicks, false };
    }

    // A press and release at one point, which is all a header button needs.
    void click (juce::Point<float> p)
    {
        view->mouseDown (event (p));
        view->mouseUp (event (p));
    }

    juce::Image paintView()
    {
        // A cleared ARGB image, so any pixel paint leaves alone reads as transparent.
        juce::Image image (juce::Image::ARGB, view->getWidth(), view->getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        view->paint (g);
        return image;
    }

    // Declared first, so the GUI subsystem is up before the processor and view are built and shuts
    // down after they are gone.
    juce::ScopedJuceInitialiser_GUI gui;
    tarvshell::TarvelProcessor processor;
    CurveHostLog log;
    std::unique_ptr<CurveDrawer> view;
};

// Screen y of 0 dB at the default size: the plot top at 34 plus half the 188 px plot height gives
// 34 + 94 = 128.
constexpr float zeroDbY = 34.0f + 188.0f / 2.0f;

} // namespace

TEST_F (CurveDrawerTest, PaintsAtItsDefaultSizeInEveryMode)
{
    // Before the first tick: grid and header only.
    EXPECT_FALSE (view->isCurveValid());
    auto image = paintView();
    // (600, 100) lies inside the plot, where only the background is drawn; (600, 0) lies in the
    // header strip.
    EXPECT_EQ (image.getPixelAt (600, 100), juce::Colour (0xff12161c));
    EXPECT_EQ (image.getPixelAt (600, 0), juce::Colour (0xff2a3140));

    state().setProperty ("curveEdit", true, nullptr);
    state().setProperty ("phase", true, nullptr);
    setPlain ("lowBoost", 6.0f);
    setPlain ("midLevel", 8.0f);
    // Host bypass flattens the drawn curve, which the brightness check on the zero line below
    // relies on.
    processor.hostBypassed = true;

    view->tick (true);
    EXPECT_TRUE (view->isCurveValid());
    EXPECT_TRUE (view->isAnalyzerRunning());

    // Presses the mid handle, drags it 20 px up, then hovers handle 0 during the drag, so paint
    // runs with a drag and a hover both active.
    view->mouseDown (event (view->getHandlePosition (2)));
    view->mouseDrag (event (view->getHandlePosition (2).translated (0.0f, -20.0f)));
    view->mouseMove (event (view->getHandlePosition (0)));
    image = paintView();

    // The flat 0 dB curve in cream lies across the plot.
    const auto onCurve = image.getPixelAt (700, (int) zeroDbY);
    EXPECT_GT (onCurve.getBrightness(), 0.8f);
    view->mouseUp (event ({}));

    // 80 × 30 is narrower than the 88 px of side margins, so the plot collapses; these sizes only
    // check that tick and paint cope.
    for (auto size : { juce::Point<int> (80, 30), juce::Point<int> (300, 60), juce::Point<int> (2400, 480) })
    {
        view->setSize (size.x, size.y);
        view->tick (true);
        paintView();
    }
}

TEST_F (CurveDrawerTest, CurveFollowsTheKeyAndOnlyWhileShowing)
{
    // A hidden tick computes nothing, so there is still no valid curve.
    view->tick (false);
    EXPECT_FALSE (view->isCurveValid());

    view->tick (true);
    ASSERT_TRUE (view->isCurveValid());
    // One value for each point of curveFrequencies().
    EXPECT_EQ (view->getResponse().curveDb.size(), 240u);
    EXPECT_FALSE (view->getResponse().ghostShown);

    // The defaults' curve is the unit's: the network with the amplifier's and iron's loss.
    CurveResponse defaults;
    // Recomputes the reference from the same parameter snapshot; the view's curve must match it
    // exactly.
    ASSERT_TRUE (computeCurveResponse (tarvshell::makeEqSettings (processor.getParameterSnapshot()), false, false, curveFrequencies(),
                                       defaults));
    const auto expected = defaults.curveDb;
    EXPECT_EQ (view->getResponse().curveDb, expected);

    // Hidden views keep their last curve.
    setPlain ("lowBoost", 8.0f);
    // lowBoost has changed, but the view is hidden, so the old curve stays until a showing tick.
    view->tick (false);
    EXPECT_EQ (view->getResponse().curveDb, expected);
    view->tick (true);
    EXPECT_NE (view->getResponse().curveDb, expected);

    // Host bypass: flat curve and phase, the engaged curve as ghost; back again on release.
    const auto engaged = view->getResponse().curveDb;
    processor.hostBypassed = true;
    view->tick (true);
    // Bypass gives 240 zeros for both the curve and the phase.
    EXPECT_EQ (view->getResponse().curveDb, std::vector<double> (240, 0.0));
    EXPECT_EQ (view->getResponse().phaseDegrees, std::vector<double> (240, 0.0));
    EXPECT_TRUE (view->getResponse().ghostShown);
    // The ghost is the engaged curve captured before bypass began.
    EXPECT_EQ (view->getResponse().ghostDb, engaged);

    processor.hostBypassed = false;
    view->tick (true);
    EXPECT_EQ (view->getResponse().curveDb, engaged);
    EXPECT_FALSE (view->getResponse().ghostShown);
}

TEST_F (CurveDrawerTest, RangeComesFromTheStateOnTheNextTick)
{
    // Each case pairs a value stored in curveRange with the range the view must report after one
    // showing tick.
    struct Case
    {
        juce::var stored;
        double expected;
    };
    // 6 and 18 are taken as stored; 0, -5 and "junk" all end up at 12, the same value the string
    // "12" gives.
    const Case cases[] = { { 6, 6.0 }, { 18, 18.0 }, { "12", 12.0 }, { 0, 12.0 }, { -5, 12.0 }, { "junk", 12.0 } };

    for (const auto& c : cases)
    {
        state().setProperty ("curveRange", c.stored, nullptr);
        view->tick (true);
        EXPECT_EQ (view->getRangeDb(), c.expected) << c.stored.toString();
        EXPECT_TRUE (view->isCurveValid());
    }

    // Removing the property after 6 was applied brings back 12, so the view does not keep the last
    // valid range.
    state().removeProperty ("curveRange", nullptr);
    state().setProperty ("curveRange", 6, nullptr);
    view->tick (true);
    state().removeProperty ("curveRange", nullptr);
    view->tick (true);
    EXPECT_EQ (view->getRangeDb(), 12.0);
}

TEST_F (CurveDrawerTest, HeaderButtonsWriteTheStateProperties)
{
    // The header buttons are right-aligned, so their x positions are offsets from the right edge
    // w.
    const float w = 1192.0f;

    // Two clicks at different points of PHASE, its left end at y 10 and 73 px in at y 25, each
    // toggle the flag.
    click ({ w - 376.0f + 1.0f, 10.0f }); // PHASE
    EXPECT_TRUE ((bool) state()["phase"]);
    click ({ w - 376.0f + 73.0f, 25.0f });
    EXPECT_FALSE ((bool) state()["phase"]);

    click ({ w - 440.0f, 4.0f }); // EDIT
    EXPECT_TRUE ((bool) state()["curveEdit"]);

    // An absent analyzer property reads as on, so a click writes false; removing it and clicking
    // again gives false once more.
    click ({ w - 294.0f + 50.0f, 15.0f }); // ANALYZER
    EXPECT_FALSE ((bool) state()["analyzer"]);
    state().removeProperty ("analyzer", nullptr); // absent reads as on
    click ({ w - 294.0f + 50.0f, 15.0f });
    EXPECT_FALSE ((bool) state()["analyzer"]);

    // Range buttons start at w − 182 and sit 46 px apart; clicking 20 px into button k stores
    // curveRangeChoices[k] as an int, ending on 18 at k = 2.
    for (int k = 0; k < 3; ++k)
    {
        click ({ w - 182.0f + 46.0f * (float) k + 20.0f, 15.0f });
        EXPECT_EQ ((int) state()["curveRange"], curveRangeChoices[(size_t) k]);
        EXPECT_TRUE (state()["curveRange"].isInt());
    }

    // Outside the strip (y 26 and below, the gaps between buttons) nothing changes.
    click ({ w - 294.0f + 50.0f, 26.0f });
    click ({ w - 182.0f + 45.0f, 15.0f });
    click ({ w - 377.0f, 15.0f });
    EXPECT_FALSE ((bool) state()["analyzer"]);
    EXPECT_EQ ((int) state()["curveRange"], 18);
    EXPECT_FALSE ((bool) state()["phase"]);
    // Header buttons write only to the state tree and never to a parameter, so the host log stays
    // empty.
    EXPECT_TRUE (log.events.isEmpty());
}

TEST_F (CurveDrawerTest, NeutralHandlesSitOnTheZeroLineAtTheirSwitchFrequencies)
{
    // Handles 0 to 3 are boost, atten, mid and high; each starts at the x of its default switch
    // frequency.
    const double expectedFrequency[] = { 113.0, 175.0, 1600.0, 3600.0 }; // default switch positions

    for (int i = 0; i < 4; ++i)
    {
        const auto p = view->getHandlePosition (i);
        EXPECT_FLOAT_EQ (p.y, zeroDbY) << i;
        // x must equal the plot's mapping of that frequency at 0 dB.
        EXPECT_FLOAT_EQ (p.x, view->toScreen (expectedFrequency[i], 0.0).x) << i;
    }

    // Handle positions follow the parameters at once, with no tick in between: boost rises above
    // the zero line, while atten and a high level of 2 drop below it.
    setPlain ("lowAtten", 7.0f);
    setPlain ("lowBoost", 7.0f);
    setPlain ("highLevel", 2.0f);
    EXPECT_GT (view->getHandlePosition (1).y, zeroDbY);
    EXPECT_LT (view->getHandlePosition (0).y, zeroDbY);
    EXPECT_GT (view->getHandlePosition (3).y, zeroDbY);
}

TEST_F (CurveDrawerTest, HandlesExistOnlyInEditMode)
{
    const auto boost = view->getHandlePosition (0);

    // Edit mode is off by default, so hover, press, double-click and wheel over a handle are all
    // ignored.
    view->mouseMove (event (boost));
    EXPECT_EQ (view->getHoveredHandle(), -1);
    view->mouseDown (event (boost));
    EXPECT_EQ (view->getDraggedHandle(), -1);
    view->mouseDoubleClick (event (boost));
    view->mouseWheelMove (event (view->getHandlePosition (2)), { 0.0f, 1.0f, false, false, false });
    EXPECT_TRUE (log.events.isEmpty());

    state().setProperty ("curveEdit", true, nullptr);
    // An offset of (5, 5) is about 7.1 px, inside the 11 px pick radius; an offset of 20 px is
    // outside it.
    view->mouseMove (event (boost.translated (5.0f, 5.0f)));
    EXPECT_EQ (view->getHoveredHandle(), 0);
    view->mouseMove (event (boost.translated (20.0f, 0.0f)));
    EXPECT_EQ (view->getHoveredHandle(), -1);

    // The EDIT button drops the hover and any drag.
    view->mouseMove (event (boost));
    // Pressing the EDIT button at w − 430 clears the hover and turns curveEdit off.
    view->mouseDown (event ({ 1192.0f - 430.0f, 10.0f }));
    EXPECT_EQ (view->getHoveredHandle(), -1);
    EXPECT_FALSE ((bool) state()["curveEdit"]);
}

TEST_F (CurveDrawerTest, PressAndReleaseOpensAndClosesBothGesturesAndSetsNothing)
{
    state().setProperty ("curveEdit", true, nullptr);
    const auto mid = view->getHandlePosition (2);

    // A press opens gestures on both the level parameter and the frequency parameter of the
    // handle, level first.
    view->mouseDown (event (mid));
    EXPECT_EQ (view->getDraggedHandle(), 2);
    view->mouseUp (event (mid));
    EXPECT_EQ (view->getDraggedHandle(), -1);

    // With no movement, the release closes both gestures in the same order and sets nothing;
    // midLevel and midFreq keep 5 and 3.
    EXPECT_EQ (log.events, juce::StringArray ({ "begin midLevel", "begin midFreq", "end midLevel", "end midFreq" }));
    EXPECT_FLOAT_EQ (plain ("midLevel"), 5.0f);
    EXPECT_FLOAT_EQ (plain ("midFreq"), 3.0f);

    // A second release without a drag does nothing.
    view->mouseUp (event (mid));
    EXPECT_EQ (log.events.size(), 4);
}

TEST_F (CurveDrawerTest, DraggingMovesLevelRelativelyAndFrequencyAbsolutely)
{
    state().setProperty ("curveEdit", true, nullptr);
    const auto atten = view->getHandlePosition (1);

    // ATTEN: down raises the attenuation, half a plot height is half the range.
    view->mouseDown (event (atten));
    // 47 px is a quarter of the 188 px plot, so lowAtten moves by a quarter of its range, to 2.5;
    // 94 px moves it to 5.
    view->mouseDrag (event (atten.translated (0.0f, 47.0f)));
    EXPECT_NEAR (plain ("lowAtten"), 2.5f, 1e-4f);
    view->mouseDrag (event (atten.translated (0.0f, 94.0f)));
    EXPECT_NEAR (plain ("lowAtten"), 5.0f, 1e-4f);
    EXPECT_FLOAT_EQ (plain ("lowAttenFreq"), 3.0f); // same column, same position
    // Far past the plot bottom, the level clamps at the top of its range, 10.
    view->mouseDrag (event (atten.translated (0.0f, 5000.0f)));
    EXPECT_FLOAT_EQ (plain ("lowAtten"), 10.0f);
    view->mouseUp (event ({}));

    EXPECT_EQ (log.events[0], "begin lowAtten");
    EXPECT_EQ (log.events[1], "begin lowAttenFreq");
    EXPECT_EQ (log.events[log.events.size() - 2], "end lowAtten");
    EXPECT_EQ (log.events[log.events.size() - 1], "end lowAttenFreq");
    // The frequency never changed, so no "set" was sent for it, even though its gesture was open.
    EXPECT_FALSE (log.events.contains ("set lowAttenFreq"));

    // BOOST: down lowers, Ctrl moves a tenth as far, and the column picks the switch.
    setPlain ("lowBoost", 5.0f);
    const auto boost = view->getHandlePosition (0);
    view->mouseDown (event (boost));
    // Ctrl cuts the half-range step of 94 px to a tenth: 5 − 0.5 = 4.5.
    view->mouseDrag (event (boost.translated (0.0f, 94.0f), juce::ModifierKeys::ctrlModifier));
    EXPECT_NEAR (plain ("lowBoost"), 4.5f, 1e-4f);
    // Without Ctrl, 47 px further down takes 2.5 off from where the fine step left off, so 4.5 −
    // 2.5 = 2.0; the pointer's column at 170 Hz picks lowFreq position 4.
    view->mouseDrag (event ({ view->toScreen (170.0, 0.0).x, boost.y + 94.0f + 47.0f }));
    EXPECT_NEAR (plain ("lowBoost"), 2.0f, 1e-4f);
    EXPECT_FLOAT_EQ (plain ("lowFreq"), 4.0f);
    // Far up and left, the level clamps at 10 and the frequency clamps to the lowest switch
    // position, 0.
    view->mouseDrag (event ({ -100.0f, -5000.0f }));
    EXPECT_FLOAT_EQ (plain ("lowBoost"), 10.0f);
    EXPECT_FLOAT_EQ (plain ("lowFreq"), 0.0f);
    view->mouseUp (event ({}));
    EXPECT_EQ (view->getDraggedHandle(), -1);
}

TEST_F (CurveDrawerTest, DoubleClickResetsTheLevelOnly)
{
    state().setProperty ("curveEdit", true, nullptr);
    setPlain ("highLevel", 8.0f);
    setPlain ("highFreq", 4.0f);
    log.events.clear();

    // A double-click on the high handle resets highLevel alone to 5 in one begin/set/end gesture,
    // leaving highFreq at 4.
    view->mouseDoubleClick (event (view->getHandlePosition (3)));
    EXPECT_FLOAT_EQ (plain ("highLevel"), 5.0f);
    EXPECT_FLOAT_EQ (plain ("highFreq"), 4.0f);
    EXPECT_EQ (log.events, juce::StringArray ({ "begin highLevel", "set highLevel", "end highLevel" }));

    log.events.clear();
    // A double-click away from every handle produces no events.
    view->mouseDoubleClick (event ({ 600.0f, 30.0f }));
    EXPECT_TRUE (log.events.isEmpty());
}

TEST_F (CurveDrawerTest, WheelOverMidChangesTheWidth)
{
    state().setProperty ("curveEdit", true, nullptr);
    const auto mid = view->getHandlePosition (2);
    // Reads the normalised 0–1 value of midWidth.
    const auto width = [this] { return param ("midWidth").getValue(); };

    // One upward notch brings midWidth to 0.06; a Ctrl notch adds a smaller step that lands near
    // 0.07 after snapping.
    view->mouseWheelMove (event (mid), { 0.0f, 1.0f, false, false, false });
    EXPECT_NEAR (width(), 0.06f, 1e-6f);
    view->mouseWheelMove (event (mid, juce::ModifierKeys::ctrlModifier), { 0.0f, 1.0f, false, false, false });
    EXPECT_NEAR (width(), 0.07f, 0.0011f); // snapped to the 0.01 plain step
    // Five notches down clamp at 0.
    view->mouseWheelMove (event (mid), { 0.0f, -5.0f, false, false, false });
    EXPECT_FLOAT_EQ (width(), 0.0f);
    EXPECT_EQ (log.events[0], "begin midWidth");

    // Other handles, no movement, or away from any handle: nothing.
    log.events.clear();
    // Only the mid handle responds to the wheel; the other handles, a zero delta and a pointer
    // away from any handle all emit nothing.
    view->mouseWheelMove (event (view->getHandlePosition (0)), { 0.0f, 1.0f, false, false, false });
    view->mouseWheelMove (event (view->getHandlePosition (1)), { 0.0f, 1.0f, false, false, false });
    view->mouseWheelMove (event (view->getHandlePosition (3)), { 0.0f, 1.0f, false, false, false });
    view->mouseWheelMove (event (mid), { 0.0f, 0.0f, false, false, false });
    view->mouseWheelMove (event ({ 1000.0f, 200.0f }), { 0.0f, 1.0f, false, false, false });
    EXPECT_TRUE (log.events.isEmpty());
}

TEST_F (CurveDrawerTest, AnalyserFlagFollowsVisibilityAndTheStateAndClearsOnDestruction)
{
    // The processor's flag stays off until a showing tick.
    EXPECT_FALSE (processor.analyzerEnabled.load());

    view->tick (true);
    EXPECT_TRUE (processor.analyzerEnabled.load());
    EXPECT_TRUE (view->isAnalyzerRunning());
    // The analyser's weights are built for 48 kHz here.
    EXPECT_EQ (view->getAnalyser().getWeightsSampleRate(), 48000.0);

    view->tick (false);
    EXPECT_FALSE (processor.analyzerEnabled.load());
    EXPECT_FALSE (view->isAnalyzerRunning());

    // With the analyzer property false, even a showing tick leaves the flag off.
    state().setProperty ("analyzer", false, nullptr);
    view->tick (true);
    EXPECT_FALSE (processor.analyzerEnabled.load());

    state().setProperty ("analyzer", true, nullptr);
    view->tick (true);
    EXPECT_TRUE (processor.analyzerEnabled.load());

    // Destroying the view turns the flag off again.
    view.reset();
    EXPECT_FALSE (processor.analyzerEnabled.load());
}

TEST_F (CurveDrawerTest, AnalysesTheRingsThatTheTracesNeed)
{
    // A loud sine in both rings; only what is shown (or compared) is analysed.
    for (int i = 0; i < tarvshell::TarvelProcessor::analyzerRingLength; ++i)
    {
        // A 1 kHz sine sampled at 48 kHz; the side ring gets half the amplitude, about 6 dB lower.
        const auto s = (float) std::sin (2.0 * 3.14159265358979 * 1000.0 * i / 48000.0);
        processor.analyzerMidRing[(size_t) i] = s;
        processor.analyzerSideRing[(size_t) i] = 0.5f * s;
    }

    // Highest shown level on channel ch, where 0 is mid and 1 is side.
    const auto peakOf = [this] (int ch) {
        const auto& shown = view->getAnalyser().getShownDb (ch);
        return *std::max_element (shown.begin(), shown.end());
    };

    view->tick (true); // mid only, by default
    EXPECT_GT (peakOf (0), -30.0f);
    // Side is not analysed by default, so its trace stays at the -120 dB floor.
    EXPECT_EQ (peakOf (1), -120.0f);

    view->showMid = false;
    view->showSideOverMid = true;
    // showSideOverMid compares side with mid, so both channels are analysed even though mid is no
    // longer shown.
    view->tick (true); // the highlight needs both
    EXPECT_GT (peakOf (1), -30.0f);
    // Mid at full amplitude must peak above side at half amplitude.
    EXPECT_GT (peakOf (0), peakOf (1));

    // Painting with every trace on draws over the plot's bottom.
    view->showMid = view->showSide = true;
    view->tick (true);
    paintView();
}

TEST_F (CurveDrawerTest, WithoutAStereoRoutingTheSideIsNeitherAnalysedNorHighlighted)
{
    for (int i = 0; i < tarvshell::TarvelProcessor::analyzerRingLength; ++i)
        processor.analyzerSideRing[(size_t) i] = (float) std::sin (0.2 * i);

    // A right channel of 7 lies past the stereo bus, so the processor reports no valid stereo
    // routing.
    state().setProperty ("channelR", 7, nullptr); // past the stereo bus
    ASSERT_FALSE (processor.isStereoRoutingValid());

    view->showSide = view->showSideOverMid = true;
    view->tick (true);
    // Every one of the 480 side bins stays at the -120 floor.
    EXPECT_EQ (view->getAnalyser().getShownDb (1), std::vector<float> (480, -120.0f));
    // The mid trace still runs: silence sinks from the start level.
    EXPECT_EQ (view->getAnalyser().getShownDb (0), std::vector<float> (480, -121.0f));

    // Channel 1 restores a valid routing, and side analysis resumes on the next tick.
    state().setProperty ("channelR", 1, nullptr);
    view->tick (true);
    EXPECT_GT (view->getAnalyser().getShownDb (1)[300], -120.0f);
}

TEST_F (CurveDrawerTest, GridRangeHighlightAndNoCurveBeforeTheFirstTick)
{
    const juce::Colour background (0xff12161c);
    state().setProperty ("curveEdit", true, nullptr);
    const auto boost = view->getHandlePosition (0);
    // A pixel 6.5 px above the centre of the boost handle, on its ring.
    const auto ringTop = juce::Point<int> ((int) boost.x, (int) (boost.y - 6.5f));

    auto image = paintView();
    // Before the first tick no curve is valid, so the ring is not drawn and only background shows.
    EXPECT_EQ (image.getPixelAt (ringTop.x, ringTop.y), background);
    // At range 12 one dB spans 188 / 24 ≈ 7.83 px, so +4 dB lies at 128 − 31.3 ≈ 96.7, which is
    // pixel row 96.
    EXPECT_EQ (image.getPixelAt (600, 96), juce::Colour (0xff232a35)); // +4 dB line
    const auto zeroLine = image.getPixelAt (600, 128);
    const auto expectedZero = background.overlaidWith (juce::Colour (0xffa49d8e).withAlpha (0.6f)); // taupe at 0.6
    EXPECT_NEAR (zeroLine.getRed(), expectedZero.getRed(), 1);
    EXPECT_NEAR (zeroLine.getGreen(), expectedZero.getGreen(), 1);
    EXPECT_NEAR (zeroLine.getBlue(), expectedZero.getBlue(), 1);

    // The current range's button is underlined, the others are not.
    const auto underlineAt = [&] (int k) { return image.getPixelAt (1192 - 182 + 46 * k + 22, 24); };
    // The default range of 12 belongs to button 1.
    EXPECT_EQ (underlineAt (0), background);
    EXPECT_GT (underlineAt (1).getBrightness(), 0.5f);
    EXPECT_EQ (underlineAt (2), background);

    state().setProperty ("curveRange", 18, nullptr);
    // Range 18 moves the underline to button 2; this tick also makes the curve valid, so the ring
    // now appears.
    view->tick (true);
    image = paintView();
    EXPECT_EQ (underlineAt (1), background);
    EXPECT_GT (underlineAt (2).getBrightness(), 0.5f);
    EXPECT_GT (image.getPixelAt (ringTop.x, ringTop.y).getBrightness(), 0.5f); // the handle's ring now shows
}
