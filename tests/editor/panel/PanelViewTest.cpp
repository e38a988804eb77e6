/*
 * Exercises PanelView against FakePanelProcessor, which lets a test set the published values
 * directly and counts factory resets and calibrations. A HostLog on its host processor records the
 * begin, set and end events of each parameter. The tests cover binding, the linked output knob,
 * drags and scale-mark clicks, switches and trios, the factory and calibrate buttons, double
 * clicks and the wheel, zones and the logo, host context menus under a scaled editor, reloads and
 * closing during a drag, frames, the visual state key and painting. Later tests load ImageBanks
 * from temporary layout folders to check duplicate ids, partial repaints, strip decoding and
 * pictures hidden under opaque ones.
 */
#include "editor/panel/ControlGeometry.h"
#include "editor/assets/EmbeddedFiles.h"
#include "editor/assets/ImageBank.h"
#include "editor/panel/PanelView.h"
#include "editor/layout/SpriteTable.h"

#include "processor/TarvelProcessor.h"

#include "../PanelTestSupport.h"
#include "FakePanelProcessor.h"

#include <array>
#include <cstring>
#include <set>

using namespace tarvui;
using panelTest::HostLog;
using panelTest::mouseAt;

namespace
{
using P = juce::Point<float>;
using Mods = juce::ModifierKeys;
using Events = std::vector<std::string>;

// Ctrl with the left button selects fine mode in drags and on the wheel; the right button is used
// to show that it selects nothing.
const Mods left (Mods::leftButtonModifier);
const Mods right (Mods::rightButtonModifier);
const Mods leftCtrl (Mods::leftButtonModifier | Mods::ctrlModifier);

class PanelViewTest : public ::testing::Test
{
protected:
    PanelViewTest()
    {
        // paintPanel sizes its image from the view, so both views get the panel's full size before
        // any test paints.
        front.setSize (1192, 294);
        calib.setSize (1192, 294);
        // The log listens on the host processor, the one that owns the parameters the panels
        // write.
        processor.host.addListener (&log);
    }

    ~PanelViewTest() override { processor.host.removeListener (&log); }

    float plain (const char* id) { return processor.plain (id); }
    void set (const char* id, float value)
    {
        processor.setPlain (id, value);
        log.events.clear();
    }

    // getBindings is const. The cast gives a mutable reference, which setControlValue takes and
    // which can be compared by address with getGestureControl.
    ControlBinding& binding (PanelView& view, const char* id)
    {
        for (auto& b : const_cast<std::vector<ControlBinding>&> (view.getBindings()))
            if (b.element->id == id)
                return b;

        ADD_FAILURE() << id;
        static ControlBinding none;
        return none;
    }

    // A click is a press and a release at the same point, with no drag between them.
    void click (PanelView& view, P at, Mods mods = left)
    {
        view.mouseDown (mouseAt (view, at, mods));
        view.mouseUp (mouseAt (view, at, mods));
    }

    // The dy steps add up: each mouseDrag goes to the running point, and the release happens where
    // the last step ended.
    void drag (PanelView& view, P from, std::initializer_list<float> dys, Mods mods = left)
    {
        view.mouseDown (mouseAt (view, from, mods));
        P at = from;

        for (const float dy : dys)
        {
            at.y += dy;
            view.mouseDrag (mouseAt (view, at, mods));
        }

        view.mouseUp (mouseAt (view, at, mods));
    }

    juce::ScopedJuceInitialiser_GUI juce;
    FakePanelProcessor processor;
    ImageBank bank { juce::File() };
    // Each view reads the same processor through a source of its own, as in the editor.
    PanelView front { processor.source(), bank, 0 };
    PanelView calib { processor.source(), bank, 1 };
    HostLog log;

