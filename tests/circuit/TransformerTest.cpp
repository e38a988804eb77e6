#include "circuit/TransformerStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <utility>

using namespace tarvcircuit;

namespace
{
const ComponentTable& builtIn() { return *defaultComponentTable(); }
constexpr double twoPi = 6.283185307179586;

double db (double x) { return 20.0 * std::log10 (x); }

TEST (TransformerCore, VariantsSelectWindingsAndRatio)
{
    const auto& t = builtIn();
    const TransformerParams v0 = makeTransformerParams (0, t);
    const TransformerParams v1 = makeTransformerParams (1, t);
    const TransformerParams other = makeTransformerParams (5, t);

    EXPECT_DOUBLE_EQ (v0.inverseRatio, 1.0 / 1.025);
    EXPECT_DOUBLE_EQ (v1.inverseRatio, 2.0 / 1.025);
    EXPECT_DOUBLE_EQ (v0.secondaryResistance, 85.95 + 84.8);
    EXPECT_DOUBLE_EQ (v1.secondaryResistance, 85.95 * 84.8 / (85.95 + 84.8));
    EXPECT_DOUBLE_EQ (v1.leakageInductance, v0.leakageInductance / 4.0);
    EXPECT_EQ (other.secondaryResistance, v0.secondaryResistance);
    EXPECT_NEAR (v0.initialInductance, 5.72, 0.01);
    EXPECT_EQ (v0.initialInductance, v1.initialInductance);
}

TEST (TransformerCore, LangevinSwitchesFormsWithoutJumpsAndIsOdd)
{
    const double probes[] = { 1e-9, 0.0009999, 0.001, 0.0010001, 0.3, 1.0, 5.0, 19.9999, 20.0, 20.0001, 60.0, 800.0 };
    for (double x : probes)
    {
        const LangevinValue l = langevin (x);
        const LangevinValue m = langevin (-x);
        EXPECT_EQ (m.value, -l.value) << x;
        EXPECT_EQ (m.slope, l.slope) << x;
        // Against the closed form where it is well conditioned.
        if (x > 0.05 && x < 300.0)
        {
            EXPECT_NEAR (l.value, 1.0 / std::tanh (x) - 1.0 / x, 1e-14) << x;
            const double s = std::sinh (x);
            EXPECT_NEAR (l.slope, 1.0 / (x * x) - (x < 300.0 ? 1.0 / (s * s) : 0.0), 1e-12) << x;
        }
    }
    // Both sides of each switch agree to the series' error, or to the
    // cancellation in 1/x^2 - csch^2 just above the switch.
    EXPECT_NEAR (langevin (0.0009999999).value, langevin (0.001).value, 1e-9);
    EXPECT_NEAR (langevin (0.0009999999).slope, langevin (0.001).slope, 1e-7);
    EXPECT_NEAR (langevin (19.9999999).value, langevin (20.0000001).value, 1e-9);
    EXPECT_EQ (langevin (0.0).value, 0.0);
}

TEST (TransformerCore, JilesAthertonStepDoesNothingWithoutStepsOrFlux)
{
    const TransformerParams p = makeTransformerParams (0, builtIn());
    double h = 0.01, m = 0.002;
    EXPECT_EQ (jilesAthertonStep (p, h, m, 1e-3, 0), 0.0);
    EXPECT_EQ (h, 0.01);
    EXPECT_EQ (m, 0.002);

    EXPECT_GT (jilesAthertonStep (p, h, m, 0.0, 3), 0.0);
    EXPECT_EQ (h, 0.01);
    EXPECT_EQ (m, 0.002);
}

// The slopes as fractions against M'(H) = max (c dMan + g, 0) written out, with
// g the irreversible part over the clamped pinning denominator, through each
// branch: the irreversible part on and off in both directions, the clamp, a
// slope held at zero (with the irreversible part off and on), a NaN lag (which
// turns the irreversible part off) and a NaN slope (which stays NaN).
TEST (TransformerCore, CoreSlopeFractionsGiveTheWrittenOutSlopes)
{
    const TransformerParams p = makeTransformerParams (0, builtIn());
    const double dMan = p.ms / (3.0 * p.a), lag = 0.1 * p.ms, pinnedLag = 2.0 * p.k / p.alpha;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double dMan, lag, direction;
    };
    const Case cases[] = { { dMan, lag, 1.0 }, { dMan, -lag, -1.0 }, { dMan, -lag, 1.0 }, { dMan, lag, -1.0 }, { dMan, pinnedLag, 1.0 }, { dMan, -pinnedLag, -1.0 }, { -10.0 * dMan, -lag, 1.0 }, { -1e9 * dMan, lag, 1.0 }, { dMan, nan, 1.0 }, { nan, lag, -1.0 } };

