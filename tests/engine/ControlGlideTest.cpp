#include "engine/ControlGlide.h"

#include <gtest/gtest.h>

using namespace tarvengine;

TEST (ControlGlide, FollowsItsTimeConstantAndSnapsOntoTheTarget)
{
    // 30 ms at 48 kHz in steps of 16 samples: after 90 steps 1 - exp (-1) of the way.
    const double c = glideCoefficient (0.03, 48000.0, 16);
    double value = 0.0;
    for (int step = 0; step < 90; ++step)
        glide (value, 1.0, c);
    EXPECT_NEAR (value, 1.0 - std::exp (-1.0), 1e-9);

    // Within a millionth (relative to the target's size) it lands exactly.
    for (const double target : { 1.0, -2500.0, 0.0 })
    {
        double v = target + (std::abs (target) + 1.0) * 1.5e-6;
        glide (v, target, 0.5);
        EXPECT_EQ (v, target) << target;
    }
}
