/*
 * Checks the equaliser network's magnitude response and normalisation gain against the built-in
 * component table. A helper reads the curve at one frequency through eqMagnitudeDb. The
 * normalisation tests hold the neutral settings at 0 dB at 1 kHz for each variant and transformer
 * state, and check that eqNormalisationGain agrees with eqNeutralGain even when several threads
 * make the first calls together. They also check that a copied table gets its own computed gain
 * rather than the built-in table's. The magnitude tests check the knobs' figures, the mid width's
 * effect, that the output's length follows the frequency list, and how bypass is normalised.
 */
#include "circuit/EqNetworkModel.h"
#include "circuit/EqNetworkResponse.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace tarvcircuit;

namespace
{
// Returns the shared table by reference, so a copy of it can be told apart by address.
const ComponentTable& builtIn() { return *defaultComponentTable(); }

// Evaluates a one-entry frequency list and returns its single dB value; a false return fails the
// test, and out.at(0) then throws rather than reading past an empty vector.
double magnitudeDbAt (const EqSettings& eq, double f, bool netBypass = false)
{
    std::vector<double> out;
    EXPECT_TRUE (eqMagnitudeDb (eq, { f }, out, netBypass, builtIn()));
    return out.at (0);
}

// One expected normalisation per variant and transformer switch, given twice: lossDb in dB and
// gain as the linear factor.
struct VariantCase
{
    int variant;
    bool xfOn;
    double lossDb;
    double gain;
};
// The two columns agree with each other: 20·log10(9.47) ≈ 19.53 dB against 19.5, and
// 20·log10(16.8) ≈ 24.51 against 24.5, both within the 0.05 dB tolerance.
const VariantCase variantCases[] = {
    { 0, false, 19.5, 9.47 },
    { 0, true, 24.5, 16.8 },
    { 1, false, 25.3, 18.4 },
    { 1, true, 31.6, 38.0 },
};

TEST (EqNormalisation, NeutralSettingsAreUnityAtOneKilohertzForEveryVariant)
{
    for (const auto& c : variantCases)
    {
        SCOPED_TRACE (::testing::Message() << "variant " << c.variant << " xfOn " << c.xfOn);
        const EqSettings neutral = neutralEqSettings (c.variant, c.xfOn);
        // Once normalised, neutral settings must read 0 dB at 1 kHz, to 1e-9 dB.
        EXPECT_NEAR (magnitudeDbAt (neutral, 1000.0), 0.0, 1e-9);

        const double gain = *eqNormalisationGain (c.variant, c.xfOn, builtIn());
        EXPECT_NEAR (20.0 * std::log10 (gain), c.lossDb, 0.05);
        // Relative tolerance of 0.6 %: for 9.47 this accepts about 9.413 to 9.527.
        EXPECT_NEAR (gain, c.gain, 0.006 * c.gain);
        // Exact equality: both entry points must give the same bits for the built-in table.
        EXPECT_EQ (gain, *eqNeutralGain (builtIn(), c.variant, c.xfOn));
    }
}

TEST (EqNormalisation, FirstCallsFromSeveralThreadsAgree)
{
    // Each test runs in its own process under ctest, so this is the filling.
    std::atomic<bool> go { false };
    // Eight threads cover the four variant and switch pairs twice: i % 2 picks the variant and (i
    // / 2) % 2 the switch, so i = 5 gives variant 1 with xfOn false.
    std::vector<double> results (8, 0.0);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back ([&, i] {
            // Each thread spins until released, so the first calls overlap as closely as the
            // scheduler allows.
            while (! go.load())
                std::this_thread::yield();
            results[(size_t) i] = *eqNormalisationGain (i % 2, (i / 2) % 2 == 1, builtIn());
        });
    // Releases every thread at once.
    go = true;
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (results[(size_t) i], *eqNeutralGain (builtIn(), i % 2, (i / 2) % 2 == 1)) << i;
}

TEST (EqNormalisation, OtherTablesAreComputedNotServedFromTheCache)
{
    // A copy with equal values must give equal gains even though its address differs from the
    // built-in table's.
    ComponentTable copy = builtIn();
    EXPECT_NE (&copy, &builtIn());
    for (const auto& c : variantCases)
        EXPECT_EQ (*eqNormalisationGain (c.variant, c.xfOn, copy), *eqNormalisationGain (c.variant, c.xfOn, builtIn()));

    // Warm the cache, then change a value of the copy: its gain must follow.
    (void) eqNormalisationGain (1, true, builtIn());
    // Variant 1's input resistor lies one stride after variant 0's; values is indexed from
    // firstValueSlot, hence the subtraction.
    const int variant1InputResistor = slot::inputResistorOhms + slot::networkVariantStride;
    copy.values[(size_t) (variant1InputResistor - ComponentTable::firstValueSlot)] = 6000.0;
    // The cache was warmed with the built-in table just before, so a gain that did not follow the
    // changed copy would match the built-in one.
    EXPECT_NE (*eqNormalisationGain (1, true, copy), *eqNormalisationGain (1, true, builtIn()));
}

TEST (EqMagnitude, KnobsMoveTheCurveByTheUnitsFigures)
{
    struct Case
    {
        const char* name;
        // Pointer to member: chooses which knob each case sets on the neutral settings.
        double EqSettings::*knob;
        double value;
        double frequency;
        double expectedDb;
    };
    const Case cases[] = {
        { "low boost full", &EqSettings::lowBoost, 1.0, 20.0, 10.9 },
        { "low attenuation full", &EqSettings::lowAtten, 1.0, 20.0, -15.5 },
        { "mid level up", &EqSettings::midLevel, 1.0, 1000.0, 9.6 },
        { "mid level down", &EqSettings::midLevel, 0.0, 1000.0, -11.5 },
        { "high level up", &EqSettings::highLevel, 1.0, 10000.0, 10.9 },
        { "high level down", &EqSettings::highLevel, 0.0, 20000.0, -12.4 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Starts from neutral variant 1 with the transformer on, so each expected figure is that
        // one knob's change from 0 dB.
        EqSettings eq = neutralEqSettings (1, true);
        eq.*c.knob = c.value;
        EXPECT_NEAR (magnitudeDbAt (eq, c.frequency), c.expectedDb, 0.1);
    }
}

TEST (EqMagnitude, MidWidthBarelyMovesABalancedMidBridge)
{
    std::vector<double> frequencies;
    // Steps up by 10 % from 10 Hz; the last point is near 39.9 kHz, which gives 88 frequencies.
    for (double f = 10.0; f < 40000.0; f *= 1.1)
        frequencies.push_back (f);

    EqSettings narrow = neutralEqSettings (1, true);
    EqSettings wide = narrow;
    wide.midWidth = 1.0;
    std::vector<double> a, b;
    ASSERT_TRUE (eqMagnitudeDb (narrow, frequencies, a, false, builtIn()));
    ASSERT_TRUE (eqMagnitudeDb (wide, frequencies, b, false, builtIn()));
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_LT (std::abs (a[i] - b[i]), 0.02) << frequencies[i];

    // Away from balance the width does matter.
    narrow.midLevel = wide.midLevel = 1.0;
    ASSERT_TRUE (eqMagnitudeDb (narrow, frequencies, a, false, builtIn()));
    ASSERT_TRUE (eqMagnitudeDb (wide, frequencies, b, false, builtIn()));
    double largest = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max (largest, std::abs (a[i] - b[i]));
    EXPECT_GT (largest, 1.0);
}

TEST (EqMagnitude, OutputFollowsTheLengthOfTheFrequencyList)
{
    const EqSettings eq = neutralEqSettings (0, false);
    // Filled with stale values first, to show the output is resized to the list rather than
    // appended to.
    std::vector<double> out (5, 42.0);
    EXPECT_TRUE (eqMagnitudeDb (eq, {}, out, false, builtIn()));
    EXPECT_TRUE (out.empty());

    out.assign (7, 42.0);
    EXPECT_TRUE (eqMagnitudeDb (eq, { 100.0, 1000.0 }, out, false, builtIn()));
    ASSERT_EQ (out.size(), 2u);
    // The second entry is 1 kHz, where neutral settings read 0 dB.
    EXPECT_NEAR (out[1], 0.0, 1e-9);

    EXPECT_TRUE (eqMagnitudeDb (eq, { 100.0, 1000.0, 5000.0, 9000.0 }, out, false, builtIn()));
    EXPECT_EQ (out.size(), 4u);
}

TEST (EqMagnitude, BypassChangesTheCurveButNotTheGain)
{
    EqSettings eq = neutralEqSettings (1, true);
    eq.highLevel = 1.0;
    eq.lowBoost = 1.0;
    // With high level and low boost raised, the engaged curve must stand more than 5 dB above the
    // bypassed one at 10 kHz.
    const double engaged = magnitudeDbAt (eq, 10000.0, false);
    const double bypassed = magnitudeDbAt (eq, 10000.0, true);
    EXPECT_GT (engaged - bypassed, 5.0);

    // The bypassed curve is normalised by the neutral, engaged network's gain.
    const EqNetworkParts parts = makeEqNetworkParts (1, eq.lowFreq, eq.midFreq, eq.highFreq, true, eq.lowAttenFreq, builtIn());
    const auto model = buildEqNetworkModel (parts, eq, true);
    ASSERT_TRUE (model);
    // Rebuilds the bypassed value by hand from a model built with bypass on, scaled by the neutral
    // engaged gain; the comparison is exact, so this must use the same arithmetic as
    // eqMagnitudeDb.
    const double expected = 20.0 * std::log10 (std::abs (*eqNetworkResponse (*model, eq, 10000.0, builtIn())) * *eqNeutralGain (builtIn(), 1, true));
    EXPECT_EQ (bypassed, expected);
}
} // namespace
