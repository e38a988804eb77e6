#include "circuit/AmpCircuit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

using namespace tarvcircuit;

namespace
{
constexpr double ampRate = 96000.0;
constexpr double pi = 3.141592653589793;

AmpCircuit readyAmp (const CircuitSettings& settings = {})
{
    AmpCircuit amp;
    amp.solveOperatingPoint (settings, *defaultComponentTable());
    amp.discretise (ampRate);
    return amp;
}

bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof (double)) == 0; }

bool sameState (const AmpChannelState& a, const AmpChannelState& b)
{
    return std::memcmp (a.states, b.states, sizeof (a.states)) == 0
           && std::memcmp (a.history, b.history, sizeof (a.history)) == 0
           && sameBits (a.lastInput, b.lastInput) && sameBits (a.lastSupply, b.lastSupply)
           && a.failures == b.failures && a.fallbacks == b.fallbacks && a.evaluations == b.evaluations;
}

double sine (double peak, double frequency, int n) { return peak * std::sin (2.0 * pi * frequency * n / ampRate); }

TEST (AmpSampleModel, ZeroInputHoldsTheDcOutput)
{
    const AmpCircuit amp = readyAmp();
    AmpChannelState state;
    amp.initChannelState (state);

    for (int n = 0; n < 256; ++n)
    {
        double operating[3];
        const double y = amp.processSample (state, 0.0, operating);
        ASSERT_NEAR (y, amp.outputVoltage, 1e-9) << n;
        ASSERT_NEAR (operating[0], amp.q1DrainVoltage, 1e-9);
        ASSERT_NEAR (operating[1], amp.q2DrainVoltage, 1e-9);
        ASSERT_NEAR (operating[2], amp.outputVoltage, 1e-9);
    }
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR (state.states[i], amp.dcState[i], 1e-9 * (1.0 + std::abs (amp.dcState[i]))) << i;
    EXPECT_EQ (state.fallbacks, 0u);
    EXPECT_EQ (state.failures, 0u);
}

TEST (AmpSampleModel, DiscretiseRefusesARateThatIsNotPositive)
{
    AmpCircuit amp = readyAmp();
    const AmpCircuit before = amp;
    for (double rate : { 0.0, -48000.0, (double) NAN, (double) INFINITY })
    {
        EXPECT_FALSE (amp.discretise (rate)) << rate;
        EXPECT_EQ (std::memcmp (amp.step, before.step, sizeof (amp.step)), 0) << rate;
    }
}

TEST (AmpSampleModel, InitChannelStateKeepsTheCounters)
{
    const AmpCircuit amp = readyAmp();
    AmpChannelState state;
    state.failures = 3;
    state.fallbacks = 5;
    amp.initChannelState (state);
    EXPECT_EQ (state.failures, 3u);
    EXPECT_EQ (state.fallbacks, 5u);
    EXPECT_EQ (state.lastSupply, defaultComponentTable()->operator[] (70));
    EXPECT_EQ (state.history[2][3], amp.dcCurrents[3]);
}

// A model rebuilt in place keeps the channels' states, but the kept
// factorisation was made with the old model's M: a step through it would
// leave a residual that the acceptance test does not see. The first sample
// on the new model factorises afresh; the same model keeps it.
TEST (AmpSampleModel, AModelRebuiltInPlaceDoesNotLendItsKeptFactorisation)
{
    const AmpCircuit amp = readyAmp();
    AmpChannelState state;
    amp.initChannelState (state);
    for (int n = 0; n < 2000; ++n)
        amp.processSample (state, sine (0.03, 1000.0, n), nullptr);
    ASSERT_TRUE (state.keptValid);

    CircuitSettings moved;
    moved.rv1 = 1250.0;
    const AmpCircuit same = readyAmp(), rebuilt = readyAmp (moved);
    EXPECT_EQ (same.modelFingerprint, amp.modelFingerprint);
    ASSERT_NE (rebuilt.modelFingerprint, amp.modelFingerprint);

    AmpChannelState onRebuilt = state;
    rebuilt.processSample (onRebuilt, sine (0.03, 1000.0, 2000), nullptr);
    EXPECT_EQ (onRebuilt.factorisations, state.factorisations + 1);
    EXPECT_EQ (onRebuilt.keptModel, rebuilt.modelFingerprint);
    EXPECT_EQ (onRebuilt.failures, 0u);
}

