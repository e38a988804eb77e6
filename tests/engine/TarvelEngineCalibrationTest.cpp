/*
 * These tests cover calibration keys and when searches run. The key ignores bias, iron and the
 * resistance itself, resolves rv1 finely, and keeps grades, variant and transformer apart from
 * resistances through sameCalibrationBase. SelfCalibration searches at once on a forced call or a
 * base change and defers trims until 1024 samples after the last search. It never searches a key
 * twice, and when switched off it publishes the handed resistance. The engine tests check that
 * preparation publishes solveCalibrationResistance's result and that a deferred trim lands at
 * sample 1024.
 */
#include "EngineTestSupport.h"

#include "circuit/CalibrationSearch.h"
#include "engine/CalibrationKey.h"
#include "engine/SelfCalibration.h"

#include <gtest/gtest.h>

using namespace tarvengine;

using namespace engineTest;

TEST (CalibrationKey, IgnoresBiasIronAndTheResistanceItself)
{
    const EngineSettings a = neutralSettings();
    EngineSettings b = a;
    b.circuit.biasOffset = 35.0;
    b.circuit.ferOn = true;
    b.circuit.ironR = 1000.0;
    b.circuit.calibrationR = 12345.0;
    EXPECT_EQ (makeCalibrationKey (a), makeCalibrationKey (b));

    // rv1 counts in sixteenths of an ohm.
    b = a;
    // Rv1 values of 1200.01 and 1200.1 show the key's resolution: the first keys like the neutral
    // settings and the second does not, which fits a step of 0.0625 ohm.
    b.circuit.rv1 = 1200.01;
    EXPECT_EQ (makeCalibrationKey (a), makeCalibrationKey (b));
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
    // Resistances change the key but not its base, which is what lets a trim be deferred instead
    // of searched at once.
    EXPECT_TRUE (sameCalibrationBase (makeCalibrationKey (a), makeCalibrationKey (b)));
    EXPECT_NE (makeCalibrationKey (a), makeCalibrationKey (b));
}

TEST (SelfCalibration, GradeChangesAreSearchedAtOnceAndTrimMovesAtMostEvery1024Samples)
{
    const tarvcircuit::ComponentTable& table = *tarvcircuit::defaultComponentTable();
    EngineSettings s = neutralSettings();
    SelfCalibration calibration;

    // As the engine calls it: forced on preparation, then at every control period.
    auto update = [&] (bool forced) {
        EngineSettings handed = s;
        calibration.update (handed, table, forced);
        // Each update writes the published resistance back into the settings it is handed.
        EXPECT_EQ (handed.circuit.calibrationR, calibration.getPublished());
    };

    update (true);
    EXPECT_EQ (calibration.getSearchCount(), 1u);
    calibration.advance (256);

    s.circuit.q2Type = 2;
    // At sample 256 a grade change alters the base and is searched at once, giving count 2.
    update (false);
    EXPECT_EQ (calibration.getSearchCount(), 2u);
    calibration.advance (256);

    s.circuit.rv2 = 130.0;
    // At sample 512 an rv2 move is a trim; the last search was at 256, so it waits.
    update (false);
    EXPECT_EQ (calibration.getSearchCount(), 2u);
    // Sample 1279 is still one short of 256 + 1024.
    calibration.advance (767);
    update (false);
    EXPECT_EQ (calibration.getSearchCount(), 2u);
    // At 1280, 1024 samples after the search at 256, the deferred trim is searched.
    calibration.advance (1);
    update (false);
    EXPECT_EQ (calibration.getSearchCount(), 3u);

    // The same key again is never searched twice.
    calibration.advance (4096);
    // The key is unchanged since the last search, so no amount of elapsed time starts another.
    update (false);
    EXPECT_EQ (calibration.getSearchCount(), 3u);
}

TEST (SelfCalibration, SwitchedOffItPublishesTheHandedResistanceWithoutASearch)
{
    EngineSettings s = neutralSettings();
    s.selfCalibrate = false;
    s.circuit.calibrationR = 7777.0;
    SelfCalibration calibration;
    calibration.update (s, *tarvcircuit::defaultComponentTable(), true);

    // The handed resistance is left as it came and published unchanged.
    EXPECT_EQ (s.circuit.calibrationR, 7777.0);
    EXPECT_EQ (calibration.getPublished(), 7777.0);
    EXPECT_EQ (calibration.getSearchCount(), 0u);
}

TEST (TarvelEngineCalibration, SearchesOnPreparationAndPublishesTheResult)
{
    const EngineSettings s = neutralSettings();
    auto engine = preparedEngine (48000.0, 2, s);

    tarvcircuit::CircuitSettings scratch = s.circuit;
    // The solver works on a copy, leaving s as the engine was given it.
    const double expected = tarvcircuit::solveCalibrationResistance (1, true, scratch, engine->getTable());
    EXPECT_EQ (engine->getPublishedResistance(), expected);
    EXPECT_NEAR (expected, 4800.0, 200.0);
}

TEST (TarvelEngineCalibration, ADeferredSearchLandsAtTheFirstControlPeriodAfter1024Samples)
{
    // The preparation searched at sample 0; a trim move at sample 256 waits, and the
    // control period that starts at sample 1024 searches and publishes it.
    EngineSettings s = neutralSettings();
    auto engine = preparedEngine (48000.0, 1, s);
    const double first = engine->getPublishedResistance();
    std::vector<std::vector<float>> x { std::vector<float> (2048, 0.0f) };
    run (*engine, x, 0, 256, 100);

    s.circuit.rv2 = 130.0;
    engine->setSettings (s);
    // Setting a trim does not publish by itself; the search waits for a control period.
    EXPECT_EQ (engine->getPublishedResistance(), first);

    int publishedAt = -1;
    // Running one sample per call pins the publication to the exact sample it lands on.
    for (int n = 256; n < 2048 && publishedAt < 0; ++n)
    {
        run (*engine, x, n, n + 1, 1);
        if (engine->getPublishedResistance() != first)
            publishedAt = n;
    }

    // The preparation searched at sample 0, so 0 + 1024 is the first sample a trim may be
    // searched.
    EXPECT_EQ (publishedAt, 1024);
}
