/*
 * Two pairs of identically prepared tanks get the same noise: one pair renders it with
 * Tank::processPair in blocks, the other with processSample one sample at a time. The block output
 * is stored first and then compared sample by sample. Both routes see the same drive, feedback,
 * dispersion and cutoff for each sample, so a difference can only come from how the work is split
 * up.
 */
#include "dsp/ReverbProcessor.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using Tank = ReverbProcessor::SpringTank;

// The paired block path shares the input conditioning while both tanks are
// in the same state and renders long blocks in segments; tanks struck
// differently, blocks longer than a segment and a loop shorter than one must
// still give exactly the samples of the sample path.
TEST (SpringTankSegments, UnevenStrikesAndLongBlocksMatchTheSamplePath)
{
    struct Case
    {
        double rate;
        float leftStrike, rightStrike;
    };
    for (const auto& c : { Case { 48000.0, 0.9f, 0.0f }, Case { 48000.0, 0.5f, 0.5f }, Case { 4000.0, 0.0f, 1.2f } })
    {
        SCOPED_TRACE (c.rate);
        Tank left, right, pairLeft, pairRight;
        // 48000 / 5600 = 8.57 gives 9, and 4000 / 5600 = 0.71 gives 1.
        const int stageDelay = (int) std::round (c.rate / 5600.0);
        for (auto* t : { &left, &pairLeft })
            t->prepare (80, stageDelay, 0x9E3779B9u, c.rate, 0.056 * 0.97);
        for (auto* t : { &right, &pairRight })
            t->prepare (80, stageDelay, 0x85EBCA6Bu, c.rate, 0.056 * 1.03);
        for (auto* t : { &left, &pairLeft, &right, &pairRight })
        {
            const float level = (t == &left || t == &pairLeft) ? c.leftStrike : c.rightStrike;
            // The strike is set by hand after prepare. A level of 0 leaves both envelopes at 0, so
            // that tank starts unstruck.
            t->thumpEnvelope = t->rattleEnvelope = level > 0.0f ? 1.0f : 0.0f;
            t->strikeLevel = level;
        }

        const int total = (int) (0.15 * c.rate) + 3000;
        const auto input = vxm::test::makeNoise (total, 0.5f, 1, 11);
        std::vector<float> drive (total), feedback (total), dispersion (total), cutoff (total);
        for (int i = 0; i < total; ++i)
        {
            // One cycle of m takes about 3142 samples. Drive moves within 1..5, feedback within
            // 0.75..0.95 and cutoff within 2500..3500, so a parameter read at the wrong index
            // would change the output.
            const float m = (float) std::sin (i * 0.002);
            drive[(size_t) i] = 3.0f + 2.0f * m;
            feedback[(size_t) i] = 0.85f + 0.1f * m;
            dispersion[(size_t) i] = 0.5f;
            cutoff[(size_t) i] = 3000.0f + 500.0f * m;
        }

        std::vector<float> outLeft (total), outRight (total);
        for (int done = 0, k = 0; done < total; ++k)
        {
            // Long and very short blocks alternate, so block starts fall at 0, 1000, 1007, 2007
            // and so on. The last block takes what is left: 130 of 10200 samples at 48 kHz.
            const int n = juce::jmin (total - done, k % 2 == 0 ? 1000 : 7);
            const auto at = (size_t) done;
            Tank::processPair (pairLeft, pairRight, input.getReadPointer (0, done), &drive[at], &feedback[at],
                               &dispersion[at], &cutoff[at], &outLeft[at], &outRight[at], n);
            done += n;
        }

        for (int i = 0; i < total; ++i)
        {
            const auto at = (size_t) i;
            const float x = input.getSample (0, i);
            ASSERT_EQ (outLeft[at], left.processSample (x, drive[at], feedback[at], dispersion[at], cutoff[at])) << i;
            ASSERT_EQ (outRight[at], right.processSample (x, drive[at], feedback[at], dispersion[at], cutoff[at])) << i;
        }
        // Without this check two silent paths would also count as equal.
        EXPECT_GT (*std::max_element (outRight.begin(), outRight.end()), 0.01f);
    }
}
