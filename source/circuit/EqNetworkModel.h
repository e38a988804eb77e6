#pragma once

#include "circuit/ComponentTable.h"
#include "circuit/EqSettings.h"

#include <array>
#include <complex>
#include <optional>

namespace tarvcircuit
{

// The passive equaliser network as a linear continuous-time model: the
// component values picked for the switch positions and variant, the pot
// resistances for the knob positions, and a six-state model with two outputs
// (the output voltage and the current drawn from the source).
//
// Everything here is a pure function of its arguments and allocates nothing.
// A model or response that needs a solve returns std::nullopt when the solve
// meets a zero pivot; the caller keeps what it had before.

// Component values in this order (ohm, farad, henry):
//  0 source resistance       7 mid-level wiper shunt     14 mid inductor series R
//  1 input resistor          8 high-level wiper shunt    15 mid capacitor
//  2 shunt after input R     9 mid-width pot track       16 high capacitor
//  3 series R to low section 10 mid-width parallel R     17 low-attenuation capacitor
//  4 output to low-boost R   11 low-attenuation track    18 low-boost capacitor
//  5 mid-level pot track     12 low-boost track          19 output load
//  6 high-level pot track    13 mid inductor             20 input leakage (or 0)
// Components 7, 8 and 10 are absent from the network when not above 0.
struct EqNetworkParts
{
    std::array<double, 21> values {};

    double operator[] (int i) const noexcept { return values[(size_t) i]; }
    double& operator[] (int i) noexcept { return values[(size_t) i]; }
};

// r0 mid-level wiper to ground, r1 input to mid-level wiper, r2 high-level
// wiper to ground, r3 input to high-level wiper, r4 mid width, r5 low
// attenuation, r6 low boost.
struct EqPotResistances
{
    std::array<double, 7> values {};

    double operator[] (int i) const noexcept { return values[(size_t) i]; }
};

// Switch indexes are clamped to 0..5; a negative lowAttenFreq follows lowFreq.
EqNetworkParts makeEqNetworkParts (int variant, int lowFreq, int midFreq, int highFreq,
                                   bool xfOn, int lowAttenFreq, const ComponentTable& table) noexcept;

// Audio taper of the boost and attenuation pots: 10 % of the track at mid travel.
double potTaper (double x) noexcept;

// Each side of a pot is floored at 1 ohm so that no conductance is infinite.
EqPotResistances eqPotResistances (const EqNetworkParts& parts, const EqSettings& eq) noexcept;

// States: x0 mid inductor current (A to L), x1 mid capacitor voltage, x2 high
// capacitor voltage, x3 low-attenuation capacitor voltage, x4 low-boost
// capacitor voltage, x5 input leakage current (S to IN).
struct EqNetworkModel
{
    std::array<double, 36> a {}; // 6 x 6, row-major
    std::array<double, 6> b {};
    std::array<double, 6> c1 {}; // output 1: output node voltage
    double d1 = 0.0;
    std::array<double, 6> c2 {}; // output 2: current drawn from the source
    double d2 = 0.0;

    std::optional<std::complex<double>> outputResponse (double frequency) const noexcept;
    std::optional<std::complex<double>> inputResponse (double frequency) const noexcept;
};

std::optional<EqNetworkModel> buildEqNetworkModel (const EqNetworkParts& parts, const EqSettings& eq, bool netBypass) noexcept;

// The network's voltage transfer as the rest of the system sees it: with the
// input transformer's loading when eq.xfOn is set (variant from eq too).
// Positive frequencies only: at 0 Hz the magnetising term divides by zero.
std::optional<std::complex<double>> eqNetworkResponse (const EqNetworkModel& model, const EqSettings& eq,
                                                       double frequency, const ComponentTable& table) noexcept;

} // namespace tarvcircuit
