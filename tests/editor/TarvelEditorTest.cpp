/*
 * Checks the plug-in editor against a real processor, with the fixture pointing HOME at an empty
 * private folder so that every test starts with no preference file. Each test writes preferences
 * or a state property first, then builds an editor with open(), since the editor reads both when
 * it is built. It then drives the editor through the callbacks of its system bar, panels and
 * overlay, through timerCallback for the readout refresh, and through advanceFrame for the timed
 * fades. The helpers compute what a fresh amplifier solve should show and push loud audio through
 * the processor so that the engine reports meters.
 */
#include "editor/CorvaneLookAndFeel.h"
#include "editor/EditorGeometry.h"
#include "editor/assets/EmbeddedFiles.h"
#include "editor/assets/ImageBank.h"
#include "editor/panel/PanelReadouts.h"
#include "editor/Preferences.h"
#include "editor/TarvelEditor.h"

#include "processor/AmplifierReadouts.h"
#include "processor/TarvelProcessor.h"

#include "PanelTestSupport.h"
#include "UserHomeFixture.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

using namespace tarvui;

namespace
{
using Rect = juce::Rectangle<int>;

// Owns the processor that every editor in a test is opened on. As a member it is built after
// UserHomeFixture's constructor has moved HOME, so anything it reads from the user folder comes
// from the empty one.
class TarvelEditorTest : public UserHomeFixture
{
protected:
    // Each call builds a new editor on the same processor, so processor state set through one
    // editor is still there when the next one opens.
    std::unique_ptr<TarvelEditor> open() { return std::make_unique<TarvelEditor> (processor); }

    // Writes the preference file as a user might have left it, text for text.
    void writePreferences (std::initializer_list<std::pair<const char*, const char*>> values)
    {
        // The XML is built as text rather than through a properties object, so out-of-range values
        // such as "-5" or "112" reach the file exactly as given. Keys and values are pasted in
        // unescaped, so they must not contain quotes or angle brackets.
        juce::String xml ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n");

        for (const auto& [key, value] : values)
            xml << "  <VALUE name=\"" << key << "\" val=\"" << value << "\"/>\n";

        xml << "</PROPERTIES>\n";
        // The settings folder does not exist yet in a fresh home, so it is created first. A
        // failing ASSERT here returns only from this helper.
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (settingsFile().replaceWithText (xml));
    }

    void setCurveVisibleInState (bool visible)
    {
        // The curve choice is kept in the processor state, not in the preference file, so it
        // travels with the project and not with the user.
        processor.setStateProperty ("curveVisible", visible);
    }

    bool curveVisibleInState() { return (bool) processor.getStateProperty ("curveVisible", false); }

    // The readouts a fresh amplifier solve gives for the processor's settings now.
    PanelReadouts freshAmplifierReadouts()
    {
        // Builds circuit settings from the current parameter snapshot and calibration resistance,
        // then solves them, so the result follows any parameter a test has just changed.
        const auto settings = tarvshell::makeCircuitSettings (processor.getParameterSnapshot(), processor.getCalibrationResistance());
        const auto solved = tarvshell::solveAmplifierReadouts (settings);
        EXPECT_TRUE (solved.has_value());
        PanelReadouts readouts;
        // If the solve fails, the EXPECT above records the failure and a default record is
        // compared instead, so the test goes on rather than reading an empty optional.
        copyAmplifierReadouts (solved.value_or (tarvshell::AmplifierReadouts {}), readouts);
        return readouts;
    }

    // Compares only the fields a solve fills in. Swing, circuit level, economy and table revision
    // come from elsewhere and are checked on their own.
    static void expectAmplifierFieldsEqual (const PanelReadouts& actual, const PanelReadouts& expected)
    {
        EXPECT_EQ (actual.converged, expected.converged);
        EXPECT_EQ (actual.testPointVolts, expected.testPointVolts);
        EXPECT_EQ (actual.testPointLow, expected.testPointLow);
        EXPECT_EQ (actual.testPointHigh, expected.testPointHigh);
        EXPECT_EQ (actual.clipLevelDbu, expected.clipLevelDbu);
        EXPECT_EQ (actual.ironCurrent, expected.ironCurrent);
    }

    // Runs loud blocks through the processor so that the engine reports meters.
    void playLoud (int blocks)
    {
        // The gain is raised before prepareToPlay, so the engine is already prepared with the
        // louder input when the first block runs.
        processor.setParameterValue ("gainIn", 24.0f);
        processor.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        // t carries on across blocks, so the sine has no phase jump at block edges.
        int t = 0;

        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 512; ++i, ++t)
            {
                // 200 Hz at 48000 Hz is 240 samples per cycle, so each 512-sample block holds a
                // little over two cycles.
                const auto x = (float) std::sin (2.0 * juce::MathConstants<double>::pi * 200.0 * t / 48000.0);
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }

