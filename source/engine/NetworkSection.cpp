// The network's per-sample step, for one channel and for both side by side.

#include "engine/NetworkSection.h"

#include "circuit/EqNetworkResponse.h"
#include "circuit/TransformerCoreLanes.h"
#include "circuit/VectorLanes.h"
#include "circuit/VectorSupport.h"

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
#if TARVEL_PAIR_VECTORS
    const auto& t = stage.transformer;
    stage.coreLanes = coresolve::makeCoreLaneConstants (t, t.primaryResistance + sourceResistance, t.ratio, conductance,
                                                        networkPeriod);
    stage.coreLanes.wide = stage.coreLanes.wide && ! narrowOnly;
#endif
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

void NetworkSection::useNarrowVectors (bool narrow) noexcept
{
    narrowOnly = narrow;
#if TARVEL_PAIR_VECTORS
    for (auto& stage : stages)
        stage.coreLanes.wide = hasWideVectors() && ! narrow;
#endif
}

void NetworkSection::addSolverWork (SolverWork& work) const noexcept
{
    for (const auto& state : states[0])
    {
        work.inputCoreSolves += state.core.solves;
        work.inputCoreIterations += state.core.iterations;
    }
}

namespace
{
// extraGain[n / factor] for n = 0, 1, 2, ...: counted, where n / factor would
// take an integer division on every network sample.
struct GainSteps
{
    const double* gains;
    int factor;
    int phase = 0;

    double next() noexcept
    {
        const double gain = *gains;
        if (++phase == factor)
        {
            phase = 0;
            ++gains;
        }
        return gain;
    }
};

// Both channels' outputs of network sample n, y from the present model and,
// while a fade runs, old from the model fading out: mixed by the fade's
// weight w, or with `apart` the old model's output kept there; each times the
// extra gain.
inline void writeOutputPair (double (&y)[2], const double* old, double w, double extra, double* const* samples,
                             double* const* apart, int n) noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        if (old != nullptr && apart == nullptr)
            y[c] = w * y[c] + (1.0 - w) * old[c];
        else if (apart != nullptr)
            apart[c][n] = (old != nullptr ? old[c] : y[c]) * extra;
        samples[c][n] = y[c] * extra;
    }
}
} // namespace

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
// Both channels' states side by side, lane 0 and lane 1, as a run of samples
// carries them: loaded once before the run and stored once after it.
struct NetworkLanes
{
    DoublePair x[6];
    DoublePair previousInput;
    coresolve::CoreLaneState core;
};

NetworkLanes loadLanes (const NetworkChannelState& a, const NetworkChannelState& b) noexcept
{
    NetworkLanes s;
    for (int i = 0; i < 6; ++i)
        s.x[i] = pairOf (a.x[i], b.x[i]);
    s.previousInput = pairOf (a.previousInput, b.previousInput);
    s.core = coresolve::loadCoreLanes (a.core, b.core);
    return s;
}

void storeLanes (NetworkLanes& s, NetworkChannelState& a, NetworkChannelState& b) noexcept
{
    for (int i = 0; i < 6; ++i)
    {
        pairStoreLow (&a.x[i], s.x[i]);
        pairStoreHigh (&b.x[i], s.x[i]);
    }
    pairStoreLow (&a.previousInput, s.previousInput);
    pairStoreHigh (&b.previousInput, s.previousInput);
    coresolve::storeCoreLanes (s.core, a.core, b.core);
}

// Both channels' states advanced without the present input; returns the source
// current that this prediction draws.
TARVEL_LANE_INLINE DoublePair predictPair (const NetworkPairKernel& k, const NetworkLanes& s, DoublePair* p) noexcept
{
#pragma GCC unroll 6
    for (int i = 0; i < 6; ++i)
        p[i] = pairZero();

#pragma GCC unroll 6
    for (int j = 0; j < 6; ++j)
    {
#pragma GCC unroll 6
        for (int i = 0; i < 6; ++i)
            p[i] = pairAdd (p[i], pairMul (pairLoadAligned (k.ad + 2 * (6 * i + j)), s.x[j]));
    }

    DoublePair current = pairZero();
#pragma GCC unroll 6
    for (int i = 0; i < 6; ++i)
    {
        p[i] = pairAdd (p[i], pairMul (pairLoadAligned (k.bd + 2 * i), s.previousInput));
        current = pairAdd (current, pairMul (pairLoadAligned (k.c2d + 2 * i), p[i]));
    }

    return current;
}

