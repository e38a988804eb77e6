/*
 * Derives the equaliser's six-state model by nodal analysis and evaluates its frequency responses.
 * makeEqNetworkParts picks component values for the variant and switch positions, and
 * eqPotResistances turns knob positions into pot segment resistances. stampNetwork writes both
 * into a 15-variable real system whose seven right-hand columns are the input and the six states.
 * One solve gives every node voltage and branch current as a linear combination of input and
 * states, from which readNetworkModel reads A, B and the two output rows. The responses solve (jwI
 * - A) z = B at one frequency and read the outputs from z.
 */
#include "circuit/EqNetworkModel.h"

#include "circuit/ComplexMath.h"
#include "circuit/DenseSolver.h"
#include "circuit/TransformerCore.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tarvcircuit
{

namespace
{
// Variables of the nodal system: eleven node voltages, then the currents of
// the four capacitor branches.
enum Node
{
    nodeIn = 0,
    nodeA = 1, // after the input resistor
    nodeM = 2, // mid-level wiper
    nodeW = 3, // between mid width and mid capacitor
    nodeC = 4, // between mid capacitor and inductor resistance
    nodeL = 5, // between that resistance and the inductor
    nodeH = 6, // high-level wiper
    nodeT = 7, // input of the low-attenuation section
    nodeOut = 8,
    nodeB = 9,  // low-boost node
    nodeS = 10, // source node
    branchMid = 11,
    branchHigh = 12,
    branchLowAtten = 13,
    branchLowBoost = 14
};

// Eleven node voltages plus four capacitor branch currents; the mid inductor current is a state,
// so it enters as an excitation, not a variable.
constexpr int systemSize = 15;
constexpr int excitationColumns = 7; // input, then the six states
// Given as a node index to mean the reference node, which has no row or column of its own.
constexpr int ground = -1;

// Conductance matrix g and excitation matrix e are solved together, so afterwards e holds each
// variable's coefficient on the input and on each state.
struct NodalSystem
{
    std::array<double, systemSize * systemSize> g {};
    std::array<double, systemSize * excitationColumns> e {};

    double& at (int row, int col) noexcept { return g[(size_t) (systemSize * row + col)]; }
    double& rhs (int row, int col) noexcept { return e[(size_t) (excitationColumns * row + col)]; }

    // Conductance stamp; for a grounded resistor only the p diagonal changes.
    void resistor (int p, int n, double r) noexcept
    {
        const double conductance = 1.0 / r;
        at (p, p) += conductance;
        if (n == ground)
            return;
        at (n, n) += conductance;
        at (p, n) -= conductance;
        at (n, p) -= conductance;
    }

    // Pins v_p - v_n to state column `column` through branch variable q.
    void capacitor (int p, int n, int q, int column) noexcept
    {
        // The branch current q enters the KCL rows of p and n, and q's own row sets v_p - v_n
        // equal to the capacitor voltage state; plain assignment is used because each of these
        // entries is written once.
        at (p, q) = 1.0;
        at (q, p) = 1.0;
        if (n != ground)
        {
            at (n, q) = -1.0;
            at (q, n) = -1.0;
        }
        rhs (q, column) = 1.0;
    }
};

// Slot of a network part for a variant, given its variant-0 slot.
int pick (int variant, int variant0Slot) noexcept
{
    // Variant 0 reads the given slot; every other variant value reads one stride further.
    return variant == 0 ? variant0Slot : variant0Slot + slot::networkVariantStride;
}

constexpr double twoPi = 6.283185307179586;

// Solves (jw I - A) z = B once; both outputs are read from the same z.
bool solveStates (const EqNetworkModel& model, double frequency, std::array<std::complex<double>, 6>& z) noexcept
{
    const double w = twoPi * frequency;
    std::array<std::complex<double>, 36> m {};
    for (int i = 0; i < 6; ++i)
    {
        for (int j = 0; j < 6; ++j)
            m[(size_t) (6 * i + j)] = std::complex<double> (-model.a[(size_t) (6 * i + j)], 0.0);
        // Index 7i is the diagonal 6i + i, overwritten with jw added as the imaginary part.
        m[(size_t) (7 * i)] = std::complex<double> (-model.a[(size_t) (7 * i)], w);
        z[(size_t) i] = std::complex<double> (model.b[(size_t) i], 0.0);
    }
    // z starts as B and the solve replaces it with the state phasors.
    return gaussSolveComplex<6, 1> (m, z) == SolveStatus::solved;
}

std::complex<double> readOutput (const std::array<double, 6>& c, double d, const std::array<std::complex<double>, 6>& z) noexcept
{
    std::complex<double> sum (0.0, 0.0);
    for (int i = 0; i < 6; ++i)
        sum += std::complex<double> (c[(size_t) i] * z[(size_t) i].real(), c[(size_t) i] * z[(size_t) i].imag());
    return std::complex<double> (d, 0.0) + sum;
}
} // namespace

EqNetworkParts makeEqNetworkParts (int variant, int lowFreq, int midFreq, int highFreq,
                                   bool xfOn, int lowAttenFreq, const ComponentTable& t) noexcept
{
    const int low = std::clamp (lowFreq, 0, 5);
    const int mid = std::clamp (midFreq, 0, 5);
    const int high = std::clamp (highFreq, 0, 5);
    // Example: lowAttenFreq = -1 with lowFreq = 3 puts both low sections on capacitor position 3.
    const int lowAtten = lowAttenFreq < 0 ? low : std::clamp (lowAttenFreq, 0, 5);
    const int v = variant;

    EqNetworkParts p;
    p[1] = t[pick (v, slot::inputResistorOhms)];
    p[2] = t[pick (v, slot::inputShuntOhms)];
    p[3] = t[pick (v, slot::lowSeriesResistorOhms)];
    p[4] = t[pick (v, slot::outputToLowBoostOhms)];
    p[5] = t[pick (v, slot::midLevelPotOhms)];
    p[6] = t[pick (v, slot::highLevelPotOhms)];
    p[7] = t[pick (v, slot::midLevelShuntOhms)];
    p[8] = t[pick (v, slot::highLevelShuntOhms)];
    p[9] = t[pick (v, slot::midWidthPotOhms)];
    p[10] = t[pick (v, slot::midWidthParallelOhms)];
    p[11] = t[pick (v, slot::lowAttenPotOhms)];
    p[12] = t[pick (v, slot::lowBoostPotOhms)];
    p[13] = t[pick (v, slot::midInductorHenries)];
    p[14] = t[pick (v, slot::midInductorResistanceOhms)];
    // Capacitor banks are indexed by switch position only, not by variant.
    p[15] = t[slot::midCapacitorBankFarads + mid];
    p[16] = t[slot::highCapacitorBankFarads + high];
    p[17] = t[slot::lowAttenCapacitorBankFarads + lowAtten];
    p[18] = t[slot::lowBoostCapacitorBankFarads + low];
    p[19] = t[pick (v, slot::outputLoadOhms)];

    if (xfOn)
    {
        // The input transformer's secondary is the network's source; only
        // variant 1 joins its windings in parallel, as the transformer does.
        const bool parallel = (v == 1);
        const double r1 = t[slot::firstSecondaryResistanceOhms], r2 = t[slot::secondSecondaryResistanceOhms];
        // Parallel windings give r1 r2 / (r1 + r2), series windings r1 + r2.
        p[0] = parallel ? r1 * r2 / (r1 + r2) : r1 + r2;
        const double ratio = parallel ? t[slot::turnsRatio] / 2.0 : t[slot::turnsRatio];
        // Leakage is reflected by ratio²; with the ratio halved for parallel windings, ratio 10
        // becomes 5 and the reflected inductance is a quarter.
        p[20] = t[slot::leakageInductanceHenries] * (ratio * ratio);
    }
    else
    {
        p[0] = t[slot::sourceResistanceWithoutTransformerOhms];
        // A zero here removes the leakage state, and stampNetwork then joins source and input by a
        // large conductance instead.
        p[20] = 0.0;
    }
    return p;
}

double potTaper (double x) noexcept
{
    const double c = std::clamp (x, 0.0, 1.0);
    // Two straight segments that meet at 0.1 for mid travel: x = 0.25 gives 0.05, x = 0.75 gives
    // 0.55, x = 1 gives 1.0.
    return c <= 0.5 ? 0.2 * c : (c - 0.5) * 1.8 + 0.1;
}

EqPotResistances eqPotResistances (const EqNetworkParts& parts, const EqSettings& eq) noexcept
{
    const double m = std::clamp (eq.midLevel, 0.0, 1.0);
    const double h = std::clamp (eq.highLevel, 0.0, 1.0);

    // Example: a 10 kΩ track at 0.5 gives 5 kΩ, and a 5 kΩ parallel resistor then brings it to 2.5
    // kΩ.
    double width = std::max (1.0, parts[9] * std::clamp (eq.midWidth, 0.0, 1.0));
    if (parts[10] > 0.0)
        width = parts[10] * width / (parts[10] + width);

    EqPotResistances r;
    // Each level pot is split into wiper-to-ground, the travel fraction, and input-to-wiper, the
    // remainder; together they always equal the track unless the 1 ohm floor applies.
    r.values = { std::max (1.0, parts[5] * m),
                 std::max (1.0, parts[5] * (1.0 - m)),
                 std::max (1.0, parts[6] * h),
                 std::max (1.0, parts[6] * (1.0 - h)),
                 width,
                 std::max (1.0, potTaper (eq.lowAtten) * parts[11]),
                 std::max (1.0, potTaper (eq.lowBoost) * parts[12]) };
    return r;
}

namespace
{
// The network's nodal equations: every capacitor a branch whose current is a
// state, the source, the states and the leakage current as excitations.
void stampNetwork (NodalSystem& s, const EqNetworkParts& parts, const EqPotResistances& r, bool netBypass) noexcept
{
    // A tiny conductance to ground keeps every node row regular.
    for (int node = nodeIn; node <= nodeS; ++node)
        s.at (node, node) = 1e-12;

    // The source is a Norton equivalent: 1/R to ground plus an injected 1/R in the input column,
    // which is a unit voltage behind R.
    s.resistor (nodeS, ground, parts[0]);
    s.rhs (nodeS, 0) = 1.0 / parts[0];
    s.resistor (nodeIn, nodeA, parts[1]);
    s.resistor (nodeA, ground, parts[2]);
    s.resistor (nodeA, nodeT, parts[3]);
    s.resistor (nodeOut, nodeB, parts[4]);
    if (parts[7] > 0.0)
        s.resistor (nodeM, ground, parts[7]);
    if (parts[8] > 0.0)
        s.resistor (nodeH, ground, parts[8]);
    s.resistor (nodeC, nodeL, parts[14]);
    s.resistor (nodeOut, ground, parts[19]);
    s.resistor (nodeIn, nodeM, r[1]);
    s.resistor (nodeM, ground, r[0]);
    s.resistor (nodeM, nodeW, r[4]);
    s.resistor (nodeIn, nodeH, r[3]);
    s.resistor (nodeH, ground, r[2]);
    s.resistor (nodeT, nodeOut, r[5]);
    s.resistor (nodeB, ground, r[6]);

    // Leakage current, state 5 in column 6, leaves S and enters IN as a known current.
    const bool leakage = parts[20] > 0.0;
    if (leakage)
    {
        s.rhs (nodeS, 6) = -1.0;
        s.rhs (nodeIn, 6) = 1.0;
    }
    else
    {
        // Without leakage a 1000 S conductance joins S and IN so that the two nodes move together.
        s.at (nodeS, nodeS) += 1000.0;
        s.at (nodeIn, nodeIn) += 1000.0;
        s.at (nodeS, nodeIn) -= 1000.0;
        s.at (nodeIn, nodeS) -= 1000.0;
    }

    // Columns 4 and 5 are the low-attenuation and low-boost capacitor voltages.
    s.capacitor (nodeT, nodeOut, branchLowAtten, 4);
    s.capacitor (nodeB, ground, branchLowBoost, 5);
    if (netBypass)
    {
        // Mid and high sections out: their branch currents are pinned to 0.
        s.at (branchMid, branchMid) = 1.0;
        s.at (branchHigh, branchHigh) = 1.0;
    }
    else
    {
        s.capacitor (nodeC, nodeW, branchMid, 2);
        s.capacitor (nodeA, nodeH, branchHigh, 3);
        // The mid inductor current, state 0 in column 1, leaves A and enters L.
        s.rhs (nodeA, 1) = -1.0;
        s.rhs (nodeL, 1) = 1.0;
    }
}

// The state model read from the solved excitations.
EqNetworkModel readNetworkModel (const NodalSystem& s, const EqNetworkParts& parts, bool netBypass) noexcept
{
    const bool leakage = parts[20] > 0.0;
    auto x = [&s] (int row, int col) { return s.e[(size_t) (excitationColumns * row + col)]; };

    EqNetworkModel model;
    for (int j = 0; j < excitationColumns; ++j)
    {
        // Each state's derivative for column j of [B | A]: inductor di/dt = (vA - vL) / L,
        // capacitor dv/dt = i / C, leakage di/dt = (vS - vIN) / Lleak.
        const double rows[6] = {
            netBypass ? 0.0 : (x (nodeA, j) - x (nodeL, j)) / parts[13],
            x (branchMid, j) / parts[15],
            x (branchHigh, j) / parts[16],
            x (branchLowAtten, j) / parts[17],
            x (branchLowBoost, j) / parts[18],
            leakage ? (x (nodeS, j) - x (nodeIn, j)) / parts[20] : 0.0,
        };

        if (j == 0)
        {
            for (int i = 0; i < 6; ++i)
                model.b[(size_t) i] = rows[i];
            model.d1 = x (nodeOut, 0);
            // The source current is (1 - vS) / R for the unit input; the state columns lack the 1
            // and give -vS / R.
            model.d2 = (1.0 - x (nodeS, 0)) / parts[0];
        }
        else
        {
            for (int i = 0; i < 6; ++i)
                model.a[(size_t) (6 * i + j - 1)] = rows[i];
            model.c1[(size_t) (j - 1)] = x (nodeOut, j);
            model.c2[(size_t) (j - 1)] = -x (nodeS, j) / parts[0];
        }
    }
    return model;
}
} // namespace

std::optional<EqNetworkModel> buildEqNetworkModel (const EqNetworkParts& parts, const EqSettings& settings, bool netBypass) noexcept
{
    EqSettings eq = settings;
    if (netBypass)
    {
        eq.lowBoost = 0.0;
        eq.lowAtten = 0.0;
    }
    const EqPotResistances r = eqPotResistances (parts, eq);

    NodalSystem s;
    stampNetwork (s, parts, r, netBypass);
    // A zero pivot yields no model, and the caller keeps its previous one.
    if (gaussSolve<systemSize, excitationColumns> (s.g, s.e) != SolveStatus::solved)
        return std::nullopt;

    return readNetworkModel (s, parts, netBypass);
}

std::optional<std::complex<double>> EqNetworkModel::outputResponse (double frequency) const noexcept
{
    std::array<std::complex<double>, 6> z;
    if (! solveStates (*this, frequency, z))
        return std::nullopt;
    return readOutput (c1, d1, z);
}

std::optional<std::complex<double>> EqNetworkModel::inputResponse (double frequency) const noexcept
{
    std::array<std::complex<double>, 6> z;
    if (! solveStates (*this, frequency, z))
        return std::nullopt;
    return readOutput (c2, d2, z);
}

std::optional<std::complex<double>> eqNetworkResponse (const EqNetworkModel& model, const EqSettings& eq,
                                                       double frequency, const ComponentTable& table) noexcept
{
    using cd = std::complex<double>;

    std::array<cd, 6> z;
    if (! solveStates (model, frequency, z))
        return std::nullopt;
    const cd h1 = readOutput (model.c1, model.d1, z);
    // Without the transformer the network is driven directly, so h1 is the whole response.
    if (! eq.xfOn)
        return h1;

    // The primary sees the source, the core's losses and magnetising
    // inductance, and the network's input current reflected by the ratio.
    const cd h2 = readOutput (model.c2, model.d2, z);
    const TransformerParams p = makeTransformerParams (eq.variant, table);
    const double k = p.inverseRatio;
    const double rs = p.primaryResistance + table[slot::sourceResistanceWithoutTransformerOhms];
    const double ge = excessLossConductance (p.excessLoss);
    const double w = twoPi * frequency;

    // Primary admittance: excess loss, core loss, magnetising 1/(jwLm) and the network's input
    // admittance h2 reflected by k².
    const cd y = cd (ge, 0.0) + cd (1.0 / p.coreLossResistance, 0.0)
                 + complexDivide (cd (1.0, 0.0), cd (0.0, w * p.initialInductance))
                 + complexDivide (h2, cd (k * k, 0.0));
    const cd loaded = cd (1.0, 0.0) + cd (rs * y.real(), rs * y.imag());
    // Divider h1 / (k (1 + rs y)), the frequency-domain form of the seventh-state elimination in
    // buildEqNetworkFilter.
    return complexDivide (h1, complexMultiply (cd (k, 0.0), loaded));
}

} // namespace tarvcircuit
