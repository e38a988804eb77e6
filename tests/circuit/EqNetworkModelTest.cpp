/*
 * Checks the steps that turn EQ settings into a state model. These are the pot taper, the part
 * values makeEqNetworkParts picks for each switch, variant and transformer state, and the pot
 * resistances eqPotResistances derives from control positions. buildEqNetworkModel is then checked
 * for inert states under bypass and with the transformer off. Its output response is compared with
 * referenceOutput, a separate complex nodal analysis built from the same parts and pot
 * resistances. The last tests relate inputResponse to the source resistance and compare
 * eqNetworkResponse with the unloaded output.
 */
#include "circuit/DenseSolver.h"
#include "circuit/EqNetworkModel.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>

using namespace tarvcircuit;

namespace
{
using cd = std::complex<double>;
const ComponentTable& builtIn() { return *defaultComponentTable(); }

EqNetworkParts partsFor (const EqSettings& eq)
{
    return makeEqNetworkParts (eq.variant, eq.lowFreq, eq.midFreq, eq.highFreq, eq.xfOn, eq.lowAttenFreq, builtIn());
}

TEST (EqNetworkParts, PotTaper)
{
    // Positions are clamped to 0..1. The expected values lie on two straight segments, 0 to 0.1
    // over the first half of travel and 0.1 to 1 over the second, so 0.25 gives 0.05 and 0.75
    // gives 0.55.
    const std::pair<double, double> cases[] = { { 0.5, 0.1 }, { 1.0, 1.0 }, { -0.2, 0.0 }, { 1.7, 1.0 }, { 0.25, 0.05 }, { 0.75, 0.55 } };
    for (auto [x, expected] : cases)
        EXPECT_DOUBLE_EQ (potTaper (x), expected) << x;
}

TEST (EqNetworkParts, SwitchesVariantsAndTransformerPickTheirValues)
{
    struct Case
    {
        const char* name;
        int variant, low, mid, high, lowAtten;
        bool xfOn;
        double source, leakage, input, lowAttenCap, lowBoostCap, midCap, highCap;
    };
    // Read from the table so that the expected leakage follows the table's value.
    const double l61 = builtIn()[slot::leakageInductanceHenries];
    // Leakage scales with the square of a variant-dependent factor, 1.025 or 0.5125. With the
    // transformer off the source is 50 ohm and the leakage 0. The last two cases pass switch
    // indices outside 0 to 5.
    const Case cases[] = {
        { "variant 0, transformer on", 0, 2, 2, 2, 2, true, 170.75, l61 * (1.025 * 1.025), 1000, 68e-9, 470e-9, 220e-9, 47e-9 },
        { "variant 1, transformer on", 1, 2, 2, 2, 2, true, 85.95 * 84.8 / 170.75, l61 * (0.5125 * 0.5125), 3000, 68e-9, 470e-9, 220e-9, 47e-9 },
        { "transformer off", 1, 0, 5, 0, 5, false, 50.0, 0.0, 3000, 22e-9, 1e-6, 22e-9, 100e-9 },
        { "index 9 clamps to the sixth", 0, 9, 9, 9, 9, false, 50.0, 0.0, 1000, 22e-9, 150e-9, 22e-9, 15e-9 },
        { "negative attenuation index follows the boost index", 0, 4, -3, 1, -1, false, 50.0, 0.0, 1000, 33e-9, 220e-9, 1e-6, 68e-9 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const EqNetworkParts p = makeEqNetworkParts (c.variant, c.low, c.mid, c.high, c.xfOn, c.lowAtten, builtIn());
        // The indices agree with referenceOutput: 0 is the source resistance, 1 the input
        // resistor, 15 to 18 capacitors and 20 the leakage inductance.
        EXPECT_DOUBLE_EQ (p[0], c.source);
        EXPECT_DOUBLE_EQ (p[20], c.leakage);
        EXPECT_EQ (p[1], c.input);
        EXPECT_EQ (p[17], c.lowAttenCap);
        EXPECT_EQ (p[18], c.lowBoostCap);
        EXPECT_EQ (p[15], c.midCap);
        EXPECT_EQ (p[16], c.highCap);
    }
    // 85.95 * 84.8 / 170.75 = 42.686, which lies within 0.005 of 42.69.
    EXPECT_NEAR (makeEqNetworkParts (1, 2, 2, 2, true, 2, builtIn())[0], 42.69, 0.005);
    // Absent parts of variant 0 read 0.
    const EqNetworkParts v0 = makeEqNetworkParts (0, 2, 2, 2, false, 2, builtIn());
    // referenceOutput skips p[7] and p[8] when they are not positive, so zero there means no part.
    EXPECT_EQ (v0[7], 0.0);
    EXPECT_EQ (v0[8], 0.0);
    EXPECT_EQ (v0[10], 0.0);
}

TEST (EqNetworkParts, PotResistancesAtNeutralAndAtTheEndsOfTravel)
{
    EqSettings eq; // midLevel and highLevel 0.5, the rest 0
    const EqNetworkParts v0 = makeEqNetworkParts (0, 2, 2, 2, false, 2, builtIn());
    const EqNetworkParts v1 = makeEqNetworkParts (1, 2, 2, 2, false, 2, builtIn());

    const EqPotResistances r0 = eqPotResistances (v0, eq);
    // At neutral, each variant-0 entry 0 to 3 reads 500 ohm and each of entries 4 to 6 reads 1
    // ohm.
    EXPECT_EQ (r0[0], 500.0);
    EXPECT_EQ (r0[1], 500.0);
    EXPECT_EQ (r0[2], 500.0);
    EXPECT_EQ (r0[3], 500.0);
    EXPECT_EQ (r0[4], 1.0);
    EXPECT_EQ (r0[5], 1.0);
    EXPECT_EQ (r0[6], 1.0);

    const EqPotResistances r1 = eqPotResistances (v1, eq);
    EXPECT_EQ (r1[0], 2500.0);
    // Variant 1's entry 4 is 1000 ohm in parallel with 1 ohm: 1000 * 1 / (1000 + 1).
    EXPECT_DOUBLE_EQ (r1[4], 1000.0 * 1.0 / 1001.0);

    eq.midLevel = 1.0;
    eq.highLevel = -4.0;
    eq.lowBoost = 1.0;
    eq.lowAtten = 0.5;
    eq.midWidth = 3.0;
    // Out-of-range positions clamp: highLevel -4 acts as the bottom of travel and midWidth 3 as
    // the top. With midLevel 1 the split is 5000 and 1 ohm, never zero.
    const EqPotResistances ends = eqPotResistances (v1, eq);
    EXPECT_EQ (ends[0], 5000.0);
    EXPECT_EQ (ends[1], 1.0);
    EXPECT_EQ (ends[2], 1.0);
    EXPECT_EQ (ends[3], 5000.0);
    EXPECT_DOUBLE_EQ (ends[4], 500.0);
    EXPECT_DOUBLE_EQ (ends[5], 5000.0);
    EXPECT_DOUBLE_EQ (ends[6], 100000.0);
}

TEST (EqNetworkModel, BypassAndTransformerOffLeaveTheirStatesInert)
{
    EqSettings eq;
    eq.lowBoost = 0.7;
    eq.midLevel = 0.9;
    eq.xfOn = true;
    const auto bypassed = buildEqNetworkModel (partsFor (eq), eq, true);
    ASSERT_TRUE (bypassed);
    for (int s = 0; s < 3; ++s)
    {
        for (int j = 0; j < 6; ++j)
            EXPECT_EQ (bypassed->a[(size_t) (6 * s + j)], 0.0) << s << " " << j;
        EXPECT_EQ (bypassed->b[(size_t) s], 0.0);
        EXPECT_EQ (bypassed->c1[(size_t) s], 0.0);
        EXPECT_EQ (bypassed->c2[(size_t) s], 0.0);
    }
    // a[21] is state 3's diagonal.
    EXPECT_NE (bypassed->a[6 * 3 + 3], 0.0); // the low sections stay

    eq.xfOn = false;
    const auto off = buildEqNetworkModel (partsFor (eq), eq, false);
    ASSERT_TRUE (off);
    // Row 5 of the 6 by 6 matrix must be empty with the transformer off, together with its input
    // and both output entries.
    for (int j = 0; j < 6; ++j)
        EXPECT_EQ (off->a[(size_t) (6 * 5 + j)], 0.0);
    EXPECT_EQ (off->b[5], 0.0);
    EXPECT_EQ (off->c1[5], 0.0);
    EXPECT_EQ (off->c2[5], 0.0);
}

// Independent reference: complex nodal analysis of the same network with
// the reactive parts as admittances, the source u = 1 behind parts[0].
cd referenceOutput (const EqNetworkParts& p, const EqSettings& eq, double f)
{
    // Fills the nodal admittance matrix y and the injection vector i over the named nodes (N is
    // the count), then solves y v = i in place. The source u = 1 behind parts[0] enters as a
    // Norton equivalent: conductance 1 / parts[0] from S to ground and current 1 / parts[0] into
    // S. Because u = 1, the voltage at OUT is the transfer function.
    const EqPotResistances r = eqPotResistances (p, eq);
    const double w = 6.283185307179586 * f;
    enum
    {
        IN,
        A,
        M,
        W,
        C,
        L,
        H,
        T,
        OUT,
        B,
        S,
        N
    };
    std::array<cd, N * N> y {};
    std::array<cd, N> i {};
    // Stamps admittance g between a and b. A negative b means ground, so only the diagonal of a
    // changes.
    auto link = [&y] (int a, int b, cd g) {
        y[(size_t) (N * a + a)] += g;
        if (b < 0)
            return;
        y[(size_t) (N * b + b)] += g;
        y[(size_t) (N * a + b)] -= g;
        y[(size_t) (N * b + a)] -= g;
    };
    auto res = [&link] (int a, int b, double ohm) { link (a, b, cd (1.0 / ohm, 0.0)); };

    // This runs before any stamping, so every part's admittance is added on top of the floor.
    for (int k = 0; k < N; ++k)
        y[(size_t) (N * k + k)] = 1e-12; // the model's conductance floor
    res (S, -1, p[0]);
    i[S] = 1.0 / p[0];
    res (IN, A, p[1]);
    res (A, -1, p[2]);
    res (A, T, p[3]);
    res (OUT, B, p[4]);
    if (p[7] > 0) res (M, -1, p[7]);
    if (p[8] > 0) res (H, -1, p[8]);
    res (C, L, p[14]);
    res (OUT, -1, p[19]);
    res (IN, M, r[1]);
    res (M, -1, r[0]);
    res (M, W, r[4]);
    res (IN, H, r[3]);
    res (H, -1, r[2]);
    res (T, OUT, r[5]);
    res (B, -1, r[6]);
    // p[13] is an inductor with admittance 1 / (jωL), while p[15] to p[18] are capacitors with
    // admittance jωC.
    link (L, A, 1.0 / cd (0.0, w * p[13]));
    link (C, W, cd (0.0, w * p[15]));
    link (A, H, cd (0.0, w * p[16]));
    link (T, OUT, cd (0.0, w * p[17]));
    link (B, -1, cd (0.0, w * p[18]));
    // Without leakage, the transformer link becomes a 1000 S conductance that ties S almost to IN.
    if (p[20] > 0)
        link (S, IN, 1.0 / cd (0.0, w * p[20]));
    else
        link (S, IN, cd (1000.0, 0.0));

    EXPECT_EQ ((gaussSolveComplex<N, 1> (y, i)), SolveStatus::solved);
    // gaussSolveComplex leaves the node voltages in i.
    return i[OUT];
}

TEST (EqNetworkModel, StateModelResponseMatchesADirectNodalAnalysis)
{
    struct Case
    {
        const char* name;
        EqSettings eq;
    };
    auto make = [] (int variant, bool xf, double lb, double la, double ml, double mw, double hl, int sw) {
        EqSettings e;
        e.variant = variant;
        e.xfOn = xf;
        e.lowBoost = lb;
        e.lowAtten = la;
        e.midLevel = ml;
        e.midWidth = mw;
        e.highLevel = hl;
        e.lowFreq = e.midFreq = e.highFreq = e.lowAttenFreq = sw;
        return e;
    };
    const Case cases[] = {
        { "neutral variant 1 with leakage", make (1, true, 0, 0, 0.5, 0, 0.5, 2) },
        { "neutral variant 0 without", make (0, false, 0, 0, 0.5, 0, 0.5, 2) },
        { "everything up", make (1, true, 1, 0.3, 1, 1, 1, 5) },
        { "everything down", make (0, true, 0.2, 1, 0, 0.4, 0, 0) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const EqNetworkParts p = partsFor (c.eq);
        const auto model = buildEqNetworkModel (p, c.eq, false);
        ASSERT_TRUE (model);
        for (double f : { 20.0, 150.0, 1000.0, 4700.0, 20000.0 })
        {
            const cd ref = referenceOutput (p, c.eq, f);
            const auto h = model->outputResponse (f);
            ASSERT_TRUE (h);
            // Relative tolerance of 1e-9 at every frequency from 20 Hz to 20 kHz.
            EXPECT_LT (std::abs (*h - ref), 1e-9 * std::abs (ref)) << f;
        }
    }
}

TEST (EqNetworkModel, SourceCurrentIsTheDropAcrossTheSourceResistance)
{
    EqSettings eq;
    eq.xfOn = false;
    const EqNetworkParts p = partsFor (eq);
    const auto model = buildEqNetworkModel (p, eq, false);
    ASSERT_TRUE (model);
    // With the 1000 S link, the source node sits at the input node's voltage;
    // at 1 kHz the network's input impedance is then u / i - parts[0].
    const cd i = *model->inputResponse (1000.0);
    // The input current is i = u / (parts[0] + Zin) with u = 1, so Zin = 1 / i - parts[0].
    const cd zIn = 1.0 / i - p[0];
    EXPECT_GT (zIn.real(), 100.0);
    EXPECT_LT (std::abs (zIn), 10000.0);
}

TEST (EqNetworkModel, TransformerLoadingOnlyAppliesWithXfOn)
{
    EqSettings eq;
    eq.xfOn = false;
    const auto model = buildEqNetworkModel (partsFor (eq), eq, false);
    ASSERT_TRUE (model);
    // Without the transformer, eqNetworkResponse must return the unloaded model output exactly.
    EXPECT_EQ (*eqNetworkResponse (*model, eq, 1000.0, builtIn()), *model->outputResponse (1000.0));

    eq.xfOn = true;
    const auto loaded = buildEqNetworkModel (partsFor (eq), eq, false);
    ASSERT_TRUE (loaded);
    const cd h1 = *loaded->outputResponse (1000.0);
    const cd h = *eqNetworkResponse (*loaded, eq, 1000.0, builtIn());
    // The primary's source resistance and losses only take level away.
    EXPECT_LT (std::abs (h), std::abs (h1));
    // At 0 Hz the loaded response comes back non-finite.
    EXPECT_FALSE (std::isfinite (std::abs (*eqNetworkResponse (*loaded, eq, 0.0, builtIn()))));
}
} // namespace
