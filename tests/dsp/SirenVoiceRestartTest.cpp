#include "dsp/SirenTestSupport.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

using namespace vxm::test::siren;

// A voice restart starts the envelope from silence and the glide on the new
// pitch at the render's next block, and leaves the gate as it was.
TEST (SirenVoiceRestart, EnvelopeAndGlideStartAfreshAtTheNextBlock)
{
    for (const int engine : { DubSirenSynth::engineVx2, DubSirenSynth::engineVx1 })
    {
        DubSirenSynth s;
        setUp (s, engine, [] (DubSirenSynth& x)
               {
                   x.mode = 1; // steady: no sweep
                   x.modDepth = 0.0f;
                   x.pitch = 220.0f;
                   x.porta = 0.5f;
               });
        s.trigger();
        Recorder r (s, 64);
        r.seconds (0.3);
        ASSERT_GT (s.envelope, 0.99f) << engine;

        s.gate = false;
        s.restartVoice();
        EXPECT_FALSE (s.gate.load()) << engine;
        s.gate = true;
        s.pitch = 880.0f;
        juce::AudioBuffer<float> bus (2, 64);
        {
            vxm::test::RealtimeGuard realtime;
            s.renderBlock (bus, 64);
            EXPECT_EQ (realtime.allocations(), 0u);
            EXPECT_EQ (realtime.locks(), 0u);
        }
        // 64 samples of an 8 ms (VX 2) or 4 ms (VX 1) attack from 0.
        EXPECT_LT (s.envelope, 0.35f) << engine;
        if (engine == DubSirenSynth::engineVx2)
            EXPECT_NEAR (s.displayPitch.load(), 880.0f, 10.0f); // without the restart it glides for 0.5 s
        else
            EXPECT_FALSE (s.retrigger.load()); // the transistor voice took its restart
    }
}

// The one-shot rise of mode 7 starts again from the bottom.
TEST (SirenVoiceRestart, RiseStartsFromTheBottom)
{
    DubSirenSynth s;
    setUp (s, DubSirenSynth::engineVx2, [] (DubSirenSynth& x)
           {
               x.mode = 7;
               x.pitch = 200.0f;
               x.modDepth = 24.0f;
               x.porta = 0.0f;
               x.lfoRetrig = false;
           });
    s.trigger();
    Recorder r (s, 256);
    r.seconds (2.5);
    ASSERT_NEAR (s.displayPitch.load(), 800.0f, 20.0f);

    s.restartVoice();
    r.render (256);
    EXPECT_LT (s.displayPitch.load(), 210.0f);
}
