/*
 * Advances a seven-state linear filter for two channels at once with shared coefficients.
 * makeEqFilterPairKernel copies an EqNetworkFilter's matrices into the kernel twice over: each
 * coefficient paired for two-lane vectors, and in quads joining adjacent rows for four-lane
 * vectors. Each step drives the state with the input plus the previous input, stores the new
 * state, and outputs C times the new state plus D times the input. processEqFilterPair picks the
 * wide or narrow step.
 */
#include "processor/engine/EqFilterPair.h"

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

#include "processor/engine/VectorSupport.h"

#if TARVEL_WIDE_VECTORS
 #include <immintrin.h>
#endif

void makeEqFilterPairKernel (const EqNetworkFilter& f, EqFilterPairKernel& kernel) noexcept
{
    // Each coefficient is stored twice, for lanes a and b, so one two-lane load multiplies both
    // channels' states.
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
            // Rows pair as 0–1, 2–3, 4–5 and 6 with zeros, so for r = 3 the upper half is 0.
            const double upper = 2 * r + 1 < 7 ? f.ad[(size_t) (7 * (2 * r + 1) + j)] : 0.0;
            // Quad for row pair r, column j: [A(2r,j), A(2r,j), A(2r+1,j), A(2r+1,j)], two rows
            // for both channels.
            double* quad = kernel.adQuad + 4 * (7 * r + j);
            quad[0] = quad[1] = f.ad[(size_t) (7 * (2 * r) + j)];
            quad[2] = quad[3] = upper;
        }

        const double upper = 2 * r + 1 < 7 ? f.bd[(size_t) (2 * r + 1)] : 0.0;
        kernel.bdQuad[4 * r] = kernel.bdQuad[4 * r + 1] = f.bd[(size_t) (2 * r)];
        kernel.bdQuad[4 * r + 2] = kernel.bdQuad[4 * r + 3] = upper;
    }
}

void eqfilterpair::stepNarrow (const EqFilterPairKernel& k, EqFilterPairState& s,
                               double ua, double ub, double& ya, double& yb) noexcept
{
   #if defined(__SSE2__)
    // The same operations in the same order as the one-channel step, lane by lane.
    __m128d x[7];
   #pragma GCC unroll 7
    // _mm_load_pd and _mm_store_pd need 16-byte aligned addresses, so s.x, s.previousInput and the
    // kernel's pair arrays must be aligned.
    for (int j = 0; j < 7; ++j)
        x[j] = _mm_load_pd (s.x + 2 * j);

    // _mm_set_pd takes the high lane first, so channel a is the low lane and b the high one,
    // matching the interleaved state s.x[2*j + lane].
    const __m128d u = _mm_set_pd (ub, ua);
    const __m128d drive = _mm_add_pd (u, _mm_load_pd (s.previousInput));

    // Each row's sum runs over j in order; the seven rows advance together so their
    // additions overlap instead of waiting on one another.
    __m128d next[7];
   #pragma GCC unroll 7
    for (int i = 0; i < 7; ++i)
        next[i] = _mm_setzero_pd();

   #pragma GCC unroll 7
    for (int j = 0; j < 7; ++j)
    {
       #pragma GCC unroll 7
        for (int i = 0; i < 7; ++i)
            next[i] = _mm_add_pd (next[i], _mm_mul_pd (_mm_load_pd (k.ad + 2 * (7 * i + j)), x[j]));
    }

   #pragma GCC unroll 7
    for (int i = 0; i < 7; ++i)
        next[i] = _mm_add_pd (next[i], _mm_mul_pd (_mm_load_pd (k.bd + 2 * i), drive));

    __m128d y = _mm_setzero_pd();
   #pragma GCC unroll 7
    for (int i = 0; i < 7; ++i)
    {
        y = _mm_add_pd (y, _mm_mul_pd (_mm_load_pd (k.cd + 2 * i), next[i]));
        // The state is overwritten only once every row has been summed from the old x held in
        // registers, since each row reads all seven old states.
        _mm_store_pd (s.x + 2 * i, next[i]);
    }

    _mm_store_pd (s.previousInput, u);
    y = _mm_add_pd (y, _mm_mul_pd (_mm_load_pd (k.dd), u));
    _mm_storel_pd (&ya, y);
    _mm_storeh_pd (&yb, y);
   #else
    // Without vectors: the one-channel recurrence written out for each lane.
    auto step = [&k, &s] (int lane, double in) {
        const double drive = in + s.previousInput[lane];
        // next is filled completely before s.x is overwritten, for the same reason as in the
        // vector form.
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
    };
    ya = step (0, ua);
    yb = step (1, ub);
   #endif
}