// A nominal-level signal runs on the extrapolated guess alone; a heavy
// overdrive clips against the rail and ground and is caught by the ladder.
TEST (AmpSampleModel, OverdriveClipsWithoutFailedSamples)
{
    const AmpCircuit amp = readyAmp();
    struct Case
    {
        double peak;
        double lowest, highest; // output bounds once settled
        bool fallbacksExpected;
    };
    const Case cases[] = {
        { 0.03, 10.0, 13.5, false },
        { 0.5, 0.0, amp.railVoltage, true },
        { 2.0, 0.0, amp.railVoltage, true },
    };

    for (const auto& c : cases)
    {
        AmpChannelState state;
        amp.initChannelState (state);
        double lowest = 1e9, highest = -1e9;
        for (int n = 0; n < 9600; ++n)
        {
            const double y = amp.processSample (state, sine (c.peak, 1000.0, n), nullptr);
            if (n >= 4800)
            {
                lowest = std::min (lowest, y);
                highest = std::max (highest, y);
            }
        }
        SCOPED_TRACE (c.peak);
        EXPECT_GT (lowest, c.lowest);
        EXPECT_LT (highest, c.highest);
        EXPECT_EQ (state.failures, 0u);
        EXPECT_EQ (state.fallbacks > 0, c.fallbacksExpected);
    }
}

// At the amplifier's Nyquist frequency, which a host at the amplifier's own
// rate passes, a swing across the rails every sample is solved from the
// currents of the sample before the last: a step or two a sample once the
// swing has settled, where the prediction and the extrapolation from the
// last sample needed a damped rung on every one.
TEST (AmpSampleModel, AlternationAcrossTheRailsIsSolvedFromTheSampleBeforeTheLast)
{
    AmpCircuit amp = readyAmp();
    AmpChannelState s;
    amp.initChannelState (s);
    for (int n = 0; n < 400; ++n)
        amp.processSample (s, n % 2 == 0 ? 20.0 : -20.0, nullptr);
    const AmpChannelState settled = s;
    for (int n = 0; n < 1000; ++n)
        ASSERT_TRUE (std::isfinite (amp.processSample (s, n % 2 == 0 ? 20.0 : -20.0, nullptr)));
    EXPECT_EQ (s.failures, 0u);
    EXPECT_EQ (s.fallbacks, settled.fallbacks);
    EXPECT_LE (s.evaluations - settled.evaluations, 3000u);
}

// The stopping rule as written: every sample the first solve finishes leaves
// currents whose residual x - I (vz + M x) is within the stopping tolerance
// (3e-7 |x| + 3e-12 A per current), whether its last step was evaluated or
// taken unseen on the strength of its remainder bound. A bound any looser
// (the unseen step was once taken within sixteen times the tolerance) lets
// through currents that the stopping test refuses. Samples that a later rung
// of the ladder solves stop on that rung's own test and are left out.
TEST (AmpSampleModel, EverySampleTheFirstSolveFinishesMeetsTheStoppingTolerance)
{
    const AmpCircuit amp = readyAmp();
    const double vcc = amp.slot (slot::supplyVolts);
    for (double peak : { 0.03, 0.3, 1.0 })
    {
        AmpChannelState state;
        amp.initChannelState (state);
        int checked = 0;
        double worst = 0.0; // largest residual in units of the tolerance
        for (int n = 0; n < 4800; ++n)
        {
            // The zero-current prediction as processSample forms it.
            const double x = sine (peak, 3000.0, n);
            const double u[7] = { state.lastInput, state.lastSupply, state.history[0][0], state.history[0][1],
                                  state.history[0][2], state.history[0][3], state.history[0][4] };
            double p[7], vz[6];
            for (int i = 0; i < 7; ++i)
            {
                p[i] = 0.0;
                for (int j = 0; j < 7; ++j)
                    p[i] += amp.Ad[7 * i + j] * state.states[j] + amp.Bd[7 * i + j] * u[j];
            }
            for (int k = 0; k < 6; ++k)
            {
                vz[k] = amp.Dd[7 * k] * x + amp.Dd[7 * k + 1] * vcc;
                for (int j = 0; j < 7; ++j)
                    vz[k] += amp.Cdev[7 * k + j] * p[j];
            }

            const std::uint64_t fallbacks = state.fallbacks;
            amp.solveSample (state, x, p, vz, nullptr);
            if (state.fallbacks != fallbacks)
                continue;

            AmpResidual r;
            amp.residual (vz, amp.M, state.history[0], r);
            for (int i = 0; i < 5; ++i)
            {
                // Less an allowance for the residual's rounding here (its
                // sums run in another order than the solve's).
                const double size = std::max (std::abs (r.r[i]) - 1e-17, 0.0);
                worst = std::max (worst, size / (3e-7 * std::abs (state.history[0][i]) + 3e-12));
            }
            ++checked;
        }
        SCOPED_TRACE (peak);
        EXPECT_GT (checked, 4000);
        EXPECT_LE (worst, 1.0);
    }
}

