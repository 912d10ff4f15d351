/*
 * Drives the delay and reverb at extreme settings to see that the output stays finite and bounded,
 * then runs four delays and a reverb under a guard that counts allocations and locks. In both
 * tests a loop stands in for the audio callback: settings change between blocks, delays take input
 * before they render, and the delay sound goes into the reverb before the reverb renders. Objects
 * are prepared before the loops begin, and their state carries over from block to block.
 */
#include "dsp/DelayProcessor.h"
#include "dsp/ReverbProcessor.h"
#include "support/Fixtures.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace
{
using Block = juce::dsp::AudioBlock<float>;

// Zero is let through because silence is a legal output. A NaN fails the second comparison, so it
// is not reported here and needs the separate finite check. The first n samples of each channel
// must exist.
bool hasDenormal (const juce::AudioBuffer<float>& b, int n)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < n; ++i)
        {
            const float v = std::abs (b.getSample (ch, i));
            if (v != 0.0f && v < FLT_MIN)
                return true;
        }
    return false;
}
} // namespace

TEST (DelayReverbStressTest, SixtySecondsOfNoiseAtMaximumSettingsStayFiniteAndBounded)
{
    constexpr double rate = 44100.0;
    constexpr int block = 512;
    DelayProcessor delay;
    ReverbProcessor reverb;
    delay.setTime (180.0f);
    delay.feedback.store (1.15f);
    delay.saturation.store (4.0f);
    delay.damp.store (0.5f);
    delay.prepare (rate);
    reverb.setDwell (1.0f);
    reverb.setRoomSize (1.0f);
    reverb.setDamping (0.0f);
    reverb.setDispersion (0.9f);
    reverb.setWetLevel (1.0f);
    reverb.bandLow.store (true);
    reverb.applyInputBands();
    reverb.prepare (rate, block);

    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    juce::Random random (11);
    juce::AudioBuffer<float> noise (2, block), delayWet (2, block), reverbWet (2, block);
    float delayPeak = 0.0f, reverbPeak = 0.0f;
    bool finite = true, denormal = false;

    // The casts round down: 60 * 44100 / 512 gives 5167 noise blocks and 20 seconds give 1722
    // silent ones. The silent stretch lets the tails decay, which is when denormals would appear.
    const int noiseBlocks = (int) (60 * rate / block);
    const int silentBlocks = (int) (20 * rate / block);
    for (int k = 0; k < noiseBlocks + silentBlocks; ++k)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                noise.setSample (ch, i, k < noiseBlocks ? random.nextFloat() * 2.0f - 1.0f : 0.0f);
        // With 5167 noise blocks the throw starts at block 1722, the hold at 2583, and both end at
        // 3444, where the strike lands. The hold therefore overlaps the throw, and noise continues
        // after the release.
        if (k == noiseBlocks / 3)
            reverb.throwActive.store (true);
        if (k == noiseBlocks / 2)
            delay.setHold (true);
        if (k == 2 * noiseBlocks / 3)
        {
            reverb.throwActive.store (false);
            delay.setHold (false);
            reverb.strike (2.4f);
        }

        // The delay adds its wet signal to what the block already holds, so without clearing,
        // earlier blocks would pile up and spoil the peaks.
        delayWet.clear();
        reverbWet.clear();
        delay.processInput (Block (noise), true, 1.0f);
        delay.process (Block (delayWet));
        reverb.addToInput (noise, block, 1.0f);
        reverb.addToInput (delayWet, block, 1.0f);
        reverb.processStage (reverbWet.getArrayOfWritePointers(), 2, 0, block);

        // Both flags latch, so one bad block anywhere in the run fails the test even if later
        // blocks recover.
        finite = finite && ! vxm::test::hasNonFinite (delayWet) && ! vxm::test::hasNonFinite (reverbWet);
        denormal = denormal || hasDenormal (delayWet, block) || hasDenormal (reverbWet, block);
        delayPeak = juce::jmax (delayPeak, delayWet.getMagnitude (0, block));
        reverbPeak = juce::jmax (reverbPeak, reverbWet.getMagnitude (0, block));
    }

    EXPECT_TRUE (finite);
    EXPECT_FALSE (denormal);
    EXPECT_LE (delayPeak, 1.35f);
    EXPECT_LE (reverbPeak, 1.0f);
    // A silent reverb would pass the upper limit, so this lower one proves that it sounded.
    EXPECT_GT (reverbPeak, 0.1f);
}

