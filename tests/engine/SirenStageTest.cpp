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
        h->sirenEcho.enabled = false;
        siren.engine = engine;
        siren.mode = 2;
        siren.modDepth = 0.0f;
        siren.porta = 0.0f;
        siren.pitch = 400.0f;
        siren.transistorRoute = 0;
        siren.transistorPitch = 400.0f;
        siren.decay = 0.1f;

        siren.trigger();
        const auto sounding = h.render (12000);
        EXPECT_FALSE (vxm::test::hasNonFinite (sounding));
        EXPECT_GT (vxm::test::rms (sounding, 0, 2400), 0.02f) << "engine " << engine;
        EXPECT_LE (sounding.getMagnitude (0, 0, 12000), 1.0f);
        EXPECT_NEAR (vxm::test::estimateFrequency (sounding, 1, 48000.0), 400.0, 4.0) << "engine " << engine;

        // Release, held by the harness's block loop with no allocation or lock.
        siren.gate = false;
        {
            vxm::test::RealtimeGuard guard;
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
