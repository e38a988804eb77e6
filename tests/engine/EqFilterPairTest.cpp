/*
 * Checks that the two-channel EQ step gives each channel exactly what the one-channel
 * EqNetworkFilter step gives it, and that its narrow and wide vector forms agree. Each test builds
 * a network filter from EqSettings and turns it into a pair kernel with makeEqFilterPairKernel. It
 * then feeds the same per-sample inputs to both forms and compares the outputs exactly, so any
 * leak of state between the two channels shows as a mismatch.
 */
#include "engine/EqFilterPair.h"

#include "circuit/ComponentTable.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarvengine;

TEST (EqFilterPair, MatchesTheOneChannelStepBitForBit)
{
    tarvcircuit::EqSettings eq;
    eq.lowBoost = 0.6;
    eq.highLevel = 0.8;
    eq.midFreq = 4;

    // The filter is rebuilt for each xfOn value, so both network shapes are checked through the
    // same kernel path.
    for (bool xfOn : { true, false })
    {
        eq.xfOn = xfOn;
        const auto filter = tarvcircuit::buildEqNetworkFilter (eq, false, *tarvcircuit::defaultComponentTable(), 192000.0);
        ASSERT_TRUE (filter.has_value());
        EqFilterPairKernel kernel;
        makeEqFilterPairKernel (*filter, kernel);

        tarvcircuit::EqFilterState a, b;
        EqFilterPairState pair;
        for (int n = 0; n < 2000; ++n)
        {
            // ua is a slow sine and ub a 17-step staircase from -0.4 to 0.4, so the two channels
            // never carry the same signal.
            const double ua = std::sin (0.01 * n), ub = (n % 17) * 0.05 - 0.4;
            const double ya = tarvcircuit::EqNetworkFilter::processSample (*filter, a, ua);
            const double yb = tarvcircuit::EqNetworkFilter::processSample (*filter, b, ub);
            double pa = 0.0, pb = 0.0;
            processEqFilterPair (kernel, pair, ua, ub, pa, pb);
            // ASSERT_EQ on doubles requires identical values, not near ones.
            ASSERT_EQ (pa, ya) << n;
            ASSERT_EQ (pb, yb) << n;
        }
    }
}

TEST (EqFilterPair, NarrowAndWideFormsGiveTheSameBits)
{
    // The wide form needs 256-bit vectors, so on other processors there is nothing to compare
    // against.
    if (! eqFilterPair::wideVectorsAvailable())
        GTEST_SKIP() << "no 256-bit vectors on this processor";

    tarvcircuit::EqSettings eq;
    eq.midLevel = 0.9;
    eq.lowAtten = 0.4;
    const auto filter = tarvcircuit::buildEqNetworkFilter (eq, false, *tarvcircuit::defaultComponentTable(), 96000.0);
    ASSERT_TRUE (filter.has_value());
    EqFilterPairKernel kernel;
    makeEqFilterPairKernel (*filter, kernel);

    EqFilterPairState narrow, wide;
    for (int n = 0; n < 2000; ++n)
    {
        const double ua = std::cos (0.013 * n), ub = std::sin (0.29 * n);
        double na, nb, wa, wb;
        eqFilterPair::stepNarrow (kernel, narrow, ua, ub, na, nb);
        eqFilterPair::stepWide (kernel, wide, ua, ub, wa, wb);
        ASSERT_EQ (na, wa) << n;
        ASSERT_EQ (nb, wb) << n;
    }
}
