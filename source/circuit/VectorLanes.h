// Two- and four-lane vector types of doubles and their one-instruction operations.
#pragma once

// The one place that speaks the processor's vector instructions. A pair holds
// two doubles (two channels, or two entries stored once per lane); a quad holds
// four. TwinLane, at the end, is the same pair written with arithmetic
// operators, for code that runs one template over a double and a pair. Each function is one instruction, so a kernel written with them runs
// exactly the IEEE operations, in the order, that its scalar form states.
//
// Quads are 256-bit and exist only where the compiler can target them; a
// function that uses them is marked TARVEL_WIDE_TARGET and is called only when
// the processor has them (see hasWideVectors()). Pair functions are usable from
// both plain and wide functions.

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define TARVEL_WIDE_VECTORS 1
#define TARVEL_WIDE_TARGET __attribute__ ((target ("avx")))
// The three-operand encoding for scalar and pair code, kept to the vectors the
// plain form uses: left free to join values into 256-bit vectors, the
// compiler stored them that way and read them back in halves (and the
// reverse), each read waiting for its store to reach the cache; the Newton
// residual ran a quarter slower on fewer instructions.
#define TARVEL_WIDE_PAIRS __attribute__ ((target ("avx,prefer-vector-width=128")))
#else
#define TARVEL_WIDE_VECTORS 0
#define TARVEL_WIDE_TARGET
#define TARVEL_WIDE_PAIRS
#endif

#if defined(__SSE2__)
#define TARVEL_PAIR_VECTORS 1
#include <emmintrin.h>
#else
#define TARVEL_PAIR_VECTORS 0
#endif

#if TARVEL_WIDE_VECTORS
#include <immintrin.h>
#endif

#include <cstring>

namespace tarvcircuit
{

#if defined(__GNUC__)
#define TARVEL_LANE_INLINE inline __attribute__ ((always_inline))
#else
#define TARVEL_LANE_INLINE inline
#endif

// Kept out of line: each encoding of a lane kernel is one function, and a
// rarely run one does not grow (and move) the code of its callers.
#if defined(__GNUC__)
#define TARVEL_NOINLINE __attribute__ ((noinline))
#else
#define TARVEL_NOINLINE
#endif

#if TARVEL_PAIR_VECTORS
using DoublePair = __m128d;

TARVEL_LANE_INLINE DoublePair pairZero() noexcept { return _mm_setzero_pd(); }
TARVEL_LANE_INLINE DoublePair pairOf (double low, double high) noexcept { return _mm_set_pd (high, low); }
TARVEL_LANE_INLINE DoublePair pairBroadcast (double x) noexcept { return _mm_set1_pd (x); }

// Loads and stores of two consecutive doubles; the aligned forms need 16-byte alignment.
TARVEL_LANE_INLINE DoublePair pairLoad (const double* two) noexcept { return _mm_loadu_pd (two); }
TARVEL_LANE_INLINE DoublePair pairLoadAligned (const double* two) noexcept { return _mm_load_pd (two); }
TARVEL_LANE_INLINE void pairStore (double* two, DoublePair p) noexcept { _mm_storeu_pd (two, p); }
TARVEL_LANE_INLINE void pairStoreAligned (double* two, DoublePair p) noexcept { _mm_store_pd (two, p); }
TARVEL_LANE_INLINE void pairStoreLow (double* one, DoublePair p) noexcept { _mm_storel_pd (one, p); }
TARVEL_LANE_INLINE void pairStoreHigh (double* one, DoublePair p) noexcept { _mm_storeh_pd (one, p); }

TARVEL_LANE_INLINE DoublePair pairAdd (DoublePair a, DoublePair b) noexcept { return _mm_add_pd (a, b); }
TARVEL_LANE_INLINE DoublePair pairSub (DoublePair a, DoublePair b) noexcept { return _mm_sub_pd (a, b); }
TARVEL_LANE_INLINE DoublePair pairMul (DoublePair a, DoublePair b) noexcept { return _mm_mul_pd (a, b); }
TARVEL_LANE_INLINE DoublePair pairDiv (DoublePair a, DoublePair b) noexcept { return _mm_div_pd (a, b); }

// |a| and the larger of a and b per lane (b where either is not a number): exact, as their scalar forms are.
TARVEL_LANE_INLINE DoublePair pairAbs (DoublePair a) noexcept { return _mm_andnot_pd (_mm_set1_pd (-0.0), a); }
TARVEL_LANE_INLINE DoublePair pairMax (DoublePair a, DoublePair b) noexcept { return _mm_max_pd (a, b); }

// The lanes where a >= b does not hold (not a number included), as bits: 1 the low lane, 2 the high one.
TARVEL_LANE_INLINE int pairNotAtLeast (DoublePair a, DoublePair b) noexcept
{
    return _mm_movemask_pd (_mm_cmpnge_pd (a, b));
}

// The low lanes of a and b as a pair, and their high lanes.
TARVEL_LANE_INLINE DoublePair pairLows (DoublePair a, DoublePair b) noexcept { return _mm_unpacklo_pd (a, b); }
TARVEL_LANE_INLINE DoublePair pairHighs (DoublePair a, DoublePair b) noexcept { return _mm_unpackhi_pd (a, b); }
TARVEL_LANE_INLINE double pairLow (DoublePair p) noexcept { return _mm_cvtsd_f64 (p); }
TARVEL_LANE_INLINE double pairHigh (DoublePair p) noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (p, p)); }