    // Panel positions of the embedded controls (layout x + 40).
    const P gainIn { 116.0f, 107.0f }, gainOut { 116.0f, 218.0f }, link { 104.0f, 274.0f };
    const P lowBoostF { 270.0f, 238.0f }, highLevel { 903.0f, 118.0f }, eqIn { 1058.0f, 240.0f };
    const P calibrate { 990.0f, 223.0f }, factory { 990.0f, 257.0f }, ref { 260.0f, 222.0f };
    // The two q2 grades lie 33 pixels apart, the width of each trio area.
    const P q2Grade0 { 487.0f, 70.0f }, q2Grade1 { 520.0f, 70.0f };
};

std::vector<std::string> ids (const PanelView& view)
{
    std::vector<std::string> out;

    for (const auto& b : view.getBindings())
        out.push_back (b.element->id.toStdString());

    return out;
}

TEST_F (PanelViewTest, BindsTheEmbeddedControlsInListOrder)
{
    // Bindings follow the order of the layout lists; elements that drive nothing are not bound.
    EXPECT_EQ (ids (front), (Events { "gain_in", "link", "gain_out", "low_boost", "low_atten", "low_boost_f", "low_atten_f",
                                      "mid_level", "mid_f", "mid_width", "high_level", "high_f", "eq_in" }));
    EXPECT_EQ (ids (calib), (Events { "gain_in", "link", "gain_out", "xfmr", "ref", "q1", "rv1", "feedback", "q2", "rv2",
                                      "bias", "iron_on", "iron", "calibrate", "factory" }));

    const struct
    {
        PanelView* view;
        const char* id;
        const char* parameter;
        ControlKind kind;
        int steps;
    } cases[] = {
        { &front, "gain_in", "gainIn", ControlKind::continuous, 0 },
        { &front, "link", "gainLink", ControlKind::twoPosition, 0 },
        { &front, "low_boost_f", "lowFreq", ControlKind::stepped, 6 },
        { &front, "high_f", "highFreq", ControlKind::stepped, 6 },
        { &front, "eq_in", "netBypass", ControlKind::twoPosition, 0 },
        { &calib, "ref", "refLevel", ControlKind::stepped, 8 },
        { &calib, "q1", "q1Type", ControlKind::trio, 3 },
        { &calib, "xfmr", "xfOn", ControlKind::twoPosition, 0 },
        { &calib, "iron_on", "ferOn", ControlKind::twoPosition, 0 },
        { &calib, "rv2", "rv2", ControlKind::continuous, 0 },
        { &calib, "calibrate", nullptr, ControlKind::button, 0 },
        { &calib, "factory", nullptr, ControlKind::button, 0 },
    };

    for (const auto& c : cases)
    {
        auto& b = binding (*c.view, c.id);
        EXPECT_EQ (b.kind, c.kind) << c.id;
        EXPECT_EQ (b.steps, c.steps) << c.id;

        // The buttons call the processor directly, so they have neither a parameter nor an
        // attachment.
        if (c.parameter == nullptr)
        {
            EXPECT_EQ (b.parameter, nullptr) << c.id;
            EXPECT_EQ (b.attachment, nullptr) << c.id;
        }
        else
        {
            ASSERT_NE (b.parameter, nullptr) << c.id;
            EXPECT_EQ (b.parameter->paramID, c.parameter);
            EXPECT_NE (b.attachment, nullptr) << c.id;
        }
    }

    // A trimmer's hit rectangle is its sprite square joined with its value box below, here 197 to
    // 275 in height.
    EXPECT_EQ (binding (calib, "ref").hitRect, juce::Rectangle<int> (215, 197, 90, 78));
    EXPECT_EQ (binding (calib, "rv1").hitRect, controlHitRect (binding (calib, "rv1").element[0]).getUnion ({ 343, 178, 90, 18 }));

    // getElementBounds also answers for unbound elements. It gives an empty rectangle when the
    // element is not in this panel's list or not in the layout at all.
    EXPECT_EQ (calib.getElementBounds ("tp"), juce::Rectangle<int> (594, 47, 327, 240));
    EXPECT_EQ (calib.getElementBounds ("f_cal"), juce::Rectangle<int> (938, 10, 104, 274));
    EXPECT_TRUE (front.getElementBounds ("tp").isEmpty());
    EXPECT_EQ (front.getElementBounds ("nothing"), juce::Rectangle<int>());
}

TEST_F (PanelViewTest, OutputKnobShowsTheGainInForceWhileLinked)
{
    auto& out = binding (front, "gain_out");
    const auto& range = out.parameter->getNormalisableRange();
    set ("gainOut", 6.0f);
    // −6.03 is chosen so the displayed −6.0 shows snapping to the parameter's steps, not the raw
    // published value.
    processor.values.effectiveOutputDb = -6.03;

    EXPECT_TRUE (front.isLinkedGainOut (out));                               // the link is on by default
    EXPECT_FLOAT_EQ (front.displayValue (out), range.convertTo0to1 (-6.0f)); // snapped to the parameter's steps

    set ("gainLink", 0.0f);
    EXPECT_FALSE (front.isLinkedGainOut (out));
    EXPECT_FLOAT_EQ (front.displayValue (out), range.convertTo0to1 (6.0f));

    // holdingOutputShown and then gainWriteBackPending each keep the gain in force on the knob
    // while the link is off, but neither makes isLinkedGainOut true again.
    processor.values.holdingOutputShown = true; // the processor still holds the gain after a release
    EXPECT_FLOAT_EQ (front.displayValue (out), range.convertTo0to1 (-6.0f));
    processor.values.holdingOutputShown = false;
    processor.values.gainWriteBackPending = true;
    EXPECT_FLOAT_EQ (front.displayValue (out), range.convertTo0to1 (-6.0f));
    EXPECT_FALSE (front.isLinkedGainOut (out));

    // the input knob always shows its own parameter
    EXPECT_FLOAT_EQ (front.displayValue (binding (front, "gain_in")), binding (front, "gain_in").parameter->getValue());
}

TEST_F (PanelViewTest, LinkedOutputKnobMovesTheInputGain)
{
    auto& out = binding (front, "gain_out");
    const struct
    {
        double offset;
        float outDb, gainIn;
    } cases[] = { { 3.0, 0.0f, 3.0f }, { 3.0, -4.0f, 7.0f }, { 30.0, 0.0f, 24.0f }, { -30.0, 0.0f, -24.0f } };

    // The expected input gain is offset minus output, clamped to ±24: 3 − (−4) = 7, and 30 − 0 =
    // 30 clamps to 24.
    for (const auto& c : cases)
    {
        // Each case starts from the same input gain with an empty log, so every row expects
        // exactly one gainIn gesture.
        set ("gainIn", 0.5f);
        processor.values.linkOffsetDb = c.offset;
        // The output value goes into gainIn as one complete gesture, while gainOut itself stays at
        // 0.
        front.setControlValue (out, out.parameter->convertTo0to1 (c.outDb), false);
        EXPECT_NEAR (plain ("gainIn"), c.gainIn, 1e-4f) << c.offset << " " << c.outDb;
        EXPECT_EQ (log.events, (Events { "begin gainIn", "set gainIn", "end gainIn" }));
        EXPECT_FLOAT_EQ (plain ("gainOut"), 0.0f); // left alone
    }

    // unlinked it sets its own parameter
    set ("gainLink", 0.0f);
    // With the link off, the same call writes gainOut itself.
    front.setControlValue (out, out.parameter->convertTo0to1 (-4.0f), false);
    EXPECT_NEAR (plain ("gainOut"), -4.0f, 1e-4f);
}

TEST_F (PanelViewTest, KnobDragIsOneGestureFromMouseDownToMouseUp)
{
    // a click without movement still opens and closes a gesture
    click (front, gainIn);
    // Mouse down opens the gesture and mouse up closes it, even when no value was written in
    // between.
    EXPECT_EQ (log.events, (Events { "begin gainIn", "end gainIn" }));
    log.events.clear();

    // 25 pixels is a tenth of the 250 that cover the range. Starting from 0, that gives 4.8 if the
    // input range spans 48 dB.
    drag (front, gainIn, { -10.0f, -15.0f }); // 25 pixels up: a tenth of the range
    EXPECT_NEAR (plain ("gainIn"), 4.8f, 1e-3f);
    EXPECT_EQ (log.collapsed(), (Events { "begin gainIn", "set gainIn", "end gainIn" }));
    EXPECT_EQ (front.getDragControl(), nullptr);
    log.events.clear();

    // Fine mode moves a tenth as far: 25 pixels down take off 0.48, which reads back as 4.3.
    drag (front, gainIn, { 25.0f }, leftCtrl); // fine mode: a hundredth
    EXPECT_NEAR (plain ("gainIn"), 4.3f, 1e-3f);

    // 1000 pixels down would cover the range four times; the value stops at the bottom.
    drag (front, highLevel, { 1000.0f }); // clamped at the bottom
    EXPECT_FLOAT_EQ (plain ("highLevel"), 0.0f);
}

TEST_F (PanelViewTest, LinkedOutputDragHoldsTheGestureOnTheInputGain)
{
    processor.values.linkOffsetDb = 0.0;
    processor.values.effectiveOutputDb = 0.0;

    front.mouseDown (mouseAt (front, gainOut));
    // With the link on, dragging the output knob holds its gesture on the input gain, not on
    // gainOut.
    EXPECT_EQ (front.getGestureControl(), &binding (front, "gain_in"));
    // The output rises by 4.8 dB with an offset of 0, so the input gain becomes 0 − 4.8 = −4.8.
    front.mouseDrag (mouseAt (front, gainOut + P (0.0f, -25.0f))); // output +4.8 dB
    front.mouseUp (mouseAt (front, gainOut + P (0.0f, -25.0f)));

    EXPECT_EQ (log.collapsed(), (Events { "begin gainIn", "set gainIn", "end gainIn" }));
    EXPECT_NEAR (plain ("gainIn"), -4.8f, 1e-3f);
    EXPECT_FLOAT_EQ (plain ("gainOut"), 0.0f);
}

TEST_F (PanelViewTest, SteppedDragAndScaleClicks)
{
    set ("lowFreq", 3.0f);

    // 20 pixels is one position of 18 with 2 left over, so lowFreq goes from 3 to 4.
    drag (front, lowBoostF, { -10.0f, -10.0f }); // 20 pixels up: one position
    EXPECT_FLOAT_EQ (plain ("lowFreq"), 4.0f);
    EXPECT_EQ (log.collapsed(), (Events { "begin lowFreq", "set lowFreq", "end lowFreq" }));
    log.events.clear();

    // 100 pixels would be five positions; from 4 the drag stops at the first, 0.
    drag (front, lowBoostF, { 100.0f }); // five down, to the first
    EXPECT_FLOAT_EQ (plain ("lowFreq"), 0.0f);
    log.events.clear();

    // the mark "38" of position 0 lies at about (225.38, 226.04)
    const auto marks = scaleMarks (*binding (front, "low_boost_f").element, 6);
    // Clicking the mark of the current position writes nothing and opens no gesture.
    click (front, marks[0].centre); // the current position: nothing, not even a gesture
    EXPECT_TRUE (log.events.empty());

    // (8.5, −8.5) stays inside the mark's square of half width 9, so mark 4 is still selected.
    click (front, marks[4].centre + P (8.5f, -8.5f));
    EXPECT_FLOAT_EQ (plain ("lowFreq"), 4.0f);
    EXPECT_EQ (log.events, (Events { "begin lowFreq", "set lowFreq", "end lowFreq" }));
    EXPECT_EQ (front.getDragControl(), nullptr);
    log.events.clear();

    // a point of a mark's target inside the knob's circle is still the mark
    const P towardsKnob = marks[2].centre + P (2.07f, 7.73f); // 8 pixels towards the centre
    ASSERT_EQ (controlAreaAt (*binding (front, "low_boost_f").element, towardsKnob), 0);
    click (front, towardsKnob);
    EXPECT_FLOAT_EQ (plain ("lowFreq"), 2.0f);
    log.events.clear();

    // the right button never selects a mark
    click (front, marks[5].centre, right);
    EXPECT_FLOAT_EQ (plain ("lowFreq"), 2.0f);
    EXPECT_TRUE (log.events.empty());
}

TEST_F (PanelViewTest, SwitchesTriosAndTheLinkRelease)
{
    click (front, eqIn);
    EXPECT_FLOAT_EQ (plain ("netBypass"), 1.0f);
    EXPECT_EQ (log.events, (Events { "begin netBypass", "set netBypass", "end netBypass" }));
    click (front, eqIn);
    EXPECT_FLOAT_EQ (plain ("netBypass"), 0.0f);
    log.events.clear();

    // turning the link off first hands the output gain in force to "gainOut"
    processor.values.effectiveOutputDb = -4.0;
    click (front, link);
    EXPECT_FLOAT_EQ (plain ("gainLink"), 0.0f);
    EXPECT_NEAR (plain ("gainOut"), -4.0f, 1e-4f);
    EXPECT_EQ (log.events, (Events { "begin gainOut", "set gainOut", "end gainOut",
                                     "begin gainLink", "set gainLink", "end gainLink" }));
    log.events.clear();

    click (front, link); // turning it on touches nothing else
    EXPECT_EQ (log.events, (Events { "begin gainLink", "set gainLink", "end gainLink" }));
    log.events.clear();

    // q2Type does not start at 0, so this click writes it; the second click on the same grade
    // writes nothing.
    click (calib, q2Grade0);
    EXPECT_FLOAT_EQ (plain ("q2Type"), 0.0f);
    EXPECT_EQ (log.events, (Events { "begin q2Type", "set q2Type", "end q2Type" }));
    log.events.clear();
    click (calib, q2Grade0); // the current grade: nothing
    EXPECT_TRUE (log.events.empty());
    click (calib, q2Grade1);
    EXPECT_FLOAT_EQ (plain ("q2Type"), 1.0f);
}

TEST_F (PanelViewTest, FactoryNeedsASecondClickToReset)
{
    click (calib, factory);
    EXPECT_TRUE (calib.isFactoryPending());
    EXPECT_EQ (processor.factoryResets, 0);

    click (calib, factory);
    EXPECT_FALSE (calib.isFactoryPending());
    EXPECT_EQ (processor.factoryResets, 1);
    // The fake's reset only counts, so no events come from the panel itself.
    EXPECT_TRUE (log.events.empty()); // the processor's reset speaks to the host, not the panel
    // The factory button does not leave the calibrate button looking pressed.
    EXPECT_FALSE (calib.isCalibrateButtonPressed());
}

TEST_F (PanelViewTest, AutoCalibrationAsksTheProcessorOncePerPress)
{
    // Calibration is asked for on the press, once. The button stays pressed until the release,
    // which asks for nothing more.
    calib.mouseDown (mouseAt (calib, calibrate));
    EXPECT_TRUE (calib.isCalibrateButtonPressed());
    EXPECT_EQ (processor.calibrations, 1);
    EXPECT_TRUE (log.events.empty());

    calib.mouseUp (mouseAt (calib, calibrate));
    EXPECT_FALSE (calib.isCalibrateButtonPressed());
    EXPECT_EQ (processor.calibrations, 1);
}

TEST_F (PanelViewTest, DoubleClickAndWheel)
{
    set ("midLevel", 8.0f);
    const P midLevel { 675.0f, 118.0f };
    // A double click returns midLevel from 8 to 5 as one complete gesture.
    front.mouseDoubleClick (mouseAt (front, midLevel, left, 2));
    EXPECT_FLOAT_EQ (plain ("midLevel"), 5.0f);
    EXPECT_EQ (log.events, (Events { "begin midLevel", "set midLevel", "end midLevel" }));
    log.events.clear();

    // a linked output knob returns the output in force to its default through the input gain
    processor.values.linkOffsetDb = 2.0;
    // The output's target is 0 dB, so the input gain becomes the offset minus 0, which is 2.
    front.mouseDoubleClick (mouseAt (front, gainOut, left, 2));
    EXPECT_NEAR (plain ("gainIn"), 2.0f, 1e-4f);
    log.events.clear();

    // Switches ignore double clicks.
    front.mouseDoubleClick (mouseAt (front, eqIn, left, 2)); // switches ignore it
    EXPECT_TRUE (log.events.empty());

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 1.0f;
    // One wheel unit adds 0.06 of the normalised range, 0.6 here. Fine mode then adds 0.06, giving
    // 5.66.
    front.mouseWheelMove (mouseAt (front, midLevel), wheel);
    EXPECT_NEAR (plain ("midLevel"), 5.6f, 1e-3f);
    EXPECT_EQ (log.events, (Events { "begin midLevel", "set midLevel", "end midLevel" }));

    front.mouseWheelMove (mouseAt (front, midLevel, leftCtrl), wheel);
    EXPECT_NEAR (plain ("midLevel"), 5.66f, 1e-3f);

    set ("highFreq", 1.0f);
    const P highF { 903.0f, 238.0f };
    // On a stepped control each wheel event moves one position, whether the movement is 25 or
    // −0.2.
    wheel.deltaY = 25.0f;
    front.mouseWheelMove (mouseAt (front, highF), wheel);
    EXPECT_FLOAT_EQ (plain ("highFreq"), 2.0f); // one position per event
    wheel.deltaY = -0.2f;
    front.mouseWheelMove (mouseAt (front, highF), wheel);
    EXPECT_FLOAT_EQ (plain ("highFreq"), 1.0f);

    log.events.clear();
    // A wheel movement of 1.0e-7 writes nothing, neither on the stepped selector nor on the
    // switch.
    wheel.deltaY = 1.0e-7f;
    front.mouseWheelMove (mouseAt (front, highF), wheel);
    front.mouseWheelMove (mouseAt (front, eqIn), wheel);
    EXPECT_TRUE (log.events.empty());
}

TEST_F (PanelViewTest, LogoAndZonesOnlyWhereNoControlLies)
{
    int hood = 0, logo = 0;
    front.onHood = [&] { ++hood; };
    front.onLogo = [&] { ++logo; };

    // The logo lies inside the right zone but wins over it.
    click (front, { 1058.0f, 56.0f }); // the logo
    EXPECT_EQ (logo, 1);
    EXPECT_EQ (hood, 0); // although it lies in the right zone

    click (front, { 1150.0f, 150.0f }); // right zone, no control
    EXPECT_EQ (hood, 1);

    click (front, { 20.0f, 20.0f }); // left ear zone
    EXPECT_EQ (hood, 2);

    // A control that lies over the ear zone takes the click instead of the zone.
    click (front, gainIn); // a control over the zone takes the click
    EXPECT_EQ (hood, 2);

    // Plain panel and right clicks open neither the hood nor the logo, so both counts stay where
    // they were.
    click (front, { 600.0f, 60.0f });       // plain panel
    click (front, { 20.0f, 20.0f }, right); // the right button opens nothing
    click (front, { 1058.0f, 56.0f }, right);
    EXPECT_EQ (hood, 2);
    EXPECT_EQ (logo, 1);

    // a right click on a control without an enclosing editor asks no host and changes nothing
    log.events.clear();
    // The view has no editor above it here, so there is no host context to ask for a menu.
    click (front, gainIn, right);
    EXPECT_TRUE (log.events.empty());
    EXPECT_EQ (front.getDragControl(), nullptr);
}

namespace
{
// A host that offers its own menu for every parameter, and notes what it was asked.
struct FakeHostContext : juce::AudioProcessorEditorHostContext
{
    // The menu only records where it was asked to show, in editor coordinates.
    struct Menu : juce::HostProvidedContextMenu
    {
        explicit Menu (const FakeHostContext& c) : context (c) {}
        juce::PopupMenu getEquivalentPopupMenu() const override { return {}; }
        void showNativeMenu (juce::Point<int> pos) const override { context.shownAt.push_back (pos); }
        const FakeHostContext& context;
    };

