/*
 * Checks play/stop, vinyl stop and loop by setting registry rows and then rendering audio through
 * the engine, since the transport moves on only as blocks are rendered. Each test loads its own
 * track, chosen long enough not to end by itself or short enough to end on purpose. The usual
 * pattern is to set a row, check what changes at once, render some time, and check the position
 * and level that result.
 */
#include "main/registry/RegistryTestSupport.h"
#include "support/RealtimeGuard.h"

using namespace vxm::test;

namespace
{
// Play/stop, vinyl stop and loop with the engine's audio callback pumped.
class RegistryDecksTransport : public RegistryFixture
{
protected:
    // Stops fade unless a test asks for vinyl stops (the program starts with them).
    RegistryDecksTransport()
    {
        engine().exclusivePlay.store (false);
        main->vinylStopMode = false;
    }

    // Renders about the given time through the engine's callback.
    void run (double seconds) { renderPeak (seconds); }

    // The deck's share of the mix: its player's last level.
    float level (int d) { return engine().deckPlayer (d).level.load(); }
};
} // namespace

// Follows one deck through start, repeated start, stop and resume. About 0.75 s has played when
// the stop is asked for, so the held position must lie beyond 0.7 s.
TEST_F (RegistryDecksTransport, PlayStopStartsOnceAndStopsWithPlaysOwnFadeHoldingThePlace)
{
    ASSERT_TRUE (loadNow (0, "one.wav"));
    auto& player = engine().deck1Player;

    set ("d1_playstop", 0.0f);
    EXPECT_FALSE (player.isRunning()) << "off while stopped: nothing";

    set ("d1_playstop", 1.0f);
    run (0.5);
    ASSERT_TRUE (player.isPlaying());
    EXPECT_EQ (get ("d1_playstop"), 1.0f);

    // On while playing: nothing, the deck neither restarts nor fades.
    const double before = player.getCurrentPosition();
    set ("d1_playstop", 1.0f);
    // A second start leaves no action pending, so the next blocks have nothing to carry out. The
    // position may then differ by 0.02 s, as rendering goes in whole blocks.
    EXPECT_EQ (player.pendingAction.load(), AudioFilePlayer::none);
    run (0.25);
    EXPECT_TRUE (player.isPlaying());
    EXPECT_NEAR (player.getCurrentPosition(), before + 0.25, 0.02);

    set ("d1_playstop", 0.0f);
    run (0.2);
    EXPECT_FALSE (player.isPlaying());
    EXPECT_EQ (get ("d1_playstop"), 0.0f);
    const double held = player.getCurrentPosition();
    EXPECT_GT (held, 0.7) << "held where it stopped";
    run (0.2);
    EXPECT_EQ (player.getCurrentPosition(), held);
    EXPECT_EQ (level (0), 0.0f);

    // Again on: it goes on from there.
    set ("d1_playstop", 1.0f);
    run (0.1);
    EXPECT_TRUE (player.isPlaying());
    EXPECT_GT (player.getCurrentPosition(), held);
}

TEST_F (RegistryDecksTransport, VinylStopSlowsDeckTwoToAHaltWhereItStays)
{
    // Eight seconds outlast the 4 s rendered in this test, so a deck that has halted did so
    // through the stop and not at the end of its track.
    ASSERT_TRUE (loadNow (1, "two.wav", 8.0));
    auto& player = engine().deck2Player;
    set ("d2_playstop", 1.0f);
    run (0.5);
    ASSERT_TRUE (player.isPlaying());

    set ("d2_tape_stop", 1.0f);
    EXPECT_EQ (get ("d2_tape_stop"), 0.0f) << "an action: every key press stops again";
    EXPECT_TRUE (engine().stopActive[1].load());
    // The row reads off at once, although the deck is still slowing down and needs the rendering
    // below to halt.
    EXPECT_EQ (get ("d2_playstop"), 0.0f) << "a deck on its way down no longer counts as playing";

    run (3.0);
    EXPECT_FALSE (player.isPlaying());
    EXPECT_FALSE (engine().stopActive[1].load());
    EXPECT_EQ (get ("d2_tape_stop"), 0.0f);
    const double held = player.getCurrentPosition();
    run (0.5);
    EXPECT_EQ (player.getCurrentPosition(), held) << "it stays where it stopped";
    EXPECT_EQ (level (1), 0.0f);
}

TEST_F (RegistryDecksTransport, InVinylStopModePlayStopStopsWithAVinylStop)
{
    ASSERT_TRUE (loadNow (0, "one.wav", 8.0));
    main->vinylStopMode = true;
    set ("d1_playstop", 1.0f);
    run (0.3);
    set ("d1_playstop", 0.0f);
    EXPECT_TRUE (engine().tapeStopPending[0].load());
    EXPECT_TRUE (engine().deck1Player.isPlaying()) << "the transport runs on while the tape slows";
    run (3.0);
    EXPECT_FALSE (engine().deck1Player.isPlaying());
    EXPECT_FALSE (engine().tapeStopPending[0].load());
}

// The 0.25 s track would end early in the one second rendered, so being still audible near the end
// proves that the loop works. The fixture loads nothing, which is why deck 2 can show the empty
// case.
TEST_F (RegistryDecksTransport, LoopKeepsAShortTrackGoingWithoutAllocatingAndEveryLoadClearsIt)
{
    // Nothing loaded: no effect.
    set ("d2_loop", 1.0f);
    EXPECT_EQ (get ("d2_loop"), 0.0f);
    EXPECT_FALSE (engine().deck2Player.looping.load());

    ASSERT_TRUE (loadNow (0, "short.wav", 0.25));
    auto& player = engine().deck1Player;
    set ("d1_loop", 1.0f);
    EXPECT_EQ (get ("d1_loop"), 1.0f);
    set ("d1_playstop", 1.0f);

    juce::AudioBuffer<float> out (2, block);
    size_t allocations = 0;
    float loudestLate = 0.0f;
    for (int done = 0; done < (int) rate; done += block)
    {
        out.clear();
        {
            // The guard surrounds the engine's callback alone, so the test's own work is not
            // counted. Its count must be read before the block ends.
            RealtimeGuard guard;
            engine().getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, block));
            allocations += guard.allocations();
        }
        // Listens only after 0.75 s, when an unlooped track would long have been silent.
        if (done > (int) (rate * 0.75))
            loudestLate = juce::jmax (loudestLate, out.getMagnitude (0, 0, block));
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_TRUE (player.isPlaying()) << "four times past the end and still going";
    EXPECT_GT (loudestLate, 0.1f);

    // A new load starts without the loop, and a track that ends then stops.
    ASSERT_TRUE (loadNow (0, "short2.wav", 0.25));
    EXPECT_EQ (get ("d1_loop"), 0.0f);
    set ("d1_playstop", 1.0f);
    // 0.6 s is more than twice the track's length, so without the loop it must have ended.
    run (0.6);
    EXPECT_FALSE (player.isRunning());
}
