#include "engine/InputCaptureManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Frame = InputCaptureManager::Frame;
constexpr int channels = InputCaptureManager::numCaptureChannels;
constexpr int history = InputCaptureManager::historyFrames;

// Five silent frames the resampler looks back on, then the input.
std::vector<Frame> framesOf (const juce::AudioBuffer<float>& input)
{
    std::vector<Frame> frames ((size_t) (history + input.getNumSamples()), Frame {});
    for (int i = 0; i < input.getNumSamples(); ++i)
        for (int ch = 0; ch < channels; ++ch)
            frames[(size_t) (history + i)].s[ch] = input.getSample (ch, i);
    return frames;
}
} // namespace

TEST (InputResample, MatchesOneInterpolatorPerChannel)
{
    // Rates and drift corrections in turn, blocks of odd sizes: every channel
    // comes out as its own interpolator would give it, and the same number of
    // input frames is used.
    juce::AudioBuffer<float> input (channels, 40000);
    juce::Random random (11);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (ch, i, 2.0f * random.nextFloat() - 1.0f);
    const auto frames = framesOf (input);

    juce::LagrangeInterpolator reference[channels];
    double position = 1.0;
    const double ratios[] = { 44100.0 / 48000.0, 1.0, 1.0025, 0.995, 2.0, 0.5, 48000.0 / 44100.0, 1.0 };
    std::vector<Frame> out (400);
    std::vector<float> expected (400);
    int consumed = 0, checked = 0;
    float worst = 0.0f;
    for (int b = 0; consumed < 38000; ++b)
    {
        const double ratio = ratios[(size_t) b % std::size (ratios)];
        const int n = 37 + (b * 53) % 300;
        const int used = InputCaptureManager::resampleFrames (ratio, position, frames.data() + consumed, out.data(), n);
        for (int ch = 0; ch < channels; ++ch)
        {
            const int referenceUsed = reference[ch].process (ratio, input.getReadPointer (ch, consumed), expected.data(), n);
            ASSERT_EQ (used, referenceUsed) << "block " << b;
            for (int i = 0; i < n; ++i)
                worst = juce::jmax (worst, std::abs (out[(size_t) i].s[ch] - expected[(size_t) i]));
        }
        consumed += used;
        checked += n;
    }
    EXPECT_GT (checked, 30000);
    EXPECT_LT (worst, 1.0e-6f);
}

TEST (InputResample, SameRateFromAResetPassesFramesUnchanged)
{
    // The capture reads such blocks in place: the output must be the input
    // two frames late, bit for bit.
    juce::AudioBuffer<float> input (channels, 1000);
    juce::Random random (5);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (ch, i, 2.0f * random.nextFloat() - 1.0f);
    const auto frames = framesOf (input);

    double position = 1.0;
    std::vector<Frame> out (256);
    int consumed = 0;
    for (int b = 0; b < 3; ++b)
    {
        EXPECT_EQ (InputCaptureManager::resampleFrames (1.0, position, frames.data() + consumed, out.data(), 256), 256);
        EXPECT_EQ (position, 1.0);
        for (int i = 0; i < 256; ++i)
            for (int ch = 0; ch < channels; ++ch)
                ASSERT_EQ (out[(size_t) i].s[ch], frames[(size_t) (consumed + i + history - 2)].s[ch]) << b << " " << i;
        consumed += 256;
    }
}