// The prediction completed with the transformer's output e; returns both outputs.
TARVEL_LANE_INLINE DoublePair updatePair (const NetworkPairKernel& k, const DoublePair* p, DoublePair e,
                                          NetworkLanes& s) noexcept
{
    DoublePair y = pairZero();

#pragma GCC unroll 6
    for (int i = 0; i < 6; ++i)
    {
        s.x[i] = pairAdd (p[i], pairMul (pairLoadAligned (k.bd + 2 * i), e));
        y = pairAdd (y, pairMul (pairLoadAligned (k.c1d + 2 * i), s.x[i]));
    }

    s.previousInput = e;
    return pairAdd (y, pairMul (pairLoadAligned (k.d1d), e));
}

// Both channels through one stage: the linear parts in the two lanes of a vector, the
// two input-transformer cores solved in step. Bit for bit processStage on each.
TARVEL_LANE_INLINE DoublePair stagePair (const NetworkStage& stage, NetworkLanes& s, DoublePair u,
                                         SolverTolerance tolerance) noexcept
{
    const NetworkPairKernel& k = stage.pairKernel;
    DoublePair p[6];
    const DoublePair currents = predictPair (k, s, p);

    DoublePair e = u;
    if (stage.coreOn)
    {
        // The cores' solve takes the currents and gives the voltages in registers:
        // the next sample's prediction waits on them.
        const DoublePair y = coresolve::solveLanes (stage.coreLanes, s.core, u, currents, tolerance);
        e = pairMul (y, pairBroadcast (stage.transformer.ratio));
    }
    return updatePair (k, p, e, s);
}

#if TARVEL_WIDE_VECTORS
// predictPair and updatePair for the wide form: the same operations, lane for
// lane and in the same order, on two rows of the network at once (Ad's rows
// 2r and 2r + 1 in the halves of one 256-bit vector), so that the network's
// multiply-adds take half the instructions.
TARVEL_WIDE_TARGET TARVEL_LANE_INLINE DoublePair predictQuads (const NetworkPairKernel& k, const NetworkLanes& s,
                                                               DoubleQuad* rows) noexcept
{
#pragma GCC unroll 3
    for (int r = 0; r < 3; ++r)
        rows[r] = quadZero();

#pragma GCC unroll 6
    for (int j = 0; j < 6; ++j)
    {
        const DoubleQuad x = quadBroadcastPair (s.x[j]);
#pragma GCC unroll 3
        for (int r = 0; r < 3; ++r)
            rows[r] = quadAdd (rows[r], quadMul (quadLoad (k.adRowPairs + 4 * (6 * r + j)), x));
    }

    const DoubleQuad previous = quadBroadcastPair (s.previousInput);
    DoublePair current = pairZero();
#pragma GCC unroll 3
    for (int r = 0; r < 3; ++r)
    {
        rows[r] = quadAdd (rows[r], quadMul (quadLoad (k.bdRowPairs + 4 * r), previous));
        current = pairAdd (current, pairMul (pairLoadAligned (k.c2d + 4 * r), quadLowPair (rows[r])));
        current = pairAdd (current, pairMul (pairLoadAligned (k.c2d + 4 * r + 2), quadHighPair (rows[r])));
    }
    return current;
}

TARVEL_WIDE_TARGET TARVEL_LANE_INLINE DoublePair updateQuads (const NetworkPairKernel& k, const DoubleQuad* rows,
                                                              DoublePair e, NetworkLanes& s) noexcept
{
    const DoubleQuad input = quadBroadcastPair (e);
    DoublePair y = pairZero();
#pragma GCC unroll 3
    for (int r = 0; r < 3; ++r)
    {
        const DoubleQuad x = quadAdd (rows[r], quadMul (quadLoad (k.bdRowPairs + 4 * r), input));
        s.x[2 * r] = quadLowPair (x);
        s.x[2 * r + 1] = quadHighPair (x);
        y = pairAdd (y, pairMul (pairLoadAligned (k.c1d + 4 * r), s.x[2 * r]));
        y = pairAdd (y, pairMul (pairLoadAligned (k.c1d + 4 * r + 2), s.x[2 * r + 1]));
    }

    s.previousInput = e;
    return pairAdd (y, pairMul (pairLoadAligned (k.d1d), e));
}