TEST (AmpSampleModel, PairIsBitIdenticalToTwoSingleSamples)
{
    using Signal = std::function<double (int)>;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        Signal a, b;
        bool operatingValues;
    };
    const Case cases[] = {
        { "silence", [] (int) { return 0.0; }, [] (int) { return 0.0; }, true },
        { "nominal, different channels", [] (int n) { return sine (0.03, 1000.0, n); }, [] (int n) { return sine (0.02, 3100.0, n); }, true },
        { "overdriven sine", [] (int n) { return sine (0.5, 440.0, n); }, [] (int n) { return sine (0.7, 97.0, n); }, false },
        { "overdriven square", [] (int n) { return (n / 40) % 2 ? 2.0 : -2.0; }, [] (int n) { return sine (0.01, 50.0, n); }, true },
        { "one channel poisoned", [nan] (int n) { return n == 700 ? nan : sine (0.1, 200.0, n); }, [] (int n) { return sine (0.1, 200.0, n); }, true },
    };

    for (const auto& c : cases)
    {
        for (const CircuitSettings& settings : { CircuitSettings {}, [] { CircuitSettings s; s.q1Type = 0; s.q2Type = 2; return s; }() })
        {
            SCOPED_TRACE (c.name);
            const AmpCircuit amp = readyAmp (settings);
            // The pair in its plain encoding too, where the model runs the
            // three-operand one (a processor with AVX).
            AmpCircuit plain = amp;
            plain.wideVectors = false;
            AmpChannelState pairA, pairB, plainA, plainB, singleA, singleB;
            for (auto* s : { &pairA, &pairB, &plainA, &plainB, &singleA, &singleB })
                amp.initChannelState (*s);

            for (int n = 0; n < 3000; ++n)
            {
                double opPairA[3] {}, opPairB[3] {}, opPlainA[3] {}, opPlainB[3] {}, opSingleA[3] {}, opSingleB[3] {};
                double yPairA = 0.0, yPairB = 0.0, yPlainA = 0.0, yPlainB = 0.0;
                amp.processSamplePair (pairA, pairB, c.a (n), c.b (n), &yPairA, &yPairB,
                                       c.operatingValues ? opPairA : nullptr, c.operatingValues ? opPairB : nullptr);
                plain.processSamplePair (plainA, plainB, c.a (n), c.b (n), &yPlainA, &yPlainB,
                                         c.operatingValues ? opPlainA : nullptr, c.operatingValues ? opPlainB : nullptr);
                const double ySingleA = amp.processSample (singleA, c.a (n), c.operatingValues ? opSingleA : nullptr);
                const double ySingleB = amp.processSample (singleB, c.b (n), c.operatingValues ? opSingleB : nullptr);

                ASSERT_TRUE (sameBits (yPairA, ySingleA) && sameBits (yPlainA, ySingleA)) << n;
                ASSERT_TRUE (sameBits (yPairB, ySingleB) && sameBits (yPlainB, ySingleB)) << n;
                for (int k = 0; k < 3; ++k)
                {
                    ASSERT_TRUE (sameBits (opPairA[k], opSingleA[k]) && sameBits (opPairB[k], opSingleB[k])) << n;
                    ASSERT_TRUE (sameBits (opPlainA[k], opSingleA[k]) && sameBits (opPlainB[k], opSingleB[k])) << n;
                }
            }
            EXPECT_TRUE (sameState (pairA, singleA));
            EXPECT_TRUE (sameState (pairB, singleB));
            EXPECT_TRUE (sameState (plainA, singleA));
            EXPECT_TRUE (sameState (plainB, singleB));
        }
    }
}