    // Each request records its parameter. When offerMenu is false it returns no menu, as a host
    // without one would.
    std::unique_ptr<juce::HostProvidedContextMenu> getContextMenuForParameter (const juce::AudioProcessorParameter* p) const override
    {
        asked.push_back (p);
        return offerMenu ? std::make_unique<Menu> (*this) : nullptr;
    }

    bool offerMenu = true;
    // mutable, because the framework calls these records' writers through const methods.
    mutable std::vector<const juce::AudioProcessorParameter*> asked;
    mutable std::vector<juce::Point<int>> shownAt;
};

// The editor's arrangement: the panel under the top bar, in content scaled by the display size.
struct HostWindow : juce::AudioProcessorEditor
{
    // The panel sits 44 pixels below the top of the scaled content, so a point converted to editor
    // coordinates picks up both the offset and the scale.
    HostWindow (juce::AudioProcessor& p, juce::Component& panel, float scale) : juce::AudioProcessorEditor (p)
    {
        addAndMakeVisible (content);
        content.setBounds (0, 0, 1192, 338);
        content.setTransform (juce::AffineTransform::scale (scale));
        content.addAndMakeVisible (panel);
        panel.setTopLeftPosition (0, 44);
    }

    // The panel belongs to the fixture, so it is detached before the window goes, leaving it with
    // no parent that no longer exists.
    ~HostWindow() override { content.removeAllChildren(); }

