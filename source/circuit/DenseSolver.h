#pragma once

#include "circuit/ComplexMath.h"

#include <array>
#include <cmath>
#include <complex>
#include <cstddef>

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

namespace dense_detail
{
inline double magnitude (double x) noexcept { return std::abs (x); }
inline double magnitude (std::complex<double> x) noexcept { return complexMagnitude (x); }

inline bool isZero (double x) noexcept { return x == 0.0; }
inline bool isZero (std::complex<double> x) noexcept { return x.real() == 0.0 && x.imag() == 0.0; }

inline double multiply (double x, double y) noexcept { return x * y; }
inline std::complex<double> multiply (std::complex<double> x, std::complex<double> y) noexcept { return complexMultiply (x, y); }

inline double divide (double x, double y) noexcept { return x / y; }
inline std::complex<double> divide (std::complex<double> x, std::complex<double> y) noexcept { return complexDivide (x, y); }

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
} // namespace dense_detail

// Real systems: gaussSolve<N, K> (a, b) with a of N*N and b of N*K doubles.
template <int N, int K>
[[nodiscard]] SolveStatus gaussSolve (double* a, double* b) noexcept
{
    return dense_detail::eliminateAndSubstitute<N, K> (a, b);
}

template <int N, int K>
[[nodiscard]] SolveStatus gaussSolve (std::array<double, (std::size_t) (N * N)>& a,
                                      std::array<double, (std::size_t) (N * K)>& b) noexcept
{
    return dense_detail::eliminateAndSubstitute<N, K> (a.data(), b.data());
}

// Complex systems, same layout with complex entries.
template <int N, int K>
[[nodiscard]] SolveStatus gaussSolveComplex (std::complex<double>* a, std::complex<double>* b) noexcept
{
    return dense_detail::eliminateAndSubstitute<N, K> (a, b);
}

template <int N, int K>
[[nodiscard]] SolveStatus gaussSolveComplex (std::array<std::complex<double>, (std::size_t) (N * N)>& a,
                                             std::array<std::complex<double>, (std::size_t) (N * K)>& b) noexcept
{
    return dense_detail::eliminateAndSubstitute<N, K> (a.data(), b.data());
}
