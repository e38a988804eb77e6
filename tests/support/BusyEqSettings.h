#pragma once

// The busy equaliser settings that the golden hashes, the golden figures and
// the network's benchmarks run the network at: every knob away from neutral.

#include "circuit/EqNetworkResponse.h"
#include "circuit/EqSettings.h"

inline tarvcircuit::EqSettings busyEqSettings (int variant, bool xfOn)
{
    tarvcircuit::EqSettings eq = tarvcircuit::neutralEqSettings (variant, xfOn);
    eq.lowBoost = 0.7;
    eq.lowAtten = 0.3;
    eq.midLevel = 0.8;
    eq.midWidth = 0.4;
    eq.highLevel = 0.65;
    return eq;
}
