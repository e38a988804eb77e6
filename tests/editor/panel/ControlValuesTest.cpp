/*
 * Checks the arithmetic behind the panel's controls. It covers which kind and how many positions
 * an element gets from its layout entry and bound parameter, and how a parameter's value reads
 * back as a whole position. It also covers how drags and wheel movements move continuous values
 * and stepped positions, how the linked output knob becomes an input gain, which sprite frame each
 * layer shows, and the two-click factory confirmation. Elements come from element(list, id).
 * SteppedDrag and FactoryConfirmation carry state from one call to the next, so their cases run
 * call sequences rather than single calls.
 */
#include "editor/panel/ControlValues.h"

#include "../PanelTestSupport.h"

#include <cmath>
#include <limits>

using namespace tarvui;
using panelTest::element;

namespace
{

TEST (ControlValues, KindAndPositionsFollowTheElementAndItsParameter)
{
    // Parameters built on their own, without a processor, so any element can be paired with any
    // parameter type; their defaults are index 3, 5.0 and true.
    juce::AudioParameterChoice sixChoices ({ "c6", 1 }, "c6", { "a", "b", "c", "d", "e", "f" }, 3);
    juce::AudioParameterChoice oneChoice ({ "c1", 1 }, "c1", { "only" }, 0);
    juce::AudioParameterFloat knob ({ "f", 1 }, "f", 0.0f, 10.0f, 5.0f);
    juce::AudioParameterBool flag ({ "b", 1 }, "b", true);

    // One row per element and parameter pairing, with the kind and step count expected for that
    // pairing.
    struct Case
    {
        int list;
        const char* id;
        const juce::RangedAudioParameter* parameter;
        ControlKind kind;
        int steps;
    };

    // The element's type decides the kind wherever the parameter cannot: a trio is always three
    // positions, and switches and buttons report no steps. The parameter decides between stepped
    // and continuous for knobs and trimmers, and a missing parameter leaves a knob continuous. For
    // a stepped control, steps is the number of choices, so a one-choice parameter gives 1.
    const Case cases[] = {
        { 0, "low_boost_f", &sixChoices, ControlKind::stepped, 6 },
        { 1, "ref", &sixChoices, ControlKind::stepped, 6 }, // a trimmer on a choice is stepped
        { 0, "low_boost_f", &oneChoice, ControlKind::stepped, 1 },
        { 0, "gain_in", &knob, ControlKind::continuous, 0 },
        { 0, "gain_in", nullptr, ControlKind::continuous, 0 },
        { 1, "q1", &sixChoices, ControlKind::trio, 3 }, // three pictures, whatever the parameter holds
        { 1, "q1", &knob, ControlKind::trio, 3 },
        { 0, "link", &flag, ControlKind::twoPosition, 0 },
        { 0, "eq_in", &flag, ControlKind::twoPosition, 0 },
        { 1, "xfmr", &flag, ControlKind::twoPosition, 0 },
        { 1, "calibrate", nullptr, ControlKind::button, 0 },
    };

    for (const auto& c : cases)
    {
        // element() fetches the entry by list and id, so the same id can be paired with several
        // parameters across rows.
        const auto& e = element (c.list, c.id);
        EXPECT_EQ (controlKindOf (e, c.parameter), c.kind) << c.id;
        EXPECT_EQ (controlStepsOf (e, c.parameter), c.steps) << c.id;
    }
}

TEST (ControlValues, ParameterStepIsTheSnappedRealValueRoundedHalfToEven)
{
    juce::AudioParameterChoice choice ({ "c", 1 }, "c", { "a", "b", "c", "d", "e", "f" }, 3);
    // The six-choice parameter starts at its default index 3; a normalised 1.0 is its last index,
    // 5.
    EXPECT_EQ (parameterStep (choice), 3);
    choice.setValueNotifyingHost (1.0f);
    EXPECT_EQ (parameterStep (choice), 5);

    // A step of 0.5 makes 2.5 and 3.5 exact halves. Half-to-even rounding reads them as 2 and 4,
    // where rounding half up would read 3 and 4.
    juce::AudioParameterFloat halves ({ "h", 1 }, "h", juce::NormalisableRange<float> (0.0f, 10.0f, 0.5f), 2.5f);
    EXPECT_EQ (parameterStep (halves), 2);
    halves.setValueNotifyingHost (halves.convertTo0to1 (3.5f));
    EXPECT_EQ (parameterStep (halves), 4);

    // clampPosition(position, steps) keeps a position within 0 to steps − 1. With 1 step or with 0
    // steps the only result is 0.
    EXPECT_EQ (clampPosition (7, 6), 5);
    EXPECT_EQ (clampPosition (-1, 6), 0);
    EXPECT_EQ (clampPosition (3, 1), 0);
    EXPECT_EQ (clampPosition (3, 0), 0);
}

TEST (ControlValues, AParameterHoldingANonFiniteValueReadsAsItsDefaultPosition)
{
    // The framework's own classes store what a host sends; converting a NaN to an
    // int would be undefined.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The infinities are sent only to the bool parameter, since the comment below says the float
    // clamps them.
    const float inf = std::numeric_limits<float>::infinity();

    juce::AudioParameterFloat knob ({ "k", 1 }, "k", juce::NormalisableRange<float> (0.0f, 10.0f, 0.01f), 5.0f);
    juce::AudioParameterBool flag ({ "b", 1 }, "b", true);

    // A NaN on the float parameter reads back as its default 5.0, so as position 5.
    knob.setValueNotifyingHost (nan);
    EXPECT_EQ (parameterStep (knob), 5);

    // A bool stores an infinity as it comes too; a float clamps it to its range.
    for (const float bad : { nan, inf, -inf })
    {
        flag.setValueNotifyingHost (bad);
        // The flag's default is true, so every non-finite value reads as position 1.
        EXPECT_EQ (parameterStep (flag), 1) << bad;
    }

    // nearestInt maps NaN to 0, saturates at the int limits instead of overflowing, and rounds 2.5
    // half to even, giving 2.
    EXPECT_EQ (nearestInt (nan), 0);
    EXPECT_EQ (nearestInt (1.0e300), std::numeric_limits<int>::max());
    EXPECT_EQ (nearestInt (-inf), std::numeric_limits<int>::min());
    EXPECT_EQ (nearestInt (2.5), 2);
}

TEST (ControlValues, ContinuousDragAndWheelArithmetic)
{
    struct Case
    {
        float value, dy;
        bool fine;
        float expected;
    };

    // A continuous drag adds −dy / 250 in coarse mode and −dy / 2500 in fine mode, then clamps to
    // 0–1. Upward movement has a negative dy and raises the value. For example 0.5 with dy 50
    // gives 0.5 − 0.2 = 0.3, and 0.2 with dy 100 falls to −0.2 and clamps to 0.
    const Case drags[] = {
        { 0.5f, -25.0f, false, 0.6f }, // 250 pixels upwards cover the range
        { 0.5f, -25.0f, true, 0.51f }, // 2500 in fine mode
        { 0.5f, 50.0f, false, 0.3f },
        { 0.5f, -250.0f, false, 1.0f },
        { 0.2f, 100.0f, false, 0.0f }, // clamped
        { 0.5f, 0.0f, false, 0.5f },
    };

    for (const auto& c : drags)
        EXPECT_NEAR (draggedValue (c.value, c.dy, c.fine), c.expected, 1e-6f) << c.value << " " << c.dy;

    // The wheel adds 0.06 per unit of movement, or 0.006 in fine mode: 0.5 + 0.06 = 0.56, and 0.5
    // − 0.5 × 0.006 = 0.497.
    EXPECT_NEAR (wheeledValue (0.5f, 1.0f, false), 0.56f, 1e-6f);
    EXPECT_NEAR (wheeledValue (0.5f, -0.5f, true), 0.497f, 1e-6f);
}

TEST (ControlValues, SteppedDragMovesOnePositionPer18Pixels)
{
    struct Case
    {
        int start, steps;
        std::vector<float> moves;
        int step;
        float accumulator;
    };

    // The accumulator gathers upward pixels, and each full 18 pixels is one position. −17 then −1
    // makes 18 and one step, leaving 0. 40 down is two steps down with −4 left. 100 up is five
    // steps with 10 left (5 × 18 + 10): the position clamps at 5 but the accumulator keeps only
    // that remainder, and so does 50 on a single choice (2 × 18 + 14).
    const Case cases[] = {
        { 3, 6, { -17.0f }, 3, 17.0f },
        { 3, 6, { -17.0f, -1.0f }, 4, 0.0f },
        { 3, 6, { -36.0f }, 5, 0.0f },
        { 3, 6, { 18.0f }, 2, 0.0f },
        { 3, 6, { 40.0f }, 1, -4.0f },
        { 3, 6, { -100.0f }, 5, 10.0f }, // clamped to the last position, the rest is kept
        { 3, 6, { -10.0f, 20.0f }, 3, -10.0f },
        { 0, 1, { -50.0f }, 0, 14.0f }, // a single choice stays at 0
        { 0, 0, { -50.0f }, 0, 14.0f },
        { 2, 6, { 1.0e30f }, 0, 0.0f }, // no movement is too large to count
    };

    for (const auto& c : cases)
    {
        // Each case starts a fresh drag at its start position with nothing accumulated.
        SteppedDrag drag { c.start, 0.0f };

        for (const float dy : c.moves)
            drag.move (dy, c.steps);

        EXPECT_EQ (drag.step, c.step) << c.start << " " << c.moves.front();

        // The 1.0e30 move is checked only for where it leaves the position; its leftover is not
        // compared.
        if (std::abs (c.moves.front()) < 1.0e6f)
        {
            EXPECT_NEAR (drag.accumulator, c.accumulator, 1e-4f) << c.start << " " << c.moves.front();
        }
    }
}

TEST (ControlValues, WheelOnAStepMovesOnePositionWhateverTheMovement)
{
    // Any nonzero wheel movement moves exactly one position in its sign, whatever its size, and
    // stops at 0 and at steps − 1.
    EXPECT_EQ (wheeledStep (3, 0.01f, 6), 4);
    EXPECT_EQ (wheeledStep (3, 12.0f, 6), 4);
    EXPECT_EQ (wheeledStep (3, -5.0f, 6), 2);
    EXPECT_EQ (wheeledStep (5, 1.0f, 6), 5);
    EXPECT_EQ (wheeledStep (0, -1.0f, 6), 0);
    EXPECT_EQ (wheeledStep (0, 1.0f, 1), 0);
}

TEST (ControlValues, LinkedOutputKnobSetsTheInputGainFromTheOffset)
{
    // The input gain is the link offset minus the output setting, clamped to the input range. 6 −
    // (−3) = 9, while 20 − (−10) = 30 is clamped to 24.
    const juce::NormalisableRange<float> input (-24.0f, 24.0f, 0.1f);
    EXPECT_FLOAT_EQ (linkedInputGain (0.0, 0.0f, input), 0.0f);
    EXPECT_FLOAT_EQ (linkedInputGain (6.0, -3.0f, input), 9.0f);
    EXPECT_FLOAT_EQ (linkedInputGain (20.0, -10.0f, input), 24.0f);
    EXPECT_FLOAT_EQ (linkedInputGain (-20.0, 10.0f, input), -24.0f);
}

TEST (ControlValues, FramesOfBoundControls)
{
    struct Case
    {
        int list;
        const char* id;
        ControlKind kind;
        int steps;
        float shown, value;
        int step;
        std::vector<int> frames; // one per sprite layer
    };

    // Continuous knobs use shown × 127 rounded: 0.5 gives 63.5 and so 64, and 0.45 gives 57. An
    // 8-step trimmer spreads its steps over the 128-frame strip: 4 / 7 × 127 is about 72.6, so 73.
    // A six-frame selector uses the step itself. A switch is on only above 0.5. The trio frames
    // follow 2 × layer, plus 1 on the layer of the current grade.
    const Case cases[] = {
        { 0, "gain_in", ControlKind::continuous, 0, 0.5f, 0.1f, 0, { 64 } }, // the shown value, not the parameter's
        { 0, "gain_in", ControlKind::continuous, 0, 0.45f, 0.45f, 0, { 57 } },
        { 0, "gain_in", ControlKind::continuous, 0, 1.0f, 1.0f, 0, { 127 } },
        { 1, "ref", ControlKind::stepped, 8, 0.0f, 0.0f, 4, { 73 } }, // 128-frame trimmer strip
        { 1, "ref", ControlKind::stepped, 8, 0.0f, 0.0f, 7, { 127 } },
        { 1, "ref", ControlKind::stepped, 1, 0.0f, 0.0f, 0, { 0 } },
        { 0, "low_boost_f", ControlKind::stepped, 6, 0.0f, 0.0f, 3, { 3 } }, // six-frame selector strip
        { 0, "eq_in", ControlKind::twoPosition, 0, 0.0f, 1.0f, 0, { 1 } },
        { 0, "eq_in", ControlKind::twoPosition, 0, 0.0f, 0.5f, 0, { 0 } },
        { 0, "link", ControlKind::twoPosition, 0, 0.0f, 1.0f, 0, { 1, 0 } }, // lamp lit, lever up
        { 0, "link", ControlKind::twoPosition, 0, 0.0f, 0.0f, 0, { 0, 1 } },
        { 1, "xfmr", ControlKind::twoPosition, 0, 0.0f, 1.0f, 0, { 1, 0 } },
        { 1, "iron_on", ControlKind::twoPosition, 0, 0.0f, 0.0f, 0, { 0, 1 } },
        { 1, "q1", ControlKind::trio, 3, 0.0f, 0.0f, 2, { 0, 2, 5 } }, // only the current grade lit
        { 1, "q2", ControlKind::trio, 3, 0.0f, 0.0f, 0, { 1, 2, 4 } },
    };

    for (const auto& c : cases)
    {
        const auto& e = element (c.list, c.id);
        // Each sprite layer of an element gets its own frame, so the expected list has one entry
        // per layer.
        const auto layers = spriteLayers (e);
        ASSERT_EQ (layers.size(), c.frames.size()) << c.id;

        for (size_t i = 0; i < layers.size(); ++i)
            EXPECT_EQ (boundFrameIndex (e, layers[i], c.kind, c.steps, c.shown, c.value, c.step), c.frames[i])
                << c.id << " layer " << i;
    }
}

TEST (ControlValues, FactoryConfirmationWindow)
{
    FactoryConfirmation confirmation;
    // With no deadline set, poll asks for no repaint.
    EXPECT_FALSE (confirmation.poll (100.0)); // idle

    // The first click arms a wait whose deadline lies 5000 ms after it, here 6000.
    EXPECT_FALSE (confirmation.click (1000.0)); // a single click only asks
    EXPECT_TRUE (confirmation.isPending (1000.0));
    EXPECT_TRUE (confirmation.click (5999.0)); // confirmed inside the window
    EXPECT_FALSE (confirmation.isPending (5999.0));
    EXPECT_DOUBLE_EQ (confirmation.deadline, 0.0);

    // Clicking at 6000, not before the deadline of 6000, does not confirm; it restarts the wait
    // with a new deadline of 11000.
    EXPECT_FALSE (confirmation.click (1000.0));
    EXPECT_FALSE (confirmation.click (6000.0)); // too late: a new wait starts
    EXPECT_DOUBLE_EQ (confirmation.deadline, 11000.0);

    EXPECT_TRUE (confirmation.poll (10999.0)); // still pending, repaint
    EXPECT_DOUBLE_EQ (confirmation.deadline, 11000.0);
    // Reaching the deadline clears it, but poll still returns true once so the expired prompt is
    // repainted away.
    EXPECT_TRUE (confirmation.poll (11000.0)); // expires, one last repaint
    EXPECT_DOUBLE_EQ (confirmation.deadline, 0.0);
    EXPECT_FALSE (confirmation.poll (11033.0));
}

} // namespace
