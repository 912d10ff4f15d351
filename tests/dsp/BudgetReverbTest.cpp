#include "dsp/ReverbProcessor.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using Tank = ReverbProcessor::SpringTank;

// The stage renders its two tanks a run of samples at a time; that must be
// the very same sound as stepping each sample by sample, at every rate (run
// lengths follow the all-pass delay) and for blocks of any length, with the
// controls moving and a strike ringing.
TEST (BudgetSpringTank, BlockPathsGiveExactlyTheSamplesOfTheSamplePath)
{
    for (double rate : { 48000.0, 44100.0, 96000.0, 192000.0, 8000.0 })
    {
        SCOPED_TRACE (rate);
        // Left and right as the reverb prepares them; one pair steps sample by
        // sample, one goes through the paired path, one tank alone through
        // its own block path.
        Tank left, right, pairLeft, pairRight, alone;
        const int stageDelay = (int) std::round (rate / 5600.0);
        for (auto* t : { &left, &pairLeft, &alone })
            t->prepare (80, stageDelay, 0x9E3779B9u, rate, 0.056 * 0.97);
        for (auto* t : { &right, &pairRight })
            t->prepare (80, stageDelay, 0x85EBCA6Bu, rate, 0.056 * 1.03);
        for (auto* t : { &left, &right, &pairLeft, &pairRight, &alone })
        {
            t->thumpEnvelope = t->rattleEnvelope = 1.0f;
            t->strikeLevel = 0.7f;
        }

        // Twice round the loop, so the taps carry sound back in.
        const int total = (int) (0.12 * rate) + 2000;
        const auto input = vxm::test::makeNoise (total, 0.6f, 1, 5);
        std::vector<float> drive (total), feedback (total), dispersion (total), cutoff (total);
        std::vector<float> outLeft (total), outRight (total), outAlone (total);
        for (int i = 0; i < total; ++i)
        {
            // Held, then moving, as the ramps deliver them.
            const float m = i < total / 3 ? 0.0f : (float) std::sin (i * 0.003);
            drive[(size_t) i] = 1.0f + 9.0f * std::abs (m);
            feedback[(size_t) i] = 0.8f + 0.15f * m;
            dispersion[(size_t) i] = 0.45f + 0.2f * m;
            cutoff[(size_t) i] = 3500.0f + 1000.0f * m;
        }

        int done = 0;
        for (int k = 0; done < total; ++k)
        {
            const int n = juce::jmin (total - done, k % 5 == 0 ? 1 : (k % 3 == 0 ? 256 : 13 + k % 64));
            const auto at = (size_t) done;
            const float* in = input.getReadPointer (0, done);
            Tank::processPair (pairLeft, pairRight, in, &drive[at], &feedback[at], &dispersion[at], &cutoff[at],
                               &outLeft[at], &outRight[at], n);
            alone.processBlock (in, &drive[at], &feedback[at], &dispersion[at], &cutoff[at], &outAlone[at], n);
            done += n;
        }

        for (int i = 0; i < total; ++i)
        {
            const auto at = (size_t) i;
            const float x = input.getSample (0, i);
            const float l = left.processSample (x, drive[at], feedback[at], dispersion[at], cutoff[at]);
            const float r = right.processSample (x, drive[at], feedback[at], dispersion[at], cutoff[at]);
            ASSERT_EQ (outLeft[at], l) << "sample " << i;
            ASSERT_EQ (outRight[at], r) << "sample " << i;
            ASSERT_EQ (outAlone[at], l) << "sample " << i;
        }
        EXPECT_GT (*std::max_element (outLeft.begin(), outLeft.end()), 0.01f);
    }
}