    juce::Component content;
};
} // namespace

TEST_F (PanelViewTest, RightClickOnAControlShowsTheHostsMenuForItsParameter)
{
    for (const float scale : { 1.0f, 1.25f })
    {
        SCOPED_TRACE (scale);
        FakeHostContext host;
        // The window is rebuilt for each scale, and setHostContext gives the panel's editor a host
        // to ask.
        HostWindow window (processor.host, front, scale);
        window.setHostContext (&host);
        log.events.clear();

        click (front, highLevel, right);
        ASSERT_EQ (host.asked.size(), 1u);
        EXPECT_EQ (host.asked[0], processor.parameters.getParameter ("highLevel"));
        // The point in the editor's coordinates, through the display size's scale
        // (whole pixels, as the framework converts them: cut towards zero).
        ASSERT_EQ (host.shownAt.size(), 1u);
        // At 1.25, highLevel (903, 118) becomes (1128.75, 202.5), which is truncated to (1128,
        // 202).
        EXPECT_EQ (host.shownAt[0], juce::Point<float> (highLevel.x * scale, (highLevel.y + 44.0f) * scale).toInt());

        click (front, { 600.0f, 60.0f }, right); // no control: no menu
        EXPECT_EQ (host.asked.size(), 1u);

        // A host without a menu for the parameter: nothing shows and nothing changes.
        host.offerMenu = false;
        // A host without a menu is still asked for gainIn, but nothing is shown and nothing
        // changes.
        click (front, gainIn, right);
        EXPECT_EQ (host.asked.size(), 2u);
        EXPECT_EQ (host.asked[1], processor.parameters.getParameter ("gainIn"));
        EXPECT_EQ (host.shownAt.size(), 1u);
        EXPECT_TRUE (log.events.empty());
        EXPECT_EQ (front.getDragControl(), nullptr);
    }

    // The buttons drive no parameter: a right click on them asks the host nothing.
    FakeHostContext host;
    HostWindow window (processor.host, calib, 1.0f);
    window.setHostContext (&host);
    // Neither button has a parameter, so neither right click asks the host. The trimmer's right
    // click then asks for refLevel.
    click (calib, calibrate, right);
    click (calib, factory, right);
    EXPECT_TRUE (host.asked.empty());
    click (calib, ref, right);
    ASSERT_EQ (host.asked.size(), 1u);
    EXPECT_EQ (host.asked[0], processor.parameters.getParameter ("refLevel"));
}

TEST_F (PanelViewTest, BankReloadDuringADragEndsItsGestureOnce)
{
    front.mouseDown (mouseAt (front, gainIn));
    EXPECT_EQ (log.events, (Events { "begin gainIn" }));

    // Reloading the bank rebuilds the layout while the knob is held down. The next mouse event
    // ends the gesture instead of writing through the old binding.
    bank.reload();
    front.mouseDrag (mouseAt (front, gainIn + P (0.0f, -50.0f)));
    EXPECT_EQ (log.events, (Events { "begin gainIn", "end gainIn" }));
    EXPECT_EQ (front.getDragControl(), nullptr);

    // The release after the reload adds no second end, and the value is untouched.
    front.mouseUp (mouseAt (front, gainIn));
    EXPECT_EQ (log.events, (Events { "begin gainIn", "end gainIn" }));
    EXPECT_FLOAT_EQ (plain ("gainIn"), 0.0f);

    // the new bindings point into the reloaded layout
    EXPECT_EQ (front.getBindings().front().element, findLayoutElement (bank.layout, 0, "gain_in"));
    log.events.clear();
    click (front, gainIn);
    EXPECT_EQ (log.events, (Events { "begin gainIn", "end gainIn" }));
}

TEST_F (PanelViewTest, ClosingDuringADragEndsItsGesture)
{
    {
        // The view is destroyed while the knob is still pressed; its destruction closes the open
        // gesture.
        PanelView doomed (processor.source(), bank, 0);
        doomed.mouseDown (mouseAt (doomed, gainIn));
    }

    EXPECT_EQ (log.events, (Events { "begin gainIn", "end gainIn" }));
}

TEST_F (PanelViewTest, FramesKeyAndLamp)
{
    const auto& linkElement = *binding (front, "link").element;
    const auto linkLayers = spriteLayers (linkElement);
    // The link is on by default: the lamp shows frame 1 and the lever frame 0.
    EXPECT_EQ (front.frameIndex (linkElement, linkLayers[0]), 1); // on: lamp lit
    EXPECT_EQ (front.frameIndex (linkElement, linkLayers[1]), 0); //     lever up

    set ("q1Type", 2.0f);
    const auto& q1 = *binding (calib, "q1").element;
    std::vector<int> frames;

    for (const auto& layer : spriteLayers (q1))
        frames.push_back (calib.frameIndex (q1, layer));

    // At grade 2 only the third layer is lit: 2 × 2 + 1 = 5, while the others stay at 2 × layer.
    EXPECT_EQ (frames, (std::vector<int> { 0, 2, 5 }));

    // unbound elements show their layout frames, the lamp its own
    const auto* lamp = findLayoutElement (bank.layout, 0, "lamp");
    ASSERT_NE (lamp, nullptr);
    // The lamp is not bound to a control; its frame comes from the view's lamp state, here 1.
    EXPECT_EQ (front.frameIndex (*lamp, spriteLayers (*lamp).front()), 1);

    // The key starts with the economy flag and a bar, followed by the frames. Economy changes only
    // that prefix.
    const auto key = front.visualStateKey();
    EXPECT_TRUE (key.startsWith ("0|"));
    set ("economy", 1.0f);
    EXPECT_TRUE (front.visualStateKey().startsWith ("1|"));
    EXPECT_EQ (front.visualStateKey().fromFirstOccurrenceOf ("|", false, false), key.fromFirstOccurrenceOf ("|", false, false));
    set ("economy", 0.0f);

    // highLevel 7 on a 0–10 range gives 0.7 × 127 = 88.9 and so frame 89, where the default 5
    // gives 63.5 and so frame 64.
    set ("highLevel", 7.0f); // frame 89 instead of 64
    EXPECT_NE (front.visualStateKey(), key);
    EXPECT_TRUE (front.visualStateKey().contains ("89,"));

    // A glow change of 0.003 is ignored. 1.5 is clamped to 1, and the lamp element's frame follows
    // setLamp's first argument.
    front.setLamp (1, 0.003f); // too small a change
    EXPECT_FLOAT_EQ (front.getLampGlow(), 0.0f);
    front.setLamp (1, 1.5f);
    EXPECT_FLOAT_EQ (front.getLampGlow(), 1.0f);
    front.setLamp (0, 1.0f);
    EXPECT_EQ (front.getLampFrame(), 0);
    EXPECT_EQ (front.frameIndex (*lamp, spriteLayers (*lamp).front()), 0);
}

// The image matches the view's size times the scale, rounded, and the same scale is applied to the
// drawing, as a scaled display would do.
juce::Image paintPanel (PanelView& view, float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (view.getWidth() * scale),
                       juce::roundToInt (view.getHeight() * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    view.paint (g);
    return image;
}

TEST_F (PanelViewTest, PaintsBothPanelsAtTheirDefaultSize)
{
    // The calibration panel is given readouts and a swing range so that its test point and swing
    // drawing run with real values.
    calib.readouts.testPointVolts = { 8.0, 12.5, 6.0 };
    calib.readouts.testPointLow = { 2.0, 3.0, 1.0 };
    calib.readouts.testPointHigh = { 20.0, 20.0, 11.0 };
    calib.readouts.swingValid = true;
    calib.readouts.swingMin = { 6.0f, 10.0f, 3.0f };
    calib.readouts.swingMax = { 10.0f, 15.0f, 12.0f };
    calib.readouts.clipLevelDbu = 18.4;
    calib.readouts.circuitLevelDbu = 16.0;
    calib.readouts.rfOhms = 4774.0;

    for (auto* view : { &front, &calib })
        for (const float scale : { 1.0f, 1.25f })
        {
            const auto image = paintPanel (*view, scale);
            // the panel is opaque: every pixel is covered, with or without its pictures
            EXPECT_EQ (image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2).getAlpha(), 255);
            EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 255);
        }

