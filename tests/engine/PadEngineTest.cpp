/*
 * Plays short sine bursts on the sample pads of a real engine and measures what reaches the
 * master, the delay, and the reverb input. The fixture writes each burst to a temporary folder and
 * loads it at full gain, so the expected levels follow directly from the amplitude. A test sets
 * its sends, starts the pad and renders blocks through the harness. The last two tests cover the
 * audio callback's freedom from allocations and locks, and a pad's pitch when the device rate
 * changes.
 */
#include "support/EngineHarness.h"
#include "support/Fixtures.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>

using vxm::test::EngineHarness;

namespace
{
constexpr double padRate = 48000.0;

class PadEngineTest : public ::testing::Test
{
protected:
    // A 1 kHz burst of 100 ms on pad, at full pad and pad-bank volume.
    void loadBurst (AudioEngine& e, int pad, float amplitude)
    {
        // One file per pad, so loading several pads does not overwrite a burst written earlier.
        const auto f = temp.file ("burst" + juce::String (pad) + ".wav");
        ASSERT_TRUE (vxm::test::writeAudioFile (f, vxm::test::makeSine (1000.0, padRate, 4800, amplitude), padRate, 32));
        ASSERT_TRUE (e.samplePlayer.loadFile (pad, f));
        e.samplePlayer.pads[(size_t) pad].setGain (1.0f);
        e.samplePlayer.volume.store (1.0f);
    }

    vxm::test::TempFolder temp;
};
} // namespace

TEST_F (PadEngineTest, DryPadsReachTheMasterAndTheDelaySendScalesTheirEcho)
{
    const float sends[] = { 0.0f, 0.5f, 1.0f };
    float echo[3] {};
    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE (sends[k]);
        EngineHarness h (padRate, 256);
        // Without wow and flutter the echo's speed stays steady, so the levels of the three runs
        // can be compared.
        h->mainDelay.wowDepth.store (0.0f);
        h->mainDelay.flutterDepth.store (0.0f);
        h->padDelaySend.store (sends[k]);
        loadBurst (*h, 0, 0.05f);
        h->samplePlayer.startPad (0);

        // 23040 frames, enough for the burst (0 to 4800) and its echo (18000 to 22800).
        const auto out = h.render ((int) (0.48 * padRate));
        const float dry = 0.05f / std::sqrt (2.0f);
        // Skips 480 frames at both ends of the 4800-frame burst, so small delays and the edges do
        // not lower the RMS, about 0.0354.
        EXPECT_NEAR (vxm::test::rms (out, 0, 480, 3840), dry, 2e-4f);
        EXPECT_NEAR (vxm::test::rms (out, 1, 480, 3840), dry, 2e-4f);
        // The echo comes 375 ms later.
        echo[k] = vxm::test::rms (out, 0, 18000 + 480, 3840);
    }
    EXPECT_LT (echo[0], 1e-6f);
    EXPECT_GT (echo[2], 0.005f);
    EXPECT_NEAR (echo[1] / echo[2], 0.5f, 0.01f);
}

TEST_F (PadEngineTest, PadsReachTheReverbOnlyWhileADeckSendIsOn)
{
    EngineHarness h (padRate, 256);
    auto& e = *h;
    e.reverb.bandLow.store (true);
    e.reverb.applyInputBands();
    loadBurst (e, 0, 0.5f);
    e.samplePlayer.startPad (0);

    struct Step
    {
        const char* what;
        bool on;
        float level;
        float expectedSend;
    };
    // The steps share one engine and one burst. Their three blocks take 768 of its 4800 frames, so
    // the pad still sounds in the last step.
    const Step steps[] = {
        { "sends off", false, 0.5f, 0.0f },
        { "send on at 0", true, 0.0f, 0.0f },
        { "send on at 0.5", true, 0.5f, 0.5f },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        e.reverb.deck2SendOn.store (s.on);
        e.reverb.deck2Send.store (s.level);
        h.renderBlock();
        // A silent pad buffer would make the comparison below pass with zeros on both sides.
        ASSERT_GT (e.padBuffer.getMagnitude (0, 0, 256), 0.1f);
        for (int i = 0; i < 256; ++i)
        {
            // The reverb gets the mean of left and right times the send: at 0.5, two samples of
            // 0.4 give 0.2.
            const float expected = s.expectedSend * 0.5f * (e.padBuffer.getSample (0, i) + e.padBuffer.getSample (1, i));
            ASSERT_NEAR (e.reverb.monoInput.getSample (0, i), expected, 1e-6f) << i;
        }
    }
}

TEST_F (PadEngineTest, CallbackWithEveryPadSoundingNeitherAllocatesNorLocks)
{
    EngineHarness h (padRate, 256);
    auto& e = *h;
    e.reverb.deck1SendOn.store (true);
    for (int p = 0; p < SamplePlayer::numPads; ++p)
    {
        loadBurst (e, p, 0.1f);
        // Even pads loop and odd ones run out, so the guarded blocks meet both cases, at a
        // different rate for each pad.
        e.samplePlayer.pads[(size_t) p].loop.store (p % 2 == 0);
        e.samplePlayer.pads[(size_t) p].setRate (0.5f + 0.25f * (float) p);
        e.samplePlayer.startPad (p);
    }
    // File loading and the first block come before the guard, so only later callbacks are counted.
    h.renderBlock();

    vxm::test::RealtimeGuard guard;
    for (int k = 0; k < 100; ++k)
    {
        if (k % 10 == 0)
            e.samplePlayer.startPad (k % SamplePlayer::numPads);
        h.renderBlock();
    }
    EXPECT_EQ (guard.allocations(), 0u);
    EXPECT_EQ (guard.locks(), 0u);
    // The looping pads must still sound, which shows that the counts were not taken from an idle
    // player.
    EXPECT_TRUE (e.samplePlayer.anyPlaying());
}

TEST_F (PadEngineTest, APadKeepsItsPitchWhenTheDeviceOpensAtAnotherRate)
{
    // A 44.1 kHz tone: the engine prepared at 48 kHz, then at 44.1 kHz as a
    // device opened at that rate would, then at 96 kHz.
    const auto f = temp.file ("tone.wav");
    ASSERT_TRUE (vxm::test::writeAudioFile (f, vxm::test::makeSine (3000.0, 44100.0, 88200, 0.2f), 44100.0, 32));
    EngineHarness h (48000.0, 256);
    ASSERT_TRUE (h->samplePlayer.loadFile (0, f));
    h->samplePlayer.pads[0].loop.store (true);
    for (double deviceRate : { 48000.0, 44100.0, 96000.0 })
    {
        SCOPED_TRACE (deviceRate);
        h.prepare (deviceRate, 256);
        h->samplePlayer.startPad (0);
        const auto out = h.render ((int) (deviceRate * 0.2));
        // Played without rate conversion at 48 kHz, the 44.1 kHz file would come out near 3265 Hz,
        // far outside the 3 Hz allowed.
        EXPECT_NEAR (vxm::test::estimateFrequency (out, 0, deviceRate), 3000.0, 3.0);
    }
}
