#include "dsp/ReverbProcessor.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using Tank = ReverbProcessor::SpringTank;

// The stage renders each tank a run of samples at a time; that must be the
// very same sound as stepping it sample by sample, at every rate (run lengths
// follow the all-pass delay) and for blocks of any length, with the controls
// moving and a strike ringing.
TEST (BudgetSpringTank, BlockPathGivesExactlyTheSamplesOfTheSamplePath)
{
    for (double rate : { 48000.0, 44100.0, 96000.0, 192000.0, 8000.0 })
    {
        SCOPED_TRACE (rate);
        Tank bySample, byBlock;
        for (auto* t : { &bySample, &byBlock })
        {
            t->prepare (80, (int) std::round (rate / 5600.0), 0x9E3779B9u, rate, 0.056 * 0.97);
            t->thumpEnvelope = t->rattleEnvelope = 1.0f;
            t->strikeLevel = 0.7f;
        }

        // Twice round the loop, so the taps carry sound back in.
        const int total = (int) (0.12 * rate) + 2000;
        const auto input = vxm::test::makeNoise (total, 0.6f, 1, 5);
        std::vector<float> drive (total), feedback (total), dispersion (total), cutoff (total), out (total);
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
            byBlock.processBlock (input.getReadPointer (0, done), &drive[at], &feedback[at], &dispersion[at], &cutoff[at],
                                  &out[at], n);
            done += n;
        }

        for (int i = 0; i < total; ++i)
        {
            const auto at = (size_t) i;
            const float expected = bySample.processSample (input.getSample (0, i), drive[at], feedback[at], dispersion[at], cutoff[at]);
            ASSERT_EQ (out[at], expected) << "sample " << i;
        }
        EXPECT_GT (*std::max_element (out.begin(), out.end()), 0.01f);
    }
}
