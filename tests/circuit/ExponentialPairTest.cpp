#include "circuit/DeviceModels.h"
#include "circuit/ExponentialPair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

using namespace tarvcircuit;

namespace
{
// The error of e^x as computed, in units in the last place of the true value,
// against the long double exponential (exact enough where long double is
// wider than double; elsewhere the library's own error adds to the figure).
double errorInUlps (double computed, double x)
{
    const long double exact = std::exp ((long double) x);
    const double ulp = std::nextafter ((double) exact, std::numeric_limits<double>::infinity()) - (double) exact;
    return (double) std::abs ((long double) computed - exact) / ulp;
}

TEST (ExponentialPair, WithinAnUlpAcrossItsRange)
{
    const double allowed = std::numeric_limits<long double>::digits > 53 ? 1.0 : 2.0;
    double worst = 0.0, worstAt = 0.0;
    // A step that is no simple fraction of ln 2 / 128, so that the arguments
    // fall everywhere in the reduced interval; each lane gets its own.
    const double step = 0.0071234567;
    for (double x = -708.0; x <= 709.0; x += step)
    {
        const double y = -x * 0.5;
        double ex, ey;
        exponentialPair (x, y, ex, ey);
        for (const auto& [e, at] : { std::pair { ex, x }, std::pair { ey, y } })
        {
            const double error = errorInUlps (e, at);
            if (! (error <= worst))
            {
                worst = error;
                worstAt = at;
            }
        }
    }
    EXPECT_LE (worst, allowed) << "at x = " << worstAt;

    for (double tiny : { 0.0, -0.0, 1e-300, -1e-300, 1e-17, -1e-17, 1e-9 })
    {
        double e, unused;
        exponentialPair (tiny, 0.0, e, unused);
        EXPECT_LE (errorInUlps (e, tiny), allowed) << tiny;
    }
}

// The audio thread runs with denormals flushed to zero: where e^x is near the
// bottom of the normal range, the series' correction to the table's value
// would be flushed (up to 0.55 % of the value, below about -700).
TEST (ExponentialPair, WithinAnUlpWithDenormalsFlushedToZero)
{
#if defined(__SSE2__)
    // Down to where e^x itself is the smallest normal double.
    std::vector<double> arguments, values;
    for (double x = -708.39; x <= -600.0; x += 0.000712345)
        arguments.push_back (x);
    values.resize (arguments.size());

    const unsigned int saved = _mm_getcsr();
    _mm_setcsr (saved | 0x8040);
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        double unused;
        exponentialPair (arguments[i], 0.0, values[i], unused);
    }
    _mm_setcsr (saved);

    // The errors are measured with denormals back, which their units need.
    double worst = 0.0, worstAt = 0.0;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const double error = errorInUlps (values[i], arguments[i]);
        if (! (error <= worst))
        {
            worst = error;
            worstAt = arguments[i];
        }
    }
    EXPECT_LE (worst, std::numeric_limits<long double>::digits > 53 ? 1.0 : 2.0) << "at x = " << worstAt;
#else
    GTEST_SKIP() << "no flush-to-zero mode to set";
#endif
}

TEST (ExponentialPair, OutOfRangeArgumentsGiveTheLibraryValueAndLeaveTheOtherLaneAlone)
{
    const double infinity = std::numeric_limits<double>::infinity();
    const double cases[] = { -infinity, -1000.0, -745.0, -720.0, -708.5, -700.0, -665.5, 709.9, 710.0, 1e300, infinity };
    for (double special : cases)
    {
        double e, other, reference, alone;
        exponentialPair (special, 1.25, e, other);
        exponentialPair (0.0, 1.25, reference, alone);
        EXPECT_EQ (e, std::exp (special)) << special;
        EXPECT_EQ (other, alone) << special;

        exponentialPair (1.25, special, other, e);
        EXPECT_EQ (e, std::exp (special)) << special;
        EXPECT_EQ (other, alone) << special;
    }

    double e, other;
    exponentialPair (std::numeric_limits<double>::quiet_NaN(), -3.0, e, other);
    EXPECT_TRUE (std::isnan (e));
    EXPECT_LE (errorInUlps (other, -3.0), 1.0);
}

TEST (ExponentialPair, JunctionPairContinuesAlongItsTangentPerLane)
{
    JunctionExponential below, at, beyond, far;
    limitedExponentials (79.5, 80.0, below, at);
    limitedExponentials (81.0, 1e6, beyond, far);
    EXPECT_EQ (at.value, at.slope);
    EXPECT_LT (below.value, at.value);
    EXPECT_EQ (beyond.slope, at.slope);
    EXPECT_EQ (beyond.value, 2.0 * at.slope);
    EXPECT_TRUE (std::isfinite (far.value));

    const double infinity = std::numeric_limits<double>::infinity();
    JunctionExponential reversed, up;
    limitedExponentials (-infinity, infinity, reversed, up);
    EXPECT_EQ (reversed.value, 0.0);
    EXPECT_EQ (reversed.slope, 0.0);
    EXPECT_EQ (up.value, infinity);
    EXPECT_EQ (up.slope, at.slope);

    JunctionExponential nan, ordinary;
    limitedExponentials (std::numeric_limits<double>::quiet_NaN(), 0.0, nan, ordinary);
    EXPECT_TRUE (std::isnan (nan.value) && std::isnan (nan.slope));
    EXPECT_EQ (ordinary.value, 1.0);
}
} // namespace
