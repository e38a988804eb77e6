/*
 * Turns the continuous equaliser network into discrete filters by the trapezoidal rule and runs
 * them one sample at a time. discretiseEqNetwork maps the six-state network as it is and scales
 * only its voltage output. buildEqNetworkFilter builds the six-state model and, when the
 * transformer is on, eliminates the primary voltage to fold the primary circuit in as a seventh,
 * flux state. It then applies the normalisation gain and discretises. processSample drives the
 * state with the current plus the previous input, which is why the state keeps the previous input.
 */
#include "circuit/EqNetworkFilter.h"

#include "circuit/DenseSolver.h"
#include "circuit/EqNetworkResponse.h"
#include "circuit/TransformerCore.h"

#include <cmath>

namespace tarvcircuit
{

namespace
{
// Trapezoidal rule: (I - h A) [Ad | Bd] = [I + h A | h B], h = 1 / (2 rate).
// A rate that is not a positive number would give matrices of non-numbers.
template <int N>
bool bilinear (const std::array<double, N * N>& a, const std::array<double, N>& b, double rate,
               std::array<double, N * N>& ad, std::array<double, N>& bd) noexcept
{
    if (! (rate > 0.0 && std::isfinite (rate)))
        return false;

    // right holds the N columns of I + hA and then one column of hB, so one elimination gives Ad
    // and Bd together.
    constexpr int cols = N + 1;
    // Example: at 48000 Hz, h = 0.5 / 48000 ≈ 1.04e-5 s, half the sample period.
    const double h = 0.5 / rate;
    std::array<double, N * N> left {};
    std::array<double, N * cols> right {};
    for (int i = 0; i < N; ++i)
    {
        for (int j = 0; j < N; ++j)
        {
            const double identity = (i == j) ? 1.0 : 0.0;
            const double ha = h * a[(size_t) (N * i + j)];
            left[(size_t) (N * i + j)] = identity - ha;
            right[(size_t) (cols * i + j)] = identity + ha;
        }
        right[(size_t) (cols * i + N)] = h * b[(size_t) i];
    }

    // The in-place solve leaves (I - hA)^-1 [I + hA | hB] in right; on failure ad and bd are left
    // as they were.
    if (gaussSolve<N, cols> (left, right) != SolveStatus::solved)
        return false;

    for (int i = 0; i < N; ++i)
    {
        for (int j = 0; j < N; ++j)
            ad[(size_t) (N * i + j)] = right[(size_t) (cols * i + j)];
        bd[(size_t) i] = right[(size_t) (cols * i + N)];
    }
    return true;
}
} // namespace

std::optional<DiscreteEqNetworkModel> discretiseEqNetwork (const EqNetworkModel& model, double rate, double gain) noexcept
{
    DiscreteEqNetworkModel d;
    if (! bilinear<6> (model.a, model.b, rate, d.ad, d.bd))
        return std::nullopt;

    for (size_t i = 0; i < 6; ++i)
    {
        d.c1d[i] = gain * model.c1[i];
        d.c2d[i] = model.c2[i];
    }
    d.d1d = gain * model.d1;
    d.d2d = model.d2;
    return d;
}

double EqNetworkFilter::processSample (const EqNetworkFilter& f, EqFilterState& s, double u) noexcept
{
    // The trapezoidal rule applies Bd once to u[n] + u[n-1].
    const double drive = u + s.previousInput;
    std::array<double, 7> next;
    for (size_t i = 0; i < 7; ++i)
    {
        double sum = 0.0;
        for (size_t j = 0; j < 7; ++j)
            sum += f.ad[7 * i + j] * s.x[j];
        next[i] = sum + f.bd[i] * drive;
    }

    // The output reads the new state, and cd already carries the gain.
    double y = 0.0;
    for (size_t i = 0; i < 7; ++i)
        y += f.cd[i] * next[i];

    s.x = next;
    // Stored only after use, so the next call sees this sample as u[n-1].
    s.previousInput = u;
    return y + f.dd * u;
}

std::optional<EqNetworkFilter> buildEqNetworkFilter (const EqSettings& eq, bool netBypass,
                                                     const ComponentTable& table, double rate) noexcept
{
    const EqNetworkParts parts = makeEqNetworkParts (eq.variant, eq.lowFreq, eq.midFreq, eq.highFreq,
                                                     eq.xfOn, eq.lowAttenFreq, table);
    const auto model = buildEqNetworkModel (parts, eq, netBypass);
    if (! model)
        return std::nullopt;

    EqNetworkFilter f;
    const EqNetworkModel& m = *model;

    // The 7 x 7 arrays start zeroed, so copying the six-state model into the top-left block leaves
    // state 6 decoupled.
    if (! eq.xfOn)
    {
        // State 6 stays inert: zero row, column and input.
        for (size_t i = 0; i < 6; ++i)
        {
            for (size_t j = 0; j < 6; ++j)
                f.ac[7 * i + j] = m.a[6 * i + j];
            f.bc[i] = m.b[i];
            f.cc[i] = m.c1[i];
        }
        f.dc = m.d1;
    }
    else
    {
        // The input u drives the primary voltage vp through Rs; the primary
        // is loaded by the core's losses, its magnetising inductance (state 6
        // is the flux, vp's integral) and the network's current reflected by
        // k; the network is driven by vp / k.
        const TransformerParams p = makeTransformerParams (eq.variant, table);
        const double k = p.inverseRatio;
        const double rs = p.primaryResistance + table[slot::sourceResistanceWithoutTransformerOhms];
        const double ge = excessLossConductance (p.excessLoss);
        const double rc = p.coreLossResistance;
        const double lm = p.initialInductance;
        // Solving the primary node gives vp = (u - rs·flux/lm - (rs/k)·c2·x) / den, where den
        // gathers rs times every conductance that scales with vp, including the network's direct
        // term d2 reflected as d2 / k²; the rows below put this vp into the network input (vp / k)
        // and into the flux derivative (vp).
        const double den = 1.0 + rs * (ge + 1.0 / rc + m.d2 / (k * k));

        for (size_t i = 0; i < 6; ++i)
        {
            for (size_t j = 0; j < 6; ++j)
                f.ac[7 * i + j] = m.a[6 * i + j] - (m.b[i] / k) * (rs / k) * m.c2[j] / den;
            f.ac[7 * i + 6] = -(m.b[i] / k) * (rs / lm) / den;
            f.bc[i] = m.b[i] / (den * k);
        }
        for (size_t j = 0; j < 6; ++j)
        {
            f.ac[7 * 6 + j] = -(rs / k) * m.c2[j] / den;
            // Output 1 sees vp / k through d1, so the states' effect on vp moves into cc here.
            f.cc[j] = m.c1[j] - m.c2[j] * (rs / k) * m.d1 / (den * k);
        }
        f.ac[7 * 6 + 6] = -(rs / lm) / den;
        f.bc[6] = 1.0 / den;
        f.cc[6] = -m.d1 * (rs / lm) / (den * k);
        f.dc = m.d1 / (den * k);
    }

    // A missing normalisation gain fails the whole build, as a failed discretisation does.
    const auto gain = eqNormalisationGain (eq.variant, eq.xfOn, table);
    if (! gain)
        return std::nullopt;
    f.gain = *gain;

    if (! bilinear<7> (f.ac, f.bc, rate, f.ad, f.bd))
        return std::nullopt;

    // The gain is folded into cd and dd only, so ac, bc, cc and dc stay unscaled and processSample
    // needs no extra multiply.
    for (size_t i = 0; i < 7; ++i)
        f.cd[i] = f.gain * f.cc[i];
    f.dd = f.gain * f.dc;
    return f;
}

} // namespace tarvcircuit
