// The amplifier's and iron stage's low-frequency loss as two first-order high-pass cut-
// offs.
#pragma once

#include "circuit/ComponentTable.h"

#include <complex>

namespace tarvcircuit
{

// What the amplifier and the iron stage lose at the bottom of the band, as two
// first-order high-pass cut-offs: each is the one whose loss at 20 Hz against
// 1 kHz equals the stage's own. The economy path runs these sections in place
// of the stages, and the curve view draws them so that it shows what the unit
// does rather than the network alone.
struct LowFrequencyLoss
{
    double amplifierHz = 0.0; // 0: no loss (a solve failed or the stage loses nothing)
    double ironHz = 0.0;
};

// The amplifier's cut-off for a network variant (0 or not 0) at the record's
// default circuit settings, calibrated for that variant, and the iron stage's.
// Runs a calibration search (about half a millisecond); allocates nothing.
LowFrequencyLoss lowFrequencyLossCutoffs (int variant, const ComponentTable& table) noexcept;

// The cut-off of a first-order high-pass whose magnitude at 20 Hz is `ratio`
// (|H(20 Hz)| / |H(1 kHz)| of a stage); 0 when the ratio is not a loss or not a number.
double lossCutoffHz (double ratio) noexcept;

// The analogue response of the two sections, jf / (fc + jf) each, at `frequency` (Hz).
std::complex<double> lowFrequencyLossResponse (const LowFrequencyLoss& loss, double frequency) noexcept;

} // namespace tarvcircuit
