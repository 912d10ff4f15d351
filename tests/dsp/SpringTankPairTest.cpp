#include "dsp/ReverbProcessor.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using Tank = ReverbProcessor::SpringTank;

namespace
{
// Per-sample controls of a tank pair.
struct Controls
{
    std::vector<float> drive, feedback, dispersion, cutoff;
};

// Renders a pair of tanks through the paired block path in blocks of the
// given sizes (taken in turn) and through the sample path, and checks that
// every sample is the same. Returns the pair's output for further checks.
std::pair<std::vector<float>, std::vector<float>> expectPairMatchesSamplePath (
    double rate, float leftStrike, float rightStrike, const juce::AudioBuffer<float>& input, const Controls& c,
    const std::vector<int>& sizes)
{
    Tank left, right, pairLeft, pairRight;
    const int stageDelay = (int) std::round (rate / 5600.0);
    for (auto* t : { &left, &pairLeft })
        t->prepare (80, stageDelay, 0x9E3779B9u, rate, 0.056 * 0.97);
    for (auto* t : { &right, &pairRight })
        t->prepare (80, stageDelay, 0x85EBCA6Bu, rate, 0.056 * 1.03);
    for (auto* t : { &left, &pairLeft, &right, &pairRight })
    {
        const float level = (t == &left || t == &pairLeft) ? leftStrike : rightStrike;
        t->thumpEnvelope = t->rattleEnvelope = level > 0.0f ? 1.0f : 0.0f;
        t->strikeLevel = level;
    }

    const int total = input.getNumSamples();
    std::vector<float> outLeft ((size_t) total), outRight ((size_t) total);
    for (int done = 0, k = 0; done < total; ++k)
    {
        const int n = juce::jmin (total - done, sizes[(size_t) k % sizes.size()]);
        const auto at = (size_t) done;
        Tank::processPair (pairLeft, pairRight, input.getReadPointer (0, done), &c.drive[at], &c.feedback[at],
                           &c.dispersion[at], &c.cutoff[at], &outLeft[at], &outRight[at], n);
        done += n;
    }

    for (int i = 0; i < total; ++i)
    {
        const auto at = (size_t) i;
        const float x = input.getSample (0, i);
        const float l = left.processSample (x, c.drive[at], c.feedback[at], c.dispersion[at], c.cutoff[at]);
        const float r = right.processSample (x, c.drive[at], c.feedback[at], c.dispersion[at], c.cutoff[at]);
        if (outLeft[at] != l || outRight[at] != r)
        {
            ADD_FAILURE() << "sample " << i << ": pair " << outLeft[at] << ", " << outRight[at]
                          << " against the sample path's " << l << ", " << r;
            break;
        }
    }
    return { outLeft, outRight };
}
} // namespace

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
        const int total = (int) (0.15 * c.rate) + 3000;
        Controls controls;
        for (int i = 0; i < total; ++i)
        {
            const float m = (float) std::sin (i * 0.002);
            controls.drive.push_back (3.0f + 2.0f * m);
            controls.feedback.push_back (0.85f + 0.1f * m);
            controls.dispersion.push_back (0.5f);
            controls.cutoff.push_back (3000.0f + 500.0f * m);
        }
        const auto [outLeft, outRight] = expectPairMatchesSamplePath (
            c.rate, c.leftStrike, c.rightStrike, vxm::test::makeNoise (total, 0.5f, 1, 11), controls, { 1000, 7 });
        EXPECT_GT (*std::max_element (outRight.begin(), outRight.end()), 0.01f);
    }
}

// The paired chirp takes a wider path for some stage lengths and run
// positions, and another again where the processor has 512-bit registers;
// with the all-pass gain moving every sample and blocks that start the runs
// anywhere, each must still give exactly the sample path's output.
TEST (SpringTankChirp, EveryStageLengthAndMovingGainMatchTheSamplePath)
{
    // Stage lengths 4, 6, 8, 9, 16 and 17: every width of the wide runs, and one past them.
    for (const bool widest : { true, false })
    {
        for (const double rate : { 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0 })
        {
            SCOPED_TRACE (rate);
            SCOPED_TRACE (widest ? "512-bit registers where the processor has them" : "without 512-bit registers");
            Tank::allowWidestVectors (widest);
            const int total = 6000;
            Controls controls { std::vector<float> (total, 4.0f), std::vector<float> (total, 0.9f), {},
                                std::vector<float> (total, 3500.0f) };
            for (int i = 0; i < total; ++i)
                controls.dispersion.push_back (0.22f + 0.46f * (float) (0.5 + 0.5 * std::sin (i * 0.01)));
            const auto [outLeft, outRight] = expectPairMatchesSamplePath (
                rate, 0.0f, 0.0f, vxm::test::makeNoise (total, 0.5f, 1, 5), controls, { 256, 13, 100, 1, 37 });
            EXPECT_GT (*std::max_element (outLeft.begin(), outLeft.end()), 0.01f);
        }
    }
    Tank::allowWidestVectors (true);
}
