/*
 * Exercises the dense linear solvers. gaussSolve and gaussSolveComplex eliminate in place on
 * row-major arrays of N*N coefficients and N*K right-hand sides, leave the solution in b and
 * return a SolveStatus. luFactor keeps a factorisation for luSolve to reuse on new right-hand
 * sides, and luFactorInOrder rebuilds it from a given pivot order. The cases cover exact zero
 * pivots, tie-breaking on equal magnitudes, identity and NaN inputs, and random systems checked
 * against a known solution. They also check that factors built from a guessed pivot order match
 * luFactor's bit for bit. A final test compares complexDivide with exact quotients.
 */
#include "circuit/DenseSolver.h"
#include "circuit/VectorSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <random>

using namespace tarvcircuit;

namespace
{
using cd = std::complex<double>;

// a is N by N row-major; b holds N rows of K right-hand sides.
template <int N, int K>
struct RealCase
{
    const char* name;
    std::array<double, N * N> a;
    std::array<double, N * K> b;
    SolveStatus expected;
};

TEST (DenseSolver, ReportsZeroPivotsAsSingular)
{
    // In "last pivot exactly zero" the third row is the sum of the first two, so elimination
    // leaves an exact zero rather than a rounding residue.
    const RealCase<3, 1> cases[] = {
        { "first column all zero", { 0, 1, 2, 0, 3, 4, 0, 5, 7 }, { 1, 2, 3 }, SolveStatus::singular },
        { "last pivot exactly zero", { 1, 2, 3, 2, 4, 7, 3, 6, 10 }, { 1, 1, 1 }, SolveStatus::singular },
        { "rank two by repeated row", { 1, 2, 3, 4, 5, 6, 1, 2, 3 }, { 1, 2, 1 }, SolveStatus::singular },
        { "all zero", { 0, 0, 0, 0, 0, 0, 0, 0, 0 }, { 0, 0, 0 }, SolveStatus::singular },
        { "regular", { 2, 1, 0, 1, 3, 1, 0, 1, 4 }, { 1, 2, 3 }, SolveStatus::solved },
    };

    for (auto c : cases)
    {
        SCOPED_TRACE (c.name);
        // The extra parentheses keep the comma in the template arguments from splitting the macro
        // arguments.
        EXPECT_EQ ((gaussSolve<3, 1> (c.a, c.b)), c.expected);
    }
}

TEST (DenseSolver, EqualMagnitudesKeepTheFirstRowAsPivot)
{
    // The eliminated matrix shows which row was taken as pivot.
    struct Case
    {
        const char* name;
        std::array<double, 4> a;
        double expectedFirstRowFirstEntry;
    };
    // Ties on magnitude, such as |1| against |-1|, keep row 0 as pivot. Only a strictly larger
    // entry, such as |-1.5|, causes a swap.
    const Case cases[] = {
        { "tie with opposite sign", { 1, 2, -1, 3 }, 1.0 },
        { "tie with equal sign", { -2, 1, -2, 5 }, -2.0 },
        { "strictly larger later row", { 1, 2, -1.5, 3 }, -1.5 },
    };

    for (auto c : cases)
    {
        SCOPED_TRACE (c.name);
        std::array<double, 2> b { 1.0, 1.0 };
        auto a = c.a;
        ASSERT_EQ ((gaussSolve<2, 1> (a, b)), SolveStatus::solved);
        // After elimination, a[0] holds the first entry of whichever row became the pivot.
        EXPECT_EQ (a[0], c.expectedFirstRowFirstEntry);

        // Without a swap the answer is bit-identical to plain elimination.
        if (c.expectedFirstRowFirstEntry == c.a[0])
        {
            // Replays a swap-free elimination by hand. For {1, 2, -1, 3}: f = -1, a11 = 5, b1 = 2,
            // x1 = 0.4, x0 = 0.2. Exact equality requires the solver to do the same operations in
            // the same order.
            const double f = c.a[2] / c.a[0];
            const double a11 = c.a[3] - f * c.a[1];
            const double b1 = 1.0 - f * 1.0;
            // The zero stands for the empty sum of later unknowns in back substitution for the
            // last row.
            const double x1 = (b1 - 0.0) / a11;
            const double x0 = (1.0 - c.a[1] * x1) / c.a[0];
            EXPECT_EQ (b[0], x0);
            EXPECT_EQ (b[1], x1);
        }
    }
}

TEST (DenseSolver, ComplexTieOnModulusKeepsTheFirstRow)
{
    // |3+4i| = 5 = |5|, so the moduli tie and row 0 must stay the pivot.
    std::array<cd, 4> a { cd (3, 4), cd (1, 0), cd (5, 0), cd (0, 1) };
    std::array<cd, 2> b { cd (1, 0), cd (0, 1) };
    ASSERT_EQ ((gaussSolveComplex<2, 1> (a, b)), SolveStatus::solved);
    EXPECT_EQ (a[0], cd (3, 4));
}

TEST (DenseSolver, IdentityReturnsRightHandSidesUnchanged)
{
    std::array<double, 16> a {};
    for (int i = 0; i < 4; ++i)
        a[(size_t) (5 * i)] = 1.0;
    // Extremes such as 1e-300, 1e300 and -0.0 must come back unchanged when every pivot is 1 and
    // every factor 0.
    const std::array<double, 12> original { 1.5, -2.0, 1e-300, 3.25, 7.0, -0.0, 1e300, 0.1, 0.2, -9.0, 4.0, 2.5 };
    auto b = original;
    ASSERT_EQ ((gaussSolve<4, 3> (a, b)), SolveStatus::solved);
    for (size_t i = 0; i < b.size(); ++i)
        EXPECT_EQ (b[i], original[i]) << i;
}

TEST (DenseSolver, NaNPivotFlowsThroughInsteadOfFailing)
{
    // Comparisons with NaN are false, so a NaN pivot is not flagged as zero and the NaN spreads
    // into the solution.
    std::array<double, 4> a { std::nan (""), 1.0, 1.0, 1.0 };
    std::array<double, 2> b { 1.0, 2.0 };
    EXPECT_EQ ((gaussSolve<2, 1> (a, b)), SolveStatus::solved);
    EXPECT_TRUE (std::isnan (b[0]) || std::isnan (b[1]));
}

template <int N, int K>
void checkRealSystemAgainstKnownSolution (unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    std::array<double, N * N> a {};
    std::array<double, N * K> x {};
    std::array<double, N * K> b {};
    for (auto& v : a)
        v = u (rng);
    for (int i = 0; i < N; ++i)
        a[(size_t) (N * i + i)] += 0.5 * N * (i % 2 == 0 ? 1.0 : -1.0);
    for (auto& v : x)
        v = u (rng);
    // Builds b = a * x, so x is the exact answer the solver must recover.
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < K; ++j)
            for (int m = 0; m < N; ++m)
                b[(size_t) (K * i + j)] += a[(size_t) (N * i + m)] * x[(size_t) (K * m + j)];