            // Both channels are refilled before every block, so whatever processBlock leaves in
            // the buffer never feeds the next block.
            processor.processBlock (buffer, midi);
        }
    }

    tarvshell::TarvelProcessor processor;
};

// Construction, display size and layout

TEST_F (TarvelEditorTest, OpensWithoutADisplayAndLaysOutEveryChild)
{
    auto editor = open();

    // When a primary display exists, the expected size is worked out from that display, so the
    // test holds on any machine.
    const bool hasDisplay = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    int expectedZoom = 125; // a host without a display stands in 1920 × 1040

    if (hasDisplay)
    {
        const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        // Repeats the editor's automatic choice from the display's user area, using the same panel
        // size the editor is given.
        expectedZoom = chooseDisplaySize (area.getWidth(), area.getHeight(), 1112, 294);
    }

    EXPECT_EQ (editor->getZoomPercent(), expectedZoom);
    EXPECT_EQ (loadZoomSetting(), expectedZoom); // chosen once, then stored
    EXPECT_EQ (editor->getInfoOverlay().zoomPercent, expectedZoom);

    // "curveVisible" is false in a fresh state: no curve view.
    EXPECT_FALSE (editor->isCurveVisible());
    // At 125 %, 1192 × 338 becomes 1490 × 422.5, stored as 422. That is the pair checked for the
    // case with no display.
    const auto size = scaledEditorSize ({ 1192, 338 }, expectedZoom);
    EXPECT_EQ (editor->getWidth(), size.x);
    EXPECT_EQ (editor->getHeight(), size.y);
    if (! hasDisplay)
    {
        EXPECT_EQ (juce::Point<int> (editor->getWidth(), editor->getHeight()), juce::Point<int> (1490, 422));
    }

    auto& content = editor->getContent();
    // The content keeps its unscaled bounds and the zoom is applied only as a transform. Every
    // child bounds check below is therefore in unscaled units, whatever the zoom.
    EXPECT_EQ (content.getBounds(), Rect (0, 0, 1192, 338));
    EXPECT_EQ (content.getTransform(), juce::AffineTransform::scale ((float) expectedZoom / 100.0f));
    ASSERT_EQ (content.getParentComponent(), editor.get());

    // Stacked in this order, the overlay on top.
    ASSERT_EQ (content.getNumChildComponents(), 5);
    EXPECT_EQ (content.getChildComponent (0), &editor->getSystemBar());
    EXPECT_EQ (content.getChildComponent (1), &editor->getFrontPanel());
    EXPECT_EQ (content.getChildComponent (2), &editor->getCalibrationPanel());
    EXPECT_EQ (content.getChildComponent (3), &editor->getCurveDrawer());
    EXPECT_EQ (content.getChildComponent (4), &editor->getInfoOverlay());

    // The bar is 44 high and the panels fill the 294 below it, which gives the 338 total height.
    // The front panel, the calibration panel and the overlay share one rectangle, so only
    // visibility and alpha decide which one shows.
    EXPECT_EQ (editor->getSystemBar().getBounds(), Rect (0, 0, 1192, 44));
    EXPECT_EQ (editor->getFrontPanel().getBounds(), Rect (0, 44, 1192, 294));
    EXPECT_EQ (editor->getCalibrationPanel().getBounds(), Rect (0, 44, 1192, 294));
    // While hidden, the curve drawer is a zero-height strip at the bottom edge. Showing it grows
    // the editor downward (240 units in the curve test).
    EXPECT_EQ (editor->getCurveDrawer().getBounds(), Rect (0, 338, 1192, 0));
    EXPECT_EQ (editor->getInfoOverlay().getBounds(), Rect (0, 44, 1192, 294));

    // The panels find the editor for the host's parameter menu.
    EXPECT_EQ (editor->getFrontPanel().findParentComponentOfClass<juce::AudioProcessorEditor>(), editor.get());
    EXPECT_EQ (editor->getCalibrationPanel().findParentComponentOfClass<juce::AudioProcessorEditor>(), editor.get());

    EXPECT_EQ (editor->getFrontPanel().getPanelIndex(), 0);
    EXPECT_EQ (editor->getCalibrationPanel().getPanelIndex(), 1);
    EXPECT_TRUE (editor->getSystemBar().isVisible());
    EXPECT_TRUE (editor->getFrontPanel().isVisible());
    EXPECT_FALSE (editor->getCalibrationPanel().isVisible());
    // The calibration panel starts hidden and fully transparent, so the first fade-in starts from
    // alpha 0.
    EXPECT_EQ (editor->getCalibrationPanel().getAlpha(), 0.0f);
    EXPECT_FALSE (editor->getCurveDrawer().isVisible());
    EXPECT_FALSE (editor->getInfoOverlay().isVisible());
    EXPECT_FALSE (editor->getSystemBar().curveVisible);
    EXPECT_FALSE (editor->getSystemBar().calibrationShown);

    EXPECT_NE (dynamic_cast<CorvaneLookAndFeel*> (&editor->getLookAndFeel()), nullptr);
    EXPECT_NE (dynamic_cast<CorvaneLookAndFeel*> (&editor->getFrontPanel().getLookAndFeel()), nullptr);
    EXPECT_FALSE (editor->isResizable());
}

