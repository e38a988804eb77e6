#include "processor/GainLink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tarvshell;

TEST (GainLink, LinkedOutputFollowsTheInputAroundTheCapturedOffset)
{
    GainLink link;
    EXPECT_DOUBLE_EQ (link.update (0.0, 0.0, true), 0.0);

    // Off, then on with gainIn 3 and gainOut -2: offset 1 dB.
    link.update (3.0, -2.0, false);
    EXPECT_DOUBLE_EQ (link.update (3.0, -2.0, true), -2.0);
    EXPECT_DOUBLE_EQ (link.getOffsetDb(), 1.0);
    // Beyond the parameter's range on purpose.
    EXPECT_DOUBLE_EQ (link.update (-24.0, -2.0, true), 25.0);
}

TEST (GainLink, ReleaseHoldsTheOutputUntilGainOutMoves)
{
    GainLink link;
    link.update (0.0, 0.0, false);
    link.update (3.0, -2.0, true); // offset 1
    link.update (6.0, -2.0, true); // out -5

    EXPECT_DOUBLE_EQ (link.update (6.0, -2.0, false), -5.0);
    EXPECT_TRUE (link.isHolding());
    EXPECT_DOUBLE_EQ (link.getHeldOutputDb(), -5.0);
    EXPECT_TRUE (link.takeWriteBackRequest());

    // Moving gainIn alone keeps the held value, and asks for no further write-back.
    EXPECT_DOUBLE_EQ (link.update (12.0, -2.0, false), -5.0);
    EXPECT_FALSE (link.takeWriteBackRequest());

    // The write-back lands: the hold ends and gainOut rules.
    EXPECT_DOUBLE_EQ (link.update (12.0, -5.0, false), -5.0);
    EXPECT_FALSE (link.isHolding());
    EXPECT_DOUBLE_EQ (link.update (12.0, -7.0, false), -7.0);
}

TEST (GainLink, HoldStaysWhileGainOutAlreadyReadsTheHeldValue)
{
    GainLink link;
    link.update (0.0, 0.0, false);
    link.update (0.0, -5.0, true); // offset -5
    EXPECT_DOUBLE_EQ (link.update (0.0, -5.0, false), -5.0);
    EXPECT_TRUE (link.takeWriteBackRequest());

    for (int block = 0; block < 100; ++block)
    {
        EXPECT_DOUBLE_EQ (link.update (4.0, -5.0, false), -5.0);
        EXPECT_FALSE (link.takeWriteBackRequest()) << "one write-back per hold, block " << block;
    }
    EXPECT_TRUE (link.isHolding());
    EXPECT_DOUBLE_EQ (link.update (4.0, -4.0, false), -4.0);
}

TEST (GainLink, NanGainOutCountsAsUnmoved)
{
    GainLink link;
    link.update (2.0, 0.0, true);
    EXPECT_DOUBLE_EQ (link.update (2.0, 0.0, false), -2.0);
    EXPECT_DOUBLE_EQ (link.update (2.0, std::numeric_limits<double>::quiet_NaN(), false), -2.0);
    EXPECT_TRUE (link.isHolding());
}

TEST (GainLink, RestoreSetsTheOffsetWithoutAnEdge)
{
    GainLink link;
    link.update (0.0, 0.0, false);
    link.update (0.0, 0.0, false);
    link.restore (4.0, true);
    EXPECT_DOUBLE_EQ (link.update (3.0, 9.0, true), 1.0) << "no turn-on edge after a restore";
    EXPECT_DOUBLE_EQ (link.getOffsetDb(), 4.0);

    link.update (3.0, 0.0, false);
    EXPECT_TRUE (link.isHolding());
    link.restore (0.0, false);
    EXPECT_FALSE (link.isHolding());
    EXPECT_FALSE (link.takeWriteBackRequest());
    EXPECT_DOUBLE_EQ (link.update (3.0, 2.5, false), 2.5);
}

TEST (GainLink, LinkOffBeforeTheFirstBlockLeavesGainOutInForce)
{
    GainLink link;
    EXPECT_DOUBLE_EQ (link.update (0.0, 6.0, false), 6.0);
    EXPECT_FALSE (link.isHolding());
    EXPECT_FALSE (link.takeWriteBackRequest());

    // Turned on later, the link captures the offset as always.
    EXPECT_DOUBLE_EQ (link.update (2.0, 6.0, true), 6.0);
    EXPECT_DOUBLE_EQ (link.update (4.0, 6.0, true), 4.0);

    // Once a block has run linked, releasing holds, as does a release right
    // after a restore.
    GainLink started;
    started.update (0.0, 0.0, true);
    EXPECT_DOUBLE_EQ (started.update (0.0, 6.0, false), 0.0);
    EXPECT_TRUE (started.takeWriteBackRequest());

    GainLink restored;
    restored.restore (3.0, true);
    EXPECT_DOUBLE_EQ (restored.update (0.0, 6.0, false), 3.0);
    EXPECT_TRUE (restored.isHolding());
}