    for (const Case& c : cases)
    {
        double g = 0.0;
        if (c.lag * c.direction > 0.0)
        {
            double d = p.k * c.direction - p.alpha * c.lag;
            if (p.k * 1e-12 > d * c.direction)
                d = c.direction * p.k * 1e-12;
            g = (1.0 - p.c) * c.lag / d;
        }
        const double s = std::max (p.c * c.dMan + g, 0.0);
        const double dHdB = 1.0 / (s + p.backgroundInductance);

        const CoreSlope slope = coreSlope (p, c.dMan, c.lag, c.direction);
        const double fractionDhDb = slope.field / slope.denominator;
        const double fractionDmDb = slope.magnetisation / slope.denominator;
        if (std::isnan (dHdB))
        {
            EXPECT_TRUE (std::isnan (fractionDhDb) && std::isnan (fractionDmDb)) << c.lag;
            continue;
        }
        EXPECT_NEAR (fractionDhDb, dHdB, 1e-13 * dHdB) << c.dMan << " " << c.lag << " " << c.direction;
        EXPECT_NEAR (fractionDmDb, s * dHdB, 1e-13 * s * dHdB) << c.dMan << " " << c.lag << " " << c.direction;
        if (s == 0.0)
        {
            EXPECT_EQ (fractionDmDb, 0.0);
        }
    }
}

TEST (TransformerCore, SmallFluxFromTheOriginSeesTheInitialInductance)
{
    const TransformerParams p = makeTransformerParams (0, builtIn());
    double h = 0.0, m = 0.0;
    const double dB = 1e-9;
    const double dHdB = jilesAthertonStep (p, h, m, dB, 1);
    // Near the origin of a demagnetised core: dB/dH is the reversible slope
    // plus the background, slightly raised by the irreversible part.
    EXPECT_GE (1.0 / dHdB, p.initialInductance * 0.999);
    EXPECT_LT (1.0 / dHdB, p.initialInductance * 5.0);
    EXPECT_NEAR (h, dB * dHdB, 1e-20);
}

TEST (TransformerCore, HysteresisLeavesRemanenceAfterAFluxExcursion)
{
    const TransformerParams p = makeTransformerParams (0, builtIn());
    double h = 0.0, m = 0.0;
    const int steps = 2000;
    const double peakFlux = 3.0 * p.ms;
    for (int i = 0; i < steps; ++i)
        jilesAthertonStep (p, h, m, peakFlux / steps, 4);
    const double hPeak = h;
    for (int i = 0; i < steps; ++i)
        jilesAthertonStep (p, h, m, -peakFlux / steps, 4);

    EXPECT_GT (hPeak, 0.0);
    // Back at zero flux the field has not returned to zero: the loop is open.
    EXPECT_GT (std::abs (h), 1e-6);
    EXPECT_LT (h, 0.0);
}

