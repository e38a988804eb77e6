/*
 * Checks the small-signal frequency response of an amplifier whose operating point has been
 * solved: the default gain and phase at 1 kHz, the fall below the passband, a flat passband, the
 * feedback settings' effect on gain, and a NaN result from a never-solved model.
 */
#include "circuit/AmpCircuit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarvcircuit;

namespace
{
constexpr double pi = 3.141592653589793;

// The magnitude of the complex response in decibels; the default 39.9 at 1 kHz gives 20 log10
// 39.9, about 32.0 dB.
double gainDb (const AmpCircuit& amp, double frequency) { return 20.0 * std::log10 (std::abs (amp.frequencyResponse (frequency))); }

AmpCircuit solved (const CircuitSettings& settings)
{
    AmpCircuit amp;
    // The returned success flag is not checked here.
    amp.solveOperatingPoint (settings, *defaultComponentTable());
    return amp;
}

TEST (AmpFrequencyResponse, DefaultGainAtNamedFrequencies)
{
    const AmpCircuit amp = solved ({});
    const double at1k = gainDb (amp, 1000.0);
    EXPECT_NEAR (std::abs (amp.frequencyResponse (1000.0)), 39.9, 0.05);
    EXPECT_NEAR (at1k, 32.0, 0.05);
    EXPECT_NEAR (std::arg (amp.frequencyResponse (1000.0)) * 180.0 / pi, 0.4, 0.05);

    struct Point
    {
        double frequency, expectedDb, tolerance;
    };
    // Points from 2 kHz to 50 kHz must stay within 0.01 dB of the 1 kHz gain, while 5 Hz and 20 Hz
    // sit lower.
    const Point points[] = {
        { 5.0, 27.0, 0.1 },
        { 20.0, 31.4, 0.05 },
        { 2000.0, at1k, 0.01 },
        { 10000.0, at1k, 0.01 },
        { 50000.0, at1k, 0.01 },
    };
    for (const auto& p : points)
        EXPECT_NEAR (gainDb (amp, p.frequency), p.expectedDb, p.tolerance) << p.frequency << " Hz";

    // Non-inverting: the phase sits near zero across the passband.
    for (double f : { 200.0, 1000.0, 20000.0 })
        EXPECT_LT (std::abs (std::arg (amp.frequencyResponse (f))), 5.0 * pi / 180.0) << f;
}

TEST (AmpFrequencyResponse, FeedbackNetworkSetsTheGain)
{
    const double base = gainDb (solved ({}), 1000.0);

    CircuitSettings higherRf;
    higherRf.calibrationR = 20000.0;
    EXPECT_GT (gainDb (solved (higherRf), 1000.0), base + 1.0);

    CircuitSettings moreFeedback;
    moreFeedback.feedbackPart = 450.0;
    EXPECT_LT (gainDb (solved (moreFeedback), 1000.0), base - 1.0);
}

TEST (AmpFrequencyResponse, SingularSystemGivesNoValue)
{
    // Never solved: the state matrix is empty, so at 0 Hz nothing can be solved.
    const AmpCircuit unsolved;
    // Both the real and imaginary parts come back as NaN.
    const auto g = unsolved.frequencyResponse (0.0);
    EXPECT_TRUE (std::isnan (g.real()));
    EXPECT_TRUE (std::isnan (g.imag()));
}
} // namespace