TEST_F (TarvelEditorTest, StoredDisplaySizeIsSnappedAndNotWrittenBack)
{
    // stored is the raw text written to the file. zoom and the size are what the editor is
    // expected to use after snapping.
    struct Case
    {
        const char* stored;
        bool curve;
        int zoom, width, height;
    };

    // In every listed case the stored number lands on the nearest of 100, 125 and 150: 130 gives
    // 125, and 112 gives 100. With the curve shown at 125 %, 1192 × 578 becomes 1490 × 722.5,
    // stored as 722.
    const Case cases[] = {
        { "150", true, 150, 1788, 867 }, // even on a small display
        { "130", true, 125, 1490, 722 },
        { "100", false, 100, 1192, 338 },
        { "112", true, 100, 1192, 578 },
        { "-5", false, 125, 1490, 422 }, // below 1: no stored size, chosen afresh
    };

    const bool hasDisplay = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;

    for (const auto& c : cases)
    {
        if (hasDisplay && juce::String (c.stored).getIntValue() < 1)
            continue; // the automatic choice then depends on this machine's display

        SCOPED_TRACE (c.stored);
        writePreferences ({ { "zoom", c.stored } });
        setCurveVisibleInState (c.curve);
        // A new editor is built for each case after the file and the state are written, so each
        // case is read at construction.
        auto editor = open();

        EXPECT_EQ (editor->getZoomPercent(), c.zoom);
        EXPECT_EQ (editor->isCurveVisible(), c.curve);
        EXPECT_EQ (editor->getCurveDrawer().isVisible(), c.curve);
        EXPECT_EQ (editor->getSystemBar().curveVisible, c.curve);
        EXPECT_EQ (juce::Point<int> (editor->getWidth(), editor->getHeight()), juce::Point<int> (c.width, c.height));

        // A stored value of 1 or more stays in the file untouched, so 130 is still 130 after the
        // editor snaps it. A value below 1 is replaced by the freshly chosen size.
        if (juce::String (c.stored).getIntValue() >= 1)
            EXPECT_EQ (loadZoomSetting(), juce::String (c.stored).getIntValue());
        else
            EXPECT_EQ (loadZoomSetting(), c.zoom);
    }
}

TEST_F (TarvelEditorTest, AnalyserPreferencesReachTheOverlayAndTheCurveView)
{
    // The flags are stored as "0" and "1" text. Each one must reach both the overlay and the curve
    // view when the editor is built.
    writePreferences ({ { "zoom", "100" }, { "analyzerMid", "0" }, { "analyzerSide", "1" }, { "analyzerOver", "1" }, { "analyzerTilt", "0" } });
    auto editor = open();

    auto& overlay = editor->getInfoOverlay();
    auto& curve = editor->getCurveDrawer();
    EXPECT_FALSE (overlay.showMid);
    EXPECT_TRUE (overlay.showSide);
    EXPECT_TRUE (overlay.showSideOverMid);
    EXPECT_FALSE (overlay.tiltOn);
    EXPECT_FALSE (curve.showMid);
    EXPECT_TRUE (curve.showSide);
    EXPECT_TRUE (curve.showSideOverMid);
    EXPECT_FALSE (curve.tiltOn);

    // The overlay's choices are stored at once and reach the curve view.
    ASSERT_TRUE (overlay.onSources != nullptr);
    // The arguments are mid, side and side-over-mid, in that order, as the checks below show.
    overlay.onSources (true, false, true);
    EXPECT_TRUE (loadBoolSetting ("analyzerMid", false));
    EXPECT_FALSE (loadBoolSetting ("analyzerSide", true));
    EXPECT_TRUE (loadBoolSetting ("analyzerOver", false));
    EXPECT_TRUE (curve.showMid);
    EXPECT_FALSE (curve.showSide);
    EXPECT_TRUE (curve.showSideOverMid);

    ASSERT_TRUE (overlay.onTilt != nullptr);
    overlay.onTilt (true);
    EXPECT_TRUE (loadBoolSetting ("analyzerTilt", false));
    EXPECT_TRUE (curve.tiltOn);
    overlay.onTilt (false);
    EXPECT_FALSE (loadBoolSetting ("analyzerTilt", true));
    EXPECT_FALSE (curve.tiltOn);
}