    ASSERT_EQ ((gaussSolve<N, K> (a, b)), SolveStatus::solved);
    for (size_t i = 0; i < b.size(); ++i)
        EXPECT_NEAR (b[i], x[i], 1e-12) << "N " << N << " K " << K << " entry " << i;
}

TEST (DenseSolver, RealSystemsOfTheModelsSizesMatchAKnownSolution)
{
    checkRealSystemAgainstKnownSolution<2, 3> (1);
    checkRealSystemAgainstKnownSolution<5, 6> (2);
    checkRealSystemAgainstKnownSolution<6, 7> (3);
    checkRealSystemAgainstKnownSolution<7, 14> (4);
    checkRealSystemAgainstKnownSolution<15, 7> (5);
    checkRealSystemAgainstKnownSolution<19, 14> (6);
}

template <int N>
void checkComplexSystemAgainstKnownSolution (unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    std::array<cd, N * N> a {};
    std::array<cd, N> x {};
    std::array<cd, N> b {};
    for (auto& v : a)
        v = cd (u (rng), u (rng));
    // Imaginary parts up to 1e3 make the answers large, which is why the check below scales its
    // tolerance with |x|.
    for (auto& v : x)
        v = cd (u (rng), 1e3 * u (rng));
    for (int i = 0; i < N; ++i)
        for (int m = 0; m < N; ++m)
            b[(size_t) i] += a[(size_t) (N * i + m)] * x[(size_t) m];

    ASSERT_EQ ((gaussSolveComplex<N, 1> (a, b)), SolveStatus::solved);
    for (int i = 0; i < N; ++i)
        EXPECT_LT (std::abs (b[(size_t) i] - x[(size_t) i]), 1e-9 * (1.0 + std::abs (x[(size_t) i]))) << "N " << N << " entry " << i;
}

