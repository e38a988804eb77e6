#include "engine/FirResampler.h"

#include "circuit/VectorSupport.h"

#include <algorithm>

using namespace tarvcircuit;

namespace tarvengine
{

namespace
{
constexpr int blockCapacity = 64;
}

void FirResampler::setUp (const FirDesign& newDesign, int channels, int maxGroups)
{
    design = &newDesign;
    factor = std::max (newDesign.factor, 1);
    tapCount = (int) newDesign.taps.size();
    phaseLength = (factor - 1 + tapCount) / factor;

    // factor 1 is a pass-through and keeps no history
    const int historyChannels = factor > 1 ? channels : 0;
    // one input more than a window, so that two inputs' windows are contiguous
    upLength = phaseLength + 1;
    upHistory.assign ((size_t) (2 * upLength * historyChannels), 0.0);
    blockGroups = std::max (maxGroups, 0);
    downLength = tapCount + blockGroups * factor;
    // The pair's groups, a ring per channel and input phase: the window of a tap
    // across consecutive groups is then consecutive in one ring.
    streamLength = (tapCount + factor - 1) / factor + 1 + std::min (blockGroups, blockCapacity);
    const int historyLength = historyChannels == 2 ? factor * streamLength : downLength;
    downHistory.assign ((size_t) (2 * historyLength * historyChannels), 0.0);
    phaseTaps.assign ((size_t) (factor * phaseLength), 0.0);
    phaseCounts.assign ((size_t) factor, 0);
    tapsByPosition.assign ((size_t) (factor * phaseLength), 0.0);

    // Group G's output takes tap k = q factor + r from input G factor - k: phase 0
    // of group G - q when r is 0, else phase factor - r of group G - q - 1.
    tapPlaces.assign ((size_t) tapCount, TapPlace {});
    for (int k = 0; k < tapCount; ++k)
    {
        const int q = k / factor, r = k % factor;
        tapPlaces[(size_t) k] = { 2 * streamLength * (r == 0 ? 0 : factor - r), q + (r == 0 ? 0 : 1) };
    }

    for (int p = 0; p < factor; ++p)
        for (int k = 0; p + k * factor < tapCount; ++k)
        {
            phaseTaps[(size_t) (p * phaseLength + k)] = newDesign.taps[(size_t) (p + k * factor)];
            tapsByPosition[(size_t) (k * factor + p)] = newDesign.taps[(size_t) (p + k * factor)];
            phaseCounts[(size_t) p] = k + 1;
        }

    upPosition = 0;
    downPosition = 0;
}

void FirResampler::clear()
{
    std::fill (upHistory.begin(), upHistory.end(), 0.0);
    std::fill (downHistory.begin(), downHistory.end(), 0.0);
    upPosition = 0;
    downPosition = 0;
}

void FirResampler::copyHistoryFrom (const FirResampler& other) noexcept
{
    if (other.upHistory.size() != upHistory.size() || other.downHistory.size() != downHistory.size())
        return;

    std::copy (other.upHistory.begin(), other.upHistory.end(), upHistory.begin());
    std::copy (other.downHistory.begin(), other.downHistory.end(), downHistory.begin());
    upPosition = other.upPosition;
    downPosition = other.downPosition;
}

void FirResampler::upsample (double x, double* out)
{
    if (factor == 1 || phaseLength == 0)
    {
        out[0] = x;
        return;
    }

    upPosition = upPosition + 1 < upLength ? upPosition + 1 : 0;
    double* history = upHistory.data();
    history[upPosition] = history[upPosition + upLength] = x;

    // newest[-k] is the input k samples back
    const double* newest = history + upPosition + upLength;
    const double gain = (double) factor;

    for (int p = 0; p < factor; ++p)
    {
        const double* taps = phaseTaps.data() + p * phaseLength;
        const int count = phaseCounts[(size_t) p];
        double sum = 0.0;

        for (int k = 0; k < count; ++k)
            sum += newest[-k] * taps[k];

        out[p] = gain * sum;
    }
}

namespace
{
// The taps every phase has: summed for all phases together, the rest phase by phase.
template <int factor>
int sharedTapCount (const int* phaseCounts, int phaseLength) noexcept
{
    int common = phaseLength;
    for (int p = 0; p < factor; ++p)
        common = std::min (common, phaseCounts[p]);
    return common;
}

// Each phase's taps past the shared ones, still in k order, then the
// interpolation's gain.
template <int factor>
inline void finishPhases (const double* newest, const double* phaseTaps, const int* phaseCounts, int phaseLength,
                          int common, double* left, double* right, double* outLeft, double* outRight) noexcept
{
    for (int p = 0; p < factor; ++p)
    {
        for (int k = common; k < phaseCounts[p]; ++k)
        {
            const double tap = phaseTaps[p * phaseLength + k];
            left[p] += newest[-2 * k] * tap;
            right[p] += newest[-2 * k + 1] * tap;
        }

        outLeft[p] = (double) factor * left[p];
        outRight[p] = (double) factor * right[p];
    }
}

// All phases of one interpolation step for an interleaved pair. Each phase's sum
// still runs over k in order; the phases advance together so that their
// additions overlap rather than wait on one another.
template <int factor>
void upsamplePhases (const double* newest, const double* phaseTaps, const int* phaseCounts, int phaseLength,
                     double* outLeft, double* outRight)
{
    double left[factor] {}, right[factor] {};
    const int common = sharedTapCount<factor> (phaseCounts, phaseLength);

    for (int k = 0; k < common; ++k)
    {
        const double l = newest[-2 * k], r = newest[-2 * k + 1];
#pragma GCC unroll 8
        for (int p = 0; p < factor; ++p)
        {
            const double tap = phaseTaps[p * phaseLength + k];
            left[p] += l * tap;
            right[p] += r * tap;
        }
    }

    finishPhases<factor> (newest, phaseTaps, phaseCounts, phaseLength, common, left, right, outLeft, outRight);
}

#if TARVEL_WIDE_VECTORS
// The same sums with four phases per 256-bit vector, taps read in [k][phase] order.
// Each phase still adds its products in k order, so the bits are the same.
template <int factor>
TARVEL_WIDE_TARGET void upsamplePhasesWide (const double* newest, const double* phaseTaps, const double* tapsByPosition,
                                            const int* phaseCounts, int phaseLength, double* outLeft, double* outRight)
{
    static_assert (factor % 4 == 0, "four phases per vector");
    constexpr int vectors = factor / 4;
    DoubleQuad left[vectors], right[vectors];
    for (int v = 0; v < vectors; ++v)
        left[v] = right[v] = quadZero();

    const int common = sharedTapCount<factor> (phaseCounts, phaseLength);

    for (int k = 0; k < common; ++k)
    {
        const DoubleQuad l = quadBroadcast (newest - 2 * k);
        const DoubleQuad r = quadBroadcast (newest - 2 * k + 1);
#pragma GCC unroll 2
        for (int v = 0; v < vectors; ++v)
        {
            const DoubleQuad taps = quadLoad (tapsByPosition + k * factor + 4 * v);
            left[v] = quadAdd (left[v], quadMul (l, taps));
            right[v] = quadAdd (right[v], quadMul (r, taps));
        }
    }

    double sumLeft[factor], sumRight[factor];
    for (int v = 0; v < vectors; ++v)
    {
        quadStore (sumLeft + 4 * v, left[v]);
        quadStore (sumRight + 4 * v, right[v]);
    }
    quadsDone();

    finishPhases<factor> (newest, phaseTaps, phaseCounts, phaseLength, common, sumLeft, sumRight, outLeft, outRight);
}

// Two consecutive inputs' phases at once: `newest` is the later input's window, the
// earlier one's is a pair older. Each input's sums run as in upsamplePhasesWide;
// the two inputs' sums are independent, so their additions overlap rather than
// wait on one another.
template <int factor>
TARVEL_WIDE_TARGET void upsampleTwoPhasesWide (const double* newest, const double* phaseTaps, const double* tapsByPosition,
                                               const int* phaseCounts, int phaseLength, double* const* out) noexcept
{
    static_assert (factor % 4 == 0, "four phases per vector");
    constexpr int vectors = factor / 4;
    DoubleQuad left[2][vectors], right[2][vectors];
    for (int i = 0; i < 2; ++i)
        for (int v = 0; v < vectors; ++v)
            left[i][v] = right[i][v] = quadZero();

    const int common = sharedTapCount<factor> (phaseCounts, phaseLength);

    for (int k = 0; k < common; ++k)
    {
        const DoubleQuad l0 = quadBroadcast (newest - 2 * k - 2), r0 = quadBroadcast (newest - 2 * k - 1);
        const DoubleQuad l1 = quadBroadcast (newest - 2 * k), r1 = quadBroadcast (newest - 2 * k + 1);
#pragma GCC unroll 2
        for (int v = 0; v < vectors; ++v)
        {
            const DoubleQuad taps = quadLoad (tapsByPosition + k * factor + 4 * v);
            left[0][v] = quadAdd (left[0][v], quadMul (l0, taps));
            right[0][v] = quadAdd (right[0][v], quadMul (r0, taps));
            left[1][v] = quadAdd (left[1][v], quadMul (l1, taps));
            right[1][v] = quadAdd (right[1][v], quadMul (r1, taps));
        }
    }

    double sumLeft[2][factor], sumRight[2][factor];
    for (int i = 0; i < 2; ++i)
        for (int v = 0; v < vectors; ++v)
        {
            quadStore (sumLeft[i] + 4 * v, left[i][v]);
            quadStore (sumRight[i] + 4 * v, right[i][v]);
        }
    quadsDone();

    for (int i = 0; i < 2; ++i)
        finishPhases<factor> (newest - 2 * (1 - i), phaseTaps, phaseCounts, phaseLength, common, sumLeft[i],
                              sumRight[i], out[2 * i], out[2 * i + 1]);
}
#endif
} // namespace

const double* FirResampler::pushPair (double xLeft, double xRight) noexcept
{
    upPosition = upPosition + 1 < upLength ? upPosition + 1 : 0;
    double* history = upHistory.data();
    history[2 * upPosition] = history[2 * (upPosition + upLength)] = xLeft;
    history[2 * upPosition + 1] = history[2 * (upPosition + upLength) + 1] = xRight;
    return history + 2 * (upPosition + upLength);
}

void FirResampler::upsampleTwoPairs (const double* x, double* const* out)
{
#if TARVEL_WIDE_VECTORS
    if (hasWideVectors() && ! narrowOnly && phaseLength > 0 && (factor == 4 || factor == 8))
    {
        (void) pushPair (x[0], x[1]);
        const double* newest = pushPair (x[2], x[3]);
        if (factor == 4)
            upsampleTwoPhasesWide<4> (newest, phaseTaps.data(), tapsByPosition.data(), phaseCounts.data(), phaseLength, out);
        else
            upsampleTwoPhasesWide<8> (newest, phaseTaps.data(), tapsByPosition.data(), phaseCounts.data(), phaseLength, out);
        return;
    }
#endif
    upsamplePair (x[0], x[1], out[0], out[1]);
    upsamplePair (x[2], x[3], out[2], out[3]);
}

void FirResampler::upsamplePair (double xLeft, double xRight, double* outLeft, double* outRight)
{
    if (factor == 1 || phaseLength == 0)
    {
        outLeft[0] = xLeft;
        outRight[0] = xRight;
        return;
    }

    const double* newest = pushPair (xLeft, xRight);

#if TARVEL_WIDE_VECTORS
    if (hasWideVectors() && ! narrowOnly)
    {
        switch (factor)
        {
            case 4: upsamplePhasesWide<4> (newest, phaseTaps.data(), tapsByPosition.data(), phaseCounts.data(), phaseLength, outLeft, outRight); return;
            case 8: upsamplePhasesWide<8> (newest, phaseTaps.data(), tapsByPosition.data(), phaseCounts.data(), phaseLength, outLeft, outRight); return;
            default: break;
        }
    }
#endif

    switch (factor)
    {
        case 2: upsamplePhases<2> (newest, phaseTaps.data(), phaseCounts.data(), phaseLength, outLeft, outRight); return;
        case 4: upsamplePhases<4> (newest, phaseTaps.data(), phaseCounts.data(), phaseLength, outLeft, outRight); return;
        case 8: upsamplePhases<8> (newest, phaseTaps.data(), phaseCounts.data(), phaseLength, outLeft, outRight); return;
        default: break;
    }

    const double gain = (double) factor;

    for (int p = 0; p < factor; ++p)
    {
        const double* taps = phaseTaps.data() + p * phaseLength;
        const int count = phaseCounts[(size_t) p];
        double sumLeft = 0.0, sumRight = 0.0;

        for (int k = 0; k < count; ++k)
        {
            sumLeft += newest[-2 * k] * taps[k];
            sumRight += newest[-2 * k + 1] * taps[k];
        }

        outLeft[p] = gain * sumLeft;
        outRight[p] = gain * sumRight;
    }
}

double FirResampler::downsample (const double* in)
{
    if (factor == 1 || tapCount == 0)
        return in[0];

    double* history = downHistory.data();
    const double* taps = design->taps.data();
    double y = 0.0;

    for (int i = 0; i < factor; ++i)
    {
        downPosition = downPosition + 1 < downLength ? downPosition + 1 : 0;
        history[downPosition] = history[downPosition + downLength] = in[i];

        if (i == 0)
        {
            const double* newest = history + downPosition + downLength;

            for (int k = 0; k < tapCount; ++k)
                y += newest[-k] * taps[k];
        }
    }

    return y;
}

void FirResampler::downsamplePair (const double* inLeft, const double* inRight, double& outLeft, double& outRight)
{
    if (factor == 1 || tapCount == 0)
    {
        outLeft = inLeft[0];
        outRight = inRight[0];
        return;
    }

    sumGroupStreams (pushGroupPairs (inLeft, inRight, 1), 1, &outLeft, &outRight);
}

//==============================================================================
namespace
{

// G outputs' sums side by side; each adds its products in tap order from 0.0, as
// the one-output form does.
template <int G>
void sumGroups (const double* history, const int* newest, const double* taps, int tapCount, double* out)
{
    double sums[G] {};

    for (int k = 0; k < tapCount; ++k)
    {
        const double tap = taps[k];
#pragma GCC unroll 8
        for (int g = 0; g < G; ++g)
            sums[g] += history[newest[g] - k] * tap;
    }

    for (int g = 0; g < G; ++g)
        out[g] = sums[g];
}

void sumAllGroups (const double* history, const int* newest, int groups, const double* taps, int tapCount, double* out)
{
    int g = 0;
    for (; g + 8 <= groups; g += 8)
        sumGroups<8> (history, newest + g, taps, tapCount, out + g);
    for (; g + 4 <= groups; g += 4)
        sumGroups<4> (history, newest + g, taps, tapCount, out + g);
    for (; g < groups; ++g)
        sumGroups<1> (history, newest + g, taps, tapCount, out + g);
}
} // namespace

void FirResampler::downsampleBlock (const double* in, int groups, double* out)
{
    if (factor == 1 || tapCount == 0 || groups > std::min (blockGroups, blockCapacity))
    {
        for (int g = 0; g < groups; ++g)
            out[g] = downsample (in + g * factor);
        return;
    }

    double* history = downHistory.data();
    int newest[blockCapacity];

    for (int g = 0; g < groups; ++g)
    {
        for (int i = 0; i < factor; ++i)
        {
            downPosition = downPosition + 1 < downLength ? downPosition + 1 : 0;
            history[downPosition] = history[downPosition + downLength] = in[g * factor + i];

            if (i == 0)
                newest[g] = downPosition + downLength;
        }
    }

    sumAllGroups (history, newest, groups, design->taps.data(), tapCount, out);
}

void FirResampler::downsamplePairBlock (const double* inLeft, const double* inRight, int groups,
                                        double* outLeft, double* outRight)
{
    if (factor == 1 || tapCount == 0 || groups > std::min (blockGroups, blockCapacity))
    {
        for (int g = 0; g < groups; ++g)
            downsamplePair (inLeft + g * factor, inRight + g * factor, outLeft[g], outRight[g]);
        return;
    }

    if (groups < 1)
        return;

    sumGroupStreams (pushGroupPairs (inLeft, inRight, groups), groups, outLeft, outRight);
}

//==============================================================================
// The pair's decimation history: for channel c and input phase i (the input's
// place in its group), ring (c, i) holds that input of every group, mirrored at
// + streamLength. Group G's output takes tap k = q factor + r from input G factor - k:
// phase 0 of group G - q when r is 0, else phase factor - r of group G - q - 1.
// Ring (c, i) starts at (c factor + i) 2 streamLength.
int FirResampler::pushGroupPairs (const double* inLeft, const double* inRight, int groups) noexcept
{
    double* const base = downHistory.data();
    const std::ptrdiff_t stride = 2 * streamLength, rightRings = (std::ptrdiff_t) factor * stride;
    int first = -1;
    for (int g = 0; g < groups; ++g, inLeft += factor, inRight += factor)
    {
        downPosition = downPosition + 1 < streamLength ? downPosition + 1 : 0;
        if (g == 0)
            first = downPosition;
        double* left = base + downPosition;
        for (int i = 0; i < factor; ++i, left += stride)
        {
            left[0] = left[streamLength] = inLeft[i];
            left[rightRings] = left[rightRings + streamLength] = inRight[i];
        }
    }
    return first;
}

namespace
{
// Where tap k's inputs for the groups from ring place `first` on start, in the
// history of the left channel's rings.
struct TapWindow
{
    const FirResampler::TapPlace* places;
    int streamLength, first;