TEST_F (TarvelEditorTest, MissingPreferencesGiveTheDefaults)
{
    // With no preference file: mid shown, side and side-over-mid hidden, tilt on.
    auto editor = open();
    auto& curve = editor->getCurveDrawer();
    EXPECT_TRUE (curve.showMid);
    EXPECT_FALSE (curve.showSide);
    EXPECT_FALSE (curve.showSideOverMid);
    EXPECT_TRUE (curve.tiltOn);
    EXPECT_TRUE (editor->getInfoOverlay().tiltOn);
}

// Callbacks

TEST_F (TarvelEditorTest, CurveButtonTogglesTheViewTheStateAndTheHeight)
{
    // Storing zoom 100 makes sizes read in unscaled units: 338 high without the curve, and 578
    // with it (338 plus the 240-high drawer).
    writePreferences ({ { "zoom", "100" } });
    auto editor = open();
    auto& bar = editor->getSystemBar();
    ASSERT_TRUE (bar.onCurve != nullptr);
    ASSERT_EQ (editor->getHeight(), 338);

    // One call changes four things together: the editor's flag, the processor state, the bar's
    // button and the drawer's visibility. The editor's height changes with them.
    bar.onCurve();
    EXPECT_TRUE (editor->isCurveVisible());
    EXPECT_TRUE (curveVisibleInState());
    EXPECT_TRUE (bar.curveVisible);
    EXPECT_TRUE (editor->getCurveDrawer().isVisible());
    EXPECT_EQ (juce::Point<int> (editor->getWidth(), editor->getHeight()), juce::Point<int> (1192, 578));
    EXPECT_EQ (editor->getCurveDrawer().getBounds(), Rect (0, 338, 1192, 240));
    EXPECT_EQ (editor->getFrontPanel().getBounds(), Rect (0, 44, 1192, 294));

    bar.onCurve();
    EXPECT_FALSE (editor->isCurveVisible());
    EXPECT_FALSE (curveVisibleInState());
    EXPECT_FALSE (bar.curveVisible);
    EXPECT_FALSE (editor->getCurveDrawer().isVisible());
    EXPECT_EQ (editor->getHeight(), 338);
    EXPECT_EQ (editor->getFrontPanel().getBounds(), Rect (0, 44, 1192, 294));
    EXPECT_EQ (editor->getCalibrationPanel().getBounds(), Rect (0, 44, 1192, 294));

    // The choice goes with the project: the next editor opens with it.
    bar.onCurve();
    // The first editor is destroyed before the next opens, so only one editor is on the processor
    // at a time. The new one gets the shown curve from the state alone.
    editor.reset();
    editor = open();
    EXPECT_TRUE (editor->isCurveVisible());
    EXPECT_EQ (editor->getHeight(), 578);
}

TEST_F (TarvelEditorTest, AReplacementLayoutOfAnotherSizeLeavesNoDisplaySizeBehind)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const auto area = display != nullptr ? display->userArea : Rect (0, 0, 1920, 1040);
    // The size the editor would choose for the built-in layout, used below to decide whether a
    // stored choice is expected.
    const int supplied = chooseDisplaySize (area.getWidth(), area.getHeight(), 1112, 294);

    // A panel twice as wide as the supplied one: its editor chooses for itself, and
    // keeps the choice only when the supplied panel would have made it too.
    int numBytes = 0;
    const char* data = findEmbeddedFile ("disposition-pro-figee.json", numBytes);
    const auto wide = juce::String::fromUTF8 (data, numBytes).replace ("\"width\": 1112", "\"width\": 2224");
    // If the text to replace were not found, the override would equal the built-in layout and the
    // test would prove nothing.
    ASSERT_NE (wide, juce::String::fromUTF8 (data, numBytes));
    ASSERT_TRUE (overrideFolder().createDirectory().wasOk());
    // A layout file in the override folder takes the place of the built-in one with the same name.
    ASSERT_TRUE (overrideFolder().getChildFile ("disposition-pro-figee.json").replaceWithText (wide));

    const int chosen = chooseDisplaySize (area.getWidth(), area.getHeight(), 2224, 294);
    EXPECT_EQ (open()->getZoomPercent(), chosen);
    // Zero means no size was stored. A choice is kept only when it equals the one the built-in
    // layout would give.
    EXPECT_EQ (loadZoomSetting(), chosen == supplied ? chosen : 0);

    // Without the file, the supplied panel's choice is made and stored.
    ASSERT_TRUE (overrideFolder().getChildFile ("disposition-pro-figee.json").deleteFile());
    EXPECT_EQ (open()->getZoomPercent(), supplied);
    EXPECT_EQ (loadZoomSetting(), supplied);
}