TEST (DenseSolver, ComplexSystemsMatchAKnownSolution)
{
    checkComplexSystemAgainstKnownSolution<6> (11);
    checkComplexSystemAgainstKnownSolution<7> (12);
    checkComplexSystemAgainstKnownSolution<6> (13);
}

TEST (DenseSolver, ComplexSingularSystemIsReported)
{
    // Second row is (0.5 + 0.5j) times the first, exactly in binary.
    std::array<cd, 4> a { cd (4, 0), cd (2, 6), cd (2, 2), cd (-2, 4) };
    // Elimination leaves an exact zero second pivot, which must be reported as singular.
    std::array<cd, 2> b { cd (1, 0), cd (1, 0) };
    EXPECT_EQ ((gaussSolveComplex<2, 1> (a, b)), SolveStatus::singular);
}

// The kept factorisation solves what the elimination solves, with any row
// order, twice from one factorisation, and reports the same zero pivots.
TEST (DenseSolver, KeptFactorisationSolvesLikeTheElimination)
{
    std::mt19937_64 random (5);
    std::uniform_real_distribution<double> entry (-1.0, 1.0);
    for (int trial = 0; trial < 200; ++trial)
    {
        double a[5][5], flat[25];
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j)
                flat[5 * i + j] = a[i][j] = (trial % 3 == 0 && j == 0 && i < 4) ? 0.0 : entry (random);

        LuFactors<5> f;
        // One factorisation serves both right-hand sides below.
        ASSERT_EQ (luFactor (a, f), SolveStatus::solved) << trial;
        for (int rhs = 0; rhs < 2; ++rhs)
        {
            double b[5], x[5], copy[25];
            for (int i = 0; i < 5; ++i)
                b[i] = entry (random);
            // gaussSolve overwrites its matrix, so each reference solve works on a fresh copy of
            // flat.
            std::copy (flat, flat + 25, copy);
            double expected[5];
            std::copy (b, b + 5, expected);
            ASSERT_EQ ((gaussSolve<5, 1> (copy, expected)), SolveStatus::solved);
            luSolve (f, b, x);
            for (int i = 0; i < 5; ++i)
                EXPECT_NEAR (x[i], expected[i], 1e-9 * (1.0 + std::abs (expected[i]))) << trial << ' ' << i;
        }
    }

    const double singular[3][3] = { { 1, 2, 3 }, { 2, 4, 7 }, { 3, 6, 10 } }; // last pivot exactly zero
    // A zero first column leaves no pivot at the first step.
    const double zeroColumn[3][3] = { { 0, 1, 2 }, { 0, 3, 4 }, { 0, 5, 7 } };
    LuFactors<3> f3;
    EXPECT_EQ (luFactor (singular, f3), SolveStatus::singular);
    EXPECT_EQ (luFactor (zeroColumn, f3), SolveStatus::singular);
}

