#pragma once

#include "circuit/ComponentTable.h"

#include <cmath>
#include <cstdint>

namespace tarvcircuit
{

// The shared winding values of the unit's two transformers and their
// Jiles-Atherton core, driven by flux. Circuit units throughout: the field H
// is the magnetising current (ampere), magnetisation M and flux B are flux
// linkages (volt-second), dB/dH is an inductance (henry).

struct TransformerParams
{
    double inverseRatio = 1.0;        // 1 / n
    double primaryResistance = 0.0;   // R57
    double secondaryResistance = 0.0; // Rw
    double leakageInductance = 0.0;   // Ll, referred to the secondary
    double ms = 0.0;
    double a = 1.0;
    double k = 0.0;
    double alpha = 0.0;
    double c = 0.0;
    double coreLossResistance = 1.0;   // Rc
    double excessLoss = 0.0;           // K
    double backgroundInductance = 0.0; // L0
    double initialInductance = 0.0;    // Lm0 = c Ms / (3 a) + L0

    // Derived once for the per-sample solves, which would otherwise divide
    // by the same values on every sample: 1 / a, Ms / a, n and 1 / Rc.
    double inverseShape = 1.0;
    double msOverShape = 0.0;
    double ratio = 1.0;
    double lossConductance = 1.0;
};

// Variant 1 joins the two secondary windings in parallel (half the ratio);
// any other variant counts as 0, series windings.
TransformerParams makeTransformerParams (int variant, const ComponentTable& table) noexcept;

// The excess (eddy) loss taken as a plain conductance, as the linear responses
// use it: the conductance that the law below has for its fundamental with a
// sine of 1.0954451 V peak (0 dBu) across the core.
inline double excessLossConductance (double k) noexcept { return k * 1.11284 / std::sqrt (1.0954451); }

// The excess-loss current is K y / sqrt (|y| + y0). Well above the knee y0 it
// grows with the square root of the voltage; below it the law is a plain
// conductance K / sqrt (y0), chosen equal to excessLossConductance, so that a
// quiet signal meets the same core as the linear responses describe rather
// than a shunt that grows without bound as the voltage falls.
constexpr double excessLossKneeVoltage = 1.0954451 / (1.11284 * 1.11284); // about 0.885 V

// Per-channel state of a core: field, magnetisation, accumulated flux, the
// last three magnetising-branch voltages and what the next solve's starting
// guess needs of the last one.
struct TransformerCoreState
{
    double h = 0.0;
    double m = 0.0;
    double b = 0.0;
    double y1 = 0.0;
    double y2 = 0.0;
    double y3 = 0.0;

    // The last solve's drive, partial current, reciprocal residual slope and
    // dH/dB: the next solve's guess is the Newton step from y1 that they
    // predict. A zero slope (no solve yet) makes it extrapolate y1, y2, y3.
    double lastSource = 0.0;
    double lastPartial = 0.0;
    double lastInverseSlope = 0.0;
    double lastDhDb = 0.0;

    // Work spent on this core: Newton solves and their iterations (residual
    // evaluations), for benchmarks and tests.
    std::uint64_t solves = 0;
    std::uint64_t iterations = 0;
};

struct LangevinValue
{
    double value = 0.0;
    double slope = 0.0;
};

// L(x) = coth x - 1/x with its slope, by series near 0 and by the asymptote
// far out, so that neither 1/x nor exp overflows.
LangevinValue langevin (double x) noexcept;

// The core's slopes for a flux step in one direction from a fixed (H, M), as
// fractions over one denominator: dH/dB = field / denominator and
// dM/dB = magnetisation / denominator. A Newton step through the core then
// waits on a single division after the Langevin function, where the slope
// M'(H) and 1 / (M'(H) + L0) written out would each take their own.
struct CoreSlope
{
    double field = 1.0;
    double magnetisation = 0.0;
    double denominator = 1.0;
};

// dMan is the anhysteretic slope, lag the anhysteretic magnetisation less M,
// direction +1 for a rising flux and -1 for a falling one.
CoreSlope coreSlope (const TransformerParams& core, double dMan, double lag, double direction) noexcept;

// Advances H and M over the flux step dB in n equal sub-steps and returns
// dH/dB of the last one; n < 1 does nothing and returns 0.
double jilesAthertonStep (const TransformerParams& core, double& h, double& m, double dB, int subSteps) noexcept;

} // namespace tarvcircuit
