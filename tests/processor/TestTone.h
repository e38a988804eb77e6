#pragma once

#include <cmath>

namespace processorTest
{
// Two partials, a channel's phase apart: the signal the block and host-value
// tests play through the processor.
inline float tone (int channel, int t)
{
    return 0.25f * (float) std::sin (0.0731 * t + channel) + 0.05f * (float) std::sin (0.0113 * t);
}
} // namespace processorTest
