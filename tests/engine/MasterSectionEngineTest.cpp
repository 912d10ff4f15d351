/*
 * Runs the whole engine block by block and watches its EQ, crossover and limiter. One test changes
 * their settings between blocks and counts the allocations and locks made while rendering; the
 * other plays two noise files at once and holds the output against the limiter's ceiling.
 */
#include "support/EngineHarness.h"
#include "support/Fixtures.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using vxm::test::EngineHarness;

TEST (EQAndCrossoverInEngine, NoAllocationOrLockWhileCoefficientsChange)
{
    EngineHarness h (48000.0, 256);
    h->crossover.bandGainDb[1].store (2.0f); // keeps the IIR bands switched in
    h.render (1024);

    std::size_t allocations = 0, locks = 0;
    for (int i = 0; i < 240; ++i)
    {
        // Twelve rounds of changes in 240 blocks. Band gains step through -6, -3, 0, 3 and 6 dB,
        // and FIR mode is off in every fourth round, so both crossover modes render.
        if (i % 20 == 0)
        {
            // What the panels do on the message thread, between blocks.
            const int step = i / 20;
            auto& band = h->eq.bands[(size_t) (step % 8)];
            band.gainDb = (float) (step % 5) * 3.0f - 6.0f;
            h->eq.makeParametricCoefficients (step % 8);
            h->eq.graphicGains[(size_t) (step % 31)] = 6.0f;
            h->eq.makeGraphicCoefficients (step % 31);
            h->crossover.setSplitFrequency (step % 3, 150.0f + 40.0f * (float) i);
            h->crossover.firMode.store (step % 4 != 3);
            h->limiter.setAttackMs (0.5f + (float) step);
            h->limiter.setReleaseMs (50.0f + 20.0f * (float) step);
        }
        {
            // The guard lives for one render call, so the setters above and the sleep below are
            // not counted.
            vxm::test::RealtimeGuard guard;
            h.renderBlock();
            allocations += guard.allocations();
            locks += guard.locks();
        }
        // Gives the kernel loader time to build and hand over new kernels.
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (locks, 0u);
}

TEST (LimiterInEngine, TwoLoudDecksNeverPassTheCeiling)
{
    const double rate = 48000.0;
    vxm::test::TempFolder temp;
    auto a = temp.file ("a.wav"), b = temp.file ("b.wav");
    // Different seeds keep the two noises unrelated. Each file lasts 1 s and the loop renders 0.8
    // s, so neither deck runs out.
    ASSERT_TRUE (vxm::test::writeAudioFile (a, vxm::test::makeNoise (48000, 0.9f, 2, 1), rate));
    ASSERT_TRUE (vxm::test::writeAudioFile (b, vxm::test::makeNoise (48000, 0.9f, 2, 2), rate));

    EngineHarness h (rate, 256);
    h->eq.bands[2].gainDb = 6.0f;
    h->eq.makeParametricCoefficients (2);
    ASSERT_TRUE (h->deck1Player.loadFile (a));
    ASSERT_TRUE (h->deck2Player.loadFile (b));
    h->deck1Player.play();
    h->deck2Player.play();

    float worst = 0.0f, inputPeak = 0.0f, reduction = 0.0f;
    for (int i = 0; i < 150; ++i)
    {
        const auto& out = h.renderBlock();
        worst = juce::jmax (worst, out.getMagnitude (0, 0, out.getNumSamples()), out.getMagnitude (1, 0, out.getNumSamples()));
        inputPeak = juce::jmax (inputPeak, h->limiter.inputPeak.load());
        reduction = juce::jmax (reduction, h->limiter.gainReduction.load());
    }
    // These two show that the limiter really had to work, and the last check that the output was
    // not simply silent.
    EXPECT_GT (inputPeak, 1.2f);
    EXPECT_GT (reduction, 0.2f);
    EXPECT_LE (worst, h->limiter.ceiling.load());
    EXPECT_GT (worst, 0.9f);
}
