#include "circuit/LowFrequencyLoss.h"
#include "processor/HighPassSection.h"
#include "processor/TarvelEngine.h"

#include <gtest/gtest.h>

// The curve view draws the loss from lowFrequencyLossCutoffs while the economy
// path runs the engine's own loss sections: they must be the same sections,
// bit for bit, or curve and sound part.
TEST (EngineLossSections, AreTheSharedCutoffsBitForBit)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        TarvelEngine engine;
        engine.prepare (rate, 1);

        for (int variant : { 0, 1 })
        {
            SCOPED_TRACE (testing::Message() << rate << " variant " << variant);
            const LowFrequencyLoss loss = lowFrequencyLossCutoffs (variant, *defaultComponentTable());
            const HighPassSection expected[] = { makeHighPassSection (loss.amplifierHz, rate),
                                                 makeHighPassSection (loss.ironHz, rate) };
            const HighPassSection* actual[] = { &engine.getLossHighPass (variant), &engine.getLossHighPass (2 + variant) };

            for (int i = 0; i < 2; ++i)
            {
                EXPECT_EQ (actual[i]->b0, expected[i].b0) << i;
                EXPECT_EQ (actual[i]->b1, expected[i].b1) << i;
                EXPECT_EQ (actual[i]->a1, expected[i].a1) << i;
            }
        }
    }
}
