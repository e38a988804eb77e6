// A guard on the per-sample solves' starting guesses and step acceptance:
// the amplifier with its iron stage, driven hard and fed square waves at
// every Q2 grade and at the lowest and highest amplifier rates, must give
// finite output and fall back down its ladder no more often than recorded.

#include "circuit/AmpCircuit.h"
#include "circuit/TransformerStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

using namespace tarvcircuit;

namespace
{
constexpr double pi = 3.14159265358979323846;

// Q1's gate sees about 2 V peak for a 0 dBFS signal with 18 dB of input gain
// into a boosted network; the square's edges arrive unsmoothed.
double driven (double t) { return 2.0 * std::sin (2.0 * pi * 100.0 * t) + 0.5 * std::sin (2.0 * pi * 3100.0 * t); }
double square (double t) { return std::sin (2.0 * pi * 500.0 * t) >= 0.0 ? 1.0 : -1.0; }

struct Counts
{
    std::uint64_t fallbacks = 0;
    std::uint64_t failures = 0;
    bool finite = true;
};

Counts runCase (int q2Grade, double (*signal) (double), double rate)
{
    CircuitSettings settings;
    settings.q2Type = q2Grade;
    settings.ferOn = true;
    AmpCircuit amp;
    EXPECT_TRUE (amp.solveOperatingPoint (settings, *defaultComponentTable()));
    EXPECT_TRUE (amp.discretise (rate));
    TransformerStage iron;
    EXPECT_EQ (iron.prepare (rate, *defaultComponentTable()), SolveStatus::solved);

    AmpChannelState state;
    amp.initChannelState (state);
    TransformerChannelState ironState;
    TransformerStage::resetChannel (ironState, amp.outputVoltage);

    Counts counts;
    const int length = (int) (0.1 * rate);
    for (int n = 0; n < length; ++n)
    {
        const double y = iron.processSample (ironState, amp.processSample (state, signal (n / rate), nullptr),
                                             amp.ironCurrent);
        counts.finite = counts.finite && std::isfinite (y);
    }
    counts.fallbacks = state.fallbacks;
    counts.failures = state.failures;
    return counts;
}
} // namespace

TEST (AmpDivergenceGuard, DrivenAndSquareInputsStayFiniteWithNoMoreFallbacks)
{
    // Fallbacks (and failures) counted on these cases when the first solve
    // was given its share of eight evaluations: a first solve that needs
    // more counts as a fallback, so a worse guess or acceptance shows here.
    // (The extrapolated-guess Newton with 320 evaluations for its first
    // solve counted 101, 202, 56, 205, 10, 57, 80, 202, 41, 209, 1 and 56;
    // with eight, before the kept factorisations and the estimated
    // acceptance, 309, 100, 171, 100, 24, 69, 212, 100, 125, 100, 4 and 68;
    // before the prediction's correction by the last sample's miss, 254,
    // 100, 134, 100, 26, 69, 180, 100, 101, 100, 4 and 68.)
    struct Case
    {
        int q2Grade;
        const char* signalName;
        double (*signal) (double);
        double rate;
        std::uint64_t fallbacks;
        std::uint64_t failures;
    };
    const Case cases[] = {
        { 0, "driven", driven, 176400.0, 246, 0 },
        { 0, "square", square, 176400.0, 100, 0 },
        { 1, "driven", driven, 176400.0, 127, 0 },
        { 1, "square", square, 176400.0, 100, 0 },
        { 2, "driven", driven, 176400.0, 23, 0 },
        { 2, "square", square, 176400.0, 69, 0 },
        { 0, "driven", driven, 384000.0, 181, 0 },
        { 0, "square", square, 384000.0, 100, 0 },
        { 1, "driven", driven, 384000.0, 96, 0 },
        { 1, "square", square, 384000.0, 100, 0 },
        { 2, "driven", driven, 384000.0, 3, 0 },
        { 2, "square", square, 384000.0, 68, 0 },
    };

    for (const Case& c : cases)
    {
        const Counts counts = runCase (c.q2Grade, c.signal, c.rate);
        std::printf ("Q2 grade %d, %s, %.0f Hz: %llu fallbacks, %llu failures\n", c.q2Grade, c.signalName, c.rate,
                     (unsigned long long) counts.fallbacks, (unsigned long long) counts.failures);
        EXPECT_TRUE (counts.finite) << c.q2Grade << ' ' << c.signalName << ' ' << c.rate;
        EXPECT_LE (counts.fallbacks, c.fallbacks) << c.q2Grade << ' ' << c.signalName << ' ' << c.rate;
        EXPECT_LE (counts.failures, c.failures) << c.q2Grade << ' ' << c.signalName << ' ' << c.rate;
    }
}
