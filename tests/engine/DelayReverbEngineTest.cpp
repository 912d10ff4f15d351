/*
 * Checks the delays and the reverb inside the whole engine: how the delay's echo is fed to the
 * reverb, what a prepare resets, and that rendering stays free of allocations and locks while
 * settings change. An impulse written straight into the main delay stands in for a deck, so no
 * file is needed and the echo's sample position is known.
 */
#include "support/EngineHarness.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

namespace
{
using Block = juce::dsp::AudioBlock<float>;

// Puts an impulse on the main delay's tape as a deck send would.
void primeMainDelay (AudioEngine& e)
{
    juce::AudioBuffer<float> imp (2, 16);
    imp.clear();
    // The channels differ so that a mono sum taken from one side only would be noticed.
    imp.setSample (0, 0, 1.0f);
    imp.setSample (1, 0, 0.5f);
    e.mainDelay.processInput (Block (imp), false, 1.0f);
}
} // namespace

TEST (DelayEngineTest, DelayReturnReachesTheReverbOnceAtTheLargestSend)
{
    vxm::test::EngineHarness h (48000.0, 256);
    auto& e = *h;
    // With the tape's speed wander off, the echo lands on an exact sample: 375 ms is 18000
    // samples, and 70 blocks cover 17920, leaving 80.
    e.mainDelay.wowDepth.store (0.0f);
    e.mainDelay.flutterDepth.store (0.0f);
    e.reverb.deck1SendOn.store (true);
    e.reverb.deck1Send.store (0.25f);
    e.reverb.deck2SendOn.store (true);
    e.reverb.deck2Send.store (0.5f);
    e.reverb.bandLow.store (true);
    e.reverb.applyInputBands();

    primeMainDelay (e);
    // 375 ms at 48 kHz: the echo starts 80 samples into block 70.
    for (int k = 0; k < 70; ++k)
        h.renderBlock();
    h.renderBlock();

    const auto& ret = e.delayReturnBuffer;
    EXPECT_EQ (ret.getMagnitude (0, 0, 80), 0.0f);
    EXPECT_GT (ret.getMagnitude (0, 80, 176), 0.01f);
    for (int i = 0; i < 256; ++i)
    {
        // One half averages the two channels to mono, the other is the larger deck send. Adding
        // the sends, 0.25 + 0.5, would give 0.75 and a reverb fed too loudly.
        const float expected = 0.5f * 0.5f * (ret.getSample (0, i) + ret.getSample (1, i));
        ASSERT_FLOAT_EQ (e.reverb.monoInput.getSample (0, i), expected) << i;
    }
    EXPECT_GT (e.delayMeter.load(), 0.0f);
}

TEST (DelayEngineTest, VinylDelayIsSetForItsRoleAtEveryPrepare)
{
    vxm::test::EngineHarness h (48000.0, 256);
    auto& e = *h;
    // Each value is moved off what the role needs, so the checks pass only if prepare writes them
    // again.
    e.vinylDelay.setTime (900.0f);
    e.vinylDelay.mix.store (0.2f);
    e.vinylDelay.enabled.store (false);
    e.vinylDelay.bandLow.store (true);
    h.prepare (44100.0, 512);
    EXPECT_EQ (e.vinylDelay.delayMs.load(), 375.0f);
    // 0.375 * 44100 = 16537.5, cut to 16537 by the cast.
    EXPECT_EQ (e.vinylDelay.targetDelaySamples.load(), (int) (0.375 * 44100.0));
    EXPECT_EQ (e.vinylDelay.mix.load(), 1.0f);
    EXPECT_TRUE (e.vinylDelay.enabled.load());
    EXPECT_TRUE (e.vinylDelay.hpOn.load());
    EXPECT_EQ (e.vinylDelay.getLineLength(), 176400);
}

TEST (ReverbEngineTest, CallbackWithDelaysAndReverbNeverAllocates)
{
    vxm::test::EngineHarness h (48000.0, 256);
    auto& e = *h;
    e.mainDelay.send1.store (true);
    e.reverb.deck1SendOn.store (true);
    e.stopActive[0].store (true);
    e.sirenEcho.enabled.store (true);
    primeMainDelay (e);
    h.render (4096);

    vxm::test::RealtimeGuard guard;
    for (int k = 0; k < 200; ++k)
    {
        // The setters run inside the guard, so they must not allocate or lock either. The bit
        // tests flip slower than the six-step cycle (freeze changes every 64 blocks), which lets
        // hold, throw and freeze last for a while and overlap.
        switch (k % 6)
        {
            case 0: e.mainDelay.setTime (200.0f + (float) k); break;
            case 1: e.mainDelay.setFeedback (0.9f); e.sirenEcho.setFeedback (0.4f); break;
            case 2: e.mainDelay.bandTop.store ((k & 8) != 0); e.mainDelay.updateBandFilter(); break;
            case 3: e.mainDelay.tapeLPFreq.store (3000.0f + (float) k); e.mainDelay.updateBandFilters(); e.reverb.strike (1.0f); break;
            case 4: e.mainDelay.setHold ((k & 16) != 0); e.reverb.throwActive.store ((k & 32) != 0); break;
            default: e.reverb.setRoomSize (0.5f); e.reverb.freeze.store ((k & 64) != 0); break;
        }
        h.renderBlock();
    }
    EXPECT_EQ (guard.allocations(), 0u);
    EXPECT_EQ (guard.locks(), 0u);
    // A reverb that was never reached would also allocate nothing; the meter shows that it ran.
    EXPECT_GT (e.reverbMeter.load(), 0.0f);
}
