/*
 * Builds the curve view's response from EqSettings. Magnitude comes from eqMagnitudeDb plus the
 * unit's low-frequency loss. Phase comes from a per-frequency solve of the network model,
 * multiplied by that same loss and then unwrapped. When either bypass is on, a ghost of the
 * engaged network is added. Everything is built in locals and moved into response only after every
 * solve has succeeded. curveKeyText gives callers a string they can compare to tell when a
 * recompute is needed.
 */
#include "editor/curve/CurveResponse.h"

#include "circuit/ComponentTable.h"
#include "circuit/EqNetworkModel.h"
#include "circuit/EqNetworkResponse.h"
#include "circuit/LowFrequencyLoss.h"

#include <cmath>

using namespace tarvcircuit;

namespace tarvui
{

namespace
{
// The amplifier's and the iron stage's loss below the band for each network
// variant, found once: a calibration search is too slow for every curve update.
const LowFrequencyLoss& unitLowFrequencyLoss (int variant)
{
    // The static array is calibrated once on first use; any variant other than 0 shares the second
    // entry.
    static const LowFrequencyLoss losses[2] = { lowFrequencyLossCutoffs (0, *defaultComponentTable()),
                                                lowFrequencyLossCutoffs (1, *defaultComponentTable()) };
    return losses[variant != 0 ? 1 : 0];
}

// A magnitude curve of the network followed by the amplifier and the iron stage.
void addUnitLoss (int variant, const std::vector<double>& frequencies, std::vector<double>& db)
{
    const auto& loss = unitLowFrequencyLoss (variant);

    for (size_t i = 0; i < db.size(); ++i)
        db[i] += 20.0 * std::log10 (std::abs (lowFrequencyLossResponse (loss, frequencies[i])));
}
} // namespace

juce::String curveKeyText (const EqSettings& eq, bool netBypassed, bool hostBypassed)
{
    juce::String key;
    // The integer settings run together without separators; only the knob values below are
    // separated by spaces.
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
        // offset carries every earlier correction, so one wrap shifts all later points. For
        // example, 170 followed by -175 gives a step of -345, so 360 is added, the point reads
        // 185, and offset becomes 360.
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

    // While the host bypasses, curve and phase stay at their zero fill.
    if (! hostBypassed)
    {
        // Passing netBypassed makes the drawn curve the bypassed network when only the network is
        // off; the unit loss still applies.
        if (! eqMagnitudeDb (eq, frequencies, curve, netBypassed, table))
            return false;

        addUnitLoss (eq.variant, frequencies, curve);

        // The model is built for the phase solve only; magnitude came from eqMagnitudeDb above.
        const auto parts = makeEqNetworkParts (eq.variant, eq.lowFreq, eq.midFreq, eq.highFreq, eq.xfOn,
                                               eq.lowAttenFreq, table);
        const auto model = buildEqNetworkModel (parts, eq, netBypassed);

        if (! model)
            return false;

        std::vector<double> principal (n);

        for (size_t i = 0; i < n; ++i)
        {
            const auto network = eqNetworkResponse (*model, eq, frequencies[i], table);

            if (! network)
                return false;

            // The phase includes the unit loss, matching the magnitude curve.
            const auto h = *network * lowFrequencyLossResponse (unitLowFrequencyLoss (eq.variant), frequencies[i]);
            // atan2 gives principal values from -180 to 180 degrees, which is what
            // unwrapPhaseDegrees expects.
            principal[i] = std::atan2 (h.imag(), h.real()) * 180.0 / juce::MathConstants<double>::pi;
        }

        phase = unwrapPhaseDegrees (principal);
    }

    const bool ghostShown = netBypassed || hostBypassed;
    std::vector<double> ghost;

    if (ghostShown)
    {
        // The ghost is always solved with the network engaged (false), whatever the bypass state.
        if (! eqMagnitudeDb (eq, frequencies, ghost, false, table))
            return false;

        addUnitLoss (eq.variant, frequencies, ghost);
    }

    response.curveDb = std::move (curve);
    response.phaseDegrees = std::move (phase);
    response.ghostShown = ghostShown;

    if (ghostShown)
        response.ghostDb = std::move (ghost);

    return true;
}

} // namespace tarvui
