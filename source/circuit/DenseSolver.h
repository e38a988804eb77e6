#pragma once

#include "circuit/ComplexMath.h"
#include "circuit/VectorLanes.h"

#include <array>
#include <cmath>
#include <complex>
#include <cstddef>

namespace tarvcircuit
{

// Gaussian elimination with partial pivoting for the small dense systems of
// the circuit model, sized at compile time so that nothing is allocated.
//
// A is N x N and B is N x K, both row-major and both owned by the caller; on
// success B holds X with A * X = B and A holds the eliminated matrix. An
// exactly zero pivot stops the solve with SolveStatus::singular and leaves A
// and B half-eliminated: the caller keeps whatever it had before. Nothing is
// thrown, because these run on the audio thread inside per-sample solves.
// NaNs and infinities are not looked for and flow through into X.

enum class SolveStatus
{
    solved,
    singular
};

// The text a message-thread interface shows when it has to report the failure.
inline constexpr const char* singularMatrixMessage = "matrice singuli\xc3\xa8re";

namespace detail
{
inline double magnitude (double x) noexcept { return std::abs (x); }
inline double magnitude (std::complex<double> x) noexcept { return complexMagnitude (x); }

inline bool isZero (double x) noexcept { return x == 0.0; }
inline bool isZero (std::complex<double> x) noexcept { return x.real() == 0.0 && x.imag() == 0.0; }

inline double multiply (double x, double y) noexcept { return x * y; }
inline std::complex<double> multiply (std::complex<double> x, std::complex<double> y) noexcept { return complexMultiply (x, y); }

inline double divide (double x, double y) noexcept { return x / y; }
inline std::complex<double> divide (std::complex<double> x, std::complex<double> y) noexcept { return complexDivide (x, y); }

// One right-hand side held as column N of an augmented N x (N + 1) matrix
// whose rows are reached through pointers, so that a row swap swaps two
// pointers. Entries below the diagonal are never read once their column is
// done, so they are not updated either; everything that is read goes through
// exactly the operations of the general form. Column k alone:
template <int N, int k>
inline bool eliminateAugmentedColumnOnly (double** row) noexcept
{
    int pivotRow = k;
    double largest = std::abs (row[k][k]);
#pragma GCC unroll 32
    for (int i = k + 1; i < N; ++i)
    {
        const double m = std::abs (row[i][k]);
        if (m > largest)
        {
            largest = m;
            pivotRow = i;
        }
    }

    if (largest == 0.0)
        return false;

    if (pivotRow != k)
    {
        double* const t = row[k];
        row[k] = row[pivotRow];
        row[pivotRow] = t;
    }

    if constexpr (k < N - 1)
    {
        // A local copy of the pivot row tells the compiler that the row
        // updates cannot change it, so they can run two entries at a time.
        double pivotEntries[N + 1];
#pragma GCC unroll 32
        for (int j = k; j <= N; ++j)
            pivotEntries[j] = row[k][j];
        const double pivot = pivotEntries[k];
#pragma GCC unroll 32
        for (int i = k + 1; i < N; ++i)
        {
            double* const r = row[i];
            const double f = r[k] / pivot;
            if (f == 0.0)
                continue;

#pragma GCC unroll 32
            for (int j = k + 1; j <= N; ++j)
                r[j] -= f * pivotEntries[j];
        }
    }
    return true;
}

// Columns k .. N - 1.
template <int N, int k>
inline bool eliminateAugmentedColumn (double** row) noexcept
{
    if (! eliminateAugmentedColumnOnly<N, k> (row))
        return false;
    if constexpr (k < N - 1)
        return eliminateAugmentedColumn<N, k + 1> (row);
    else
        return true;
}

// Two independent systems, column by column in turn, so that their chains
// of divisions overlap; a system that meets a zero pivot drops out.
template <int N, int k>
inline void eliminateAugmentedColumnPair (double** rowA, double** rowB, bool& aliveA, bool& aliveB) noexcept
{
    if (aliveA)
        aliveA = eliminateAugmentedColumnOnly<N, k> (rowA);
    if (aliveB)
        aliveB = eliminateAugmentedColumnOnly<N, k> (rowB);
    if constexpr (k < N - 1)
        eliminateAugmentedColumnPair<N, k + 1> (rowA, rowB, aliveA, aliveB);
}

template <int N>
inline void substituteAugmented (double* const* row, double* x) noexcept
{
#pragma GCC unroll 32
    for (int i = N - 1; i >= 0; --i)
    {
        const double* const r = row[i];
        double sum = 0.0;
#pragma GCC unroll 32
        for (int j = i + 1; j < N; ++j)
            sum += r[j] * x[j];
        x[i] = (r[N] - sum) / r[i];
    }
}

template <int N, int K, typename Scalar>
SolveStatus eliminateAndSubstitute (Scalar* a, Scalar* b) noexcept
{
    static_assert (N >= 1 && K >= 1, "a system needs at least one unknown and one right-hand side");

    for (int k = 0; k < N; ++k)
    {
        // On equal magnitudes the first row wins, so a tie never swaps.
        int pivotRow = k;
        double largest = magnitude (a[N * k + k]);
        for (int i = k + 1; i < N; ++i)
        {
            const double m = magnitude (a[N * i + k]);
            if (m > largest)
            {
                largest = m;
                pivotRow = i;
            }
        }

        if (largest == 0.0)
            return SolveStatus::singular;

        if (pivotRow != k)
        {
            for (int j = 0; j < N; ++j)
            {
                const Scalar t = a[N * k + j];
                a[N * k + j] = a[N * pivotRow + j];
                a[N * pivotRow + j] = t;
            }
            for (int j = 0; j < K; ++j)
            {
                const Scalar t = b[K * k + j];
                b[K * k + j] = b[K * pivotRow + j];
                b[K * pivotRow + j] = t;
            }
        }

        if (k == N - 1)
            break;

        const Scalar pivot = a[N * k + k];
        for (int i = k + 1; i < N; ++i)
        {
            const Scalar f = divide (a[N * i + k], pivot);
            if (isZero (f))
                continue;

            for (int j = k; j < N; ++j)
                a[N * i + j] -= multiply (f, a[N * k + j]);
            for (int j = 0; j < K; ++j)
                b[K * i + j] -= multiply (f, b[K * k + j]);
        }
    }

    for (int j = 0; j < K; ++j)
    {
        for (int i = N - 1; i >= 0; --i)
        {
            Scalar sum {};
            for (int m = i + 1; m < N; ++m)
                sum += multiply (a[N * i + m], b[K * m + j]);
            b[K * i + j] = divide (b[K * i + j] - sum, a[N * i + i]);
        }
    }

    return SolveStatus::solved;
}
} // namespace detail

// Real systems: gaussSolve<N, K> (a, b) with a of N*N and b of N*K doubles.
template <int N, int K>
[[nodiscard]] SolveStatus gaussSolve (double* a, double* b) noexcept
{
    return detail::eliminateAndSubstitute<N, K> (a, b);
}

template <int N, int K>
[[nodiscard]] SolveStatus gaussSolve (std::array<double, (std::size_t) (N* N)>& a,
                                      std::array<double, (std::size_t) (N* K)>& b) noexcept
{
    return detail::eliminateAndSubstitute<N, K> (a.data(), b.data());
}

// One right-hand side, for the solves inside per-sample Newton loops: row i
// of m holds row i of A followed by b[i]. x receives the same bits as
// gaussSolve<N, 1> gives for that A and b; m is left half-eliminated and
// reordered, and is not meant to be read afterwards.
template <int N>
[[nodiscard]] SolveStatus gaussSolveAugmented (double (&m)[N][N + 1], double* x) noexcept
{
    double* row[N];
    for (int i = 0; i < N; ++i)
        row[i] = m[i];

    if (! detail::eliminateAugmentedColumn<N, 0> (row))
        return SolveStatus::singular;

    detail::substituteAugmented<N> (row, x);
    return SolveStatus::solved;
}

// Two independent systems of that form, solved side by side: each gets the
// status and x that gaussSolveAugmented gives it alone.
template <int N>
void gaussSolveAugmentedPair (double (&mA)[N][N + 1], double (&mB)[N][N + 1], double* xA, double* xB,
                              SolveStatus& statusA, SolveStatus& statusB) noexcept
{
    double* rowA[N];
    double* rowB[N];
    for (int i = 0; i < N; ++i)
    {
        rowA[i] = mA[i];
        rowB[i] = mB[i];
    }

    bool aliveA = true, aliveB = true;
    detail::eliminateAugmentedColumnPair<N, 0> (rowA, rowB, aliveA, aliveB);

    // The two back substitutions interleaved, row by row.
#pragma GCC unroll 32
    for (int i = N - 1; i >= 0; --i)
    {
        if (aliveA)
        {
            const double* const r = rowA[i];
            double sum = 0.0;
#pragma GCC unroll 32
            for (int j = i + 1; j < N; ++j)
                sum += r[j] * xA[j];
            xA[i] = (r[N] - sum) / r[i];
        }
        if (aliveB)
        {
            const double* const r = rowB[i];
            double sum = 0.0;
#pragma GCC unroll 32
            for (int j = i + 1; j < N; ++j)
                sum += r[j] * xB[j];
            xB[i] = (r[N] - sum) / r[i];
        }
    }

    statusA = aliveA ? SolveStatus::solved : SolveStatus::singular;
    statusB = aliveB ? SolveStatus::solved : SolveStatus::singular;
}

// A kept factorisation P A = L U of one N x N system (partial pivoting, the
// same pivot choice as the solves above), for a Newton loop that solves with
// one matrix more than once: the step at a point and, a sample later, the
// prediction of the next solution from that point. L has a unit diagonal and
// sits below U; the diagonal holds 1 / U[i][i], so that a solve divides
// nothing.
template <int N>
struct LuFactors
{
    double lu[N][N];
    int order[N]; // row i of P A is row order[i] of A
};

// One column of an LU factorisation in place: the pivot w[k][k] becomes its
// inverse, the entries below it the row factors, and the rows below are
// reduced by them. The same operations in the same order wherever it is
// used, so that factorisations that choose the same pivots agree bit for bit.
template <int N>
inline void eliminateBelowPivot (double (&w)[N][N], int k) noexcept
{
    const double inverse = 1.0 / w[k][k];
    w[k][k] = inverse;
#pragma GCC unroll 32
    for (int i = k + 1; i < N; ++i)
    {
        const double factor = w[i][k] * inverse;
        w[i][k] = factor;
#pragma GCC unroll 32
        for (int j = k + 1; j < N; ++j)
            w[i][j] -= factor * w[k][j];
    }
}

// Factorises a (rows of length at least N; only the first N columns are
// read). Singular when a pivot is exactly zero; f is then not usable.
template <int N, int Stride>
[[nodiscard]] SolveStatus luFactor (const double (&a)[N][Stride], LuFactors<N>& f) noexcept
{
    static_assert (Stride >= N);
    // Rows are swapped by value at fixed indices, so that with the loops
    // unrolled the whole matrix can stay in registers.
    double (&w)[N][N] = f.lu;
#pragma GCC unroll 32
    for (int i = 0; i < N; ++i)
    {
#pragma GCC unroll 32
        for (int j = 0; j < N; ++j)
            w[i][j] = a[i][j];
        f.order[i] = i;
    }

#pragma GCC unroll 32
    for (int k = 0; k < N; ++k)
    {
        int pivotRow = k;
        double largest = std::abs (w[k][k]);
#pragma GCC unroll 32
        for (int i = k + 1; i < N; ++i)
        {
            const double m = std::abs (w[i][k]);
            if (m > largest)
            {
                largest = m;
                pivotRow = i;
            }
        }
        if (largest == 0.0)
            return SolveStatus::singular;
#pragma GCC unroll 32
        for (int i = k + 1; i < N; ++i)
        {
            if (i == pivotRow)
            {
#pragma GCC unroll 32
                for (int j = 0; j < N; ++j)
                {
                    const double t = w[k][j];
                    w[k][j] = w[i][j];
                    w[i][j] = t;
                }
                const int o = f.order[k];
                f.order[k] = f.order[i];
                f.order[i] = o;
            }
        }

        eliminateBelowPivot (w, k);
    }
    return SolveStatus::solved;
}

namespace detail
{
// luFactorInOrder's work, inlined into each of its encodings.
template <int N, int Stride>
TARVEL_LANE_INLINE SolveStatus luFactorInOrderBody (const double (&a)[N][Stride], const int (&guess)[N],
                                                    LuFactors<N>& f) noexcept
{
    static_assert (Stride >= N);
    static_assert (N < 32);
    int order[N];
    unsigned rowsNamed = 0;
#pragma GCC unroll 32
    for (int i = 0; i < N; ++i)
    {
        order[i] = guess[i];
        rowsNamed |= (unsigned) order[i] < (unsigned) N ? 1u << order[i] : 0u;
    }
    if (rowsNamed != (1u << N) - 1u) // not a permutation
        return luFactor (a, f);

    // Worked on in a local copy, which no store to f can alias, so that with
    // the loops unrolled the whole matrix can stay in registers.
    double w[N][N];
#pragma GCC unroll 32
    for (int i = 0; i < N; ++i)
    {
        const double* const row = a[order[i]];
#pragma GCC unroll 32
        for (int j = 0; j < N; ++j)
            w[i][j] = row[j];
    }

#pragma GCC unroll 32
    for (int k = 0; k < N; ++k)
    {
        // Written so that a pivot or an entry that is not a number, a tie or
        // a zero pivot all leave it to luFactor.
        const double pivotSize = std::abs (w[k][k]);
        bool largest = pivotSize > 0.0;
#pragma GCC unroll 32
        for (int i = k + 1; i < N; ++i)
            largest = largest && std::abs (w[i][k]) < pivotSize;
        if (! largest)
            return luFactor (a, f);

        eliminateBelowPivot (w, k);
    }
#pragma GCC unroll 32
    for (int i = 0; i < N; ++i)
    {
        f.order[i] = order[i];
#pragma GCC unroll 32
        for (int j = 0; j < N; ++j)
            f.lu[i][j] = w[i][j];
    }
    return SolveStatus::solved;
}
} // namespace detail

// luFactor for a matrix whose pivot order is likely to be `guess` (a
// factorisation's order, such as the last one of a slowly moving matrix):
// its rows are taken in that order and eliminated without a search or a
// swap while each named pivot is strictly the largest of its column, which
// gives luFactor's choice and so its factors bit for bit; at the first pivot
// that is not, luFactor itself from the start. guess may be f.order.
template <int N, int Stride>
[[nodiscard]] SolveStatus luFactorInOrder (const double (&a)[N][Stride], const int (&guess)[N], LuFactors<N>& f) noexcept
{
    return detail::luFactorInOrderBody (a, guess, f);
}

#if TARVEL_WIDE_VECTORS
// luFactorInOrder in the three-operand encoding, for a processor with AVX
// (hasWideVectors()): the same operations, the same bits, without the copies
// that two-operand instructions make of the operands they overwrite.
template <int N, int Stride>
[[nodiscard]] TARVEL_WIDE_TARGET SolveStatus luFactorInOrderWide (const double (&a)[N][Stride], const int (&guess)[N],
                                                                  LuFactors<N>& f) noexcept
{
    return detail::luFactorInOrderBody (a, guess, f);
}
#endif

// x = A^-1 b with a kept factorisation; x and b may be the same array.
template <int N>
inline void luSolve (const LuFactors<N>& f, const double* b, double* x) noexcept
{
    double y[N];
#pragma GCC unroll 32
    for (int i = 0; i < N; ++i)
    {
        double sum = b[f.order[i]];
#pragma GCC unroll 32
        for (int j = 0; j < i; ++j)
            sum -= f.lu[i][j] * y[j];
        y[i] = sum;
    }
#pragma GCC unroll 32
    for (int i = N - 1; i >= 0; --i)
    {
        double sum = y[i];
#pragma GCC unroll 32
        for (int j = i + 1; j < N; ++j)
            sum -= f.lu[i][j] * y[j];
        y[i] = sum * f.lu[i][i];
    }
#pragma GCC unroll 32
    for (int i = 0; i < N; ++i)
        x[i] = y[i];
}

// Complex systems, same layout with complex entries.
template <int N, int K>
[[nodiscard]] SolveStatus gaussSolveComplex (std::complex<double>* a, std::complex<double>* b) noexcept
{
    return detail::eliminateAndSubstitute<N, K> (a, b);
}

template <int N, int K>
[[nodiscard]] SolveStatus gaussSolveComplex (std::array<std::complex<double>, (std::size_t) (N* N)>& a,
                                             std::array<std::complex<double>, (std::size_t) (N* K)>& b) noexcept
{
    return detail::eliminateAndSubstitute<N, K> (a.data(), b.data());
}

} // namespace tarvcircuit
