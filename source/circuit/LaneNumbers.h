// Fixed numbers in both lanes of a pair, as one object in memory.
#pragma once

#include "circuit/VectorLanes.h"

#if TARVEL_PAIR_VECTORS
namespace tarvcircuit
{
// GCC builds a literal pair (pairBroadcast (0.5)) from its scalar with two
// instructions wherever a function needs it; a pair read from an object that
// it cannot see into is an operand of the instruction that uses it, and one
// object costs a function one address. Kernels whose every instruction counts
// read their numbers from laneNumbers, defined in LaneNumbers.cpp.
struct LaneNumbers
{
    DoublePair one, two, three, four, half, quarter, minusOne;
    DoublePair signBit; // -0.0: the sign bit alone

    // The exponential's reduction and series (ExponentialPair.h): 1.5 2^52,
    // which rounds a sum to an integer held in its low bits; 128 / ln 2;
    // ln 2 / 128 in a high part with 17 zero bits at its end and the low
    // rest; 1/6, 1/24 and 1/120.
    DoublePair roundingShifter, toTableIndex, tableStepHigh, tableStepLow;
    DoublePair sixth, twentyFourth, hundredTwentieth;
};

extern const LaneNumbers laneNumbers;
} // namespace tarvcircuit
#endif
