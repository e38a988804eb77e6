#pragma once

#include "circuit/AmpChannelState.h"
#include "circuit/AmpCircuit.h"
#include "circuit/EqNetworkFilter.h"
#include "circuit/TransformerCore.h"
#include "circuit/TransformerStage.h"

// The models the engine rebuilds and cross-fades, and the per-channel states
// that run through them. All plain values: a cross-fade copies them whole.

// The full path's passive network in discrete form with its input transformer.
struct NetworkStage
{
    DiscreteEqNetworkModel model;         // six-state model at the network rate
    double feedThroughConductance = 0.0;  // how the source current answers the present input
    bool coreOn = false;                  // input transformer switched in
    TransformerParams transformer;
};

struct NetworkChannelState
{
    double x[6] {};
    double previousInput = 0.0;
    TransformerCoreState core;
};

// The amplifier with its iron stage, or a plain normalisation gain when the
// amplifier model is switched off.
struct CircuitModel
{
    bool active = false;
    double gain = 1.0;
    int variant = 1;
    bool xfOn = true;
    AmpCircuit amp;
    TransformerStage iron;
};

struct CircuitChannel
{
    AmpChannelState amp;
    TransformerChannelState iron;
};
