#include "circuit/LowFrequencyLoss.h"
#include "engine/EconomySection.h"
#include "engine/HighPassSection.h"

#include <gtest/gtest.h>

using namespace tarvengine;

// The curve view draws the loss from lowFrequencyLossCutoffs while the economy
// path runs its own loss sections: they must be the same sections, bit for bit,
// or curve and sound part.
TEST (LossSections, AreTheSharedCutoffsBitForBit)
{
    const tarvcircuit::ComponentTable& table = *tarvcircuit::defaultComponentTable();

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        EconomySection economy;
        economy.prepare (rate, table);

        for (int variant : { 0, 1 })
        {
            SCOPED_TRACE (testing::Message() << rate << " variant " << variant);
            const tarvcircuit::LowFrequencyLoss loss = tarvcircuit::lowFrequencyLossCutoffs (variant, table);
            const HighPassSection expected[] = { makeHighPassSection (loss.amplifierHz, rate),
                                                 makeHighPassSection (loss.ironHz, rate) };
            const HighPassSection* actual[] = { &economy.getLossSection (variant), &economy.getLossSection (2 + variant) };

            for (int i = 0; i < 2; ++i)
            {
                EXPECT_EQ (actual[i]->b0, expected[i].b0) << i;
                EXPECT_EQ (actual[i]->b1, expected[i].b1) << i;
                EXPECT_EQ (actual[i]->a1, expected[i].a1) << i;
            }
        }
    }
}
