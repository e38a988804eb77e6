#include "processor/EqFilterPair.h"

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

void processEqFilterPair (const EqNetworkFilter& f, EqFilterState& a, EqFilterState& b,
                          double ua, double ub, double& ya, double& yb) noexcept
{
   #if defined(__SSE2__)
    // The same operations in the same order as the one-channel step, lane by lane.
    __m128d x[7];
    for (int j = 0; j < 7; ++j)
        x[j] = _mm_set_pd (b.x[(size_t) j], a.x[(size_t) j]);

    const __m128d drive = _mm_add_pd (_mm_set_pd (ub, ua), _mm_set_pd (b.previousInput, a.previousInput));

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
            next[i] = _mm_add_pd (next[i], _mm_mul_pd (_mm_set1_pd (f.ad[(size_t) (7 * i + j)]), x[j]));
    }

   #pragma GCC unroll 7
    for (int i = 0; i < 7; ++i)
        next[i] = _mm_add_pd (next[i], _mm_mul_pd (_mm_set1_pd (f.bd[(size_t) i]), drive));

    __m128d y = _mm_setzero_pd();
   #pragma GCC unroll 7
    for (int i = 0; i < 7; ++i)
    {
        y = _mm_add_pd (y, _mm_mul_pd (_mm_set1_pd (f.cd[(size_t) i]), next[i]));
        _mm_storel_pd (&a.x[(size_t) i], next[i]);
        _mm_storeh_pd (&b.x[(size_t) i], next[i]);
    }

    a.previousInput = ua;
    b.previousInput = ub;
    y = _mm_add_pd (y, _mm_mul_pd (_mm_set1_pd (f.dd), _mm_set_pd (ub, ua)));
    _mm_storel_pd (&ya, y);
    _mm_storeh_pd (&yb, y);
   #else
    ya = EqNetworkFilter::processSample (f, a, ua);
    yb = EqNetworkFilter::processSample (f, b, ub);
   #endif
}
