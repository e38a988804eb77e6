/*
 * Checks the EQ filter built from a component table and settings against independent
 * frequency-domain evaluations. continuousResponse solves (jωI - A) z = B for the continuous state
 * model, and discreteResponse evaluates the sampled recursion at e^{jωT}. The filter's continuous
 * matrices are compared with eqNetworkResponse, and its discrete matrices with the gain-scaled
 * continuous response at bilinear-warped frequencies. Further tests run samples through
 * processSample to measure the level at 1 kHz and the settled DC level. Others check the inert
 * rows for transformer-off and bypass, the six-state discretisation with two outputs, and the
 * refusals for singular systems and unusable sample rates.
 */
#include "circuit/DenseSolver.h"
#include "circuit/EqNetworkFilter.h"
#include "circuit/EqNetworkResponse.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <limits>

using namespace tarvcircuit;

namespace
{
using cd = std::complex<double>;
const ComponentTable& builtIn() { return *defaultComponentTable(); }
constexpr double pi = 3.141592653589793;

// All four switch positions take the same index sw, and everything not set here comes from
// neutralEqSettings.
EqSettings settings (int variant, bool xfOn, double lowBoost, double lowAtten, double mid, double width, double high, int sw)
{
    EqSettings e = neutralEqSettings (variant, xfOn);
    e.lowBoost = lowBoost;
    e.lowAtten = lowAtten;
    e.midLevel = mid;
    e.midWidth = width;
    e.highLevel = high;
    e.lowFreq = e.midFreq = e.highFreq = e.lowAttenFreq = sw;
    return e;
}

struct Case
{
    const char* name;
    EqSettings eq;
};
// The first two cases are neutral (mid and high at 0.5, no boost or width), one per variant and
// transformer state. The 1 kHz level test below selects only these.
const Case cases[] = {
    { "neutral, variant 1, transformer", settings (1, true, 0, 0, 0.5, 0, 0.5, 2) },
    { "neutral, variant 0, no transformer", settings (0, false, 0, 0, 0.5, 0, 0.5, 2) },
    { "boosted, variant 0, transformer", settings (0, true, 1, 0.2, 0.9, 0.6, 1, 4) },
    { "cut, variant 1, no transformer", settings (1, false, 0.3, 1, 0.1, 1, 0, 0) },
};

// C (jw I - A)^-1 B + D of a continuous N-state system.
template <int N>
cd continuousResponse (const std::array<double, N * N>& a, const std::array<double, N>& b,
                       const std::array<double, N>& c, double d, double f)
{
    // m is row-major N by N and becomes jωI - A. z starts as B, gaussSolveComplex leaves the
    // solution in it, and C then projects it to the output.
    std::array<cd, N * N> m {};
    std::array<cd, N> z {};
    for (int i = 0; i < N; ++i)
    {
        for (int j = 0; j < N; ++j)
            m[(size_t) (N * i + j)] = -a[(size_t) (N * i + j)];
        // (N + 1) * i indexes the diagonal.
        m[(size_t) ((N + 1) * i)] += cd (0.0, 2.0 * pi * f);
        z[(size_t) i] = b[(size_t) i];
    }
    // EXPECT rather than ASSERT, so a singular solve is recorded and the function still returns a
    // value.
    EXPECT_EQ ((gaussSolveComplex<N, 1> (m, z)), SolveStatus::solved);
    cd y = d;
    for (int i = 0; i < N; ++i)
        y += c[(size_t) i] * z[(size_t) i];
    return y;
}

// Response of x[n] = Ad x[n-1] + Bd (u[n] + u[n-1]), y = C x + D u at f.
template <int N>
cd discreteResponse (const std::array<double, N * N>& ad, const std::array<double, N>& bd,
                     const std::array<double, N>& c, double d, double f, double rate)
{
    // For u = e^{jωnT} the recursion gives (I - Ad z^-1) X = Bd (1 + z^-1) U with z^-1 = e^{-jωT},
    // and m and x are filled with exactly these terms.
    const cd zInv = std::exp (cd (0.0, -2.0 * pi * f / rate));
    std::array<cd, N * N> m {};
    std::array<cd, N> x {};
    for (int i = 0; i < N; ++i)
    {
        for (int j = 0; j < N; ++j)
            m[(size_t) (N * i + j)] = -ad[(size_t) (N * i + j)] * zInv;
        m[(size_t) ((N + 1) * i)] += 1.0;
        x[(size_t) i] = bd[(size_t) i] * (1.0 + zInv);
    }
    EXPECT_EQ ((gaussSolveComplex<N, 1> (m, x)), SolveStatus::solved);
    cd y = d;
    for (int i = 0; i < N; ++i)
        y += c[(size_t) i] * x[(size_t) i];
    return y;
}

// This is bilinear frequency warping: at 44100 Hz, 1 kHz maps to about 1.0017 kHz, but 20 kHz maps
// to about 95.5 kHz.
double warped (double f, double rate) { return rate / pi * std::tan (pi * f / rate); }

TEST (EqNetworkFilter, ContinuousPartIsTheTransformerLoadedResponse)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto filter = buildEqNetworkFilter (c.eq, false, builtIn(), 176400.0);
        ASSERT_TRUE (filter);
        const EqNetworkParts parts = makeEqNetworkParts (c.eq.variant, c.eq.lowFreq, c.eq.midFreq, c.eq.highFreq,
                                                         c.eq.xfOn, c.eq.lowAttenFreq, builtIn());
        const auto model = buildEqNetworkModel (parts, c.eq, false);
        ASSERT_TRUE (model);
        for (double f : { 10.0, 60.0, 1000.0, 7000.0, 30000.0 })
        {
            // eqNetworkResponse adds the transformer loading when xfOn is set. The continuous part
            // must therefore include that loading but not the normalisation gain, which is checked
            // separately below.
            const cd expected = *eqNetworkResponse (*model, c.eq, f, builtIn());
            const cd got = continuousResponse<7> (filter->ac, filter->bc, filter->cc, filter->dc, f);
            EXPECT_LT (std::abs (got - expected), 1e-10 * std::abs (expected)) << f;
        }
        // Exact equality, so the stored gain must be the value eqNormalisationGain returns.
        EXPECT_EQ (filter->gain, *eqNormalisationGain (c.eq.variant, c.eq.xfOn, builtIn()));
    }
}

