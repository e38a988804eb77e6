#pragma once

#include "circuit/EqNetworkFilter.h"

// The economy network filter's coefficients laid out for two channels at once: every
// coefficient twice, side by side, so each multiply-add of the pair step is one vector
// operation straight from memory.
struct EqFilterPairKernel
{
    alignas (16) double ad[49 * 2] {};
    alignas (16) double bd[7 * 2] {};
    alignas (16) double cd[7 * 2] {};
    alignas (16) double dd[2] {};
};

void makeEqFilterPairKernel (const EqNetworkFilter& filter, EqFilterPairKernel& kernel) noexcept;

// The seven states and previous input of two channels, interleaved (a, b).
struct EqFilterPairState
{
    alignas (16) double x[7 * 2] {};
    alignas (16) double previousInput[2] {};
};

// Two channels through the same filter in the two lanes of a vector: bit for bit
// EqNetworkFilter::processSample on channel a and then on channel b.
void processEqFilterPair (const EqFilterPairKernel& kernel, EqFilterPairState& state,
                          double ua, double ub, double& ya, double& yb) noexcept;