// The low 32 bits of each lane's bit pattern.
TARVEL_LANE_INLINE unsigned pairLowBitsOfLow (DoublePair p) noexcept { return (unsigned) _mm_cvtsi128_si32 (_mm_castpd_si128 (p)); }
TARVEL_LANE_INLINE unsigned pairLowBitsOfHigh (DoublePair p) noexcept
{
    return (unsigned) _mm_cvtsi128_si32 (_mm_castpd_si128 (_mm_unpackhi_pd (p, p)));
}

// Per lane, the bit patterns as 64-bit integers: a + (b << shift).
TARVEL_LANE_INLINE DoublePair pairBitsPlusShifted (DoublePair a, DoublePair b, int shift) noexcept
{
    return _mm_castsi128_pd (_mm_add_epi64 (_mm_castpd_si128 (a), _mm_slli_epi64 (_mm_castpd_si128 (b), shift)));
}
#endif

#if TARVEL_WIDE_VECTORS
using DoubleQuad = __m256d;

TARVEL_WIDE_TARGET TARVEL_LANE_INLINE DoubleQuad quadZero() noexcept { return _mm256_setzero_pd(); }
TARVEL_WIDE_TARGET TARVEL_LANE_INLINE DoubleQuad quadBroadcast (const double* one) noexcept { return _mm256_broadcast_sd (one); }

// Two consecutive doubles repeated: { two[0], two[1], two[0], two[1] }.
TARVEL_WIDE_TARGET TARVEL_LANE_INLINE DoubleQuad quadBroadcastPair (const double* two) noexcept
{
    return _mm256_broadcast_pd (reinterpret_cast<const __m128d*> (two));
}

TARVEL_WIDE_TARGET TARVEL_LANE_INLINE DoubleQuad quadBroadcastPair (const DoublePair& p) noexcept { return _mm256_broadcast_pd (&p); }
TARVEL_WIDE_TARGET TARVEL_LANE_INLINE DoubleQuad quadLoad (const double* four) noexcept { return _mm256_loadu_pd (four); }
TARVEL_WIDE_TARGET TARVEL_LANE_INLINE void quadStore (double* four, DoubleQuad q) noexcept { _mm256_storeu_pd (four, q); }
TARVEL_WIDE_TARGET TARVEL_LANE_INLINE DoublePair quadLowPair (DoubleQuad q) noexcept { return _mm256_castpd256_pd128 (q); }
TARVEL_WIDE_TARGET TARVEL_LANE_INLINE DoublePair quadHighPair (DoubleQuad q) noexcept { return _mm256_extractf128_pd (q, 1); }

TARVEL_WIDE_TARGET TARVEL_LANE_INLINE DoubleQuad quadAdd (DoubleQuad a, DoubleQuad b) noexcept { return _mm256_add_pd (a, b); }
TARVEL_WIDE_TARGET TARVEL_LANE_INLINE DoubleQuad quadMul (DoubleQuad a, DoubleQuad b) noexcept { return _mm256_mul_pd (a, b); }

// Ends a run of wide instructions so that the narrow code after it pays no
// transition penalty.
TARVEL_WIDE_TARGET TARVEL_LANE_INLINE void quadsDone() noexcept { _mm256_zeroupper(); }
#endif

//==============================================================================
// Two doubles that go through every operation side by side: the two channels
// of the amplifier's two-channel sample. Each lane sees exactly the IEEE
// operation its scalar form would, so results are bit for bit the scalar
// ones; with GCC and Clang the pair is one SIMD register.
#if defined(__GNUC__)
typedef double TwinLane __attribute__ ((vector_size (16)));

inline TwinLane makeTwin (double a, double b) noexcept { return TwinLane { a, b }; }
inline double laneOf (const TwinLane& t, int lane) noexcept { return t[lane]; }
#else
struct TwinLane
{
    double lane[2];
};

inline TwinLane makeTwin (double a, double b) noexcept { return TwinLane { { a, b } }; }
inline double laneOf (const TwinLane& t, int lane) noexcept { return t.lane[lane]; }
inline TwinLane operator+ (TwinLane x, TwinLane y) noexcept { return makeTwin (x.lane[0] + y.lane[0], x.lane[1] + y.lane[1]); }
inline TwinLane operator- (TwinLane x, TwinLane y) noexcept { return makeTwin (x.lane[0] - y.lane[0], x.lane[1] - y.lane[1]); }
inline TwinLane operator* (TwinLane x, TwinLane y) noexcept { return makeTwin (x.lane[0] * y.lane[0], x.lane[1] * y.lane[1]); }
inline TwinLane& operator+= (TwinLane& x, TwinLane y) noexcept { return x = x + y; }
#endif

// Two consecutive doubles (an entry stored once per lane) as a pair.
inline TwinLane loadTwin (const double* twoValues) noexcept
{
    TwinLane t;
    std::memcpy (&t, twoValues, sizeof (t));
    return t;
}

inline void storeTwin (double* twoValues, const TwinLane& t) noexcept { std::memcpy (twoValues, &t, sizeof (t)); }

} // namespace tarvcircuit
