// The network's per-sample step, for one channel and for both side by side.

#include "engine/NetworkSection.h"

#include "circuit/EqNetworkResponse.h"
#include "circuit/TransformerCoreLanes.h"
#include "circuit/VectorLanes.h"

#include <algorithm>
#include <cmath>

using namespace tarvcircuit;

namespace tarvengine
{

void NetworkSection::prepare (double networkRate)
{
    rate = networkRate;
    networkPeriod = 1.0 / networkRate;
    switchFadeLength = fade.length = std::max (1, (int) std::lround (0.02 * networkRate));
}

void NetworkSection::reset()
{
    for (auto& set : states)
        for (auto& state : set)
            state = NetworkChannelState {};

    fade.active = false;
}

void NetworkSection::rebuild (const EqSettings& eq, bool netBypass, const ComponentTable& table)
{
    const EqNetworkParts parts = makeEqNetworkParts (eq.variant, eq.lowFreq, eq.midFreq, eq.highFreq,
                                                     eq.xfOn, eq.lowAttenFreq, table);
    const auto model = buildEqNetworkModel (parts, eq, netBypass);

    if (! model)
        return;

    const auto discrete = discretiseEqNetwork (*model, rate, 1.0);

    if (! discrete)
        return;

    NetworkStage& stage = stages[0];
    stage.model = *discrete;
    makeNetworkPairKernel (stage.model, stage.pairKernel);

    double conductance = discrete->d2d;
    for (int i = 0; i < 6; ++i)
        conductance += discrete->c2d[(size_t) i] * discrete->bd[(size_t) i];

    stage.feedThroughConductance = conductance;
    stage.coreOn = eq.xfOn;
    stage.transformer = makeTransformerParams (eq.variant, table);
    sourceResistance = table[slot::sourceResistanceWithoutTransformerOhms];
}

void NetworkSection::startCrossFade()
{
    stages[1] = stages[0];
    for (int c = 0; c < 2; ++c)
        states[1][c] = states[0][c];
    fade.length = switchFadeLength;
    fade.start();
}

void NetworkSection::lengthenCrossFade (double seconds) noexcept
{
    fade.length = std::max (1, (int) std::lround (seconds * rate));
}

void NetworkSection::addSolverWork (SolverWork& work) const noexcept
{
    for (const auto& state : states[0])
    {
        work.inputCoreSolves += state.core.solves;
        work.inputCoreIterations += state.core.iterations;
    }
}

//==============================================================================
double NetworkSection::processStage (const NetworkStage& stage, NetworkChannelState& state, double u) const noexcept
{
    const auto& m = stage.model;

    // Each row's sum runs over j in order; the rows advance together.
    double p[6] {};
#pragma GCC unroll 6
    for (int j = 0; j < 6; ++j)
    {
#pragma GCC unroll 6
        for (int i = 0; i < 6; ++i)
            p[i] += m.ad[(size_t) (6 * i + j)] * state.x[j];
    }

#pragma GCC unroll 6
    for (int i = 0; i < 6; ++i)
        p[i] += m.bd[(size_t) i] * state.previousInput;

    double e = u;

    if (stage.coreOn)
    {
        double current = 0.0;
        for (int i = 0; i < 6; ++i)
            current += m.c2d[(size_t) i] * p[i];

        const auto& t = stage.transformer;
        const CoreSolution solution = TransformerStage::solveCore (t, state.core, u, t.primaryResistance + sourceResistance,
                                                                   t.inverseRatio, current, stage.feedThroughConductance,
                                                                   networkPeriod, 1, tolerance);
        e = solution.y * t.ratio;
    }

    double y = 0.0;
    for (int i = 0; i < 6; ++i)
    {
        state.x[i] = p[i] + m.bd[(size_t) i] * e;
        y += m.c1d[(size_t) i] * state.x[i];
    }

    state.previousInput = e;
    return y + m.d1d * e;
}

#if TARVEL_PAIR_VECTORS
namespace
{
// Both channels' states advanced without the present input; returns the source
// current that this prediction draws.
inline DoublePair predictPair (const NetworkPairKernel& k, const NetworkChannelState& a, const NetworkChannelState& b,
                               DoublePair* p) noexcept
{
    DoublePair x[6];
#pragma GCC unroll 6
    for (int j = 0; j < 6; ++j)
        x[j] = pairOf (a.x[j], b.x[j]);

#pragma GCC unroll 6
    for (int i = 0; i < 6; ++i)
        p[i] = pairZero();

#pragma GCC unroll 6
    for (int j = 0; j < 6; ++j)
    {
#pragma GCC unroll 6
        for (int i = 0; i < 6; ++i)
            p[i] = pairAdd (p[i], pairMul (pairLoadAligned (k.ad + 2 * (6 * i + j)), x[j]));
    }

    const DoublePair previous = pairOf (a.previousInput, b.previousInput);
    DoublePair current = pairZero();
#pragma GCC unroll 6
    for (int i = 0; i < 6; ++i)
    {
        p[i] = pairAdd (p[i], pairMul (pairLoadAligned (k.bd + 2 * i), previous));
        current = pairAdd (current, pairMul (pairLoadAligned (k.c2d + 2 * i), p[i]));
    }

    return current;
}

// The prediction completed with the transformer's output e, and both outputs.
inline void updatePair (const NetworkPairKernel& k, const DoublePair* p, DoublePair e, NetworkChannelState& a,
                        NetworkChannelState& b, double& ya, double& yb) noexcept
{
    DoublePair y = pairZero();

#pragma GCC unroll 6
    for (int i = 0; i < 6; ++i)
    {
        const DoublePair next = pairAdd (p[i], pairMul (pairLoadAligned (k.bd + 2 * i), e));
        pairStoreLow (&a.x[i], next);
        pairStoreHigh (&b.x[i], next);
        y = pairAdd (y, pairMul (pairLoadAligned (k.c1d + 2 * i), next));
    }

    pairStoreLow (&a.previousInput, e);
    pairStoreHigh (&b.previousInput, e);
    y = pairAdd (y, pairMul (pairLoadAligned (k.d1d), e));
    pairStoreLow (&ya, y);
    pairStoreHigh (&yb, y);
}
} // namespace
#endif

// Both channels through one stage: the linear parts in the two lanes of a vector, the
// two input-transformer cores solved in step. Bit for bit processStage on a, then on b.
void NetworkSection::processStagePair (const NetworkStage& stage, NetworkChannelState& a, NetworkChannelState& b,
                                       double ua, double ub, double& ya, double& yb) const noexcept
{
#if TARVEL_PAIR_VECTORS
    if (! stage.coreOn)
#endif
    {
        ya = processStage (stage, a, ua);
        yb = processStage (stage, b, ub);
        return;
    }

#if TARVEL_PAIR_VECTORS
    const NetworkPairKernel& k = stage.pairKernel;
    DoublePair p[6];
    const DoublePair currents = predictPair (k, a, b, p);

    const auto& t = stage.transformer;
    // The cores' solve takes the currents and gives the voltages in registers: the
    // next sample's prediction waits on them.
    int iterations[2];
    const DoublePair y = coresolve::solveLanes (t, a.core, b.core, pairOf (ua, ub), currents,
                                                t.primaryResistance + sourceResistance, t.ratio,
                                                stage.feedThroughConductance, networkPeriod, tolerance, iterations);
    const DoublePair e = pairMul (y, pairBroadcast (t.ratio));
    updatePair (k, p, e, a, b, ya, yb);
#endif
}

template <int N>
void NetworkSection::process (double* const* samples, int count, int factor, const double* extraGain,
                              double* const* apart) noexcept
{
    const bool fading = fade.active;

    for (int n = 0; n < count; ++n)
    {
        const double extra = extraGain[n / factor];

        if constexpr (N == 2)
        {
            double y[2];
            processStagePair (stages[0], states[0][0], states[0][1], samples[0][n], samples[1][n], y[0], y[1]);

            if (fading)
            {
                double old[2];
                processStagePair (stages[1], states[1][0], states[1][1], samples[0][n], samples[1][n], old[0], old[1]);
                const double w = fade.weight (n);
                for (int c = 0; c < 2; ++c)
                {
                    if (apart != nullptr)
                        apart[c][n] = old[c] * extra;
                    else
                        y[c] = w * y[c] + (1.0 - w) * old[c];
                }
            }
            else if (apart != nullptr)
            {
                apart[0][n] = y[0] * extra;
                apart[1][n] = y[1] * extra;
            }

            samples[0][n] = y[0] * extra;
            samples[1][n] = y[1] * extra;
        }
        else
        {
            const double v = samples[0][n];
            double y = processStage (stages[0], states[0][0], v);

            if (fading)
            {
                const double old = processStage (stages[1], states[1][0], v);
                const double w = fade.weight (n);
                if (apart != nullptr)
                    apart[0][n] = old * extra;
                else
                    y = w * y + (1.0 - w) * old;
            }
            else if (apart != nullptr)
            {
                apart[0][n] = y * extra;
            }

            samples[0][n] = y * extra;
        }
    }
}

template void NetworkSection::process<1> (double* const*, int, int, const double*, double* const*) noexcept;
template void NetworkSection::process<2> (double* const*, int, int, const double*, double* const*) noexcept;

} // namespace tarvengine
