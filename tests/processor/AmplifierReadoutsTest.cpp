/*
 * Checks that solveAmplifierReadouts reports the same test-point voltages, limits, clip level and
 * iron current as an AmpCircuit solved directly with the same settings, and that the RV2
 * auto-calibration puts the Q2 drain on autoCalibrationTargetVolts. The first test compares field
 * by field. The second searches RV2 for each Q2 grade, then re-evaluates the Q2 point at the found
 * value. The third runs the processor's autoCalibrate and expects the rv2 parameter at the search
 * result rounded to a whole value.
 */
#include "processor/AmplifierReadouts.h"
#include "processor/TarvelProcessor.h"

#include "circuit/AmpCircuit.h"
#include "circuit/ComponentTable.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarvshell;

TEST (AmplifierReadouts, TestPointsAndTheirLimitsComeFromTheOperatingPoint)
{
    tarvcircuit::AmpCircuit amplifier;
    // ASSERT, so a failed solve stops the test before any field is compared against an unsolved
    // circuit.
    ASSERT_TRUE (amplifier.solveOperatingPoint (tarvcircuit::CircuitSettings {}, *tarvcircuit::defaultComponentTable()));

    const auto r = solveAmplifierReadouts (tarvcircuit::CircuitSettings {});
    ASSERT_TRUE (r.has_value());
    EXPECT_EQ (r->converged, amplifier.converged);
    EXPECT_DOUBLE_EQ (r->testPointVolts[0], amplifier.q1DrainVoltage);
    EXPECT_DOUBLE_EQ (r->testPointVolts[1], amplifier.q2DrainVoltage);
    EXPECT_DOUBLE_EQ (r->testPointVolts[2], amplifier.outputVoltage);
    EXPECT_DOUBLE_EQ (r->testPointLow[0], amplifier.q1KneeVoltage);
    EXPECT_DOUBLE_EQ (r->testPointLow[1], amplifier.q2KneeVoltage);
    // The output point's limits sit headroomDown below and headroomUp above its voltage; the
    // drains run from their knee up to the rail.
    EXPECT_DOUBLE_EQ (r->testPointLow[2], amplifier.outputVoltage - amplifier.headroomDown);
    EXPECT_DOUBLE_EQ (r->testPointHigh[0], amplifier.railVoltage);
    EXPECT_DOUBLE_EQ (r->testPointHigh[1], amplifier.railVoltage);
    EXPECT_DOUBLE_EQ (r->testPointHigh[2], amplifier.outputVoltage + amplifier.headroomUp);
    EXPECT_DOUBLE_EQ (r->clipLevelDbu, amplifier.clipLevelDbu);
    EXPECT_DOUBLE_EQ (r->ironCurrent, amplifier.ironCurrent);
}

TEST (AmplifierReadouts, AutoCalibrationPutsQ2DrainOnTarget)
{
    const auto& table = *tarvcircuit::defaultComponentTable();

    for (const float q2Type : { 0.0f, 1.0f, 2.0f })
    {
        ParameterSnapshot snapshot;
        snapshot.q2Type = q2Type;
        snapshot.rv2 = 900.0f;
        snapshot.character = 7.0f; // the search works with the bias offset at zero

        const double rv2 = autoCalibratedRv2 (makeCircuitSettings (snapshot, 4774.0), table);

        // A negative RV2 is how the search reports a grade that cannot reach the target.
        if (rv2 < 0.0)
            continue; // this grade cannot reach the target: nothing to check

        auto settings = makeCircuitSettings (snapshot, 4774.0);
        // Cleared again so the check evaluates RV2 under the same zero bias offset the search
        // used.
        settings.biasOffset = 0.0;
        EXPECT_NEAR (tarvcircuit::q2PointForRv2 (settings, table, rv2), autoCalibrationTargetVolts, 0.05) << q2Type;
    }

    EXPECT_GE (autoCalibratedRv2 (makeCircuitSettings (ParameterSnapshot {}, 4774.0), table), 0.0);
}

TEST (AmplifierReadouts, TheProcessorsAutoCalibrationSetsRv2ToTheSnappedResult)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TarvelProcessor processor;
    processor.setParameterValue ("rv2", 300.0f);

    const double expected = autoCalibratedRv2 (makeCircuitSettings (processor.getParameterSnapshot(),
                                                                    processor.getCalibrationResistance()),
                                               processor.getEngine().getTable());
    ASSERT_GE (expected, 0.0);

    EXPECT_TRUE (processor.autoCalibrate());

    auto* rv2 = processor.getParameterState().getParameter ("rv2");
    ASSERT_NE (rv2, nullptr);
    // convertFrom0to1 turns the normalised value back into the parameter's own units, e.g. a
    // search result of 512.4 is expected as 512.
    EXPECT_FLOAT_EQ (rv2->convertFrom0to1 (rv2->getValue()), (float) std::round (expected));
}
