/*
 * Triggers the siren inside a whole engine and measures what arrives in the rendered output. Both
 * tests follow one order: set the siren up, trigger it, render, close the gate, render until it no
 * longer sounds, then measure what is left. The first turns the siren echo off and expects exact
 * silence, while the second feeds the echo or the reverb and expects a tail only where a send is
 * effective.
 */
#include "support/EngineHarness.h"
#include "support/Fixtures.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

// The siren stage of the mix: rendered only while it sounds, added into the master.
TEST (SirenStage, SirenPlaysIntoTheMasterAndFallsSilent)
{
    for (int engine : { DubSirenSynth::engineVx2, DubSirenSynth::engineVx1 })
    {
        vxm::test::EngineHarness h (48000.0, 256);
        auto& siren = h->siren;
        // An echo would ring on after the release and spoil the exact zeros expected at the end.
        h->sirenEcho.enabled = false;
        siren.engine = engine;
        siren.mode = 2;
        siren.modDepth = 0.0f;
        siren.porta = 0.0f;
        // Both pitch fields get 400, so one expected frequency, 396 to 404 Hz, serves both
        // engines.
        siren.pitch = 400.0f;
        siren.transistorRoute = 0;
        siren.transistorPitch = 400.0f;
        siren.decay = 0.1f;

        siren.trigger();
        h.render (h->limiter.getLookahead()); // the limiter's look-ahead delay
        const auto sounding = h.render (12000);
        EXPECT_FALSE (vxm::test::hasNonFinite (sounding));
        EXPECT_GT (vxm::test::rms (sounding, 0, 2400), 0.02f) << "engine " << engine;
        EXPECT_LE (sounding.getMagnitude (0, 0, 12000), 1.0f);
        EXPECT_NEAR (vxm::test::estimateFrequency (sounding, 1, 48000.0), 400.0, 4.0) << "engine " << engine;

        // Release, held by the harness's block loop with no allocation or lock.
        siren.gate = false;
        {
            vxm::test::RealtimeGuard guard;
            // 30 blocks of 256 are 7680 samples, or 160 ms, for the release to finish. The counts
            // are read before the next render() call, which returns a buffer.
            for (int i = 0; i < 30; ++i)
                h.renderBlock();
            EXPECT_EQ (guard.allocations(), 0u);
            EXPECT_EQ (guard.locks(), 0u);
        }
        EXPECT_FALSE (siren.isSounding());
        const auto after = h.render (2048);
        EXPECT_EQ (after.getMagnitude (0, 0, 2048), 0.0f) << "engine " << engine;
        EXPECT_EQ (after.getMagnitude (1, 0, 2048), 0.0f) << "engine " << engine;
    }
}

TEST (SirenStage, EchoAndReverbSendsCarryTheSirenOnceItStops)
{
    struct Case
    {
        const char* label;
        bool echoOn;
        float echoSend, reverbSend;
        bool expectTail;
    };
    // Each send has one row that leaves a tail and one that does not. The reverb rows keep the
    // echo send at 0.5 with the echo off, so the last row also shows that a disabled echo stays
    // silent.
    const Case cases[] = {
        { "siren echo", true, 0.5f, 0.0f, true },
        { "echo send at 0", true, 0.0f, 0.0f, false },
        { "reverb send", false, 0.5f, 0.5f, true },
        { "reverb send not above 0.01", false, 0.5f, 0.01f, false },
    };
    for (const auto& c : cases)
    {
        vxm::test::EngineHarness h (48000.0, 256);
        auto& siren = h->siren;
        h->sirenEcho.enabled = c.echoOn;
        h->sirenDelaySend = c.echoSend;
        h->sirenReverbSend = c.reverbSend;
        siren.engine = DubSirenSynth::engineVx2;
        siren.pitch = 400.0f;
        siren.decay = 0.01f;

        siren.trigger();
        h.render (4800);
        siren.gate = false;
        h.render (1200);
        ASSERT_FALSE (siren.isSounding()) << c.label;
        const auto tail = h.render (72000);
        EXPECT_FALSE (vxm::test::hasNonFinite (tail));
        const float level = vxm::test::rms (tail, 0);
        if (c.expectTail)
            EXPECT_GT (level, 0.002f) << c.label;
        else
            EXPECT_LT (level, 1.0e-5f) << c.label;
    }
}