    const double* inputs (const double* history, int k) const noexcept
    {
        int start = first - places[k].back;
        if (start < 0)
            start += streamLength;
        return history + places[k].ring + start;
    }
};

// 2 V groups' sums per channel side by side, two groups per 128-bit vector; each
// adds its products in tap order from 0.0, as the one-group form does.
template <int V>
void sumStreamPairs (const double* history, int rightOffset, TapWindow w, const double* taps, int tapCount,
                     double* outLeft, double* outRight) noexcept
{
    DoublePair left[V], right[V];
    // Every loop over v unrolled, so that the sums live in registers: a loop left
    // rolled makes GCC store them to the stack on every tap.
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v)
        left[v] = right[v] = pairZero();

    for (int k = 0; k < tapCount; ++k)
    {
        const double* x = w.inputs (history, k);
        const DoublePair tap = pairBroadcast (taps[k]);
#pragma GCC unroll 8
        for (int v = 0; v < V; ++v)
        {
            left[v] = pairAdd (left[v], pairMul (pairLoad (x + 2 * v), tap));
            right[v] = pairAdd (right[v], pairMul (pairLoad (x + rightOffset + 2 * v), tap));
        }
    }

#pragma GCC unroll 8
    for (int v = 0; v < V; ++v)
    {
        pairStore (outLeft + 2 * v, left[v]);
        pairStore (outRight + 2 * v, right[v]);
    }
}

void sumStreamOne (const double* history, int rightOffset, TapWindow w, const double* taps, int tapCount,
                   double* outLeft, double* outRight) noexcept
{
    double left = 0.0, right = 0.0;
    for (int k = 0; k < tapCount; ++k)
    {
        const double* x = w.inputs (history, k);
        left += x[0] * taps[k];
        right += x[rightOffset] * taps[k];
    }
    *outLeft = left;
    *outRight = right;
}

#if TARVEL_WIDE_VECTORS
// As sumStreamPairs with four groups per 256-bit vector.
template <int V>
TARVEL_WIDE_TARGET void sumStreamQuads (const double* history, int rightOffset, TapWindow w, const double* taps,
                                        int tapCount, double* outLeft, double* outRight) noexcept
{
    DoubleQuad left[V], right[V];
    // Every loop over v unrolled, so that the sums live in registers: a loop left
    // rolled makes GCC store them to the stack on every tap.
#pragma GCC unroll 4
    for (int v = 0; v < V; ++v)
        left[v] = right[v] = quadZero();

    for (int k = 0; k < tapCount; ++k)
    {
        const double* x = w.inputs (history, k);
        const DoubleQuad tap = quadBroadcast (taps + k);
#pragma GCC unroll 4
        for (int v = 0; v < V; ++v)
        {
            left[v] = quadAdd (left[v], quadMul (quadLoad (x + 4 * v), tap));
            right[v] = quadAdd (right[v], quadMul (quadLoad (x + rightOffset + 4 * v), tap));
        }
    }

#pragma GCC unroll 4
    for (int v = 0; v < V; ++v)
    {
        quadStore (outLeft + 4 * v, left[v]);
        quadStore (outRight + 4 * v, right[v]);
    }
    quadsDone();
}
#endif
} // namespace

