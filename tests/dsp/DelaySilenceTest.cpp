#include "dsp/DelayProcessor.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

namespace
{
using Block = juce::dsp::AudioBlock<float>;

// A resting delay drops what its filters still circle far below hearing
// (around 1e-38); nothing else may differ.
constexpr float restLevel = 1.0e-30f;

// One delay that skips its silent blocks and one that never does, driven
// alike: a burst, a long silence in which the controls keep moving (time
// glide, wow and flutter, sample-and-hold, mix and feedback ramps, hold),
// then sound again.
struct SkippingPair
{
    DelayProcessor skipping, reference;
    int restedBlocks = 0;

    explicit SkippingPair (double rate)
    {
        reference.skipWhenSilent = false;
        for (auto* d : { &skipping, &reference })
        {
            d->prepare (rate);
            d->setTime (300.0f);
            d->setFeedback (0.0f);
            d->mix.store (1.0f);
            d->updateToneFilter();
            d->updateBandFilter();
        }
    }

    template <typename Fn>
    void both (Fn&& fn)
    {
        fn (skipping);
        fn (reference);
    }

    // Renders input (may be silent) over a dry signal in both; every sample of
    // both outputs must match.
    void render (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& dry, int blockSize)
    {
        // The dry signal under the first samples, silence after it.
        juce::AudioBuffer<float> a (2, input.getNumSamples());
        a.clear();
        for (int ch = 0; ch < 2; ++ch)
            a.copyFrom (ch, 0, dry, ch, 0, juce::jmin (dry.getNumSamples(), a.getNumSamples()));
        auto b = a;
        juce::AudioBuffer<float> in (2, blockSize);
        for (int done = 0; done < input.getNumSamples(); done += blockSize)
        {
            const int n = juce::jmin (blockSize, input.getNumSamples() - done);
            for (int ch = 0; ch < 2; ++ch)
                in.copyFrom (ch, 0, input, ch, done, n);
            skipping.processInput (Block (in).getSubBlock (0, (size_t) n), true, 1.0f);
            reference.processInput (Block (in).getSubBlock (0, (size_t) n), true, 1.0f);
            skipping.process (Block (a).getSubBlock ((size_t) done, (size_t) n));
            reference.process (Block (b).getSubBlock ((size_t) done, (size_t) n));
            restedBlocks += skipping.restedLastBlock() ? 1 : 0;
            ASSERT_FALSE (reference.restedLastBlock());
            ASSERT_EQ (skipping.getSmoothedDelaySamples(), reference.getSmoothedDelaySamples());
            ASSERT_NEAR (skipping.meter.load(), reference.meter.load(), restLevel);
        }
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                ASSERT_NEAR (a.getSample (ch, i), b.getSample (ch, i), restLevel) << "channel " << ch << " sample " << i;
    }
};

juce::AudioBuffer<float> silence (int n)
{
    juce::AudioBuffer<float> b (2, n);
    b.clear();
    return b;
}
} // namespace

TEST (DelaySilence, SkippedSilentBlocksThenSoundAgainGiveTheSamplesOfNeverSkipping)
{
    for (int blockSize : { 64, 256, 1000 })
    {
        SCOPED_TRACE (blockSize);
        constexpr double rate = 48000.0;
        SkippingPair pair (rate);
        pair.both ([] (DelayProcessor& d) { d.sandHOn.store (true); });
        const int second = (int) rate;
        const auto burst = vxm::test::makeNoise (second / 2, 0.5f, 2, 3);
        const auto dry = vxm::test::makeNoise (second / 2, 0.2f, 2, 4);

        pair.render (burst, dry, blockSize);
        // The echo dies, the line empties, the filters settle: then it rests
        // while its controls go on moving.
        pair.render (silence (6 * second), silence (6 * second), blockSize);
        ASSERT_GT (pair.restedBlocks, 0);
        pair.both ([] (DelayProcessor& d)
        {
            d.setTime (620.0f);
            d.mix.store (0.6f);
            d.setFeedback (0.5f);
            d.setHold (true);
        });
        pair.render (silence (second), dry, blockSize);
        pair.both ([] (DelayProcessor& d)
        {
            d.setHold (false);
            d.sandHOn.store (false);
        });
        pair.render (silence (second), silence (second), blockSize);
        const int restedBefore = pair.restedBlocks;

        // Sound again: the echo comes back on the same samples.
        pair.render (burst, dry, blockSize);
        pair.render (silence (second), dry, blockSize);
        EXPECT_GT (restedBefore, 0);
        EXPECT_GT (pair.skipping.meter.load(), 0.0f);
    }
}

// The line is silent only once a whole line's length of silence has gone in:
// a quiet block with echoes still on the tape is rendered.
TEST (DelaySilence, EchoesStillOnTheTapeAreNeverSkipped)
{
    constexpr double rate = 48000.0;
    SkippingPair pair (rate);
    pair.both ([] (DelayProcessor& d) { d.setTime (1900.0f); });
    const auto burst = vxm::test::makeNoise (256, 0.5f, 2, 8);
    pair.render (burst, silence (256), 256);
    pair.render (silence (3 * (int) rate), silence (3 * (int) rate), 256);
    EXPECT_EQ (pair.restedBlocks, 0);
    EXPECT_GT (pair.skipping.meter.load(), 0.0f);
}
