#pragma once

// Whether a transformer core's solve in one form left what another form left:
// every value bit for bit, but a not-a-number for a not-a-number. Which of two
// NaN operands an addition passes on depends on the order in which the compiler
// placed them, which the language leaves free, so a NaN's sign and payload are
// no property of a solve.

#include "circuit/TransformerCore.h"

#include <cmath>
#include <cstring>

namespace coreStateBits
{
inline bool sameValue (double a, double b)
{
    return std::memcmp (&a, &b, sizeof (double)) == 0 || (std::isnan (a) && std::isnan (b));
}

inline bool sameState (const tarvcircuit::TransformerCoreState& a, const tarvcircuit::TransformerCoreState& b)
{
    return sameValue (a.h, b.h) && sameValue (a.m, b.m) && sameValue (a.b, b.b) && sameValue (a.y1, b.y1)
           && sameValue (a.y2, b.y2) && sameValue (a.y3, b.y3) && sameValue (a.lastSource, b.lastSource)
           && sameValue (a.lastPartial, b.lastPartial) && sameValue (a.lastInverseSlope, b.lastInverseSlope)
           && sameValue (a.lastDhDb, b.lastDhDb) && a.solves == b.solves && a.iterations == b.iterations;
}
} // namespace coreStateBits
