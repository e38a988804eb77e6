/*
 * Checks solveCalibrationResistance, which takes a network variant, a transformer switch, the
 * amplifier settings and a component table and returns a resistance. The tests check four things.
 * With factory settings, feeding the result back as calibrationR gives a 1 kHz chain gain of one.
 * The result does not depend on calibrationR or biasOffset, and the call leaves biasOffset at
 * zero. The result stays inside the table's search bracket. A model that cannot be solved gives -1
 * instead of an exception.
 */
#include "circuit/CalibrationSearch.h"

#include "circuit/AmpCircuit.h"
#include "circuit/ComplexMath.h"
#include "circuit/EqNetworkResponse.h"
#include "circuit/TransformerStage.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarvcircuit;

namespace
{
const ComponentTable& builtIn() { return *defaultComponentTable(); }

// The amplifier settings of a fresh plug-in instance.
CircuitSettings freshInstance (double fbDose = 10.0)
{
    CircuitSettings c;
    c.rv2 = 124.0;
    // Maps the dose onto feedbackPart, capped at rv1 - 1. For example, dose 10 gives (1 - 1) * 450
    // = 0, dose 5 gives 225, and dose 0 gives 450.
    c.feedbackPart = std::min (c.rv1 - 1.0, (1.0 - fbDose / 10.0) * 450.0);
    return c;
}

// Network, amplifier and iron stage at 1 kHz with neutral settings.
double chainGain (int variant, bool xfOn, const CircuitSettings& c)
{
    AmpCircuit amp;
    amp.solveOperatingPoint (c, builtIn());
    // Chain gain is the transformer magnitude times the amplifier magnitude, divided by the
    // network's normalisation gain for the same variant and switch, all at 1000 Hz.
    return complexMagnitude (transformerResponse (1000.0, builtIn()))
           * complexMagnitude (amp.frequencyResponse (1000.0))
           / *eqNormalisationGain (variant, xfOn, builtIn());
}

TEST (CalibrationSearch, FindsUnityChainGainForTheFactorySettings)
{
    struct Case
    {
        const char* name;
        double fbDose, expectedOhms, tolerance;
    };
    const Case cases[] = {
        { "fresh instance", 10.0, 4800.0, 150.0 },
        { "fbDose 0", 0.0, 38000.0, 1500.0 },
    };
    for (const auto& c : cases)
    {
        CircuitSettings settings = freshInstance (c.fbDose);
        settings.biasOffset = 40.0;
        // settings is passed so the call can write to it; the check two lines below expects
        // biasOffset to be reset from 40 to 0.
        const double r = solveCalibrationResistance (1, true, settings, builtIn());
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (r, c.expectedOhms, c.tolerance);
        EXPECT_EQ (settings.biasOffset, 0.0);

        // Closing the loop: the solved resistance must bring the whole chain to unity within 1e-6,
        // not just land near the expected ohms.
        settings.calibrationR = r;
        EXPECT_NEAR (chainGain (1, true, settings), 1.0, 1e-6);
    }
}

TEST (CalibrationSearch, ResultDependsOnlyOnTheCircuitThatMatters)
{
    CircuitSettings first = freshInstance();
    CircuitSettings second = freshInstance();
    second.calibrationR = 123.0;
    second.biasOffset = -70.0;
    const double r1 = solveCalibrationResistance (1, true, first, builtIn());
    const double r2 = solveCalibrationResistance (1, true, second, builtIn());
    // Exact equality: the differing calibrationR (123) and biasOffset (-70) must have no effect on
    // the result.
    EXPECT_EQ (r1, r2);
    // A repeated call on the same settings must give the same bits.
    EXPECT_EQ (r1, solveCalibrationResistance (1, true, first, builtIn()));

    CircuitSettings moreFeedback = freshInstance (5.0);
    // Dose 5 sets feedbackPart to 225 instead of 0, and the required resistance must rise above
    // r1.
    EXPECT_GT (solveCalibrationResistance (1, true, moreFeedback, builtIn()), r1);
}

TEST (CalibrationSearch, StaysInsideTheBracketWhenTheTargetIsOutOfReach)
{
    // Each network variant and transformer switch needs its own resistance,
    // every one inside the bracket.
    for (int variant : { 0, 1 })
        for (bool xfOn : { false, true })
        {
            CircuitSettings c = freshInstance();
            const double r = solveCalibrationResistance (variant, xfOn, c, builtIn());
            EXPECT_GE (r, builtIn()[slot::calibrationSearchMinOhms]) << variant << xfOn;
            EXPECT_LE (r, builtIn()[slot::calibrationSearchMaxOhms]) << variant << xfOn;
        }

    // Nearly all of rv1 in the feedback path: even the largest resistance
    // cannot give the gain, and the search ends at the bracket's top.
    CircuitSettings tooMuchFeedback = freshInstance();
    // 1199 of rv1's 1200 ohms in the feedback part; the lower line sets rv1 so that the cap rv1 -
    // 1 is respected.
    tooMuchFeedback.feedbackPart = 1199.0;
    tooMuchFeedback.rv1 = 1200.0;
    const double r = solveCalibrationResistance (1, true, tooMuchFeedback, builtIn());
    EXPECT_LE (r, builtIn()[slot::calibrationSearchMaxOhms]);
    // The result must sit in the top 0.1 % of the bracket, showing the search ran to its upper
    // end.
    EXPECT_GT (r, builtIn()[slot::calibrationSearchMaxOhms] * 0.999);
}

TEST (CalibrationSearch, SingularModelIsReportedNotThrown)
{
    ComponentTable broken = builtIn();
    // values is indexed from firstValueSlot, so the slot number is shifted before writing. An
    // infinite capacitance makes the model unsolvable, which must come back as -1.
    broken.values[slot::railDecouplingFarads - ComponentTable::firstValueSlot] = INFINITY;
    CircuitSettings c = freshInstance();
    EXPECT_EQ (solveCalibrationResistance (1, true, c, broken), -1.0);
}
} // namespace
