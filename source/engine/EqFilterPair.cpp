/*
 * Steps two channels of the seven-state economy network filter at once. makeEqFilterPairKernel
 * copies a filter's coefficients into duplicated lanes and a row-pair layout. processEqFilterPair
 * then picks on each call the 256-bit form when the processor has it, or else the 128-bit form
 * (the scalar lane-by-lane form when built without vectors). Each form updates the interleaved
 * states and previous inputs in place. The step reads only the kernel, so a changed filter needs a
 * new kernel.
 */
#include "engine/EqFilterPair.h"

#include "circuit/VectorSupport.h"

using namespace tarvcircuit;

namespace tarvengine
{

void makeEqFilterPairKernel (const EqNetworkFilter& f, EqFilterPairKernel& kernel) noexcept
{
    // Lanes 2i and 2i + 1 hold the same value, so one pair load multiplies both channels by the
    // same coefficient.
    for (int i = 0; i < 49; ++i)
        kernel.ad[2 * i] = kernel.ad[2 * i + 1] = f.ad[(size_t) i];

    for (int i = 0; i < 7; ++i)
    {
        kernel.bd[2 * i] = kernel.bd[2 * i + 1] = f.bd[(size_t) i];
        kernel.cd[2 * i] = kernel.cd[2 * i + 1] = f.cd[(size_t) i];
    }

    kernel.dd[0] = kernel.dd[1] = f.dd;

    for (int r = 0; r < 4; ++r)
    {
        for (int j = 0; j < 7; ++j)
        {
            // Row 2r + 1 reaches 7 at r = 3, past the last row, so that quarter is filled with
            // zeros; stepWide never reads the row it produces.
            const double upper = 2 * r + 1 < 7 ? f.ad[(size_t) (7 * (2 * r + 1) + j)] : 0.0;
            double* quad = kernel.adQuad + 4 * (7 * r + j);
            quad[0] = quad[1] = f.ad[(size_t) (7 * (2 * r) + j)];
            quad[2] = quad[3] = upper;
        }

        const double upper = 2 * r + 1 < 7 ? f.bd[(size_t) (2 * r + 1)] : 0.0;
        kernel.bdQuad[4 * r] = kernel.bdQuad[4 * r + 1] = f.bd[(size_t) (2 * r)];
        kernel.bdQuad[4 * r + 2] = kernel.bdQuad[4 * r + 3] = upper;
    }
}

#if ! TARVEL_PAIR_VECTORS
namespace
{
// Without vectors: the one-channel recurrence written out for one lane of the pair.
double stepOneLane (const EqFilterPairKernel& k, EqFilterPairState& s, int lane, double in) noexcept
{
    // The input enters as the sum of the present and previous inputs, while previousInput keeps
    // the raw input, not this sum.
    const double drive = in + s.previousInput[lane];
    double next[7];
    for (int i = 0; i < 7; ++i)
    {
        double sum = 0.0;
        for (int j = 0; j < 7; ++j)
            sum += k.ad[2 * (7 * i + j)] * s.x[2 * j + lane];
        next[i] = sum + k.bd[2 * i] * drive;
    }

    double y = 0.0;
    for (int i = 0; i < 7; ++i)
    {
        y += k.cd[2 * i] * next[i];
        s.x[2 * i + lane] = next[i];
    }
    s.previousInput[lane] = in;
    return y + k.dd[0] * in;
}
} // namespace
#endif

void eqFilterPair::stepNarrow (const EqFilterPairKernel& k, EqFilterPairState& s,
                               double ua, double ub, double& ya, double& yb) noexcept
{
#if TARVEL_PAIR_VECTORS
    // The same operations in the same order as the one-channel step, lane by lane.
    DoublePair x[7];
#pragma GCC unroll 7
    // All old states are loaded before any is overwritten at the end, since each new state depends
    // on all seven.
    for (int j = 0; j < 7; ++j)
        x[j] = pairLoadAligned (s.x + 2 * j);

    const DoublePair u = pairOf (ua, ub);
    const DoublePair drive = pairAdd (u, pairLoadAligned (s.previousInput));

    // Each row's sum runs over j in order; the seven rows advance together so their
    // additions overlap instead of waiting on one another.
    DoublePair next[7];
#pragma GCC unroll 7
    for (int i = 0; i < 7; ++i)
        next[i] = pairZero();

#pragma GCC unroll 7
    for (int j = 0; j < 7; ++j)
    {
#pragma GCC unroll 7
        for (int i = 0; i < 7; ++i)
            next[i] = pairAdd (next[i], pairMul (pairLoadAligned (k.ad + 2 * (7 * i + j)), x[j]));
    }

#pragma GCC unroll 7
    // The input term is added after all seven state products, in the order stepOneLane uses, which
    // keeps the bits equal.
    for (int i = 0; i < 7; ++i)
        next[i] = pairAdd (next[i], pairMul (pairLoadAligned (k.bd + 2 * i), drive));

    DoublePair y = pairZero();
#pragma GCC unroll 7
    for (int i = 0; i < 7; ++i)
    {
        y = pairAdd (y, pairMul (pairLoadAligned (k.cd + 2 * i), next[i]));
        pairStoreAligned (s.x + 2 * i, next[i]);
    }

    pairStoreAligned (s.previousInput, u);
    // The feed-through term multiplies the present input only and is added after the state
    // outputs.
    y = pairAdd (y, pairMul (pairLoadAligned (k.dd), u));
    pairStoreLow (&ya, y);
    pairStoreHigh (&yb, y);
#else
    ya = stepOneLane (k, s, 0, ua);
    yb = stepOneLane (k, s, 1, ub);
#endif
}

//==============================================================================
#if TARVEL_WIDE_VECTORS
// Two rows of both channels per 256-bit vector; each row's sum still runs over j in
// order with the same products, and no multiply-add is fused, so the bits are those
// of the narrow form.
TARVEL_WIDE_TARGET
void eqFilterPair::stepWide (const EqFilterPairKernel& k, EqFilterPairState& s,
                             double ua, double ub, double& ya, double& yb) noexcept
{
    DoubleQuad x[7];
#pragma GCC unroll 7
    for (int j = 0; j < 7; ++j)
        x[j] = quadBroadcastPair (s.x + 2 * j);

    const DoublePair u = pairOf (ua, ub);
    const DoublePair drive = pairAdd (u, pairLoadAligned (s.previousInput));
    // The drive is repeated into both halves so it lines up with bdQuad's two rows.
    const DoubleQuad drive4 = quadBroadcastPair (drive);

    DoubleQuad rows[4];
#pragma GCC unroll 4
    for (int r = 0; r < 4; ++r)
        rows[r] = quadZero();

#pragma GCC unroll 7
    for (int j = 0; j < 7; ++j)
#pragma GCC unroll 4
        for (int r = 0; r < 4; ++r)
            rows[r] = quadAdd (rows[r], quadMul (quadLoad (k.adQuad + 4 * (7 * r + j)), x[j]));

#pragma GCC unroll 4
    for (int r = 0; r < 4; ++r)
        rows[r] = quadAdd (rows[r], quadMul (quadLoad (k.bdQuad + 4 * r), drive4));

    DoublePair y = pairZero();
#pragma GCC unroll 7
    for (int i = 0; i < 7; ++i)
    {
        // Row i sits in the low half of rows[i / 2] when i is even and in the high half when it is
        // odd: row 5 is the high half of rows[2].
        const DoublePair next = (i % 2 == 0) ? quadLowPair (rows[i / 2]) : quadHighPair (rows[i / 2]);
        y = pairAdd (y, pairMul (pairLoadAligned (k.cd + 2 * i), next));
        pairStoreAligned (s.x + 2 * i, next);
    }

    pairStoreAligned (s.previousInput, u);
    y = pairAdd (y, pairMul (pairLoadAligned (k.dd), u));
    pairStoreLow (&ya, y);
    pairStoreHigh (&yb, y);
    quadsDone();
}

bool eqFilterPair::wideVectorsAvailable() noexcept { return hasWideVectors(); }
#else
// When built without wide vectors, the wide form is the narrow one, and wideVectorsAvailable
// reports false.
void eqFilterPair::stepWide (const EqFilterPairKernel& k, EqFilterPairState& s,
                             double ua, double ub, double& ya, double& yb) noexcept
{
    stepNarrow (k, s, ua, ub, ya, yb);
}

bool eqFilterPair::wideVectorsAvailable() noexcept { return false; }
#endif

void processEqFilterPair (const EqFilterPairKernel& k, EqFilterPairState& s,
                          double ua, double ub, double& ya, double& yb) noexcept
{
    // Checked on every sample; both forms give the same bits, so a processor with or without
    // 256-bit vectors produces the same output.
    if (eqFilterPair::wideVectorsAvailable())
        eqFilterPair::stepWide (k, s, ua, ub, ya, yb);
    else
        eqFilterPair::stepNarrow (k, s, ua, ub, ya, yb);
}

} // namespace tarvengine