TEST_F (TarvelEditorTest, DisplaySizeChoiceIsSnappedStoredAndApplied)
{
    writePreferences ({ { "zoom", "100" } });
    setCurveVisibleInState (true);
    auto editor = open();
    auto& overlay = editor->getInfoOverlay();
    ASSERT_TRUE (overlay.onZoom != nullptr);

    struct Case
    {
        int asked, zoom, width, height;
    };

    // Each request snaps to the nearest allowed size: 110 gives 100, and 140 gives 150. With the
    // curve shown, 150 % of 1192 × 578 is 1788 × 867.
    const Case cases[] = { { 110, 100, 1192, 578 }, { 140, 150, 1788, 867 }, { 125, 125, 1490, 722 } };

    for (const auto& c : cases)
    {
        // The overlay's zoom callback changes the editor, stores the snapped value and feeds it
        // back to the overlay, all in one call.
        overlay.onZoom (c.asked);
        EXPECT_EQ (editor->getZoomPercent(), c.zoom) << c.asked;
        EXPECT_EQ (loadZoomSetting(), c.zoom);
        EXPECT_EQ (overlay.zoomPercent, c.zoom);
        EXPECT_EQ (editor->getContent().getTransform(), juce::AffineTransform::scale ((float) c.zoom / 100.0f));
        EXPECT_EQ (juce::Point<int> (editor->getWidth(), editor->getHeight()), juce::Point<int> (c.width, c.height));
        // Layout stays at 100 % inside the content.
        EXPECT_EQ (editor->getContent().getBounds(), Rect (0, 0, 1192, 578));
        EXPECT_EQ (editor->getCurveDrawer().getBounds(), Rect (0, 338, 1192, 240));
    }
}

TEST_F (TarvelEditorTest, CalibrationPanelCrossFadesFromEitherCaller)
{
    auto editor = open();
    auto& calib = editor->getCalibrationPanel();
    auto& bar = editor->getSystemBar();

    // The front panel's hood: visible at once, fading in from 0 over 20 ms.
    ASSERT_TRUE (editor->getFrontPanel().onHood != nullptr);
    editor->getFrontPanel().onHood();
    // The fade clock starts at the call, so every advanceFrame time below is measured from
    // fadeStartMs rather than from any fixed time.
    const double start = editor->getCrossFade().fadeStartMs;
    EXPECT_TRUE (calib.isVisible());
    EXPECT_EQ (calib.getAlpha(), 0.0f);
    EXPECT_TRUE (bar.calibrationShown);

    editor->advanceFrame (start + 10.0);
    // 10 ms into a 20 ms fade from 0 gives 0.5.
    EXPECT_NEAR (calib.getAlpha(), 0.5f, 0.01f);
    editor->advanceFrame (start + 25.0);
    // Frames past the end of the fade hold alpha at exactly 1.
    EXPECT_EQ (calib.getAlpha(), 1.0f);
    EXPECT_TRUE (calib.isVisible());
    EXPECT_TRUE (editor->getFrontPanel().isVisible()); // stays underneath

    // The top bar's button fades it out again and hides it at alpha 0.
    ASSERT_TRUE (bar.onCalibration != nullptr);
    bar.onCalibration();
    EXPECT_FALSE (bar.calibrationShown);
    const double back = editor->getCrossFade().fadeStartMs;
    editor->advanceFrame (back + 5.0);
    // Fading out from 1, 5 ms out of 20 take off a quarter: 1 − 0.25 = 0.75.
    EXPECT_NEAR (calib.getAlpha(), 0.75f, 0.01f);
    EXPECT_TRUE (calib.isVisible());

    // Reversed 5 ms in: from the alpha reached, for a full 20 ms.
    ASSERT_TRUE (calib.onHood != nullptr);
    calib.onHood();
    EXPECT_TRUE (bar.calibrationShown);
    const double again = editor->getCrossFade().fadeStartMs;
    // A reversal starts from the alpha already reached (0.75), not from 0 or 1, and still runs for
    // the full 20 ms.
    EXPECT_NEAR (editor->getCrossFade().fadeStartAlpha, 0.75f, 0.01f);
    editor->advanceFrame (again + 25.0);
    EXPECT_EQ (calib.getAlpha(), 1.0f);

    bar.onCalibration();
    editor->advanceFrame (editor->getCrossFade().fadeStartMs + 25.0);
    EXPECT_EQ (calib.getAlpha(), 0.0f);
    // The panel is hidden only once a fade-out has reached alpha 0. Until then it stays visible
    // over the front panel.
    EXPECT_FALSE (calib.isVisible());
}

