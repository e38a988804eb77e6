#include "editor/curve/CurveResponse.h"

#include "circuit/ComponentTable.h"
#include "circuit/EqNetworkModel.h"
#include "circuit/EqNetworkResponse.h"

#include <cmath>

namespace tarvui
{

juce::String curveKeyText (const EqSettings& eq, bool netBypassed, bool hostBypassed)
{
    juce::String key;
    key << eq.variant << eq.lowFreq << eq.lowAttenFreq << eq.midFreq << eq.highFreq << (eq.xfOn ? 1 : 0)
        << (netBypassed ? 1 : 0) << (hostBypassed ? 1 : 0);

    for (const auto knob : { eq.lowBoost, eq.lowAtten, eq.midLevel, eq.midWidth, eq.highLevel })
        key << " " << knob;

    return key;
}

std::vector<double> unwrapPhaseDegrees (const std::vector<double>& principal)
{
    std::vector<double> unwrapped (principal.size());
    double offset = 0.0;

    for (size_t i = 0; i < principal.size(); ++i)
    {
        auto d = principal[i] + offset;

        if (i > 0)
        {
            const auto previous = unwrapped[i - 1];

            while (d - previous > 180.0)
            {
                d -= 360.0;
                offset -= 360.0;
            }

            while (d - previous < -180.0)
            {
                d += 360.0;
                offset += 360.0;
            }
        }

        unwrapped[i] = d;
    }

    return unwrapped;
}

bool computeCurveResponse (const EqSettings& eq, bool netBypassed, bool hostBypassed,
                           const std::vector<double>& frequencies, CurveResponse& response)
{
    const auto& table = *defaultComponentTable();
    const auto n = frequencies.size();

    std::vector<double> curve (n, 0.0);
    std::vector<double> phase (n, 0.0);

    if (! hostBypassed)
    {
        if (! eqMagnitudeDb (eq, frequencies, curve, netBypassed, table))
            return false;

        const auto parts = makeEqNetworkParts (eq.variant, eq.lowFreq, eq.midFreq, eq.highFreq, eq.xfOn,
                                               eq.lowAttenFreq, table);
        const auto model = buildEqNetworkModel (parts, eq, netBypassed);

        if (! model)
            return false;

        std::vector<double> principal (n);

        for (size_t i = 0; i < n; ++i)
        {
            const auto h = eqNetworkResponse (*model, eq, frequencies[i], table);

            if (! h)
                return false;

            principal[i] = std::atan2 (h->imag(), h->real()) * 180.0 / juce::MathConstants<double>::pi;
        }

        phase = unwrapPhaseDegrees (principal);
    }

    const bool ghostShown = netBypassed || hostBypassed;
    std::vector<double> ghost;

    if (ghostShown && ! eqMagnitudeDb (eq, frequencies, ghost, false, table))
        return false;

    response.curveDb = std::move (curve);
    response.phaseDegrees = std::move (phase);
    response.ghostShown = ghostShown;

    if (ghostShown)
        response.ghostDb = std::move (ghost);

    return true;
}

} // namespace tarvui
