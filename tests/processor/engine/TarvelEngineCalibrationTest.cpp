/*
 * Checks the calibration key and the engine's calibration search. The key must ignore settings
 * that leave the solved resistance alone and must split into a low byte and the bits above it.
 * Preparation must search once and publish what the solver returns. Later grade changes are
 * searched inside setSettings, while resistance trims wait for the throttle. With self-calibration
 * off, the handed resistance passes through unsearched.
 */
#include "processor/EngineTestSupport.h"

#include "circuit/CalibrationSearch.h"
#include "processor/engine/CalibrationKey.h"

#include <gtest/gtest.h>

using namespace enginetest;

TEST (CalibrationKey, IgnoresBiasIronAndTheResistanceItself)
{
    const EngineSettings a = neutralSettings();
    EngineSettings b = a;
    b.circuit.biasOffset = 35.0;
    b.circuit.ferOn = true;
    b.circuit.ironR = 1000.0;
    b.circuit.calibrationR = 12345.0;
    // Bias offset, the iron switch, ironR and calibrationR itself all give equal keys.
    EXPECT_EQ (makeCalibrationKey (a), makeCalibrationKey (b));

    // rv1 counts in sixteenths of an ohm.
    b = a;
    // 1200.01 Ω is 19200.16 sixteenths and still lands on the count for 1200 Ω.
    b.circuit.rv1 = 1200.01;
    EXPECT_EQ (makeCalibrationKey (a), makeCalibrationKey (b));
    // 1200.1 Ω is 19201.6 sixteenths, which lands on a different count, so the keys differ.
    b.circuit.rv1 = 1200.1;
    EXPECT_NE (makeCalibrationKey (a), makeCalibrationKey (b));

    // Grades, variant and transformer live in the low byte; resistances above it.
    b = a;
    b.circuit.q2Type = 2;
    EXPECT_FALSE (sameCalibrationBase (makeCalibrationKey (a), makeCalibrationKey (b)));
    b = a;
    b.eq.xfOn = false;
    EXPECT_FALSE (sameCalibrationBase (makeCalibrationKey (a), makeCalibrationKey (b)));
    b = a;
    b.circuit.rv2 = 150.0;
    b.circuit.feedbackPart = 200.0;
    // Trims that touch only the resistance bits keep the low byte: same base, different key.
    EXPECT_TRUE (sameCalibrationBase (makeCalibrationKey (a), makeCalibrationKey (b)));
    EXPECT_NE (makeCalibrationKey (a), makeCalibrationKey (b));
}

TEST (TarvelEngineCalibration, SearchesOnPreparationAndPublishesTheResult)
{
    const EngineSettings s = neutralSettings();
    auto engine = preparedEngine (48000.0, 2, s);

    // The solver is handed a copy, so `s` stays exactly as the engine was prepared with it.
    CircuitSettings scratch = s.circuit;
    const double expected = solveCalibrationResistance (1, true, scratch, engine->getTable());
    EXPECT_EQ (engine->getPublishedResistance(), expected);
    // For the neutral settings the published resistance lies near 4800 Ω.
    EXPECT_NEAR (expected, 4800.0, 200.0);
    EXPECT_EQ (engine->getCalibrationSearchCount(), 1u);
    EXPECT_EQ (engine->getAppliedCircuit().calibrationR, expected);
}

TEST (TarvelEngineCalibration, GradeChangesAreServedAtOnceAndTrimMovesAtMostEvery1024Samples)
{
    EngineSettings s = neutralSettings();
    auto engine = preparedEngine (48000.0, 1, s);
    std::vector<std::vector<float>> x { std::vector<float> (4096, 0.0f) };
    run (*engine, x, 0, 256, 256);
    ASSERT_EQ (engine->getCalibrationSearchCount(), 1u);

    s.circuit.q2Type = 2;
    // A grade change reaches the low byte and is searched inside setSettings, before any more
    // audio runs.
    engine->setSettings (s);
    EXPECT_EQ (engine->getCalibrationSearchCount(), 2u);

    run (*engine, x, 256, 512, 256);
    // A trim only: the count stays at 2 until enough samples have passed since the search at
    // sample 256.
    s.circuit.rv2 = 130.0;
    engine->setSettings (s);
    EXPECT_EQ (engine->getCalibrationSearchCount(), 2u);
    run (*engine, x, 512, 1280, 256); // 1024 samples since the last search after this
    EXPECT_EQ (engine->getCalibrationSearchCount(), 2u);
    // By sample 1280 exactly 1024 samples have passed, yet the search comes only in the block that
    // follows.
    run (*engine, x, 1280, 1536, 256);
    EXPECT_EQ (engine->getCalibrationSearchCount(), 3u);

    // The same key again is never searched twice.
    engine->setSettings (s);
    // 2560 more samples with the same key leave the count at 3.
    run (*engine, x, 1536, 4096, 256);
    EXPECT_EQ (engine->getCalibrationSearchCount(), 3u);
}

TEST (TarvelEngineCalibration, SwitchedOffItPublishesTheHandedResistance)
{
    EngineSettings s = neutralSettings();
    // With self-calibration off, the given calibrationR is both published and applied, and no
    // search runs.
    s.selfCalibrate = false;
    s.circuit.calibrationR = 7777.0;
    auto engine = preparedEngine (48000.0, 1, s);

    EXPECT_EQ (engine->getPublishedResistance(), 7777.0);
    EXPECT_EQ (engine->getCalibrationSearchCount(), 0u);
    EXPECT_EQ (engine->getAppliedCircuit().calibrationR, 7777.0);
}
