/*
 * Compares the spring tank's paired block path with its sample path, float for float, at five
 * sample rates. Four tanks are prepared as two matching couples: one couple is rendered in uneven
 * blocks by processPair, the other one sample at a time from the same input and controls.
 */
#include "dsp/ReverbProcessor.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using Tank = ReverbProcessor::SpringTank;

// The paired chirp takes a wider path for some stage lengths and run
// positions; with the all-pass gain moving every sample and blocks that
// start the runs anywhere, it must still give exactly the sample path's output.
TEST (SpringTankChirp, EveryStageLengthAndMovingGainMatchTheSamplePath)
{
    for (const double rate : { 22050.0, 32000.0, 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        Tank left, right, pairLeft, pairRight;
        // Gives stage lengths of 4, 6, 8, 9 and 17 samples for the rates in turn; 44100 / 5600 =
        // 7.9, for example, rounds to 8.
        const int stageDelay = (int) std::round (rate / 5600.0);
        for (auto* t : { &left, &pairLeft })
            t->prepare (80, stageDelay, 0x9E3779B9u, rate, 0.056 * 0.97);
        // Left and right differ in seed and delay, so swapped channels would show up as a
        // mismatch.
        for (auto* t : { &right, &pairRight })
            t->prepare (80, stageDelay, 0x85EBCA6Bu, rate, 0.056 * 1.03);

        const int total = 6000;
        const auto input = vxm::test::makeNoise (total, 0.5f, 1, 5);
        std::vector<float> drive (total, 4.0f), feedback (total, 0.9f), dispersion (total), cutoff (total, 3500.0f);
        for (int i = 0; i < total; ++i)
            dispersion[(size_t) i] = 0.22f + 0.46f * (float) (0.5 + 0.5 * std::sin (i * 0.01));

        std::vector<float> outLeft (total), outRight (total);
        // The sizes add up to 407, so successive rounds start at shifting positions in the delay
        // runs.
        const int sizes[] = { 256, 13, 100, 1, 37 };
        for (int done = 0, k = 0; done < total; ++k)
        {
            const int n = juce::jmin (total - done, sizes[k % 5]);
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
        // Guards against a match between two silent outputs.
        EXPECT_GT (*std::max_element (outLeft.begin(), outLeft.end()), 0.01f);
    }
}