TEST (TransformerCore, SolveCoreReturnsTheEvaluatedVoltageAndKeepsTheCoreConsistent)
{
    const TransformerParams p = makeTransformerParams (1, builtIn());
    const double period = 1.0 / 352800.0;
    const double zSeries = p.primaryResistance + 50.0;
    TransformerCoreState state;

    for (int n = 0; n < 400; ++n)
    {
        const double vSource = 2.0 * std::sin (twoPi * 1000.0 * n * period);
        const double iPartial = 1e-4 * std::cos (twoPi * 1000.0 * n * period);
        const double gSecondary = 2e-3;
        const TransformerCoreState before = state;

        const CoreSolution s = TransformerStage::solveCore (p, state, vSource, zSeries, p.inverseRatio, iPartial, gSecondary, period, 1, {});

        ASSERT_GE (s.iterations, 1);
        ASSERT_LE (s.iterations, 12);
        EXPECT_EQ (state.y1, s.y);
        EXPECT_EQ (state.y2, before.y1);
        EXPECT_EQ (state.b, before.b + (before.y1 + s.y) * (period / 2.0));

        // The stored H and M are exactly those of a flux step to the returned y.
        double h = before.h, m = before.m;
        jilesAthertonStep (p, h, m, (before.y1 + s.y) * (period / 2.0), 1);
        EXPECT_EQ (state.h, h);
        EXPECT_EQ (state.m, m);

        // And y satisfies the branch equation to the Newton tolerance.
        const double nTurns = 1.0 / p.inverseRatio;
        const double iCore = s.y / p.coreLossResistance + h + p.excessLoss * s.y / std::sqrt (std::abs (s.y) + excessLossKneeVoltage);
        const double residual = vSource - zSeries * (iCore + nTurns * (iPartial + gSecondary * nTurns * s.y)) - s.y;
        EXPECT_LT (std::abs (residual), 1e-6 * (1.0 + std::abs (vSource))) << n;
    }
}

TEST (TransformerStage, ResponseAtOneKilohertzAndItsShape)
{
    const auto& t = builtIn();
    const double g1k = std::abs (transformerResponse (1000.0, t));
    EXPECT_NEAR (g1k, 0.98, 0.005);
    EXPECT_NEAR (db (g1k), -0.19, 0.03);

    // The coupling capacitor and magnetising inductance roll off the lows;
    // leakage and load the far highs.
    EXPECT_LT (std::abs (transformerResponse (5.0, t)), std::abs (transformerResponse (20.0, t)));
    EXPECT_LT (std::abs (transformerResponse (20.0, t)), g1k);
    EXPECT_LT (std::abs (transformerResponse (200000.0, t)), g1k);
}

struct StageFixture : ::testing::Test
{
    TransformerStage stage;
    TransformerChannelState state;
    double rate = 176400.0;

    void SetUp() override { ASSERT_EQ (stage.prepare (rate, builtIn()), SolveStatus::solved); }

    // Amplitude of the steady-state output for a sine drive, by correlation.
    double sineGain (double frequency, double amplitude, double bias, double* thirdHarmonic = nullptr)
    {
        TransformerStage::resetChannel (state, 0.0);
        const int settle = (int) (rate * 0.5);
        const int periods = 20;
        const int measure = (int) std::lround (periods * rate / frequency);
        double c1 = 0, s1 = 0, c3 = 0, s3 = 0;
        for (int n = 0; n < settle + measure; ++n)
        {
            const double phase = twoPi * frequency * n / rate;
            const double y = stage.processSample (state, amplitude * std::sin (phase), bias);
            if (n >= settle)
            {
                c1 += y * std::cos (phase);
                s1 += y * std::sin (phase);
                c3 += y * std::cos (3.0 * phase);
                s3 += y * std::sin (3.0 * phase);
            }
        }
        if (thirdHarmonic != nullptr)
            *thirdHarmonic = 2.0 * std::hypot (c3, s3) / measure / amplitude;
        return 2.0 * std::hypot (c1, s1) / measure / amplitude;
    }
};

TEST_F (StageFixture, ConstantDriveAtTheChargedCapacitorVoltageGivesSilence)
{
    const double vOut = 7.3;
    TransformerStage::resetChannel (state, vOut);
    for (int n = 0; n < 2000; ++n)
        ASSERT_EQ (stage.processSample (state, vOut, 0.0), 0.0) << n;
}