TARVEL_WIDE_TARGET TARVEL_LANE_INLINE DoublePair stageQuads (const NetworkStage& stage, NetworkLanes& s, DoublePair u,
                                                             SolverTolerance tolerance) noexcept
{
    const NetworkPairKernel& k = stage.pairKernel;
    DoubleQuad rows[3];
    const DoublePair currents = predictQuads (k, s, rows);

    DoublePair e = u;
    if (stage.coreOn)
    {
        const DoublePair y = coresolve::solveLanes (stage.coreLanes, s.core, u, currents, tolerance);
        e = pairMul (y, pairBroadcast (stage.transformer.ratio));
    }
    return updateQuads (k, rows, e, s);
}
#endif

// stagePair out of line in two encodings, as the core's solve has them: plain
// SSE2, and where the processor has AVX the same operations in three-operand
// form, without the copies of registers that two-operand multiplications need.
TARVEL_NOINLINE DoublePair stagePairNarrow (const NetworkStage& stage, NetworkLanes& s, DoublePair u,
                                            SolverTolerance tolerance) noexcept
{
    return stagePair (stage, s, u, tolerance);
}

#if TARVEL_WIDE_VECTORS
TARVEL_NOINLINE TARVEL_WIDE_TARGET DoublePair stagePairWide (const NetworkStage& stage, NetworkLanes& s, DoublePair u,
                                                             SolverTolerance tolerance) noexcept
{
    return stageQuads (stage, s, u, tolerance);
}
#endif

// The stage in the encoding that its core's constants chose (rebuild and
// useNarrowVectors set it), so that the network and its core never disagree.
DoublePair processStagePair (const NetworkStage& stage, NetworkLanes& s, DoublePair u, SolverTolerance tolerance) noexcept
{
#if TARVEL_WIDE_VECTORS
    if (stage.coreLanes.wide)
        return stagePairWide (stage, s, u, tolerance);
#endif
    return stagePairNarrow (stage, s, u, tolerance);
}
} // namespace

void NetworkSection::processPair (double* const* samples, int count, int factor, const double* extraGain,
                                  double* const* apart) noexcept
{
    const bool fading = fade.active;
    NetworkLanes lanes[2];
    lanes[0] = loadLanes (states[0][0], states[0][1]);
    if (fading)
        lanes[1] = loadLanes (states[1][0], states[1][1]);

    GainSteps gains { extraGain, factor };
    for (int n = 0; n < count; ++n)
    {
        const double extra = gains.next();
        const DoublePair u = pairOf (samples[0][n], samples[1][n]);
        const DoublePair now = processStagePair (stages[0], lanes[0], u, tolerance);
        double y[2] = { pairLow (now), pairHigh (now) };

        if (fading)
        {
            const DoublePair before = processStagePair (stages[1], lanes[1], u, tolerance);
            const double old[2] = { pairLow (before), pairHigh (before) };
            writeOutputPair (y, old, fade.weight (n), extra, samples, apart, n);
        }
        else
        {
            writeOutputPair (y, nullptr, 1.0, extra, samples, apart, n);
        }
    }

    storeLanes (lanes[0], states[0][0], states[0][1]);
    if (fading)
        storeLanes (lanes[1], states[1][0], states[1][1]);
}
#endif

template <int N>
void NetworkSection::process (double* const* samples, int count, int factor, const double* extraGain,
                              double* const* apart) noexcept
{
#if TARVEL_PAIR_VECTORS
    if constexpr (N == 2)
    {
        processPair (samples, count, factor, extraGain, apart);
        return;
    }
#endif
    const bool fading = fade.active;

    GainSteps gains { extraGain, factor };
    for (int n = 0; n < count; ++n)
    {
        const double extra = gains.next();

        if constexpr (N == 2)
        {
            double y[2] = { processStage (stages[0], states[0][0], samples[0][n]),
                            processStage (stages[0], states[0][1], samples[1][n]) };

            if (fading)
            {
                const double old[2] = { processStage (stages[1], states[1][0], samples[0][n]),
                                        processStage (stages[1], states[1][1], samples[1][n]) };
                writeOutputPair (y, old, fade.weight (n), extra, samples, apart, n);
            }
            else
            {
                writeOutputPair (y, nullptr, 1.0, extra, samples, apart, n);
            }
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