// The prediction and the states' update leave out the terms that the
// circuit's topology makes zero: every grade's model must fit that pattern
// (else it runs the full products), and the result must be that of the full
// products, bit for bit, on a poisoned input too.
TEST (AmpSampleModel, PredictionWithoutTheTopologysZerosKeepsTheBits)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int q1 = 0; q1 < 3; ++q1)
        for (int q2 = 0; q2 < 3; ++q2)
        {
            SCOPED_TRACE (testing::Message() << "Q1 grade " << q1 << ", Q2 grade " << q2);
            CircuitSettings settings;
            settings.q1Type = q1;
            settings.q2Type = q2;
            settings.ferOn = q1 == q2;
            const AmpCircuit patterned = readyAmp (settings);
            ASSERT_TRUE (patterned.predictionPatternHolds);
            AmpCircuit full = patterned;
            full.predictionPatternHolds = false;

            AmpChannelState a, b, fullA, fullB;
            for (auto* s : { &a, &b, &fullA, &fullB })
                patterned.initChannelState (*s);
            for (int n = 0; n < 2000; ++n)
            {
                const double inputA = n == 900 ? nan : sine (0.6, 440.0, n);
                const double inputB = sine (0.02, 3100.0, n);
                double y[2], yFull[2];
                patterned.processSamplePair (a, b, inputA, inputB, &y[0], &y[1], nullptr, nullptr);
                full.processSamplePair (fullA, fullB, inputA, inputB, &yFull[0], &yFull[1], nullptr, nullptr);
                ASSERT_TRUE (sameBits (y[0], yFull[0]) && sameBits (y[1], yFull[1])) << n;
            }
            EXPECT_TRUE (sameState (a, fullA));
            EXPECT_TRUE (sameState (b, fullB));
        }
}

TEST (AmpSampleModel, PairOnOneStateRunsTheTwoSamplesInOrder)
{
    const AmpCircuit amp = readyAmp();
    AmpChannelState shared, single;
    amp.initChannelState (shared);
    amp.initChannelState (single);

    double ya = 0.0, yb = 0.0;
    amp.processSamplePair (shared, shared, 0.2, -0.1, &ya, &yb, nullptr, nullptr);
    EXPECT_TRUE (sameBits (ya, amp.processSample (single, 0.2, nullptr)));
    EXPECT_TRUE (sameBits (yb, amp.processSample (single, -0.1, nullptr)));
    EXPECT_TRUE (sameState (shared, single));
}

//==============================================================================
// The fallback ladder, with each rung forced to fail.
class AmpFallbackLadder : public testing::Test
{
protected:
    void SetUp() override
    {
        amp.initChannelState (flat);
        amp.initChannelState (state);
        reference = amp.processSample (flat, input, nullptr);
    }

    AmpCircuit amp = readyAmp();
    AmpChannelState flat, state;
    const double input = 0.05;
    double reference = 0.0; // the same sample from a flat history
};

TEST_F (AmpFallbackLadder, GuessAcrossAForwardBiasedJunctionIsRejected)
{
    // Third-last currents chosen so that the extrapolated guess puts the
    // base-emitter junction a volt above its DC bias.
    int strongest = 0;
    for (int k = 1; k < 5; ++k)
        if (std::abs (amp.M[5 * 4 + k]) > std::abs (amp.M[5 * 4 + strongest]))
            strongest = k;
    state.history[2][strongest] += 1.0 / amp.M[5 * 4 + strongest];

    const double y = amp.processSample (state, input, nullptr);
    EXPECT_EQ (state.fallbacks, 1u);
    EXPECT_EQ (state.failures, 0u);
    EXPECT_TRUE (sameBits (y, reference)); // restarted from the last currents, as the flat history does
}

TEST_F (AmpFallbackLadder, FailedFirstSolveIsCountedEvenWhenTheRetrySucceeds)
{
    state.history[2][0] = std::numeric_limits<double>::quiet_NaN(); // poisons only the guess

    // The damped rung from the last currents finds the same answer as the
    // flat history's Newton solve, to its own tolerance.
    const double y = amp.processSample (state, input, nullptr);
    EXPECT_EQ (state.fallbacks, 1u);
    EXPECT_EQ (state.failures, 0u);
    EXPECT_NEAR (y, reference, 1e-9);
}