    // economy mode veils the amplifier's sections of the calibration panel
    const auto normal = paintPanel (calib);
    // Economy mode changes pixels over stage 1 and the test points, but not over the gain section
    // at (100, 30).
    set ("economy", 1.0f);
    const auto veiled = paintPanel (calib);
    EXPECT_NE (veiled.getPixelAt (420, 30), normal.getPixelAt (420, 30));   // stage 1
    EXPECT_NE (veiled.getPixelAt (760, 200), normal.getPixelAt (760, 200)); // the test points
    EXPECT_EQ (veiled.getPixelAt (100, 30), normal.getPixelAt (100, 30));   // the gain section stays

    // a pending confirmation and a pressed button paint as well
    click (calib, factory);
    calib.mouseDown (mouseAt (calib, calibrate));
    paintPanel (calib);
    calib.mouseUp (mouseAt (calib, calibrate));
}

TEST (PanelViewPictures, PanelsWithoutTheirPicturesStillCoverThemselves)
{
    juce::ScopedJuceInitialiser_GUI juce;
    tarvshell::TarvelProcessor processor;
    ImageBank bank { juce::File() };

    // No bytes for any picture, which no override folder can bring about.
    for (const auto& name : interfaceFileNames())
        if (name.endsWith (".png"))
            bank.rawFiles[name].reset();

    for (int index : { 0, 1 })
    {
        PanelView view (processor, bank, index);
        view.setSize (1192, 294);
        // The bindings still come from the layout, 13 on the front and 15 on the calibration
        // panel, without any picture.
        EXPECT_EQ (view.getBindings().size(), index == 0 ? 13u : 15u);

        const auto image = paintPanel (view);
        // With no pictures the panel's fill colour shows everywhere, even where a knob would be
        // drawn.
        EXPECT_EQ (image.getPixelAt (600, 60), juce::Colour (0xff0a0d12)) << index;
        EXPECT_EQ (image.getPixelAt (116, 107), juce::Colour (0xff0a0d12)) << index; // no knob picture
    }
}

} // namespace

