#include "dsp/DelayProcessor.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

// The delay renders a block by reading its stretch of tape before writing it
// back; an echo that returns within the same block must still hear what was
// written a few samples earlier. Rendering in one-sample blocks is the
// reference: every block size must give the same samples.
namespace
{
using Block = juce::dsp::AudioBlock<float>;
constexpr double echoRate = 48000.0;
constexpr int echoLength = 12000;

// Feedback and saturation on, wow and flutter off (their sines restart each
// block, which would blur the comparison by rounding).
void shortLoop (DelayProcessor& d)
{
    d.wowDepth.store (0.0f);
    d.flutterDepth.store (0.0f);
    d.setFeedback (0.9f);
    d.saturation.store (3.0f);
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return worst;
}

// From 48 samples the delay glides to the target through fractional times.
juce::AudioBuffer<float> renderGlidingDelay (int targetSamples, int blockSize)
{
    DelayProcessor d;
    shortLoop (d);
    d.setTime (1.0f);
    d.prepare (echoRate);
    d.targetDelaySamples.store (targetSamples);

    const auto input = vxm::test::makeNoise (echoLength, 0.5f, 2, 11);
    juce::AudioBuffer<float> out (2, echoLength);
    out.clear();
    for (int done = 0; done < echoLength; done += blockSize)
    {
        const int n = juce::jmin (blockSize, echoLength - done);
        juce::AudioBuffer<float> in (2, n);
        for (int ch = 0; ch < 2; ++ch)
            in.copyFrom (ch, 0, input, ch, done, n);
        d.processInput (Block (in), false, 1.0f);
        d.process (Block (out).getSubBlock ((size_t) done, (size_t) n));
    }
    return out;
}

juce::AudioBuffer<float> renderMicEcho (float delayMs, int blockSize)
{
    DelayProcessor d;
    shortLoop (d);
    d.prepare (echoRate);
    d.delayMs.store (delayMs);

    const auto mic = vxm::test::makeNoise (echoLength, 0.5f, 2, 12);
    juce::AudioBuffer<float> out (2, echoLength), echo (2, blockSize), micBlock (2, blockSize);
    for (int done = 0; done < echoLength; done += blockSize)
    {
        const int n = juce::jmin (blockSize, echoLength - done);
        micBlock.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            micBlock.copyFrom (ch, 0, mic, ch, done, n);
        d.renderEcho (micBlock, echo, n);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, done, echo, ch, 0, n);
    }
    return out;
}
} // namespace

TEST (DelayShortEchoTest, EchoesShorterThanABlockMatchSampleBySampleRendering)
{
    for (const int target : { 1, 2, 3, 47, 255, 256, 257, 600 })
    {
        SCOPED_TRACE (target);
        const auto reference = renderGlidingDelay (target, 1);
        ASSERT_GT (vxm::test::peak (reference, 0), 0.1f);
        for (const int blockSize : { 64, 256, 1000 })
        {
            SCOPED_TRACE (blockSize);
            EXPECT_LE (largestDifference (reference, renderGlidingDelay (target, blockSize)), 1.0e-6f);
        }
    }
}

TEST (DelayShortEchoTest, MicEchoesShorterThanABlockMatchSampleBySampleRendering)
{
    // 0.02 ms rounds to no delay at all, which the echo holds at one sample.
    for (const float ms : { 0.02f, 0.05f, 1.0f, 5.3f, 5.4f })
    {
        SCOPED_TRACE (ms);
        const auto reference = renderMicEcho (ms, 1);
        ASSERT_GT (vxm::test::peak (reference, 0), 0.1f);
        for (const int blockSize : { 64, 256, 1000 })
        {
            SCOPED_TRACE (blockSize);
            EXPECT_LE (largestDifference (reference, renderMicEcho (ms, blockSize)), 1.0e-6f);
        }
    }
}
