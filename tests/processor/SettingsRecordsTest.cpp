/*
 * Tests how parameter values become the engine's EQ and circuit settings records.
 * snapshotOfRawValues rounds and clamps a raw array in parameterTable order into switch positions
 * and on/off flags. makeEqSettings and makeCircuitSettings then derive values such as
 * feedbackPart, ironR and biasOffset from the snapshot. rowOf and rawDefaults build that raw array
 * from the table's defaults, with chosen entries overwritten.
 */
#include "engine/EngineSettings.h"
#include "processor/ParameterSnapshot.h"
#include "processor/ParameterTable.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tarvshell;

namespace
{
// The row is the spec's pointer offset in parameterTable, so it indexes raw arrays laid out in
// table order.
size_t rowOf (const char* id)
{
    const auto* spec = findParameterSpec (id);
    EXPECT_NE (spec, nullptr) << id;
    return (size_t) (spec - parameterTable.data());
}

std::array<float, numParameters> rawDefaults()
{
    std::array<float, numParameters> raw {};
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = parameterTable[i].defaultValue;
    return raw;
}
} // namespace

TEST (SettingsRecords, FreshInstanceSnapshot)
{
    const ParameterSnapshot s;
    const auto eq = makeEqSettings (s);
    EXPECT_EQ (eq.lowBoost, 0.0);
    EXPECT_EQ (eq.lowAtten, 0.0);
    EXPECT_EQ (eq.midLevel, 0.5);
    EXPECT_EQ (eq.midWidth, 0.0);
    EXPECT_EQ (eq.highLevel, 0.5);
    EXPECT_EQ (eq.lowFreq, 3);
    EXPECT_EQ (eq.midFreq, 3);
    EXPECT_EQ (eq.highFreq, 1);
    EXPECT_EQ (eq.lowAttenFreq, 3);
    EXPECT_EQ (eq.variant, 1);
    EXPECT_TRUE (eq.xfOn);

    // calibrationR is passed in and copied straight into the record (4321 in, 4321 out).
    const auto c = makeCircuitSettings (s, 4321.0);
    EXPECT_EQ (c.q1Type, 1);
    EXPECT_EQ (c.q2Type, 1);
    EXPECT_EQ (c.rv1, 1200.0);
    EXPECT_EQ (c.feedbackPart, 0.0);
    EXPECT_EQ (c.rv2, 124.0); // the record's own default is 120
    EXPECT_EQ (c.biasOffset, 0.0);
    EXPECT_EQ (c.calibrationR, 4321.0);
    EXPECT_FALSE (c.ferOn);
    EXPECT_EQ (c.ironR, 23500.0);
}

// With rv1 at 1200, fbDose 0 gives 450 and fbDose 5 gives half of that, 225. fbDose 10 gives 0 for
// both rv1 values tried. At fbDose 0, rv1 100 gives 99.
TEST (SettingsRecords, FeedbackPart)
{
    const struct
    {
        float fbDose, rv1;
        double expected;
    } cases[] = {
        { 0.0f, 1200.0f, 450.0 },
        { 0.0f, 100.0f, 99.0 },
        { 10.0f, 100.0f, 0.0 },
        { 10.0f, 2200.0f, 0.0 },
        { 5.0f, 1200.0f, 225.0 },
    };
    for (const auto& c : cases)
    {
        ParameterSnapshot s;
        s.fbDose = c.fbDose;
        s.rv1 = c.rv1;
        EXPECT_DOUBLE_EQ (makeCircuitSettings (s, 0.0).feedbackPart, c.expected) << c.fbDose << " " << c.rv1;
    }
}

// ironR is 47000 at ferDose 0, half that at 5 and 0 at 10. biasOffset comes out at 250 from
// character 2.5 in every case.
TEST (SettingsRecords, IronResistanceAndBiasOffset)
{
    const struct
    {
        float ferDose;
        double ironR;
    } cases[] = { { 0.0f, 47000.0 }, { 5.0f, 23500.0 }, { 10.0f, 0.0 } };
    for (const auto& c : cases)
    {
        ParameterSnapshot s;
        s.ferDose = c.ferDose;
        s.character = 2.5f;
        s.ferOn = true;
        const auto circuit = makeCircuitSettings (s, 0.0);
        EXPECT_DOUBLE_EQ (circuit.ironR, c.ironR);
        EXPECT_DOUBLE_EQ (circuit.biasOffset, 250.0);
        EXPECT_TRUE (circuit.ferOn);
    }
}