TEST (DelayReverbRealtimeTest, FourDelaysAndTheReverbNeverAllocateOrLock)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    DelayProcessor mainDelay, vinylDelay, sirenEcho, micEcho;
    ReverbProcessor reverb;
    for (auto* d : { &mainDelay, &vinylDelay, &sirenEcho, &micEcho })
        d->prepare (rate);
    micEcho.enabled.store (true);
    reverb.prepare (rate, block);
    reverb.deck1SendOn.store (true);

    auto noise = vxm::test::makeNoise (block, 0.5f);
    juce::AudioBuffer<float> master (2, block), micOut (2, block);

    // The guard starts after the buffers and prepare calls, so their allocations stay out of the
    // counts.
    vxm::test::RealtimeGuard guard;
    for (int k = 0; k < 400; ++k)
    {
        // Message-thread writes between blocks.
        switch (k % 8)
        {
            case 0: mainDelay.setTime (100.0f + (float) k); break;
            case 1: mainDelay.setFeedback ((float) (k % 11) * 0.1f); break;
            case 2: mainDelay.bandLow.store (! mainDelay.bandLow.load()); mainDelay.updateBandFilter(); break;
            case 3: mainDelay.tapeLPFreq.store (2000.0f + (float) k * 10.0f); mainDelay.updateBandFilters(); break;
            case 4: mainDelay.damp.store ((k & 16) != 0 ? 0.5f : 0.0f); mainDelay.updateToneFilter(); mainDelay.hpFreq.store (150.0f + (float) k); mainDelay.updateHighPass(); break;
            case 5: mainDelay.setHold ((k & 32) != 0); sirenEcho.setFeedback (0.7f); reverb.strike (2.4f); break;
            case 6: reverb.setRoomSize ((float) (k % 10) * 0.1f); reverb.setWetLevel (0.5f); reverb.setDispersion (0.3f); reverb.freeze.store ((k & 64) != 0); break;
            // The reset happens at k = 7, 87, 167, 247 and 327, so the settings written by the
            // other cases are also replaced while running.
            default: reverb.throwActive.store ((k & 8) != 0); reverb.bandTop.store ((k & 128) != 0); reverb.applyInputBands(); if (k % 80 == 7) mainDelay.resetToDefaults(); break;
        }

        // Passing true asks JUCE to keep the existing storage; a reallocation here would be
        // counted by the guard.
        master.makeCopyOf (noise, true);
        // Inputs are taken while master still holds the dry noise. The delays then add to master,
        // and the reverb takes that sum before rendering into the same buffer.
        mainDelay.processInput (Block (noise), true, 1.0f);
        vinylDelay.processInput (Block (master), false, 1.0f);
        sirenEcho.takeTapeCharacterFrom (mainDelay);
        sirenEcho.processInput (Block (noise), false, 0.5f);
        micEcho.takeTapeCharacterFrom (mainDelay, true);
        micEcho.renderEcho (noise, micOut, block);
        mainDelay.process (Block (master));
        vinylDelay.process (Block (master));
        sirenEcho.process (Block (master));
        reverb.addToInput (master, block, 0.5f);
        reverb.processStage (master.getArrayOfWritePointers(), 2, 0, block);
    }
    EXPECT_EQ (guard.allocations(), 0u);
    EXPECT_EQ (guard.locks(), 0u);
    EXPECT_FALSE (vxm::test::hasNonFinite (master));
}
