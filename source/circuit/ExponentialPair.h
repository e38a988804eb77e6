#pragma once

#include "circuit/LaneNumbers.h"
#include "circuit/VectorLanes.h"

#include <cmath>
#include <cstdint>

namespace tarvcircuit
{

// e^x of two arguments at once, inline and without a library call: the device
// laws' two junctions share one evaluation. For -665 <= x <= 709 within about
// half a unit in the last place, with denormals flushed to zero or not: the
// rounding of the last sum and of the table's entry (a sweep of 10^9
// arguments over that range found 0.5137 units at worst, one of -100..100
// 0.5127); the series' own error is below 2^-60 of the result. Below that
// range, beyond it, infinite or not a number: the C library's value, lane by
// lane.
//
// x = (128 k + j) ln 2 / 128 + r with |r| <= ln 2 / 256, so e^x is 2^k times
// 2^(j/128), from a table, times e^r, from its series to the fifth power.
namespace exponentialTable
{
// For each j, two 64-bit patterns: the relative error of the double nearest
// 2^(j/128), and that double's bits less j << 45, so that adding the bits of
// 128 k + j shifted left by 45 gives the bits of 2^k 2^(j/128) (the layout of
// the exp of Arm's optimized-routines). Made with exact arithmetic by
// tools/tables/ExponentialTable.cpp, which the tests hold the table against.
alignas (16) extern const std::uint64_t entries[256];
} // namespace exponentialTable

#if TARVEL_PAIR_VECTORS
// Exact for arguments in range but for the rounding of (x - kn ln2hi) - kn ln2lo:
// ln2hi has 17 zero bits at its end, so kn ln2hi is exact for |kn| < 2^17.
TARVEL_LANE_INLINE DoublePair exponentialPairInRange (DoublePair x) noexcept
{
    const LaneNumbers& n = laneNumbers;

    // x 128 / ln 2 plus 1.5 2^52: the sum rounds to an integer held in its low bits.
    const DoublePair shifted = pairAdd (pairMul (x, n.toTableIndex), n.roundingShifter);
    const DoublePair kn = pairSub (shifted, n.roundingShifter);
    const DoublePair r = pairSub (pairSub (x, pairMul (kn, n.tableStepHigh)), pairMul (kn, n.tableStepLow));

    const auto* table = reinterpret_cast<const double*> (exponentialTable::entries);
    const DoublePair low = pairLoadAligned (table + 2 * (pairLowBitsOfLow (shifted) & 127u));
    const DoublePair high = pairLoadAligned (table + 2 * (pairLowBitsOfHigh (shifted) & 127u));
    const DoublePair tail = pairLows (low, high);
    const DoublePair scale = pairBitsPlusShifted (pairHighs (low, high), shifted, 45);

    // e^r (1 + tail) - 1 to well below an ulp, in two halves that run side by side.
    const DoublePair r2 = pairMul (r, r);
    const DoublePair near = pairAdd (pairAdd (tail, r), pairMul (r2, pairAdd (n.half, pairMul (r, n.sixth))));
    const DoublePair far = pairMul (pairMul (r2, r2), pairAdd (n.twentyFourth, pairMul (r, n.hundredTwentieth)));
    return pairAdd (scale, pairMul (scale, pairAdd (near, far)));
}

// Below this the library's value. Further down, the series' correction to the
// table's value, scale (e^r (1 + tail) - 1), falls below 2^-1022 while it is
// still more than 2^-62 of the result, and flush-to-zero (the audio thread's
// mode) drops it: near -705 that lost up to 0.55 % of e^x.
constexpr double lowestInRange = -665.0;

inline DoublePair exponentialPair (DoublePair x) noexcept
{
    DoublePair e = exponentialPairInRange (x);
    const int outside = pairNotAtLeast (x, pairBroadcast (lowestInRange)) | pairNotAtLeast (pairBroadcast (709.0), x);
    if (outside != 0)
        e = pairOf ((outside & 1) != 0 ? std::exp (pairLow (x)) : pairLow (e),
                    (outside & 2) != 0 ? std::exp (pairHigh (x)) : pairHigh (e));
    return e;
}
#endif

inline void exponentialPair (double a, double b, double& ea, double& eb) noexcept
{
#if TARVEL_PAIR_VECTORS
    const DoublePair e = exponentialPair (pairOf (a, b));
    ea = pairLow (e);
    eb = pairHigh (e);
#else
    ea = std::exp (a);
    eb = std::exp (b);
#endif
}

// One argument with a lane's bits: for a one-channel solve whose two-channel
// form takes its exponentials in pairs.
inline double exponentialAsPaired (double x) noexcept
{
    double e, same;
    exponentialPair (x, x, e, same);
    return e;
}

} // namespace tarvcircuit