// Factorising in a guessed pivot order gives luFactor's factors bit for bit
// whatever the guess: right, wrong, not a permutation, or met by a tie for
// the largest entry, a zero column or a non-number.
TEST (DenseSolver, FactorisationInAGuessedOrderIsTheSearchedOne)
{
    std::mt19937_64 random (11);
    std::uniform_real_distribution<double> entry (-1.0, 1.0);
    const int identity[5] = { 0, 1, 2, 3, 4 };
    const int duplicates[5] = { 1, 1, 2, 3, 4 };
    const int outOfRange[5] = { 0, 1, 2, 3, 7 };
    for (int trial = 0; trial < 400; ++trial)
    {
        double a[5][6];
        for (auto& row : a)
            for (double& x : row)
                x = entry (random);
        if (trial % 4 == 1)
        {
            a[1][0] = 2.0; // a tie for the first pivot, which row 1 wins
            a[3][0] = -2.0;
        }
        if (trial % 4 == 2)
            for (auto& row : a)
                row[2] = 0.0; // singular
        if (trial % 50 == 3)
            a[2][2] = std::numeric_limits<double>::quiet_NaN();

        // Reference factors and status from the pivot search.
        LuFactors<5> searched {};
        const SolveStatus expected = luFactor (a, searched);

        LuFactors<5> fromItsOwnOrder = searched;
        // All 25 factor entries are scrambled, so the ordered factorisation must rewrite every
        // entry for the bitwise check below to pass.
        std::shuffle (std::begin (fromItsOwnOrder.lu[0]), std::end (fromItsOwnOrder.lu[4]), random); // stale entries
        int shuffled[5] = { 0, 1, 2, 3, 4 };
        std::shuffle (std::begin (shuffled), std::end (shuffled), random);
        // The order of a search that broke the tie the other way: every
        // later pivot right, the first the tie's loser.
        LuFactors<5> loserFirst {};
        double nudged[5][6];
        std::copy (&a[0][0], &a[0][0] + 30, &nudged[0][0]);
        // Moving 2.0 one step toward zero makes row 3's -2.0 strictly larger, so this search picks
        // row 3 first while the later pivots stay as in the reference.
        nudged[1][0] = std::nextafter (nudged[1][0], 0.0);
        (void) luFactor (nudged, loserFirst);
        for (const int* guess : { static_cast<const int*> (searched.order), identity, duplicates, outOfRange,
                                  static_cast<const int*> (shuffled), static_cast<const int*> (loserFirst.order) })
        {
            // In both encodings, where the processor has the three-operand one.
            for (bool wide : { false, hasWideVectors() })
            {
                LuFactors<5> f = fromItsOwnOrder;
                std::copy (guess, guess + 5, f.order); // the guess read from the factors it overwrites
#if TARVEL_WIDE_VECTORS
                ASSERT_EQ (wide ? luFactorInOrderWide (a, f.order, f) : luFactorInOrder (a, f.order, f), expected)
                    << trial;
#else
                ASSERT_EQ (luFactorInOrder (a, f.order, f), expected) << trial;
#endif
                // For singular systems only the returned status is compared.
                if (expected != SolveStatus::solved)
                    continue;
                EXPECT_TRUE (std::equal (f.order, f.order + 5, searched.order)) << trial << ' ' << wide;
                // Whatever the guess, the order written back must be the searched one.
                for (int i = 0; i < 5; ++i)
                    for (int j = 0; j < 5; ++j)
                        EXPECT_EQ (std::memcmp (&f.lu[i][j], &searched.lu[i][j], sizeof (double)), 0)
                            << trial << ' ' << wide << ' ' << i << ' ' << j;
            }
        }
    }
}

TEST (ComplexMath, SmithDivisionAgreesWithExactQuotients)
{
    struct Case
    {
        // x / y should equal expected.
        cd x, y, expected;
    };
    const Case cases[] = {
        { cd (1, 2), cd (3, 4), cd (11.0 / 25.0, 2.0 / 25.0) },
        { cd (1, 0), cd (0, 2), cd (0, -0.5) },
        { cd (4, 2), cd (2, 0), cd (2, 1) },
        { cd (1e300, 1e300), cd (1e300, 1e300), cd (1, 0) }, // would overflow unscaled
        { cd (0, 1), cd (1, -1), cd (-0.5, 0.5) },
    };
    for (const auto& c : cases)
    {
        const cd q = complexDivide (c.x, c.y);
        // Absolute tolerance of 1e-15 on each part.
        EXPECT_NEAR (q.real(), c.expected.real(), 1e-15);
        EXPECT_NEAR (q.imag(), c.expected.imag(), 1e-15);
    }
}
} // namespace