TEST_F (TarvelEditorTest, LogoAndNamesShowTheOverlayAndItsCloseButtonHidesIt)
{
    auto editor = open();
    auto& overlay = editor->getInfoOverlay();

    // The three callbacks are held as pointers to std::function members, so one loop can call each
    // one. The overlay is closed at the end of every round, so each caller starts from a hidden
    // overlay.
    const std::function<void()>* callers[] = { &editor->getFrontPanel().onLogo,
                                               &editor->getCalibrationPanel().onLogo,
                                               &editor->getSystemBar().onInfo };

    for (const auto* caller : callers)
    {
        ASSERT_TRUE (*caller != nullptr);
        (*caller)();
        EXPECT_TRUE (overlay.isVisible());
        EXPECT_EQ (overlay.getBounds(), Rect (0, 44, 1192, 294));

        ASSERT_TRUE (overlay.getCloseButton().onClick != nullptr);
        overlay.getCloseButton().onClick();
        EXPECT_FALSE (overlay.isVisible());
    }
}

// Refresh

TEST_F (TarvelEditorTest, FirstTickFillsTheCalibrationReadouts)
{
    auto editor = open();
    // No timerCallback is called: building the editor alone fills the readouts. The reference
    // means later reads see any updates.
    const auto& readouts = editor->getCalibrationPanel().readouts;

    expectAmplifierFieldsEqual (readouts, freshAmplifierReadouts());
    EXPECT_TRUE (readouts.converged);
    EXPECT_FALSE (readouts.swingValid);
    // With no audio yet, the swing keeps its starting extremes (min above max) and is marked
    // invalid.
    EXPECT_EQ (readouts.swingMin, (std::array<float, 3> { 1.0e9f, 1.0e9f, 1.0e9f }));
    EXPECT_EQ (readouts.swingMax, (std::array<float, 3> { -1.0e9f, -1.0e9f, -1.0e9f }));
    EXPECT_EQ (readouts.rfOhms, std::round (processor.getCalibrationResistance()));
    // Before any audio, the circuit level reads −200 dBu.
    EXPECT_EQ (readouts.circuitLevelDbu, -200.0);
    EXPECT_FALSE (readouts.economy);
    EXPECT_EQ (readouts.tableRevision, (int) processor.getEngine().getTable().revision);
    EXPECT_EQ (readouts.tableRevision, 1);

    // The lamp is lit with the equaliser in and no glow.
    EXPECT_EQ (editor->getLampOn(), 1);
    EXPECT_EQ (editor->getFrontPanel().getLampFrame(), 1);
    EXPECT_EQ (editor->getLampGlow(), 0.0f);
}