TEST_F (StageFixture, FollowsTheLinearResponseAtItsReferenceLevel)
{
    // The linear response takes the excess loss as the conductance it has
    // for a sine of about 1.1 V across the core; drive the stage there.
    const double drive = 1.0954451 / 0.98;
    for (double f : { 100.0, 1000.0, 10000.0 })
    {
        const double expected = std::abs (transformerResponse (f, builtIn()));
        EXPECT_NEAR (db (sineGain (f, drive, 0.0)), db (expected), 0.05) << f;
    }
}

TEST_F (StageFixture, FaintSignalsFollowTheLinearResponse)
{
    // Far below its knee the excess loss is the very conductance that the
    // linear response takes, so quiet signals neither lose level nor gain
    // distortion as they fade. (Whole periods fill the window at each of
    // these frequencies, so the third harmonic is read without leakage.)
    for (double f : { 100.0, 1000.0, 9800.0 })
    {
        double third[2] = {};
        const double gains[2] = { sineGain (f, 1e-2, 0.0, &third[0]), sineGain (f, 1e-4, 0.0, &third[1]) };
        for (double gain : gains)
            EXPECT_NEAR (db (gain), db (std::abs (transformerResponse (f, builtIn()))), 0.01) << f;
        EXPECT_LT (db (third[1] / gains[1]), db (third[0] / gains[0]) - 30.0) << f;
    }
}

TEST_F (StageFixture, LargeLowFrequencyDriveSaturatesTheCore)
{
    double thdSmall = 0.0, thdLarge = 0.0;
    sineGain (30.0, 0.05, 0.0, &thdSmall);
    sineGain (30.0, 30.0, 0.0, &thdLarge);
    EXPECT_GT (thdLarge, 10.0 * thdSmall);
    EXPECT_GT (thdLarge, 1e-3);
}

TEST_F (StageFixture, BiasCurrentRisesWithTheSmoothingTimeConstant)
{
    TransformerStage::resetChannel (state, 0.0);
    const double target = ironBiasCurrent (0.0, builtIn());
    const int samples = (int) std::lround (0.33 * rate);
    for (int n = 0; n < samples; ++n)
        stage.processSample (state, 0.0, target);
    EXPECT_NEAR (state.biasCurrent / target, 1.0 - std::exp (-1.0), 1e-3);
}

TEST (TransformerStage, FailedOrRefusedPrepareKeepsThePreviousDesign)
{
    TransformerStage stage;
    ASSERT_EQ (stage.prepare (96000.0, builtIn()), SolveStatus::solved);
    const TransformerStage before = stage;

    // A table chosen so that I - (T/2) A has an exactly zero first column:
    // no load resistor, unity ratio, and a (negative) leakage that puts the
    // secondary pole exactly at 2 / T for T = 2^-16.
    ComponentTable broken = *defaultComponentTable();
    auto set = [&broken] (int slot, double v) { broken.values[(size_t) (slot - ComponentTable::firstValueSlot)] = v; };
    set (slot::secondaryLoadOhms, 0.0);
    set (slot::turnsRatio, 1.0);
    set (slot::leakageInductanceHenries, -(85.95 + 84.8) / 131072.0);

    // So does a rate that is not a positive number, which would leave
    // matrices of non-numbers.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<double, const ComponentTable*> refused[] = {
        { 65536.0, &broken },
        { 0.0, &builtIn() },
        { -44100.0, &builtIn() },
        { nan, &builtIn() },
        { std::numeric_limits<double>::infinity(), &builtIn() },
    };
    for (const auto& [rate, table] : refused)
    {
        EXPECT_EQ (stage.prepare (rate, *table), SolveStatus::singular) << rate;
        EXPECT_EQ (stage.period, before.period);
        EXPECT_EQ (stage.biasCoefficient, before.biasCoefficient);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (stage.ad[i], before.ad[i]);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ (stage.bd[i], before.bd[i]);
        EXPECT_EQ (stage.ratio, before.ratio);
    }
}
} // namespace