TEST (EqNetworkFilter, DiscreteFilterIsTheContinuousOneAtWarpedFrequencies)
{
    for (double rate : { 44100.0, 176400.0, 384000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (::testing::Message() << c.name << " at " << rate);
            const auto filter = buildEqNetworkFilter (c.eq, false, builtIn(), rate);
            ASSERT_TRUE (filter);
            for (double f : { 20.0, 1000.0, 10000.0, 20000.0 })
            {
                const cd discrete = discreteResponse<7> (filter->ad, filter->bd, filter->cd, filter->dd, f, rate);
                // The gain is inside the discrete matrices but outside the continuous ones, so it
                // is applied to the continuous reference here.
                const cd continuous = filter->gain * continuousResponse<7> (filter->ac, filter->bc, filter->cc, filter->dc, warped (f, rate));
                EXPECT_LT (std::abs (discrete - continuous), 1e-8 * std::abs (continuous)) << f;
            }
        }
}

TEST (EqNetworkFilter, NeutralFilterIsUnityAtOneKilohertzWithinWarping)
{
    for (const auto& c : cases)
    {
        // Only the two neutral cases are measured; settings with boost or a moved mid need not be
        // unity at 1 kHz.
        if (c.eq.midLevel != 0.5 || c.eq.lowBoost != 0.0)
            continue;
        SCOPED_TRACE (c.name);
        const double rate = 176400.0;
        const auto filter = buildEqNetworkFilter (c.eq, false, builtIn(), rate);
        ASSERT_TRUE (filter);

        // Run a sine through the filter and measure the fundamental.
        EqFilterState state;
        // Half a second (88200 samples) lets the filter settle. The 17640-sample window at 176400
        // Hz is exactly 100 periods of 1 kHz, so the cosine and sine sums cover whole cycles of
        // the fundamental.
        const int settle = (int) rate / 2, measure = (int) rate / 10;
        double re = 0.0, im = 0.0;
        for (int n = 0; n < settle + measure; ++n)
        {
            const double phase = 2.0 * pi * 1000.0 * n / rate;
            const double y = EqNetworkFilter::processSample (*filter, state, std::sin (phase));
            if (n >= settle)
            {
                re += y * std::cos (phase);
                im += y * std::sin (phase);
            }
        }
        // A sine of amplitude g gives |re + j im| ≈ g * measure / 2, so 2 |.| / measure recovers
        // g. Landing within 0.01 dB of 0 dB means unity.
        EXPECT_NEAR (20.0 * std::log10 (2.0 * std::hypot (re, im) / measure), 0.0, 0.01);
    }
}

TEST (EqNetworkFilter, TransformerOffLeavesTheFluxStateInert)
{
    const auto filter = buildEqNetworkFilter (settings (0, false, 0.4, 0.1, 0.7, 0.2, 0.3, 1), false, builtIn(), 96000.0);
    ASSERT_TRUE (filter);
    // ad is 7 by 7 row-major, and index 48 is the flux state's diagonal. With its row, column,
    // input and both output entries zero, that state keeps its value and never reaches the output.
    EXPECT_EQ (filter->ad[48], 1.0);
    for (int j = 0; j < 6; ++j)
    {
        EXPECT_EQ (filter->ad[(size_t) (42 + j)], 0.0);
        EXPECT_EQ (filter->ad[(size_t) (7 * j + 6)], 0.0);
    }
    EXPECT_EQ (filter->bd[6], 0.0);
    EXPECT_EQ (filter->cc[6], 0.0);
    EXPECT_EQ (filter->cd[6], 0.0);
}

TEST (EqNetworkFilter, BypassFreezesTheMidAndHighStates)
{
    // The second argument, true, bypasses the mid and high sections.
    const auto filter = buildEqNetworkFilter (settings (1, true, 0.5, 0.5, 1, 1, 1, 3), true, builtIn(), 88200.0);
    ASSERT_TRUE (filter);
    // States 0 to 2 get zero continuous rows and identity discrete rows with no input, so each
    // keeps whatever value it held.
    for (int s = 0; s < 3; ++s)
    {
        for (int j = 0; j < 7; ++j)
        {
            EXPECT_EQ (filter->ac[(size_t) (7 * s + j)], 0.0);
            EXPECT_EQ (filter->ad[(size_t) (7 * s + j)], s == j ? 1.0 : 0.0);
        }
        EXPECT_EQ (filter->bd[(size_t) s], 0.0);
    }
}

TEST (EqNetworkFilter, HeldInputSettlesAtTheDcGain)
{
    struct DcCase
    {
        const char* name;
        EqSettings eq;
        int seconds;
    };
    const DcCase dcCases[] = {
        { "transformer off keeps the network's DC gain", settings (0, false, 0.5, 0.5, 0.5, 0, 0.5, 2), 1 },
        { "transformer on shorts DC through its magnetising inductance", settings (1, true, 0, 0, 0.5, 0, 0.5, 2), 2 },
    };
    for (const auto& c : dcCases)
    {
        SCOPED_TRACE (c.name);
        const double rate = 48000.0;
        const auto filter = buildEqNetworkFilter (c.eq, false, builtIn(), rate);
        ASSERT_TRUE (filter);
        EqFilterState state;
        double y = 0.0;
        // The run length comes from the case: one second without the transformer, two with it.
        for (int n = 0; n < c.seconds * (int) rate; ++n)
            y = EqNetworkFilter::processSample (*filter, state, 1.0);

        // With the transformer the expected settled level is zero. Without it, the level is the
        // continuous response at 1e-6 Hz scaled by the gain.
        const double expected = c.eq.xfOn ? 0.0
                                          : filter->gain * continuousResponse<7> (filter->ac, filter->bc, filter->cc, filter->dc, 1e-6).real();
        EXPECT_NEAR (y, expected, 1e-4);
        if (! c.eq.xfOn)
        {
            // This keeps the no-transformer case from passing with a filter that outputs nothing.
            EXPECT_GT (expected, 0.01);
        }
    }
}

TEST (EqNetworkFilter, SixStateModelKeepsBothOutputsAndScalesOnlyTheFirst)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const EqNetworkParts parts = makeEqNetworkParts (c.eq.variant, c.eq.lowFreq, c.eq.midFreq, c.eq.highFreq,
                                                         c.eq.xfOn, c.eq.lowAttenFreq, builtIn());
        const auto model = buildEqNetworkModel (parts, c.eq, false);
        ASSERT_TRUE (model);
        const double rate = 352800.0, gain = 3.5;
        // The gain of 3.5 must scale only the first output (c1d, d1d). The second output (c2d,
        // d2d) is compared unscaled with inputResponse.
        const auto d = discretiseEqNetwork (*model, rate, gain);
        ASSERT_TRUE (d);
        for (double f : { 30.0, 1000.0, 15000.0 })
        {
            const cd out = discreteResponse<6> (d->ad, d->bd, d->c1d, d->d1d, f, rate);
            const cd in = discreteResponse<6> (d->ad, d->bd, d->c2d, d->d2d, f, rate);
            const cd outRef = gain * *model->outputResponse (warped (f, rate));
            const cd inRef = *model->inputResponse (warped (f, rate));
            EXPECT_LT (std::abs (out - outRef), 1e-8 * std::abs (outRef)) << f;
            EXPECT_LT (std::abs (in - inRef), 1e-8 * std::abs (inRef)) << f;
        }
    }
}