namespace
{
// A replacement layout in a folder of its own, for one bank.
struct LayoutFolder
{
    // The JSON is written under the file name the bank reads its layout from, in a new temporary
    // folder.
    explicit LayoutFolder (const juce::String& layout)
    {
        EXPECT_TRUE (folder.createDirectory().wasOk());
        EXPECT_TRUE (folder.getChildFile ("disposition-pro-figee.json").replaceWithText (layout));
    }

    // The folder and the layout in it are deleted when the test's scope ends.
    ~LayoutFolder() { folder.deleteRecursively(); }

    // A new, unused child of the temp directory, so separate runs do not share a folder.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tarv-layout", {}, false);
};

// A bakelite knob 40 in size. extra is appended inside the object, so it must start with a comma.
juce::String knobJson (const juce::String& id, int x, int y, const juce::String& extra = {})
{
    return "{\"id\": \"" + id + "\", \"type\": \"knob\", \"style\": \"bakelite\", \"x\": " + juce::String (x) + ", \"y\": "
           + juce::String (y) + ", \"size\": 40" + extra + "}";
}

// A version 12 layout with only front elements and an empty calib list.
juce::String frontLayout (const juce::StringArray& items)
{
    return "{\"version\": 12, \"width\": 1112, \"height\": 294, \"front\": [" + items.joinIntoString (",")
           + "], \"calib\": []}";
}
} // namespace

