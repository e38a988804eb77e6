/*
 * Runs the two panels on the real TarvelProcessor, so the link release, the factory reset and auto
 * calibration go through the processor's own parameter writes. A HostLog listener attached to the
 * processor records the begin, set and end events a host would receive. Each test sends synthetic
 * mouse events at panel positions to a PanelView, then checks the processor's plain parameter
 * values and the logged events.
 */
#include "editor/assets/ImageBank.h"
#include "editor/panel/PanelView.h"

#include "processor/AmplifierReadouts.h"
#include "processor/TarvelProcessor.h"

#include "../PanelTestSupport.h"

#include <cmath>

using namespace tarvui;
using panelTest::HostLog;
using panelTest::mouseAt;

namespace
{
using P = juce::Point<float>;
using Events = std::vector<std::string>;

// The panels on the plug-in's processor, through the source the editor gives them.
class PanelOnProcessorTest : public ::testing::Test
{
protected:
    // The log member is destroyed before the processor, so the destructor body detaches it first,
    // while both still exist.
    PanelOnProcessorTest() { processor.addListener (&log); }
    ~PanelOnProcessorTest() override { processor.removeListener (&log); }

    float plain (const char* id) { return processor.getParameterState().getRawParameterValue (id)->load(); }
    void set (const char* id, float value)
    {
        // The log is cleared after each setup write, so expectations see only what the panel
        // itself caused.
        processor.setParameterValue (id, value);
        log.events.clear();
    }

    void click (PanelView& view, P at)
    {
        view.mouseDown (mouseAt (view, at));
        view.mouseUp (mouseAt (view, at));
    }

    // Members are built in order: the GUI runtime first, then the processor and bank that both
    // views refer to, and the views last.
    juce::ScopedJuceInitialiser_GUI juce;
    tarvshell::TarvelProcessor processor;
    ImageBank bank { juce::File() };
    PanelView front { processor, bank, 0 };
    PanelView calib { processor, bank, 1 };
    HostLog log;

    // Panel positions of the embedded controls (layout x + 40).
    const P link { 104.0f, 274.0f }, calibrate { 990.0f, 223.0f }, factory { 990.0f, 257.0f };
};

// Linear search by element id. A miss records a test failure and returns a static empty binding,
// so the test goes on instead of crashing.
const ControlBinding& binding (const PanelView& view, const char* id)
{
    for (const auto& b : view.getBindings())
        if (b.element->id == id)
            return b;

    ADD_FAILURE() << id;
    static const ControlBinding none;
    return none;
}
} // namespace

TEST_F (PanelOnProcessorTest, OutputKnobShowsWhatTheProcessorPublishes)
{
    const auto& out = binding (front, "gain_out");
    const auto& range = out.parameter->getNormalisableRange();
    set ("gainOut", 6.0f);
    // The published −6.03 is shown as −6.0, snapped to the parameter's steps, because the link is
    // on by default.
    processor.effectiveOutputDb = -6.03;
    EXPECT_FLOAT_EQ (front.displayValue (out), range.convertTo0to1 (-6.0f)); // linked by default

    set ("gainLink", 0.0f);
    EXPECT_FLOAT_EQ (front.displayValue (out), range.convertTo0to1 (6.0f));
    processor.holdingOutputShown = true;
    EXPECT_FLOAT_EQ (front.displayValue (out), range.convertTo0to1 (-6.0f));
    processor.holdingOutputShown = false;

    // Turning the link on again: nothing else moves; off: the gain in force goes to "gainOut".
    click (front, link);
    // The link was turned off at setup, so this click turns it on and writes only gainLink.
    EXPECT_EQ (log.events, (Events { "begin gainLink", "set gainLink", "end gainLink" }));
    log.events.clear();
    processor.effectiveOutputDb = -4.0;
    // Turning the link off hands the gain in force, −4, to gainOut.
    click (front, link);
    EXPECT_NEAR (plain ("gainOut"), -4.0f, 1e-4f);
}

TEST_F (PanelOnProcessorTest, FactoryResetsTheCalibrationSettingsInResetOrder)
{
    set ("rv1", 300.0f);
    set ("fbDose", 2.0f);
    set ("refLevel", 7.0f);
    set ("ferOn", 1.0f);
    set ("gainIn", 5.0f);

    // The first click only arms the confirmation: nothing is written yet.
    click (calib, factory);
    EXPECT_TRUE (log.events.empty());
    EXPECT_FLOAT_EQ (plain ("rv1"), 300.0f);

    click (calib, factory);
    EXPECT_FLOAT_EQ (plain ("rv1"), 1200.0f);
    EXPECT_FLOAT_EQ (plain ("fbDose"), 10.0f);
    EXPECT_FLOAT_EQ (plain ("refLevel"), 4.0f);
    EXPECT_FLOAT_EQ (plain ("ferOn"), 0.0f);
    EXPECT_FLOAT_EQ (plain ("gainIn"), 5.0f); // not a calibration setting

    // one gesture per parameter, in reset order, each set even when already at default
    Events expected;

    // The expected log is built from factoryResetSpecs, so its order and its one gesture per
    // parameter are what the processor's reset must produce.
    for (const auto* spec : tarvshell::factoryResetSpecs())
        for (const char* what : { "begin ", "set ", "end " })
            expected.push_back (std::string (what) + spec->id);

    EXPECT_EQ (log.events, expected);
}

TEST_F (PanelOnProcessorTest, AutoCalibrationSetsRv2WithoutAGesture)
{
    set ("rv2", 800.0f);
    calib.mouseDown (mouseAt (calib, calibrate));

    // The expected value comes from the same circuit settings and engine table the processor uses,
    // rounded as the stored rv2.
    const double expected = tarvshell::autoCalibratedRv2 (tarvshell::makeCircuitSettings (processor.getParameterSnapshot(),
                                                                                          processor.getCalibrationResistance()),
                                                          processor.getEngine().getTable());
    ASSERT_GE (expected, 0.0);
    EXPECT_FLOAT_EQ (plain ("rv2"), (float) std::round (expected));
    // Auto calibration happens on mouse down and writes rv2 as a bare set, with no begin or end
    // around it.
    EXPECT_EQ (log.events, (Events { "set rv2" }));

    // The release comes after the checks, so the write is shown to happen on the press alone.
    calib.mouseUp (mouseAt (calib, calibrate));
}
