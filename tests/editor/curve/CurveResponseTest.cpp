/*
 * Checks the editor's response curve against the circuit model it is drawn from.
 * computeCurveResponse is compared with eqMagnitudeDb plus the unit's low-frequency loss, its
 * phase is checked for continuity and for the lead that loss adds, and the two bypasses are
 * checked to show a flat or bypassed curve with the engaged curve kept as a ghost.
 * unwrapPhaseDegrees is checked on hand-worked sequences, and curveKeyText for a distinct key per
 * setting that changes the curve.
 */
#include "editor/curve/CurvePlot.h"
#include "editor/curve/CurveResponse.h"

#include "circuit/ComponentTable.h"
#include "circuit/EqNetworkModel.h"
#include "circuit/EqNetworkResponse.h"
#include "circuit/LowFrequencyLoss.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace tarvcircuit;

using namespace tarvui;

namespace
{

// Level and frequency settings well away from neutral, so that the curve and its phase are far
// from flat; variant and xfOn keep their defaults.
EqSettings boosted()
{
    EqSettings eq;
    eq.lowBoost = 0.7;
    eq.lowAtten = 0.3;
    eq.midLevel = 0.8;
    eq.midWidth = 0.4;
    eq.highLevel = 0.2;
    eq.lowFreq = 1;
    eq.midFreq = 4;
    eq.highFreq = 3;
    eq.lowAttenFreq = 0;
    return eq;
}

// Complex gain of the amplifier's and iron's low-frequency loss at one frequency; its cutoffs come
// only from the variant and the default component table, so the level and frequency controls never
// move it.
std::complex<double> unitLoss (const EqSettings& eq, double frequency)
{
    return lowFrequencyLossResponse (lowFrequencyLossCutoffs (eq.variant, *defaultComponentTable()), frequency);
}

// The network's normalised magnitudes followed by the amplifier's and iron's loss.
std::vector<double> magnitudes (const EqSettings& eq, bool netBypass)
{
    std::vector<double> out;
    // A failed call is recorded without stopping the test; the loop below then adds the loss only
    // over whatever entries out holds.
    EXPECT_TRUE (eqMagnitudeDb (eq, curveFrequencies(), out, netBypass, *defaultComponentTable()));

    // Adding decibels multiplies the gains: a loss magnitude of 0.966, for example, adds 20·log10
    // 0.966 ≈ −0.30 dB to that point.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] += 20.0 * std::log10 (std::abs (unitLoss (eq, curveFrequencies()[i])));

    return out;
}

} // namespace

TEST (CurveResponse, NeutralSettingsPassThroughZeroAtOneKilohertz)
{
    // Every variant and transformer combination must leave 1 kHz within 5e-4 dB of 0.
    for (int variant : { 0, 1 })
        for (bool xf : { false, true })
        {
            const auto eq = neutralEqSettings (variant, xf);

            // The network gives 0 dB; the amplifier's and iron's loss, a few ten-thousandths.
            CurveResponse response;
            // Neither bypass is set, so this is the engaged curve and no ghost is shown.
            ASSERT_TRUE (computeCurveResponse (eq, false, false, { 1000.0 }, response));
            EXPECT_NEAR (response.curveDb[0], 0.0, 5e-4);
            EXPECT_FALSE (response.ghostShown);
        }
}

