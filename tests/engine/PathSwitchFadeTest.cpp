#include "engine/PathSwitchFade.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tarvengine;

namespace
{
// Runs pieces of `k` ones through the fade; returns the output and the sample
// after whose piece apply asked for the restart (-1 for none).
std::vector<float> runPieces (PathSwitchFade& fade, int pieces, int k, int warming, int& restartPiece)
{
    std::vector<float> out;
    restartPiece = -1;

    for (int p = 0; p < pieces; ++p)
    {
        std::vector<float> x ((size_t) k, 1.0f);
        float* channels[1] = { x.data() };
        if (! fade.isIdle() && fade.apply (channels, 1, 0, k, p == 0 ? warming : 0))
            restartPiece = restartPiece < 0 ? p : restartPiece;
        out.insert (out.end(), x.begin(), x.end());
    }

    return out;
}
} // namespace

TEST (PathSwitchFade, FadesOutAsksForTheRestartOnceAndFadesInAfterTheWarmUp)
{
    PathSwitchFade fade;
    fade.prepare (4800.0); // 10 ms: 48 samples
    fade.reset();
    EXPECT_TRUE (fade.isIdle());

    fade.startFadeOut();
    int restart = -1;
    const auto out = runPieces (fade, 3, 20, 0, restart);

    // Down without a rise to silence within the third piece, which asks for the
    // restart; the rest of that piece is silent.
    ASSERT_EQ (restart, 2);
    for (size_t n = 1; n < out.size(); ++n)
        ASSERT_LE (out[n], out[n - 1]) << n;
    EXPECT_EQ (out[0], 1.0f);
    EXPECT_GT (out[47], 0.0f);
    for (size_t n = 48; n < out.size(); ++n)
        EXPECT_EQ (out[n], 0.0f) << n;
    EXPECT_FALSE (fade.isIdle());

    // The next pieces fade in, but only once the warm-up of the restarted path is over.
    const auto in = runPieces (fade, 6, 16, 10, restart);
    EXPECT_EQ (restart, -1);
    for (size_t n = 0; n <= 10; ++n)
        EXPECT_EQ (in[n], 0.0f) << n;
    for (size_t n = 11; n < in.size(); ++n)
        ASSERT_GE (in[n], in[n - 1]) << n;
    EXPECT_GT (in[11], 0.0f);
    EXPECT_EQ (in.back(), 1.0f);
    EXPECT_TRUE (fade.isIdle());
}
