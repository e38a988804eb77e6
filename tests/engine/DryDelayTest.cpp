/*
 * Checks a per-channel delay line that is fed one sample at a time with that sample's offset
 * inside a fixed-size piece, with advance called after each whole piece. It covers exact delay
 * after jumpTo, a linear fade across one piece after moveTo, and which prepare and clear calls
 * keep or drop held signal.
 */
#include "engine/DryDelay.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tarvengine;

namespace
{
// The offset passed is n mod piece, and advance follows only a full piece, so a trailing partial
// piece is processed but not advanced.
std::vector<float> through (DryDelay& dry, int channel, const std::vector<float>& input, int piece)
{
    std::vector<float> out;
    for (size_t n = 0; n < input.size(); ++n)
    {
        out.push_back (dry.process (channel, input[n], (int) n % piece));
        if ((int) n % piece == piece - 1)
            dry.advance (piece);
    }
    return out;
}

// Values run 1..length, so a zero in the output can only be the delay's silence.
std::vector<float> ramp (int length)
{
    std::vector<float> x ((size_t) length);
    for (int n = 0; n < length; ++n)
        x[(size_t) n] = (float) (n + 1);
    return x;
}
} // namespace

TEST (DryDelay, DelaysEachChannelExactlyAndFadesToANewDelay)
{
    DryDelay dry;
    dry.prepare (73, 16);
    dry.jumpTo (72);

    const auto input = ramp (400);
    const auto left = through (dry, 0, input, 16);
    for (int n = 0; n < 400; ++n)
        ASSERT_EQ (left[(size_t) n], n >= 72 ? input[(size_t) (n - 72)] : 0.0f) << n;

    // The other channel has a ring of its own; a move to 4 samples fades over one piece.
    dry.moveTo (4);
    const auto right = through (dry, 1, input, 16);
    for (int n = 0; n < 16; ++n)
    {
        const float old = n >= 72 ? input[(size_t) (n - 72)] : 0.0f;
        const float now = n >= 4 ? input[(size_t) (n - 4)] : 0.0f;
        // Weights run from 1/16 to 16/16, so sample 15 is wholly at the new delay of 4.
        const float w = (float) (n + 1) / 16.0f;
        EXPECT_EQ (right[(size_t) n], old + w * (now - old)) << n;
    }
    for (int n = 16; n < 400; ++n)
        ASSERT_EQ (right[(size_t) n], input[(size_t) (n - 4)]) << n;
}

TEST (DryDelay, PreparedAgainAtTheSameLengthItKeepsWhatItHolds)
{
    DryDelay dry;
    dry.prepare (10, 4);
    dry.jumpTo (9);
    EXPECT_FALSE (dry.holdsSignal());
    (void) through (dry, 0, ramp (5), 4);
    EXPECT_TRUE (dry.holdsSignal());

    dry.prepare (10, 4);
    EXPECT_TRUE (dry.holdsSignal());
    // Only a different length drops what the rings hold; here getLength becomes 12 and holdsSignal
    // turns false.
    dry.prepare (12, 4);
    EXPECT_EQ (dry.getLength(), 12);
    EXPECT_FALSE (dry.holdsSignal());

    (void) through (dry, 1, ramp (5), 4);
    dry.clear();
    EXPECT_FALSE (dry.holdsSignal());
}