void FirResampler::sumGroupStreams (int first, int groups, double* outLeft, double* outRight) noexcept
{
    const double* history = downHistory.data();
    const double* taps = design->taps.data();
    const int rightOffset = 2 * streamLength * factor;
    TapWindow w { tapPlaces.data(), streamLength, first };
    int g = 0;
    auto advance = [&] (int n) {
        g += n;
        w.first = w.first + n < streamLength ? w.first + n : w.first + n - streamLength;
    };

#if TARVEL_WIDE_VECTORS
    if (hasWideVectors() && ! narrowOnly)
    {
        while (g + 16 <= groups)
        {
            sumStreamQuads<4> (history, rightOffset, w, taps, tapCount, outLeft + g, outRight + g);
            advance (16);
        }
        while (g + 4 <= groups)
        {
            sumStreamQuads<1> (history, rightOffset, w, taps, tapCount, outLeft + g, outRight + g);
            advance (4);
        }
    }
#endif

    while (g + 8 <= groups)
    {
        sumStreamPairs<4> (history, rightOffset, w, taps, tapCount, outLeft + g, outRight + g);
        advance (8);
    }
    while (g + 2 <= groups)
    {
        sumStreamPairs<1> (history, rightOffset, w, taps, tapCount, outLeft + g, outRight + g);
        advance (2);
    }
    while (g < groups)
    {
        sumStreamOne (history, rightOffset, w, taps, tapCount, outLeft + g, outRight + g);
        advance (1);
    }
}

} // namespace tarvengine