TEST (PanelViewLayouts, ARepeatedIdIsBoundOnceAndReported)
{
    juce::ScopedJuceInitialiser_GUI juce;
    tarvshell::TarvelProcessor processor;

    // A small case to look at, and thousands of repeats, which cost no more to poll.
    for (const int copies : { 3, 1000 })
    {
        juce::StringArray items;
        // The copies take three x positions in turn, so only the first three are ever distinct on
        // the panel.
        for (int i = 0; i < copies; ++i)
            items.add (knobJson ("gain_in", 100 + 60 * (i % 3), 100, ", \"value\": 0"));
        items.add ("{\"id\": \"link\", \"type\": \"toggle\", \"x\": 400, \"y\": 100}");

        LayoutFolder user (frontLayout (items));
        ImageBank bank (user.folder);
        // Every copy stays in the layout, but each repeat after the first adds one problem, copies
        // − 1 in all.
        ASSERT_EQ (bank.layout.front.size(), (size_t) copies + 1);
        EXPECT_EQ (bank.problems.size(), copies - 1);
        EXPECT_EQ (bank.problems[0], "id en double : gain_in");

        PanelView view (processor, bank, 0);
        // Only the first gain_in and the link are bound.
        ASSERT_EQ (view.getBindings().size(), 2u);
        const auto& first = bank.layout.front[0];
        const auto& second = bank.layout.front[1];
        EXPECT_EQ (view.getBindings()[0].element, &first);
        EXPECT_EQ (view.getBindings()[1].element->id, "link");

        // The repeat shows its own layout value; the bound knob its parameter's, and
        // only the bound one answers the mouse.
        processor.setParameterValue ("gainIn", 24.0f);
        const auto layer = spriteLayers (second).front();
        // The bound copy shows gainIn at its maximum, frame 127. The repeat shows its own layout
        // value of 0, frame 0.
        EXPECT_EQ (view.frameIndex (first, layer), 127);
        EXPECT_EQ (view.frameIndex (second, layer), 0);
        // (140, 100) is the first copy at layout x 100 plus the 40 offset; (200, 100) is the
        // second copy, which answers no mouse.
        EXPECT_EQ (view.findControlAt ({ 140.0f, 100.0f }), &view.getBindings()[0]);
        EXPECT_EQ (view.findControlAt ({ 200.0f, 100.0f }), nullptr);
        const auto key = view.visualStateKey().fromFirstOccurrenceOf ("|", false, false);
        EXPECT_TRUE (key.startsWith ("127,")) << key;
        // The key holds three frames, one for the knob's layer and two for the link's, so two
        // commas.
        EXPECT_EQ (key.retainCharacters (","), ",,"); // one frame for each binding's layer
    }
}

TEST (PanelViewLayouts, ADirtyAreaIsPaintedAsInTheWholePanelAndScalesOnlyWhatItShows)
{
    juce::ScopedJuceInitialiser_GUI juce;
    tarvshell::TarvelProcessor processor;
    ImageBank bank { juce::File() };
    PanelView view (processor, bank, 0);
    view.setSize (1192, 294);

    // The gain knob's rectangle, and a cut through the middle of the low boost knob.
    juce::RectangleList<int> dirty (view.getBindings()[0].hitRect);
    dirty.add ({ 250, 100, 40, 40 });
    // 1490 × 368 is the panel's 1192 × 294 at a scale of 1.25, rounded.
    juce::Image part (juce::Image::ARGB, 1490, 368, true);
    {
        juce::Graphics g (part);
        g.addTransform (juce::AffineTransform::scale (1.25f));
        g.reduceClipRegion (dirty);
        view.paint (g);
    }

    // Only the frames the area shows were made, not those of the other controls.
    EXPECT_EQ (bank.frameCache.size(), 2u);

    const auto whole = paintPanel (view, 1.25f);

    for (const auto& area : dirty)
    {
        // At 1.25 these edges fall on fractional pixels, for example 250 × 1.25 = 312.5, so the
        // outer pixel ring of each area is not compared.
        const auto pixels = (area.toFloat() * 1.25f).getSmallestIntegerContainer();

        for (int y = pixels.getY() + 1; y < pixels.getBottom() - 1; ++y)
            for (int x = pixels.getX() + 1; x < pixels.getRight() - 1; ++x)
                ASSERT_EQ (part.getPixelAt (x, y).getARGB(), whole.getPixelAt (x, y).getARGB()) << x << "," << y;
    }
}

