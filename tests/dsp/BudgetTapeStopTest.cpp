#include "dsp/TapeStopEffect.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

// A reset no longer silences the whole four-second ring in one block; the
// stop must still sound exactly as if it had: a used effect, once reset,
// gives the samples of a freshly prepared one, through stops started at once,
// later and after the ring has wrapped.
TEST (BudgetTapeStop, AfterAResetTheStopSoundsAsFromACleanRing)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    const auto input = vxm::test::makeNoise ((int) (12 * rate), 0.5f, 2, 3);

    for (int armAfterBlocks : { 0, 1, 200, 900 })
    {
        SCOPED_TRACE (armAfterBlocks);
        TapeStopEffect used, fresh;
        used.prepare (rate);
        fresh.prepare (rate);
        used.speedFactor.store (TapeStopEffect::fastFactor);
        fresh.speedFactor.store (TapeStopEffect::fastFactor);

        // Fill the used one's ring with other audio, stop it, then reset.
        juce::AudioBuffer<float> scratch (2, block);
        for (int b = 0; b < 500; ++b)
        {
            if (b == 300)
                used.arm();
            for (int ch = 0; ch < 2; ++ch)
                scratch.copyFrom (ch, 0, input, 1 - ch, (b * block) % (int) rate, block);
            used.process (juce::dsp::AudioBlock<float> (scratch));
        }
        used.requestReset();

        auto a = input, b = input;
        for (int start = 0, k = 0; start + block <= a.getNumSamples(); start += block, ++k)
        {
            if (k == armAfterBlocks)
            {
                used.arm();
                fresh.arm();
            }
            juce::dsp::AudioBlock<float> blockA (a), blockB (b);
            used.process (blockA.getSubBlock ((size_t) start, block));
            fresh.process (blockB.getSubBlock ((size_t) start, block));
        }
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "channel " << ch << " sample " << i;
    }
}