TEST_F (AmpFallbackLadder, EveryRungFailingHoldsTheSample)
{
    // A broken Newton matrix defeats the Newton solve and the damped one from
    // every start: none meets a finite point better than the last currents.
    amp.M[0] = std::numeric_limits<double>::quiet_NaN();
    pairNewtonRows (amp.M, amp.pairMatrices.newtonRows);
    const AmpChannelState before = state;

    double operating[3];
    const double y = amp.processSample (state, input, operating);
    EXPECT_EQ (state.fallbacks, 1u);
    EXPECT_EQ (state.failures, 1u);
    EXPECT_EQ (state.evaluations, 6u); // the guess, the Newton rung's start and each of four damped rungs
    EXPECT_TRUE (sameBits (y, amp.outputVoltage));
    EXPECT_TRUE (sameBits (operating[0], amp.q1DrainVoltage));
    EXPECT_TRUE (sameBits (operating[1], amp.q2DrainVoltage));
    EXPECT_TRUE (sameBits (operating[2], amp.outputVoltage));
    EXPECT_EQ (std::memcmp (state.states, before.states, sizeof (state.states)), 0);
    EXPECT_EQ (std::memcmp (state.history, before.history, sizeof (state.history)), 0);
    EXPECT_TRUE (sameBits (state.lastInput, before.lastInput));
}

// A non-finite input gives up at once instead of running the whole ladder,
// and so does every later sample of the poisoned state.
TEST_F (AmpFallbackLadder, NonFiniteInputCostsNoDeviceEvaluations)
{
    for (double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity() })
    {
        AmpChannelState s;
        amp.initChannelState (s);
        double previous[5];
        std::memcpy (previous, s.history[0], sizeof (previous));

        const double y = amp.processSample (s, bad, nullptr);
        EXPECT_FALSE (std::isfinite (y)) << bad;
        EXPECT_EQ (s.failures, 1u);
        EXPECT_EQ (s.fallbacks, 1u);
        EXPECT_EQ (s.evaluations, 0u);
        EXPECT_EQ (std::memcmp (s.history[0], previous, sizeof (previous)), 0);

        for (int n = 0; n < 1000; ++n)
            amp.processSample (s, 0.0, nullptr);
        EXPECT_EQ (s.evaluations, 0u) << bad;
        EXPECT_EQ (s.failures, 1001u);

        // The engine restarts a poisoned channel: it runs normally again.
        amp.initChannelState (s);
        EXPECT_TRUE (std::isfinite (amp.processSample (s, 0.0, nullptr)));
    }
}

// From all-zero currents the plain Newton solve does not reach the operating
// point in its 40 steps; the damped solve on the voltages does.
TEST_F (AmpFallbackLadder, DampedSolveReachesTheOperatingPointFromFarAway)
{
    // Device voltages whose solution is the DC currents, for the discrete M.
    const double vcc = amp.slot (slot::supplyVolts);
    const double u[7] = { 0.0, vcc, amp.dcCurrents[0], amp.dcCurrents[1], amp.dcCurrents[2], amp.dcCurrents[3], amp.dcCurrents[4] };
    double vz[6];
    for (int k = 0; k < 6; ++k)
    {
        double v = 0.0;
        for (int j = 0; j < 7; ++j)
            v += amp.Cdev[7 * k + j] * amp.dcState[j] + amp.Ddev[7 * k + j] * u[j];
        for (int c = 0; c < 5; ++c)
            v -= amp.M[5 * k + c] * amp.dcCurrents[c];
        vz[k] = v;
    }

    double newton[5] = { 0.0, 0.0, 0.0, 0.0, 0.0 };
    EXPECT_FALSE (amp.newtonSolve (vz, amp.M, newton));

    double damped[5] = { 0.0, 0.0, 0.0, 0.0, 0.0 };
    std::uint64_t evaluations = 0;
    ASSERT_TRUE (amp.dampedNewtonSolve (vz, amp.M, damped, &evaluations));
    EXPECT_LE (evaluations, 200u);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR (damped[i], amp.dcCurrents[i], 1e-6 * std::abs (amp.dcCurrents[i]) + 1e-11) << i;

    // A non-finite start is given up at once, leaving x alone.
    double poisoned[5] = { std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0, 0.0, 0.0 };
    evaluations = 0;
    EXPECT_FALSE (amp.dampedNewtonSolve (vz, amp.M, poisoned, &evaluations));
    EXPECT_EQ (evaluations, 1u);
    EXPECT_TRUE (std::isnan (poisoned[0]));
}
// A sample that its budget cannot solve is held: its input is dropped, the
// states and the history stay where the last solved sample left them, and
// its output repeats. A channel out of credit holds its samples untried
// until the credit allows a hard one, so that it still solves some; and no
// run of hard samples outspends the credit, a steady share per sample.
TEST_F (AmpFallbackLadder, AnUnsolvedSampleIsHeldAndTheWorkStaysWithinTheCredit)
{
    // Shares in sixteenths of an evaluation: 8 evaluations a sample, and 1.5
    // (a fraction, which the credit keeps).
    for (std::uint64_t share : { 8 * AmpChannelState::workUnitsPerEvaluation, std::uint64_t { 24 } })
    {
        amp.workPerSample = share;
        AmpChannelState s;
        amp.initChannelState (s);
        s.workCredit = 0;

        // Jumps across the rails, in random directions and sizes.
        std::uint32_t seed = 99u;
        int held = 0, solved = 0;
        for (int n = 0; n < 2000; ++n)
        {
            seed = seed * 1664525u + 1013904223u;
            const double x = 40.0 * ((double) (seed >> 8) / 16777216.0 - 0.5);
            const AmpChannelState before = s;
            const double y = amp.processSample (s, x, nullptr);
            ASSERT_TRUE (std::isfinite (y)) << n;

            if (s.failures == before.failures)
            {
                ++solved;
                continue;
            }
            ++held;
            EXPECT_TRUE (sameBits (y, before.lastOutput)) << n;
            EXPECT_EQ (std::memcmp (s.states, before.states, sizeof (s.states)), 0) << n;
            EXPECT_EQ (std::memcmp (s.history, before.history, sizeof (s.history)), 0) << n;
            EXPECT_TRUE (sameBits (s.lastInput, before.lastInput)) << n;
            if (n == 0)
            {
                EXPECT_EQ (s.evaluations, 0u) << "one sample's share is too little to try a jump across the rails";
            }
        }
        EXPECT_GT (held, 0) << share << ": no sample ran out of work: the case no longer tests the hold";
        EXPECT_GT (solved, held / 4) << share << ": a channel out of credit stopped solving";
        EXPECT_LE (s.evaluations * AmpChannelState::workUnitsPerEvaluation, share * 2000u) << share;
    }
}

