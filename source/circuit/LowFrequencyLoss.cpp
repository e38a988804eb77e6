/*
 * Turns the amplifier's and transformer stage's solved responses at 20 Hz and 1 kHz into two
 * first-order high-pass cut-offs, and evaluates the product of those sections.
 * lowFrequencyLossCutoffs calibrates the circuit before solving its operating point, then passes
 * each stage's magnitude ratio to lossCutoffHz.
 */
#include "circuit/LowFrequencyLoss.h"

#include "circuit/AmpCircuit.h"
#include "circuit/CalibrationSearch.h"
#include "circuit/CircuitSettings.h"
#include "circuit/TransformerStage.h"

#include <algorithm>
#include <cmath>

namespace tarvcircuit
{

double lossCutoffHz (double ratio) noexcept
{
    // |H(20 Hz)| = 20 / sqrt (20^2 + fc^2) = ratio gives fc = 20 * sqrt (1 / ratio^2 - 1).
    if (! std::isfinite (ratio) || ratio <= 0.0)
        return 0.0;

    // x is 10^(-2 log10 ratio) = 1 / ratio^2. For example, a ratio of 0.5 gives x = 4 and fc = 20
    // sqrt (3), about 34.6 Hz. A ratio of 1 or more gives 0.
    const double x = std::pow (10.0, std::log10 (ratio) * -20.0 / 10.0);
    return 20.0 * std::sqrt (std::max (x - 1.0, 0.0));
}

namespace
{
double cutoffBetween (std::complex<double> at20Hz, std::complex<double> at1kHz) noexcept
{
    return lossCutoffHz (std::abs (at20Hz) / std::abs (at1kHz));
}
} // namespace

LowFrequencyLoss lowFrequencyLossCutoffs (int variant, const ComponentTable& table) noexcept
{
    const int v = variant == 0 ? 0 : 1;
    LowFrequencyLoss loss;

    CircuitSettings circuit;
    const double resistance = solveCalibrationResistance (v, true, circuit, table);

    // A resistance that is not positive leaves the default calibrationR in place.
    if (resistance > 0.0)
        circuit.calibrationR = resistance;

    AmpCircuit amp;

    if (amp.solveOperatingPoint (circuit, table))
        loss.amplifierHz = cutoffBetween (amp.frequencyResponse (20.0), amp.frequencyResponse (1000.0));

    loss.ironHz = cutoffBetween (transformerResponse (20.0, table), transformerResponse (1000.0, table));
    return loss;
}

std::complex<double> lowFrequencyLossResponse (const LowFrequencyLoss& loss, double frequency) noexcept
{
    const std::complex<double> jf (0.0, frequency);
    // A cut-off of 0 yields a unity section, so a failed or lossless stage does not shape the
    // response.
    auto section = [jf] (double cutoff) { return cutoff > 0.0 ? jf / (cutoff + jf) : std::complex<double> (1.0); };
    return section (loss.amplifierHz) * section (loss.ironHz);
}

} // namespace tarvcircuit
