#include "dsp/CrossoverProcessor.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

// A band gain's ramp must land on its target exactly (in float the one-pole's
// last steps round to nothing short of it): only then does the crossover know
// the gains hold still and take its cheaper path. Four equal gains cancel the
// kernels, leaving the delayed input times exactly the target gain.
TEST (BudgetCrossover, GainRampsLandExactlyOnTheirTarget)
{
    for (float db : { -3.0f, 2.5f, -0.7f })
    {
        SCOPED_TRACE (db);
        CrossoverProcessor x;
        x.prepare (48000.0, 256);
        for (auto& g : x.bandGainDb)
            g.store (db);

        const auto input = vxm::test::makeNoise (256 * 190, 0.5f);
        auto out = input;
        for (int start = 0; start < out.getNumSamples(); start += 256)
            x.process (out.getArrayOfWritePointers(), 2, start, 256);

        const float target = std::pow (10.0f, db * 0.05f);
        for (int i = 24000; i < out.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (0, i), input.getSample (0, i - CrossoverProcessor::firDelay) * target) << i;
    }
}
