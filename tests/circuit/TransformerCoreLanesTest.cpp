// The two-lane core solve in both of its forms, the narrow one for any x86-64
// and the wide encoding where the processor has it: each lane gets, bit for bit,
// the one-core solve's result, state and iteration count (a NaN for a NaN).

#include "circuit/TransformerCoreLanes.h"
#include "circuit/TransformerStage.h"
#include "circuit/VectorSupport.h"

#include "CoreStateBits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

using namespace tarvcircuit;

#if TARVEL_PAIR_VECTORS
namespace
{
// A 64-bit linear congruential generator. Its fixed seed makes every trial reproducible.
struct Lcg
{
    std::uint64_t s;
    double next() noexcept // in [-1, 1)
    {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        // The top 53 bits scaled by 2/2^53 give [0, 2), and subtracting 1 shifts that to [-1, 1).
        return (double) (s >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }
};

// A core somewhere on its curve, the Langevin function's series near zero and
// its asymptote far out included, with or without a last slope to guess from.
TransformerCoreState randomCore (const TransformerParams& p, Lcg& random, int trial, int lane)
{
    TransformerCoreState s;
    s.m = p.ms * 0.9 * random.next();
    s.h = 0.05 * random.next();
    // Places h within 1e-3·a of -alpha·m, so the effective field lies where the Langevin series
    // near zero applies.
    if (trial % 11 == lane)
        s.h = 1e-3 * random.next() * p.a - p.alpha * s.m;
    // Pushes the effective field to 20–50 times a, onto the asymptote.
    if (trial % 17 == lane)
        s.h = (20.0 + 30.0 * std::abs (random.next())) * p.a - p.alpha * s.m;
    s.y1 = 3.0 * random.next();
    // In some trials y2 equals y1, an edge the solve must handle the same way in both paths.
    s.y2 = trial % 7 == lane ? s.y1 : 3.0 * random.next();
    s.y3 = 3.0 * random.next();
    // One trial in three leaves the last-slope fields at their defaults, so there is no prior
    // guess.
    if (trial % 3 != 0)
    {
        s.lastSource = 10.0 * random.next();
        s.lastPartial = 1e-3 * random.next();
        s.lastInverseSlope = -0.5 * (1.1 + random.next());
        s.lastDhDb = 10.0 * (1.1 + random.next());
    }
    return s;
}

TEST (CoreLanes, BothFormsGiveEachLaneTheOneCoreSolveBits)
{
    Lcg random { 57 };
    const TransformerParams p = makeTransformerParams (0, *defaultComponentTable());
    const double zSeries = 85.0, g = 3e-4, period = 1.0 / 352800.0;
    const bool forms[] = { false, true };

    for (int trial = 0; trial < 3000; ++trial)
    {
        TransformerCoreState start[2];
        double vSource[2], iPartial[2];
        for (int c = 0; c < 2; ++c)
        {
            start[c] = randomCore (p, random, trial, c);
            // Some trials give a lane a zero source.
            vSource[c] = trial % 13 == c ? 0.0 : 10.0 * random.next();
            iPartial[c] = 1e-3 * random.next();
        }
        // A NaN in one lane must yield a NaN only in that lane, with the other lane's bits
        // unaffected.
        if (trial == 100)
            vSource[1] = std::numeric_limits<double>::quiet_NaN();

        // The one-core solve works on copies, so start stays intact to seed each lane form.
        TransformerCoreState expected[2] = { start[0], start[1] };
        CoreSolution solved[2];
        for (int c = 0; c < 2; ++c)
            solved[c] = TransformerStage::solveCore (p, expected[c], vSource[c], zSeries, p.inverseRatio, iPartial[c], g,
                                                     period, 1, {});

        for (const bool wide : forms)
        {
            // The wide form is skipped where the processor lacks it, and only the narrow form is
            // checked.
            if (wide && ! hasWideVectors())
                continue;
            auto constants = coresolve::makeCoreLaneConstants (p, zSeries, p.ratio, g, period);
            constants.wide = wide;
            TransformerCoreState actual[2] = { start[0], start[1] };
            // State is packed into lanes, solved, and written back before comparing, so the store
            // path is covered as well.
            auto lanes = coresolve::loadCoreLanes (actual[0], actual[1]);
            const DoublePair y = coresolve::solveLanes (constants, lanes, pairOf (vSource[0], vSource[1]),
                                                        pairOf (iPartial[0], iPartial[1]), {});
            coresolve::storeCoreLanes (lanes, actual[0], actual[1]);

            const double lanesY[2] = { pairLow (y), pairHigh (y) };
            for (int c = 0; c < 2; ++c)
            {
                // Stops at the first mismatch, naming the trial and the form.
                ASSERT_TRUE (coreStateBits::sameValue (lanesY[c], solved[c].y)) << trial << (wide ? " wide" : " narrow");
                ASSERT_TRUE (coreStateBits::sameState (actual[c], expected[c])) << trial << (wide ? " wide" : " narrow");
            }
        }
    }
}
// The iron stage's two-channel sample, whose core goes through the same solve.
TEST (CoreLanes, BothFormsOfTheIronStagePairGiveTheOneChannelBits)
{
    const ComponentTable& table = *defaultComponentTable();
    const double rate = 176400.0, bias = ironBiasCurrent (23500.0, table);
    for (const bool wide : { false, true })
    {
        if (wide && ! hasWideVectors())
            continue;
        TransformerStage stage;
        ASSERT_EQ (stage.prepare (rate, table), SolveStatus::solved);
        // Forces the form on the already prepared stage, so both runs share the same coefficients.
        stage.coreLanes.wide = wide;
        TransformerChannelState pair[2], single[2];
        for (int c = 0; c < 2; ++c)
        {
            // Paired and single channels start from the same reset, so any divergence comes from
            // the solve.
            TransformerStage::resetChannel (pair[c], 11.0);
            TransformerStage::resetChannel (single[c], 11.0);
        }
        for (int n = 0; n < 4000; ++n)
        {
            // Lane a follows a slow sine and lane b a square wave flipping every 350 samples, so
            // the two lanes differ throughout.
            const double a = 11.0 + 7.0 * std::sin (0.0015 * n), b = 11.0 + (n % 700 < 350 ? 4.0 : -4.0);
            double y[2];
            stage.processSamplePair (pair[0], pair[1], a, b, bias, y[0], y[1]);
            const double expected[2] = { stage.processSample (single[0], a, bias), stage.processSample (single[1], b, bias) };
            for (int c = 0; c < 2; ++c)
                ASSERT_TRUE (coreStateBits::sameValue (y[c], expected[c])) << n << (wide ? " wide" : " narrow");
        }
        // After 4000 samples, each channel's whole stored state must also match byte for byte.
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (std::memcmp (&pair[c], &single[c], sizeof (TransformerChannelState)), 0);
    }
}
} // namespace
#endif