namespace
{
// The embedded layout with knobs added to the front list: (x, y, size) each.
juce::String embeddedWithKnobs (const std::vector<std::array<int, 3>>& knobs)
{
    int numBytes = 0;
    // Starts from the embedded layout, so the added knobs sit among the real panel's elements.
    const char* data = findEmbeddedFile ("disposition-pro-figee.json", numBytes);
    auto root = juce::JSON::parse (juce::String::fromUTF8 (data, numBytes));

    for (size_t i = 0; i < knobs.size(); ++i)
        root["front"].getArray()->add (juce::JSON::parse (knobJson ("deco" + juce::String ((int) i), knobs[i][0], knobs[i][1])
                                                              .replace ("\"size\": 40", "\"size\": " + juce::String (knobs[i][2]))));

    return juce::JSON::toString (root);
}
} // namespace

TEST (PanelViewLayouts, EachStripIsDecodedOnceAndEachFrameMadeAtTheSideItIsShown)
{
    juce::ScopedJuceInitialiser_GUI juce;
    tarvshell::TarvelProcessor processor;

    // Decorative knobs of 24 sizes, and a cap that keeps no strip of the large knob whole.
    std::vector<std::array<int, 3>> knobs;
    // 24 sizes, 60 to 83, each with its own spacing, so the large knob's picture is shown at many
    // sides.
    for (int i = 0; i < 24; ++i)
        knobs.push_back ({ 40 + 45 * i, 250, 60 + i });

    LayoutFolder user (embeddedWithKnobs (knobs));
    ImageBank bank (user.folder);
    // 40 << 20 bytes is the cap on decoded strips; it is chosen so that no strip of the large knob
    // can be kept whole at every size.
    bank.decodedCapBytes = 40 << 20;
    PanelView view (processor, bank, 0);
    view.setSize (1192, 294);

    // Painting twice shows that the second paint decodes no strip again.
    for (int paint = 0; paint < 2; ++paint)
        paintPanel (view, 1.25f);

    std::set<juce::String> sources;
    std::set<int> shownSides;

    for (const auto& element : bank.layout.front)
        for (const auto& layer : spriteLayers (element))
        {
            // Aliased file names share one source, so each source picture counts as one decode.
            sources.insert (bank.aliases.count (layer.file) != 0 ? bank.aliases[layer.file] : layer.file);
            if (layer.file == "bouton-niveau.png")
                shownSides.insert (juce::roundToInt (1.25f * layer.size));
        }

    EXPECT_EQ (bank.stripDecodes, (int) sources.size());

    // The large knob's strip is kept at the largest side shown, each frame at its own.
    EXPECT_EQ (bank.decodedStrips["bouton-niveau.png"].getWidth(), *shownSides.rbegin());
    std::set<int> madeSides;
    for (const auto& [key, frame] : bank.frameCache)
        if (key.startsWith ("bouton-niveau.png"))
            madeSides.insert (frame.getWidth());
    EXPECT_EQ (madeSides, shownSides);
}

TEST (PanelViewLayouts, PicturesHiddenUnderOpaqueOnesAreNotMadeAndThePanelLooksTheSame)
{
    juce::ScopedJuceInitialiser_GUI juce;
    tarvshell::TarvelProcessor processor;

    // A small knob under the middle of a large one, and knobs that overlap in part.
    LayoutFolder user (embeddedWithKnobs ({ { 500, 150, 20 }, { 500, 150, 90 }, { 560, 170, 50 }, { 600, 140, 70 }, { 620, 150, 30 } }));
    ImageBank bank (user.folder);
    PanelView view (processor, bank, 0);
    view.setSize (1192, 294);
    const auto image = paintPanel (view, 1.25f);

    // Nothing was made for the knob wholly hidden.
    for (const auto& [key, frame] : bank.frameCache)
        EXPECT_FALSE (key.startsWith ("bouton-gain.png#64@38@")) << key;

    // Each layer's frame drawn whole, in order, gives the same pixels.
    juce::Image expected (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
    {
        juce::Graphics g (expected);
        g.drawImageAt (bank.getPanelImage (0, 1.25f), 0, 0);

        for (const auto& element : bank.layout.front)
            for (const auto& layer : spriteLayers (element))
            {
                const int side = juce::roundToInt (1.25f * layer.size);
                // Each layer is centred on its scaled position, at the same rounded side the panel
                // uses.
                g.drawImageAt (bank.getFrame (layer.file, view.frameIndex (element, layer), side),
                               juce::roundToInt (1.25f * layer.x - (float) side / 2.0f),
                               juce::roundToInt (1.25f * layer.y - (float) side / 2.0f));
            }
    }

    // Both images are ARGB, four bytes a pixel. Rows are compared one by one with memcmp, as the
    // line stride can be longer than a row's pixels.
    const juce::Image::BitmapData painted (image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData drawn (expected, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < image.getHeight(); ++y)
        ASSERT_EQ (std::memcmp (painted.getLinePointer (y), drawn.getLinePointer (y), (size_t) image.getWidth() * 4), 0) << "row " << y;
}