// clampSwitch rounds halves up (2.5 to 3) and clamps to 0..highest. NaN gives 0, and infinities or
// huge values go to the nearer end.
TEST (SettingsRecords, SwitchPositionsRoundAndClamp)
{
    const struct
    {
        float raw;
        int highest;
        int expected;
    } cases[] = {
        { 2.5f, 5, 3 },
        { -0.4f, 5, 0 },
        { 7.0f, 5, 5 },
        { 2.5f, 2, 2 },
        { 1.49f, 2, 1 },
        { -3.0f, 5, 0 },
        { std::numeric_limits<float>::quiet_NaN(), 5, 0 },
        { std::numeric_limits<float>::infinity(), 5, 5 },
        { -std::numeric_limits<float>::infinity(), 2, 0 },
        { 1.0e20f, 2, 2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (clampSwitch (c.raw, c.highest), c.expected) << c.raw << " up to " << c.highest;

    // The snapshot rounds and clamps each switch to its own positions.
    auto raw = rawDefaults();
    // q1Type 2.5 ends at 2, not 3, because its own highest position is 2. For lowFreq, 2.5 rounds
    // up to 3.
    raw[rowOf ("q1Type")] = 2.5f;
    raw[rowOf ("q2Type")] = -1.0f;
    raw[rowOf ("lowFreq")] = 2.5f;
    raw[rowOf ("highFreq")] = 7.0f;
    raw[rowOf ("midFreq")] = std::numeric_limits<float>::quiet_NaN();
    raw[rowOf ("refLevel")] = 9.0f;
    const auto s = snapshotOfRawValues (raw);
    EXPECT_EQ (s.q1Type, 2);
    EXPECT_EQ (s.q2Type, 0);
    EXPECT_EQ (s.lowFreq, 3);
    EXPECT_EQ (s.highFreq, 5);
    EXPECT_EQ (s.midFreq, 0);
    EXPECT_EQ (s.refLevel, 7);
    const auto circuit = makeCircuitSettings (s, 0.0);
    EXPECT_EQ (circuit.q1Type, 2);
    EXPECT_EQ (circuit.q2Type, 0);
    EXPECT_EQ (makeEqSettings (s).lowFreq, 3);
    EXPECT_EQ (referenceLevelAt (s.refLevel), 24.0);
}

// A switch is on only strictly above 0.5, so 0.5 itself and NaN are off.
TEST (SettingsRecords, SwitchesOnAboveOneHalf)
{
    const struct
    {
        float raw;
        bool on;
    } cases[] = {
        { 0.0f, false },
        { 0.5f, false },
        { 0.51f, true },
        { 1.0f, true },
        { std::numeric_limits<float>::quiet_NaN(), false },
    };
    for (const auto& c : cases)
    {
        auto raw = rawDefaults();
        for (const char* id : { "netBypass", "xfOn", "gainLink", "economy", "ferOn" })
            raw[rowOf (id)] = c.raw;
        const auto s = snapshotOfRawValues (raw);
        for (const bool on : { s.netBypass, s.xfOn, s.gainLink, s.economy, s.ferOn })
            EXPECT_EQ (on, c.on) << c.raw;
    }
}

// refLevel is rounded and clamped before the lookup. For example, 2.4 becomes 2 (14 dBu), 9
// becomes 7 (24 dBu) and -1 becomes 0 (10 dBu).
TEST (SettingsRecords, ReferenceLevels)
{
    const struct
    {
        float raw;
        double dbu;
    } cases[] = { { 4.0f, 18.0 }, { 0.0f, 10.0 }, { 7.0f, 24.0 }, { 9.0f, 24.0 }, { -1.0f, 10.0 }, { 2.4f, 14.0 } };
    for (const auto& c : cases)
    {
        auto raw = rawDefaults();
        raw[rowOf ("refLevel")] = c.raw;
        EXPECT_EQ (referenceLevelAt (snapshotOfRawValues (raw).refLevel), c.dbu) << c.raw;
    }
}
