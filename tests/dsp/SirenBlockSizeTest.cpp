/*
 * Renders the same second of siren audio in blocks of 256, 61 and 1000 samples and requires the
 * recordings to agree to within 1e-5 per sample. Each case names an engine and, where needed, a
 * function that changes its settings. Every render starts from a fresh synth, so no phase or
 * envelope carries over from the one before.
 */
#include "SirenTestSupport.h"

#include <gtest/gtest.h>

using namespace vxm::test::siren;

// Both voices render in internal chunks; how the host slices the audio into
// blocks must not show in the sound.
TEST (SirenOutput, BlockSizeLeavesTheSoundAlone)
{
    struct Case
    {
        const char* what;
        int engine;
        std::function<void (DubSirenSynth&)> settings;
    };
    const Case cases[] = {
        { "VX 2 start values", DubSirenSynth::engineVx2, {} },
        { "VX 2 saw, filter and amp sweep, wobble, sub", DubSirenSynth::engineVx2,
          [] (DubSirenSynth& s)
          {
              s.wave = 2;
              s.modDestFlags = DubSirenSynth::destPitch | DubSirenSynth::destFilter | DubSirenSynth::destAmp;
              s.lfo2Depth = 3.0f;
              s.subOn = true;
              s.tone = 0.9f;
          } },
        { "VX 2 sine steps, tremolo, no glide", DubSirenSynth::engineVx2,
          [] (DubSirenSynth& s)
          {
              s.wave = 0;
              s.mode = 6;
              s.tremRate = 7.0f;
              s.tremDepth = 0.6f;
              s.porta = 0.0f;
          } },
        { "VX 1 start values", DubSirenSynth::engineVx1, {} },
        { "VX 1 both routes, fast wail", DubSirenSynth::engineVx1,
          [] (DubSirenSynth& s)
          {
              s.transistorRoute = 3;
              s.fastWailHeld = true;
              s.transistorDrive = 1.5f;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto renderWith = [&] (int block)
        {
            auto s = std::make_unique<DubSirenSynth>();
            setUp (*s, c.engine, c.settings);
            s->trigger();
            Recorder r (*s, block);
            r.seconds (1.0);
            // The lambda returns by value, so the samples are copied out before the Recorder and
            // the synth go away.
            return r.buffer();
        };
        const auto reference = renderWith (256);
        // Two silent renders would agree at any block size, so the reference has to be audible.
        ASSERT_GT (reference.getMagnitude (0, 0, reference.getNumSamples()), 0.05f);
        // 61 does not divide 48000 samples, so 786 full blocks are followed by one of 54; 1000
        // exceeds the reference block.
        for (const int block : { 61, 1000 })
        {
            const auto other = renderWith (block);
            float worst = 0.0f;
            for (int i = 0; i < reference.getNumSamples(); ++i)
                worst = juce::jmax (worst, std::abs (other.getSample (0, i) - reference.getSample (0, i)));
            EXPECT_LT (worst, 1.0e-5f) << "block " << block;
        }
    }
}
