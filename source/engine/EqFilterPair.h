#pragma once

#include "circuit/EqNetworkFilter.h"

namespace tarvengine
{

// The economy network filter's coefficients laid out for two channels at once: every
// coefficient twice, side by side, so each multiply-add of the pair step is one vector
// operation straight from memory.
struct EqFilterPairKernel
{
    alignas (16) double ad[49 * 2] {};
    alignas (16) double bd[7 * 2] {};
    alignas (16) double cd[7 * 2] {};
    alignas (16) double dd[2] {};

    // For processors with 256-bit vectors: rows taken two at a time, each coefficient
    // four times (row 2r for both channels, then row 2r + 1); the eighth row is empty.
    alignas (32) double adQuad[4 * 7 * 4] {};
    alignas (32) double bdQuad[4 * 4] {};
};

void makeEqFilterPairKernel (const tarvcircuit::EqNetworkFilter& filter, EqFilterPairKernel& kernel) noexcept;

// The seven states and previous input of two channels, interleaved (a, b).
struct EqFilterPairState
{
    alignas (16) double x[7 * 2] {};
    alignas (16) double previousInput[2] {};
};

// Two channels through the same filter in the two lanes of a vector: bit for bit
// EqNetworkFilter::processSample on channel a and then on channel b.
// Uses 256-bit vectors where the processor has them; every form gives the same bits.
void processEqFilterPair (const EqFilterPairKernel& kernel, EqFilterPairState& state,
                          double ua, double ub, double& ya, double& yb) noexcept;

// The forms behind processEqFilterPair, for tests that compare them.
namespace eqFilterPair
{
bool wideVectorsAvailable() noexcept;
void stepNarrow (const EqFilterPairKernel&, EqFilterPairState&, double ua, double ub, double& ya, double& yb) noexcept;
void stepWide (const EqFilterPairKernel&, EqFilterPairState&, double ua, double ub, double& ya, double& yb) noexcept;
} // namespace eqFilterPair

} // namespace tarvengine