//==============================================================================
#if TARVEL_WIDE_VECTORS
// Two rows of both channels per 256-bit vector; each row's sum still runs over j in
// order with the same products, and no multiply-add is fused, so the bits are those
// of the narrow form.
TARVEL_WIDE_TARGET
void eqfilterpair::stepWide (const EqFilterPairKernel& k, EqFilterPairState& s,
                             double ua, double ub, double& ya, double& yb) noexcept
{
    __m256d x[7];
   #pragma GCC unroll 7
    // Each channel pair is broadcast to both halves, [xa, xb, xa, xb], to meet a quad's two rows.
    for (int j = 0; j < 7; ++j)
        x[j] = _mm256_broadcast_pd (reinterpret_cast<const __m128d*> (s.x + 2 * j));

    const __m128d u = _mm_set_pd (ub, ua);
    const __m128d drive = _mm_add_pd (u, _mm_load_pd (s.previousInput));
    const __m256d drive4 = _mm256_broadcast_pd (&drive);

    __m256d rows[4];
   #pragma GCC unroll 4
    for (int r = 0; r < 4; ++r)
        rows[r] = _mm256_setzero_pd();

   #pragma GCC unroll 7
    for (int j = 0; j < 7; ++j)
       #pragma GCC unroll 4
        for (int r = 0; r < 4; ++r)
            rows[r] = _mm256_add_pd (rows[r], _mm256_mul_pd (_mm256_loadu_pd (k.adQuad + 4 * (7 * r + j)), x[j]));

   #pragma GCC unroll 4
    for (int r = 0; r < 4; ++r)
        rows[r] = _mm256_add_pd (rows[r], _mm256_mul_pd (_mm256_loadu_pd (k.bdQuad + 4 * r), drive4));

    __m128d y = _mm_setzero_pd();
   #pragma GCC unroll 7
    for (int i = 0; i < 7; ++i)
    {
        // Row i sits in the low half of rows[i/2] when i is even and in the high half when odd;
        // the padded eighth row in rows[3] is computed but never read.
        const __m128d next = (i % 2 == 0) ? _mm256_castpd256_pd128 (rows[i / 2]) : _mm256_extractf128_pd (rows[i / 2], 1);
        y = _mm_add_pd (y, _mm_mul_pd (_mm_load_pd (k.cd + 2 * i), next));
        _mm_store_pd (s.x + 2 * i, next);
    }

    _mm_store_pd (s.previousInput, u);
    y = _mm_add_pd (y, _mm_mul_pd (_mm_load_pd (k.dd), u));
    _mm_storel_pd (&ya, y);
    _mm_storeh_pd (&yb, y);
    // Clearing the upper register halves before returning avoids the cost of switching from
    // 256-bit to SSE instructions.
    _mm256_zeroupper();
}

bool eqfilterpair::wideVectorsAvailable() noexcept { return hasWideVectors(); }
#else
void eqfilterpair::stepWide (const EqFilterPairKernel& k, EqFilterPairState& s,
                             double ua, double ub, double& ya, double& yb) noexcept
{
    // Without wide vectors in the build, stepWide is the narrow step, so callers may name either.
    stepNarrow (k, s, ua, ub, ya, yb);
}

bool eqfilterpair::wideVectorsAvailable() noexcept { return false; }
#endif

void processEqFilterPair (const EqFilterPairKernel& k, EqFilterPairState& s,
                          double ua, double ub, double& ya, double& yb) noexcept
{
    // The choice is made on every call, and each call advances one sample per channel.
    if (eqfilterpair::wideVectorsAvailable())
        eqfilterpair::stepWide (k, s, ua, ub, ya, yb);
    else
        eqfilterpair::stepNarrow (k, s, ua, ub, ya, yb);
}