TEST (EqNetworkFilter, SingularDiscretisationIsReportedNotThrown)
{
    // A pole exactly at 2 * rate makes I - A / (2 rate) singular.
    EqNetworkModel model;
    // a is 6 by 6, so 7 * i walks its diagonal. With every pole at 131072 = 2 * 65536, I - A / (2
    // rate) is the zero matrix at 65536 Hz. At 48000 Hz its diagonal is 1 - 131072 / 96000, which
    // is nonzero.
    for (int i = 0; i < 6; ++i)
        model.a[(size_t) (7 * i)] = 131072.0;
    model.b[0] = 1.0;
    EXPECT_FALSE (discretiseEqNetwork (model, 65536.0, 1.0));
    EXPECT_TRUE (discretiseEqNetwork (model, 48000.0, 1.0));
}
} // namespace

namespace
{
// Zero, negative zero, a negative rate, NaN and infinity.
const double unusableRates[] = { 0.0, -0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity() };

TEST (EqNetworkFilter, RateThatIsNotAPositiveNumberIsRefused)
{
    const EqSettings eq = neutralEqSettings (1, true);
    const EqNetworkParts parts = makeEqNetworkParts (eq.variant, eq.lowFreq, eq.midFreq, eq.highFreq, eq.xfOn,
                                                     eq.lowAttenFreq, builtIn());
    const auto model = buildEqNetworkModel (parts, eq, false);
    ASSERT_TRUE (model);
    for (double rate : unusableRates)
    {
        // Both the six-state discretisation and the full filter builder, with the transformer on
        // and off, must return an empty result.
        EXPECT_FALSE (discretiseEqNetwork (*model, rate, 1.0)) << rate;
        for (bool xfOn : { true, false })
            EXPECT_FALSE (buildEqNetworkFilter (neutralEqSettings (0, xfOn), false, builtIn(), rate)) << rate;
    }
}
} // namespace