// A sample that reaches the ladder on overdrive is finished by Newton on the
// currents once the damped rung's steps are no longer limited, with its steps
// taken unseen only as a first solve's are: its currents meet the same
// stopping tolerance.
TEST_F (AmpFallbackLadder, SamplesTheLadderSolvesMeetTheStoppingTolerance)
{
    const double vcc = amp.slot (slot::supplyVolts);
    for (double peak : { 0.5, 2.0 })
    {
        AmpChannelState s;
        amp.initChannelState (s);
        int checked = 0;
        double worst = 0.0; // largest residual in units of the tolerance
        for (int n = 0; n < 4800; ++n)
        {
            // The zero-current prediction as processSample forms it.
            const double x = sine (peak, 1000.0, n);
            const double u[7] = { s.lastInput, s.lastSupply, s.history[0][0], s.history[0][1],
                                  s.history[0][2], s.history[0][3], s.history[0][4] };
            double p[7], vz[6];
            for (int i = 0; i < 7; ++i)
            {
                p[i] = 0.0;
                for (int j = 0; j < 7; ++j)
                    p[i] += amp.Ad[7 * i + j] * s.states[j] + amp.Bd[7 * i + j] * u[j];
            }
            for (int k = 0; k < 6; ++k)
            {
                vz[k] = amp.Dd[7 * k] * x + amp.Dd[7 * k + 1] * vcc;
                for (int j = 0; j < 7; ++j)
                    vz[k] += amp.Cdev[7 * k + j] * p[j];
            }

            const std::uint64_t fallbacks = s.fallbacks, failures = s.failures;
            amp.solveSample (s, x, p, vz, nullptr);
            if (s.fallbacks == fallbacks || s.failures != failures)
                continue;

            AmpResidual r;
            amp.residual (vz, amp.M, s.history[0], r);
            for (int i = 0; i < 5; ++i)
            {
                const double size = std::max (std::abs (r.r[i]) - 1e-17, 0.0);
                worst = std::max (worst, size / (3e-7 * std::abs (s.history[0][i]) + 3e-12));
            }
            ++checked;
        }
        SCOPED_TRACE (peak);
        EXPECT_GT (checked, 0) << "no sample reached the ladder";
        EXPECT_LE (worst, 1.0);
    }
}
} // namespace