// Each circuit parameter is changed in turn and checked after one tick, so a parameter the tick
// failed to solve for would show up in its own case.
TEST_F (TarvelEditorTest, CircuitChangesAreSolvedOnTheNextTick)
{
    auto editor = open();
    const auto before = editor->getCalibrationPanel().readouts;

    struct Case
    {
        const char* id;
        float value;
    };

    const Case cases[] = { { "rv1", 600.0f }, { "rv2", 700.0f }, { "q1Type", 2.0f }, { "ferOn", 1.0f }, { "ferDose", 9.0f }, { "fbDose", 3.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        processor.setParameterValue (c.id, c.value);
        editor->timerCallback();
        expectAmplifierFieldsEqual (editor->getCalibrationPanel().readouts, freshAmplifierReadouts());
    }

    // The changes together move the readouts away from the opening ones, which proves the cases
    // changed something.
    EXPECT_FALSE (sameReadouts (editor->getCalibrationPanel().readouts, before));

    // The economy switch is no circuit setting, but it is part of the record.
    processor.setParameterValue ("economy", 1.0f);
    editor->timerCallback();
    EXPECT_TRUE (editor->getCalibrationPanel().readouts.economy);
}

TEST_F (TarvelEditorTest, LampFollowsHostBypassAndEqualiserBypass)
{
    auto editor = open();
    auto& bar = editor->getSystemBar();

    struct Case
    {
        const char* name;
        bool hostBypassed;
        float netBypass;
        int lampOn;
    };

    const Case cases[] = {
        { "in", false, 0.0f, 1 },
        { "equaliser bypassed", false, 1.0f, 0 },
        { "host bypassed", true, 0.0f, 0 },
        { "both", true, 1.0f, 0 },
    };

    for (const auto& c : cases)
    {
        // hostBypassed is an atomic that the tick reads. Each case sets it together with the
        // equaliser bypass parameter.
        processor.hostBypassed.store (c.hostBypassed);
        processor.setParameterValue ("netBypass", c.netBypass);
        // A peak is planted before every tick to check that the tick reads it and clears it in
        // every case.
        bar.overPeak = 0.5f;
        editor->timerCallback();
        EXPECT_EQ (editor->getLampOn(), c.lampOn) << c.name;
        EXPECT_EQ (editor->getFrontPanel().getLampFrame(), c.lampOn) << c.name;
        EXPECT_EQ (bar.overPeak, 0.0f) << c.name; // read and cleared either way
    }
}

TEST_F (TarvelEditorTest, EconomyOverloadLightsTheGlowWhichFramesLetFall)
{
    auto editor = open();
    auto& bar = editor->getSystemBar();

    // Outside economy mode an output peak does not light it.
    bar.overPeak = 2.0f;
    editor->timerCallback();
    EXPECT_EQ (editor->getLampGlow(), 0.0f);

    processor.setParameterValue ("economy", 1.0f);
    // Full scale itself does not count: a peak must be above 1 to light the glow.
    bar.overPeak = 1.0f; // exactly full scale
    editor->timerCallback();
    EXPECT_EQ (editor->getLampGlow(), 0.0f);

    bar.overPeak = 1.06f;
    editor->timerCallback();
    // 0.75 + 5 × log10(1.06) ≈ 0.75 + 0.1265 = 0.8765.
    EXPECT_NEAR (editor->getLampGlow(), 0.75f + 5.0f * std::log10 (1.06f), 1.0e-4f);
    // The front panel's copy of the glow is checked with a looser tolerance than the editor's own
    // value.
    EXPECT_NEAR (editor->getFrontPanel().getLampGlow(), editor->getLampGlow(), 0.004f);
    EXPECT_EQ (bar.overPeak, 0.0f);

    // The glow only rises in a tick; a smaller overload leaves it.
    bar.overPeak = 1.01f;
    // 1.01 would give about 0.7716, which is below the current 0.8765, so the glow stays where it
    // was.
    editor->timerCallback();
    EXPECT_NEAR (editor->getLampGlow(), 0.75f + 5.0f * std::log10 (1.06f), 1.0e-4f);

    // Frames: the first only starts the clock, then 200 ms take it from full to 0.
    editor->advanceFrame (10000.0);
    const float raised = editor->getLampGlow();
    editor->advanceFrame (10050.0);
    // 50 ms of a 200 ms fall from 1 to 0 takes off 0.25.
    EXPECT_NEAR (editor->getLampGlow(), raised - 0.25f, 1.0e-5f);
    // The further 250 ms would take off more than the 0.6265 left, so the glow clamps at 0 rather
    // than going negative.
    editor->advanceFrame (10300.0);
    EXPECT_EQ (editor->getLampGlow(), 0.0f);
    EXPECT_EQ (editor->getFrontPanel().getLampGlow(), 0.0f);

    // With the host bypass on, the overload is dropped and the lamp is off.
    processor.hostBypassed.store (true);
    bar.overPeak = 4.0f;
    editor->timerCallback();
    EXPECT_EQ (editor->getLampGlow(), 0.0f);
    EXPECT_EQ (bar.overPeak, 0.0f);

    // With the equaliser bypassed the lamp is dark, yet the glow still rises.
    processor.hostBypassed.store (false);
    processor.setParameterValue ("netBypass", 1.0f);
    bar.overPeak = 4.0f;
    editor->timerCallback();
    EXPECT_EQ (editor->getLampOn(), 0);
    // A peak of 4 gives 0.75 + 5 × 0.602 ≈ 3.76, which is capped at 1. The glow rises even though
    // the lamp is off.
    EXPECT_EQ (editor->getLampGlow(), 1.0f);
}

TEST_F (TarvelEditorTest, AnOverdrivenCircuitFillsTheSwingAndLightsTheGlow)
{
    auto editor = open();
    // Eight blocks of 512 samples is 4096 samples, about 85 ms at 48 kHz.
    playLoud (8);
    editor->timerCallback();

    const auto& readouts = editor->getCalibrationPanel().readouts;
    EXPECT_TRUE (readouts.swingValid);
    EXPECT_LT (readouts.swingMin[2], readouts.swingMax[2]);
    EXPECT_GT (readouts.circuitLevelDbu, -200.0);
    EXPECT_GE (editor->getLampGlow(), 0.75f);
    // The shown level is rounded to a tenth of a dB.
    EXPECT_EQ (std::round (readouts.circuitLevelDbu * 10.0) / 10.0, readouts.circuitLevelDbu);

    // The ring holds the extremes for six ticks, then the swing is gone again.
    for (int i = 0; i < 5; ++i)
        editor->timerCallback();
    EXPECT_TRUE (editor->getCalibrationPanel().readouts.swingValid);
    editor->timerCallback();
    EXPECT_FALSE (editor->getCalibrationPanel().readouts.swingValid);

    // The shown circuit level falls by 1.2 dB per tick.
    const double level = editor->getCircuitLevelDbu();
    editor->timerCallback();
    // With no new audio, each tick lowers the shown level by a fixed 1.2 dB.
    EXPECT_NEAR (editor->getCircuitLevelDbu(), level - 1.2, 1.0e-9);
}

// Painting and the image bank

TEST_F (TarvelEditorTest, PaintsIntoAnImageAtEveryDisplaySize)
{
    writePreferences ({ { "zoom", "100" } });
    setCurveVisibleInState (true);
    auto editor = open();

    for (const int zoom : { 100, 125, 150 })
    {
        // setZoom is called directly, without the overlay callback, but it must still resize the
        // editor and change the transform.
        editor->setZoom (zoom);
        editor->getInfoOverlay().showOverlay();
        editor->setCalibrationPanelShown (true);
        // 10 ms into the fade the calibration panel is half transparent, so the snapshot paints
        // both panels and the overlay together.
        editor->advanceFrame (editor->getCrossFade().fadeStartMs + 10.0);

        const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
        ASSERT_EQ (image.getWidth(), editor->getWidth());
        ASSERT_EQ (image.getHeight(), editor->getHeight());

        // The panels' pictures cover the middle; the editor's own fill shows nowhere there.
        const auto centre = image.getPixelAt (image.getWidth() / 2, image.getHeight() / 3);
        EXPECT_NE (centre, juce::Colour (0xff0a0d12)) << zoom;

        // The panel and the overlay are put back as they were, so each zoom starts from the same
        // state.
        editor->setCalibrationPanelShown (false);
        editor->getInfoOverlay().getCloseButton().onClick();
    }
}

TEST_F (TarvelEditorTest, OpeningReloadsTheSharedBankOnlyAfterTheOverrideFolderChanged)
{
    // Held across the openings, as a second editor of the process would.
    const auto bank = getSharedImageBank();
    // The bank is shared across editors. Its revision counts loads, and it is 1 before any editor
    // opens here.
    ASSERT_EQ (bank->revision, 1);

    {
        auto editor = open();
        EXPECT_EQ (&editor->getImageBank(), bank.get());
        EXPECT_EQ (bank->revision, 1);
    }

    // Creating the override folder changes it, so the next editor reloads the shared bank
    // (revision 2). The third editor sees no change and does not reload.
    ASSERT_TRUE (overrideFolder().createDirectory().wasOk());

    {
        auto editor = open();
        EXPECT_EQ (bank->revision, 2);
    }

    {
        auto editor = open();
        EXPECT_EQ (bank->revision, 2);
    }
}

} // namespace