TEST (CurveResponse, EngagedCurveAndContinuousPhase)
{
    const auto eq = boosted();
    CurveResponse response;
    ASSERT_TRUE (computeCurveResponse (eq, false, false, curveFrequencies(), response));

    // Exact equality: the response must sum the network's dB and the loss's dB just as the helper
    // does.
    EXPECT_EQ (response.curveDb, magnitudes (eq, false));
    // The default frequency grid is expected to hold 240 points, with one phase value for each.
    ASSERT_EQ (response.phaseDegrees.size(), 240u);
    EXPECT_FALSE (response.ghostShown);
    EXPECT_TRUE (response.ghostDb.empty());

    // An unwrapped phase never steps by more than 180° between neighbours, where raw arg() values
    // would jump by about 360° at each wrap.
    for (size_t i = 1; i < response.phaseDegrees.size(); ++i)
        EXPECT_LE (std::abs (response.phaseDegrees[i] - response.phaseDegrees[i - 1]), 180.0) << i;

    // Something actually turns: a boosted network is not phase-flat.
    const auto [lo, hi] = std::minmax_element (response.phaseDegrees.begin(), response.phaseDegrees.end());
    // A spread above 10° rules out a constant phase, which would pass the continuity check.
    EXPECT_GT (*hi - *lo, 10.0);
}

// The unit loses about 0.3 dB at 30 Hz ahead of the network: the curve and its
// phase show that loss, with the network engaged or bypassed.
TEST (CurveResponse, CurveHoldsTheUnitsLowFrequencyLoss)
{
    // 20 and 30 Hz sit where the unit's loss bites; at 1 kHz it is a few ten-thousandths of a dB.
    const std::vector<double> frequencies { 20.0, 30.0, 100.0, 1000.0 };

    for (int variant : { 0, 1 })
        for (bool netBypass : { false, true })
        {
            SCOPED_TRACE (testing::Message() << variant << (netBypass ? " bypassed" : ""));
            auto eq = boosted();
            eq.variant = variant;

            CurveResponse response;
            ASSERT_TRUE (computeCurveResponse (eq, netBypass, false, frequencies, response));
            std::vector<double> network;
            ASSERT_TRUE (eqMagnitudeDb (eq, frequencies, network, netBypass, *defaultComponentTable()));
            // The network alone, built from the same parts and settings, gives the network's
            // phase, so the loss's share of the total phase can be isolated.
            const auto model = buildEqNetworkModel (makeEqNetworkParts (eq.variant, eq.lowFreq, eq.midFreq, eq.highFreq,
                                                                        eq.xfOn, eq.lowAttenFreq, *defaultComponentTable()),
                                                    eq, netBypass);
            ASSERT_TRUE (model);

            for (size_t i = 0; i < frequencies.size(); ++i)
            {
                const auto loss = unitLoss (eq, frequencies[i]);
                // Curve minus network must be exactly the loss in dB, to 1e-9, with the network
                // engaged or bypassed.
                EXPECT_NEAR (response.curveDb[i] - network[i], 20.0 * std::log10 (std::abs (loss)), 1e-9);

                const auto h = eqNetworkResponse (*model, eq, frequencies[i], *defaultComponentTable());
                ASSERT_TRUE (h);
                // std::remainder by 360 folds the difference into −180..180, so an unwrapped phase
                // whole turns away still compares: 365 becomes 5.
                const double lead = std::remainder (response.phaseDegrees[i] - std::arg (*h) * 180.0 / juce::MathConstants<double>::pi, 360.0);
                EXPECT_NEAR (lead, std::arg (loss) * 180.0 / juce::MathConstants<double>::pi, 1e-6);
            }

            // Index 1 is 30 Hz, where the loss is about −0.29 dB for both variants.
            EXPECT_NEAR (response.curveDb[1] - network[1], -0.29, 0.03);
        }
}

