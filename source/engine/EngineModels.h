// The models the engine rebuilds and cross-fades (network and circuit) and their per-
// channel states.
#pragma once

#include "circuit/AmpChannelState.h"
#include "circuit/AmpCircuit.h"
#include "circuit/EqNetworkFilter.h"
#include "circuit/TransformerCore.h"
#include "circuit/TransformerCoreLanes.h"
#include "circuit/TransformerStage.h"

#include <cstdint>

namespace tarvengine
{

// The models the engine rebuilds and cross-fades, and the per-channel states
// that run through them. All plain values: a cross-fade copies them whole.

// The discrete network's coefficients with every value twice, side by side, so that
// both channels of the stereo path take each multiply-add as one vector operation.
struct NetworkPairKernel
{
    alignas (16) double ad[36 * 2] {};
    alignas (16) double bd[6 * 2] {};
    alignas (16) double c1d[6 * 2] {};
    alignas (16) double c2d[6 * 2] {};
    alignas (16) double d1d[2] {};

    // Ad and Bd again for the wide form, rows two at a time: for rows 2r and
    // 2r + 1 and column j, { a(2r, j), a(2r, j), a(2r + 1, j), a(2r + 1, j) }.
    alignas (16) double adRowPairs[3 * 6 * 4] {};
    alignas (16) double bdRowPairs[3 * 4] {};
};

// The full path's passive network in discrete form with its input transformer.
struct NetworkStage
{
    tarvcircuit::DiscreteEqNetworkModel model; // six-state model at the network rate
    double feedThroughConductance = 0.0;       // how the source current answers the present input
    bool coreOn = false;                       // input transformer switched in
    tarvcircuit::TransformerParams transformer;
    NetworkPairKernel pairKernel; // the model laid out for the two-channel step
#if TARVEL_PAIR_VECTORS
    tarvcircuit::coresolve::CoreLaneConstants coreLanes; // the input core's solve in the two-channel step
#endif
};

inline void makeNetworkPairKernel (const tarvcircuit::DiscreteEqNetworkModel& m, NetworkPairKernel& k) noexcept
{
    for (int i = 0; i < 36; ++i)
        k.ad[2 * i] = k.ad[2 * i + 1] = m.ad[(size_t) i];

    for (int i = 0; i < 6; ++i)
    {
        k.bd[2 * i] = k.bd[2 * i + 1] = m.bd[(size_t) i];
        k.c1d[2 * i] = k.c1d[2 * i + 1] = m.c1d[(size_t) i];
        k.c2d[2 * i] = k.c2d[2 * i + 1] = m.c2d[(size_t) i];
    }

    k.d1d[0] = k.d1d[1] = m.d1d;

    for (int r = 0; r < 3; ++r)
    {
        for (int j = 0; j < 6; ++j)
        {
            double* q = k.adRowPairs + 4 * (6 * r + j);
            q[0] = q[1] = m.ad[(size_t) (6 * (2 * r) + j)];
            q[2] = q[3] = m.ad[(size_t) (6 * (2 * r + 1) + j)];
        }
        double* b = k.bdRowPairs + 4 * r;
        b[0] = b[1] = m.bd[(size_t) (2 * r)];
        b[2] = b[3] = m.bd[(size_t) (2 * r + 1)];
    }
}

struct NetworkChannelState
{
    double x[6] {};
    double previousInput = 0.0;
    tarvcircuit::TransformerCoreState core;
};

// The amplifier with its iron stage, or a plain normalisation gain when the
// amplifier model is switched off.
struct CircuitModel
{
    bool active = false;
    double gain = 1.0;
    int variant = 1;
    bool xfOn = true;
    tarvcircuit::AmpCircuit amp;
    tarvcircuit::TransformerStage iron;
};

struct CircuitChannel
{
    tarvcircuit::AmpChannelState amp;
    tarvcircuit::TransformerChannelState iron;
};

// Work done by the full path's per-sample solvers. The amplifier section's
// figures count both channels of every model that has run since the engine was
// made (the old one of a fade included): the amplifier's channel samples at the
// circuit rate, its device-law evaluations and factorisations, the samples it
// left without a solution and its fallbacks, and the iron core's Newton solves
// (one per amplifier sample) and iterations. The input transformer's core counts
// its solves and iterations on the running network's channels since they last
// started.
struct SolverWork
{
    std::uint64_t ampSamples = 0;
    std::uint64_t ampEvaluations = 0;
    std::uint64_t ampFactorisations = 0;
    std::uint64_t ampFailures = 0;
    std::uint64_t ampFallbacks = 0;
    std::uint64_t ironSolves = 0;
    std::uint64_t ironIterations = 0;
    std::uint64_t inputCoreSolves = 0;
    std::uint64_t inputCoreIterations = 0;
};

} // namespace tarvengine