TEST_F (TarvelEditorTest, ViewsChangeTheStateWhileTheHostSavesAndRestoresOnItsOwnThread)
{
    // Under the thread sanitizer this shows any state property that a view reads
    // or writes past the lock that saving and restoring take.
    writePreferences ({ { "zoom", "100" } });
    auto editor = open();
    auto& bar = editor->getSystemBar();
    auto& curve = editor->getCurveDrawer();
    auto& overlay = editor->getInfoOverlay();

    juce::MemoryBlock saved;
    // The state is captured once, before the host thread starts, and restored over and over while
    // the views run.
    processor.getStateInformation (saved);
    std::atomic<bool> viewsDone { false };
    // Stands in for a host that saves and restores on its own thread at the same time as the views
    // change the state.
    std::thread host ([&] {
        while (! viewsDone.load())
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            processor.setStateInformation (saved.getData(), (int) saved.getSize());
        }
    });

    const auto w = (float) curve.getWidth();
    // The click points are measured from the drawer's right edge, so they follow the drawer's
    // width.
    const juce::Point<float> curveButtons[] = {
        { w - 376.0f + 1.0f, 10.0f },  // phase
        { w - 440.0f, 4.0f },          // edit
        { w - 294.0f + 50.0f, 15.0f }, // analyser
        { w - 182.0f + 20.0f, 15.0f }, // first range
        { w - 136.0f + 20.0f, 15.0f }, // second range
    };

    for (int round = 0; round < 40; ++round)
    {
        // Toggles the curve every round, so the drawer is shown on even rounds and hidden on odd
        // ones while its buttons are pressed.
        bar.onCurve();
        for (const auto& p : curveButtons)
        {
            curve.mouseDown (panelTest::mouseAt (curve, p));
            curve.mouseUp (panelTest::mouseAt (curve, p));
        }
        curve.tick (true);
        // Alternates between two points on the bar from round to round.
        bar.mouseDown (panelTest::mouseAt (bar, { round % 2 == 0 ? 910.0f : 950.0f, 20.0f }));
        bar.tick();
        // Cycles the track number through 1, 2 and 3.
        overlay.onMonoTrackChosen (tarvui::InfoOverlay::ChannelSide::left, 1 + round % 3);
    }

    // The host thread is stopped and joined before the final check, so no restore can overwrite
    // the last write.
    viewsDone.store (true);
    host.join();

    // Once the host is done, what a view writes is what the host saves.
    bar.onCurve();
    juce::MemoryBlock last;
    processor.getStateInformation (last);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (last.getData(), (int) last.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getBoolAttribute ("curveVisible"), editor->isCurveVisible());
}
