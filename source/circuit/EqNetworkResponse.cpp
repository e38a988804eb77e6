/*
 * Computes the passive EQ network's magnitude curve in dB, scaled so that the neutral settings
 * read unity (0 dB) at 1 kHz. eqNeutralGain builds and solves the network at neutral settings and
 * inverts its 1 kHz magnitude. eqNormalisationGain returns that gain, caching the four variant and
 * transformer combinations for the built-in table only. eqMagnitudeDb builds the model for the
 * given settings, solves it at each frequency and multiplies every magnitude by that gain.
 */
#include "circuit/EqNetworkResponse.h"

#include "circuit/ComplexMath.h"
#include "circuit/EqNetworkModel.h"

#include <array>
#include <cmath>

namespace tarvcircuit
{

EqSettings neutralEqSettings (int variant, bool xfOn) noexcept
{
    EqSettings eq;
    eq.lowBoost = 0.0;
    eq.lowAtten = 0.0;
    eq.midLevel = 0.5;
    eq.midWidth = 0.0;
    eq.highLevel = 0.5;
    eq.lowFreq = 2;
    eq.midFreq = 2;
    eq.highFreq = 2;
    eq.lowAttenFreq = 2;
    eq.variant = variant;
    eq.xfOn = xfOn;
    return eq;
}

std::optional<double> eqNeutralGain (const ComponentTable& table, int variant, bool xfOn) noexcept
{
    const EqSettings neutral = neutralEqSettings (variant, xfOn);
    // The four switch arguments of 2 match the switch positions that neutralEqSettings sets, so
    // the parts and the settings describe the same network.
    const EqNetworkParts parts = makeEqNetworkParts (variant, 2, 2, 2, xfOn, 2, table);
    const auto model = buildEqNetworkModel (parts, neutral, false);
    if (! model)
        return std::nullopt;
    const auto h = eqNetworkResponse (*model, neutral, 1000.0, table);
    if (! h)
        return std::nullopt;
    return 1.0 / complexMagnitude (*h);
}

std::optional<double> eqNormalisationGain (int variant, bool xfOn, const ComponentTable& table) noexcept
{
    const ComponentTable* builtIn = defaultComponentTable();
    if (&table != builtIn)
        return eqNeutralGain (table, variant, xfOn);

    // Function-local static: filled once, other threads wait for the filling.
    static const std::array<std::optional<double>, 4> cache = [builtIn] {
        return std::array<std::optional<double>, 4> { eqNeutralGain (*builtIn, 0, false),
                                                      eqNeutralGain (*builtIn, 0, true),
                                                      eqNeutralGain (*builtIn, 1, false),
                                                      eqNeutralGain (*builtIn, 1, true) };
    }();

    // Any nonzero variant selects the variant-1 entries. For example, variant 1 with xfOn true
    // gives index 1 + 2 = 3, the entry computed as eqNeutralGain (*builtIn, 1, true).
    return cache[(size_t) ((xfOn ? 1 : 0) + (variant != 0 ? 2 : 0))];
}

bool eqMagnitudeDb (const EqSettings& eq, const std::vector<double>& frequencies, std::vector<double>& out,
                    bool netBypass, const ComponentTable& table)
{
    out.resize (frequencies.size());
    if (frequencies.empty())
        return true;

    const EqNetworkParts parts = makeEqNetworkParts (eq.variant, eq.lowFreq, eq.midFreq, eq.highFreq,
                                                     eq.xfOn, eq.lowAttenFreq, table);
    const auto model = buildEqNetworkModel (parts, eq, netBypass);
    const auto gain = eqNormalisationGain (eq.variant, eq.xfOn, table);
    // A failed model or gain leaves no usable point, so the whole curve reads 0 dB and the call
    // reports failure.
    if (! model || ! gain)
    {
        for (double& v : out)
            v = 0.0;
        return false;
    }

    bool complete = true;
    for (size_t i = 0; i < frequencies.size(); ++i)
    {
        const auto h = eqNetworkResponse (*model, eq, frequencies[i], table);
        if (h)
        {
            // For example, a magnitude of 0.5 with a gain of 2 gives 20 log10 (1) = 0 dB.
            out[i] = 20.0 * std::log10 (complexMagnitude (*h) * *gain);
        }
        else
        {
            out[i] = 0.0;
            complete = false;
        }
    }
    return complete;
}

} // namespace tarvcircuit
