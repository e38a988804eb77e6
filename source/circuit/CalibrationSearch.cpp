/*
 * Finds the calibration resistance at which the amplifier's 1 kHz gain equals the inverse of the
 * neutral equaliser network's and the transformer's gain magnitudes. It first derives that target
 * gain, then bisects log resistance, solving a fresh operating point and response for each trial.
 */
#include "circuit/CalibrationSearch.h"

#include "circuit/AmpCircuit.h"
#include "circuit/ComplexMath.h"
#include "circuit/EqNetworkModel.h"
#include "circuit/EqNetworkResponse.h"
#include "circuit/TransformerStage.h"

#include <cmath>

namespace tarvcircuit
{

double solveCalibrationResistance (int variant, bool xfOn, CircuitSettings& circuit, const ComponentTable& table) noexcept
{
    constexpr double failed = -1.0;

    const EqSettings neutral = neutralEqSettings (variant, xfOn);
    const EqNetworkParts parts = makeEqNetworkParts (variant, 2, 2, 2, xfOn, 2, table);
    const auto model = buildEqNetworkModel (parts, neutral, false);
    if (! model)
        return failed;
    const auto network = eqNetworkResponse (*model, neutral, 1000.0, table);
    if (! network)
        return failed;

    const double a = complexMagnitude (*network);
    const double b = complexMagnitude (transformerResponse (1000.0, table));

    circuit.biasOffset = 0.0;
    // This is the amplifier gain that makes a * b * g equal 1; a zero a or b gives infinity, which
    // the check below rejects.
    const double target = 1.0 / (a * b);
    if (! std::isfinite (target))
        return failed;

    double lo = std::log (table[slot::calibrationSearchMinOhms]);
    double hi = std::log (table[slot::calibrationSearchMaxOhms]);
    // Each pass halves the log bracket; with the built-in 200..50000 ohms, ln 250 ≈ 5.5 shrinks to
    // about 1.3e-9 after 32 passes.
    for (int i = 0; i < 32; ++i)
    {
        const double mid = (lo + hi) * 0.5;
        circuit.calibrationR = std::exp (mid);

        AmpCircuit amp;
        if (! amp.solveOperatingPoint (circuit, table))
            return failed;
        const double g = complexMagnitude (amp.frequencyResponse (1000.0));
        if (std::isnan (g))
            return failed;

        // The amplifier's gain rises with the calibration resistance.
        if (target > g)
            lo = mid;
        else
            hi = mid;
    }
    // This returns the final bracket's midpoint, which is not the calibrationR left in the record
    // by the last trial.
    return std::exp ((lo + hi) * 0.5);
}

} // namespace tarvcircuit