TEST (CurveResponse, BypassesShowTheEngagedGhost)
{
    const auto eq = boosted();
    // The engaged curve that both kinds of bypass must keep as their ghost.
    const auto engaged = magnitudes (eq, false);

    // The host's bypass: flat curve, no phase, the engaged response as ghost.
    CurveResponse host;
    // The third argument is the host's bypass: curve and phase are 0 at all 240 points.
    ASSERT_TRUE (computeCurveResponse (eq, false, true, curveFrequencies(), host));
    EXPECT_EQ (host.curveDb, std::vector<double> (240, 0.0));
    EXPECT_EQ (host.phaseDegrees, std::vector<double> (240, 0.0));
    EXPECT_TRUE (host.ghostShown);
    EXPECT_EQ (host.ghostDb, engaged);

    // The network's bypass: the bypassed network's own curve, the engaged ghost.
    CurveResponse network;
    ASSERT_TRUE (computeCurveResponse (eq, true, false, curveFrequencies(), network));
    EXPECT_EQ (network.curveDb, magnitudes (eq, true));
    // The bypassed network has a shape of its own, neither flat nor the engaged curve.
    EXPECT_NE (network.curveDb, engaged);
    EXPECT_TRUE (network.ghostShown);
    EXPECT_EQ (network.ghostDb, engaged);

    // Once engaged again the ghost is hidden but keeps what it showed.
    ASSERT_TRUE (computeCurveResponse (EqSettings {}, false, false, curveFrequencies(), network));
    EXPECT_FALSE (network.ghostShown);
    EXPECT_EQ (network.ghostDb, engaged);
}

TEST (CurveResponse, UnwrapTakesTheShortWayRound)
{
    struct Case
    {
        std::vector<double> principal, expected;
    };
    // Each step is taken the short way round: 170 then −170 is +20°, giving 190; 120 then −120 is
    // +120° rather than −240°, so the six-step case climbs by 120 each time; 179, −179, 179 goes
    // up 2° and back down.
    const Case cases[] = {
        { {}, {} },
        { { 10.0, 20.0, -30.0 }, { 10.0, 20.0, -30.0 } },
        { { 170.0, -170.0, -150.0 }, { 170.0, 190.0, 210.0 } },
        { { -170.0, 170.0, 150.0 }, { -170.0, -190.0, -210.0 } },
        { { 0.0, 120.0, -120.0, 0.0, 120.0, -120.0 }, { 0.0, 120.0, 240.0, 360.0, 480.0, 600.0 } },
        { { 179.0, -179.0, 179.0 }, { 179.0, 181.0, 179.0 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (unwrapPhaseDegrees (c.principal), c.expected);
}

// Equal inputs give equal keys, and each single change below must give a key unlike the base and
// unlike every other change.
TEST (CurveResponse, KeyChangesWithEverythingThatShapesTheCurve)
{
    const EqSettings base;
    const auto key = curveKeyText (base, false, false);
    EXPECT_EQ (key, curveKeyText (base, false, false));

    std::vector<juce::String> others;
    // Copies the base, applies one change and records the resulting key.
    auto with = [&] (auto change) { auto eq = base; change (eq); others.push_back (curveKeyText (eq, false, false)); };

    with ([] (EqSettings& e) { e.variant = 0; });
    with ([] (EqSettings& e) { e.lowFreq = 3; });
    with ([] (EqSettings& e) { e.lowAttenFreq = 3; });
    with ([] (EqSettings& e) { e.midFreq = 3; });
    with ([] (EqSettings& e) { e.highFreq = 3; });
    with ([] (EqSettings& e) { e.xfOn = false; });
    // Changes as small as 0.001 must still change the key, so the key keeps at least that
    // precision.
    with ([] (EqSettings& e) { e.lowBoost = 0.001; });
    with ([] (EqSettings& e) { e.lowAtten = 0.001; });
    with ([] (EqSettings& e) { e.midLevel = 0.501; });
    with ([] (EqSettings& e) { e.midWidth = 0.001; });
    with ([] (EqSettings& e) { e.highLevel = 0.501; });
    // Each bypass flag alone also changes the key.
    others.push_back (curveKeyText (base, true, false));
    others.push_back (curveKeyText (base, false, true));

    for (size_t i = 0; i < others.size(); ++i)
    {
        EXPECT_NE (others[i], key) << i;

        for (size_t j = i + 1; j < others.size(); ++j)
            EXPECT_NE (others[i], others[j]) << i << " " << j;
    }
}
