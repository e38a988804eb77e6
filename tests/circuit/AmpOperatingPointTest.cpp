#include "circuit/AmpCircuit.h"

#include "circuit/DenseSolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace tarvcircuit;

namespace
{
const ComponentTable& builtIn() { return *defaultComponentTable(); }

AmpCircuit solved (const CircuitSettings& settings, const ComponentTable& table = builtIn())
{
    AmpCircuit amp;
    amp.solveOperatingPoint (settings, table);
    return amp;
}

struct Readout
{
    const char* name;
    double AmpCircuit::*field;
    double expected;
    double tolerance;
};

TEST (AmpOperatingPoint, DefaultSettingsGiveTheUnitsTestPointVoltages)
{
    const AmpCircuit amp = solved (CircuitSettings {});

    const Readout readouts[] = {
        { "rail", &AmpCircuit::railVoltage, 23.16, 0.01 },
        { "Q1 drain", &AmpCircuit::q1DrainVoltage, 17.1, 0.05 },
        { "Q1 source", &AmpCircuit::q1SourceVoltage, 1.16, 0.01 },
        { "Q2 drain", &AmpCircuit::q2DrainVoltage, 12.43, 0.01 },
        { "Q2 source", &AmpCircuit::q2SourceVoltage, 0.88, 0.01 },
        { "output", &AmpCircuit::outputVoltage, 11.73, 0.01 },
        { "collector current", &AmpCircuit::collectorCurrent, 7.8e-3, 0.05e-3 },
    };
    for (const auto& r : readouts)
        EXPECT_NEAR (amp.*(r.field), r.expected, r.tolerance) << r.name;

    // The derived readouts follow from the node voltages as the panel shows them.
    EXPECT_NEAR (amp.q2KneeVoltage - amp.q2SourceVoltage,
                 std::max (amp.q2GateVoltage - amp.q2SourceVoltage - amp.devices.q2Vp, 0.0), 1e-12);
    EXPECT_GT (amp.headroomUp, 0.0);
    EXPECT_GT (amp.headroomDown, 0.0);
    const double h = amp.headroomUp > amp.headroomDown ? amp.headroomDown : amp.headroomUp;
    EXPECT_NEAR (amp.clipLevelDbu, 20.0 * std::log10 (h * amp.transformerGain1k / std::sqrt (2.0) / 0.7745967), 1e-9);
    EXPECT_DOUBLE_EQ (amp.ironCurrent, 0.0);

    // The DC state and currents are the starting point of the per-sample model.
    EXPECT_DOUBLE_EQ (amp.dcState[0], amp.railVoltage);
    EXPECT_DOUBLE_EQ (amp.dcCurrents[3], amp.collectorCurrent);
}

TEST (AmpOperatingPoint, IronCurrentFollowsTheIronSwitch)
{
    CircuitSettings settings;
    settings.ferOn = true;
    settings.ironR = 0.0;
    EXPECT_DOUBLE_EQ (solved (settings).ironCurrent, ironBiasCurrent (0.0, builtIn()));
}

// Settings the model clamps must give exactly the clamped circuit.
TEST (AmpOperatingPoint, OutOfRangeSettingsActAsTheirClampedValues)
{
    auto with = [] (auto change) {
        CircuitSettings s;
        change (s);
        return s;
    };

    struct Case
    {
        const char* name;
        CircuitSettings given, clamped;
    };
    const Case cases[] = {
        { "feedback part below 1 ohm", with ([] (auto& s) { s.feedbackPart = -30.0; }), with ([] (auto& s) { s.feedbackPart = 1.0; }) },
        { "feedback part above rv1 - 1", with ([] (auto& s) { s.feedbackPart = 5000.0; }), with ([] (auto& s) { s.feedbackPart = 1199.0; }) },
        { "rv2 plus offset below zero", with ([] (auto& s) { s.rv2 = 10.0; s.biasOffset = -40.0; }), with ([] (auto& s) { s.rv2 = 0.001; }) },
        { "calibration resistance below 1 ohm", with ([] (auto& s) { s.calibrationR = 0.25; }), with ([] (auto& s) { s.calibrationR = 1.0; }) },
        { "grade -1", with ([] (auto& s) { s.q1Type = -1; s.q2Type = -1; }), with ([] (auto& s) { s.q1Type = 0; s.q2Type = 0; }) },
        { "grade 5", with ([] (auto& s) { s.q1Type = 5; s.q2Type = 5; }), with ([] (auto& s) { s.q1Type = 2; s.q2Type = 2; }) },
    };

    for (const auto& c : cases)
    {
        const AmpCircuit a = solved (c.given);
        const AmpCircuit b = solved (c.clamped);
        EXPECT_EQ (a.q2DrainVoltage, b.q2DrainVoltage) << c.name;
        EXPECT_EQ (a.outputVoltage, b.outputVoltage) << c.name;
        EXPECT_EQ (a.headroomDown, b.headroomDown) << c.name;
        EXPECT_EQ (a.converged, b.converged) << c.name;
    }
}

// Every grade combination, converged within 40 steps or not, yields finite
// readouts from the last Newton iterate and never-negative headroom.
TEST (AmpOperatingPoint, EveryGradeGivesUsableReadouts)
{
    const double clipFloor = 20.0 * std::log10 (1e-6 / std::sqrt (2.0) / 0.7745967);
    for (int q1 = 0; q1 < 3; ++q1)
        for (int q2 = 0; q2 < 3; ++q2)
        {
            CircuitSettings settings;
            settings.q1Type = q1;
            settings.q2Type = q2;
            const AmpCircuit amp = solved (settings);
            SCOPED_TRACE (testing::Message() << "grades " << q1 << ", " << q2);
            EXPECT_TRUE (std::isfinite (amp.q2DrainVoltage));
            EXPECT_GT (amp.q2DrainVoltage, amp.q2SourceVoltage);
            EXPECT_LT (amp.q2DrainVoltage, amp.railVoltage);
            EXPECT_GE (amp.headroomUp, 0.0);
            EXPECT_GE (amp.headroomDown, 0.0);
            EXPECT_GE (amp.clipLevelDbu, clipFloor);
        }

    // A starved rail leaves no headroom at all: the floors hold.
    ComponentTable table = builtIn();
    table.values[slot::supplyVolts - ComponentTable::firstValueSlot] = 0.5;
    const AmpCircuit starved = solved (CircuitSettings {}, table);
    EXPECT_GE (starved.headroomUp, 0.0);
    EXPECT_GE (starved.headroomDown, 0.0);
    EXPECT_GE (starved.clipLevelDbu, clipFloor);
}

// With Q2 of grade 2 the DC Newton solve meets its tolerance exactly on its
// 40th step: the step limit wins and the solve reports no convergence, while
// the readouts come from that last (good) iterate.
TEST (AmpOperatingPoint, FortiethStepIsNotTestedForConvergence)
{
    CircuitSettings settings;
    settings.q2Type = 2;
    const AmpCircuit amp = solved (settings);
    EXPECT_FALSE (amp.converged);

    // The DC system of the solve: v = vz + M x with vz from the supply and
    // M from the device currents, through the states' DC gains.
    double as[49], g[49];
    for (int i = 0; i < 49; ++i)
    {
        as[i] = amp.As[i];
        g[i] = -amp.Bs[i];
    }
    ASSERT_TRUE ((gaussSolve<7, 7> (as, g) == SolveStatus::solved));
    double vz[6], m[30];
    for (int k = 0; k < 6; ++k)
        for (int j = 1; j < 7; ++j)
        {
            double sum = 0.0;
            for (int n = 0; n < 7; ++n)
                sum += amp.Cdev[7 * k + n] * g[7 * n + j];
            const double entry = amp.Ddev[7 * k + j] + sum;
            if (j == 1)
                vz[k] = entry * amp.slot (slot::supplyVolts);
            else
                m[5 * k + j - 2] = entry;
        }

    double x[5] = { 0.001, 0.002, 0.0, 0.008, 3e-5 };
    std::uint64_t evaluations = 0;
    EXPECT_FALSE (amp.newtonSolve (vz, m, x, &evaluations));
    EXPECT_EQ (evaluations, 41u); // the start and forty full steps
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (x[i], amp.dcCurrents[i]);

    AmpResidual r;
    amp.residual (vz, m, x, r);
    for (int i = 0; i < 5; ++i)
        EXPECT_LE (std::abs (r.r[i]), 3e-7 * std::abs (x[i]) + 3e-12) << i;

    evaluations = 0;
    EXPECT_TRUE (amp.newtonSolve (vz, m, x, &evaluations));
    EXPECT_EQ (evaluations, 1u);
}

TEST (AmpOperatingPoint, FailedRebuildKeepsThePreviousModel)
{
    // An infinite rail capacitor leaves its state row empty, so the DC gains
    // cannot be solved for; a resistance that is not a number gives a model
    // that is not one either.
    ComponentTable infiniteCapacitor = builtIn();
    infiniteCapacitor.values[slot::railDecouplingFarads - ComponentTable::firstValueSlot] = INFINITY;
    CircuitSettings nanRv2;
    nanRv2.rv2 = NAN;
    CircuitSettings nanFeedback;
    nanFeedback.calibrationR = NAN;
    CircuitSettings valid;
    valid.rv2 = 300.0;

    struct Case
    {
        const char* name;
        const CircuitSettings& settings;
        const ComponentTable& table;
    };
    const Case cases[] = {
        { "singular state matrix", valid, infiniteCapacitor },
        { "rv2 not a number", nanRv2, builtIn() },
        { "calibration resistance not a number", nanFeedback, builtIn() },
    };

    for (const auto& c : cases)
    {
        AmpCircuit amp = solved (CircuitSettings {});
        amp.discretise (96000.0);
        const AmpCircuit before = amp;

        EXPECT_FALSE (amp.solveOperatingPoint (c.settings, c.table)) << c.name;
        EXPECT_FALSE (amp.converged) << c.name;
        EXPECT_EQ (amp.q2DrainVoltage, before.q2DrainVoltage) << c.name;
        EXPECT_EQ (std::memcmp (amp.As, before.As, sizeof (amp.As)), 0) << c.name;
        EXPECT_EQ (std::memcmp (amp.Ad, before.Ad, sizeof (amp.Ad)), 0) << c.name;
        EXPECT_EQ (amp.settings.rv2, before.settings.rv2) << c.name;
    }
}

TEST (AmpOperatingPoint, CalibrateRv2FindsTheTrimForTheTargetDrainVoltage)
{
    CircuitSettings settings;
    settings.biasOffset = 35.0;
    const double rv2 = calibrateRv2 (settings, 12.5, builtIn());

    EXPECT_NEAR (rv2, 123.7, 0.1);
    EXPECT_EQ (settings.biasOffset, 0.0);
    EXPECT_NEAR (settings.rv2, rv2, 1e-6);

    CircuitSettings check;
    EXPECT_NEAR (q2PointForRv2 (check, builtIn(), rv2), 12.5, 1e-6);
    EXPECT_EQ (check.rv2, rv2);
}

TEST (AmpOperatingPoint, CalibrateRv2ReportsAnUnreachableTarget)
{
    for (double target : { 1.0, 30.0, (double) NAN })
    {
        CircuitSettings settings;
        settings.biasOffset = -12.0;
        EXPECT_EQ (calibrateRv2 (settings, target, builtIn()), -1.0) << target;
        EXPECT_EQ (settings.biasOffset, 0.0) << target;
    }
}
} // namespace
