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

// Two channels through the same filter in the two lanes of a vector: bit for bit
// EqNetworkFilter::processSample on a and then on b.
void processEqFilterPair (const EqFilterPairKernel& kernel, EqFilterState& a, EqFilterState& b,
                          double ua, double ub, double& ya, double& yb) noexcept;
