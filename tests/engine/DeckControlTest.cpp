/*
 * Exercises the engine's deck commands (start, timed stop, tape stop with a queued load,
 * spin-back) by rendering blocks by hand, so audio time passes only when a test asks for it. An
 * operation runs in two halves: rendering carries it to its end and raises a flag such as
 * stopFinished, loadNextRequest or spinFinished, then completeDeckOperations does the rest, such
 * as rewinding, loading or restarting. Tests therefore render first and complete second. Where a
 * file loads in the background they also pump messages before they look at the player.
 */
#include "engine/DeckCompletions.h"
#include "support/EngineHarness.h"
#include "support/Fixtures.h"
#include "support/PlayerHelpers.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vxm::test;

namespace
{
constexpr double rate = 48000.0;
// A block lasts 256 / 48000 = 5.3 ms, which is the grain of the durations measured below; a
// tolerance of 0.02 s leaves nearly four blocks of room.
constexpr int block = 256;

// An engine with a level file on each deck, ready to play.
struct Decks
{
    // Declared first because the file members are built from it. Members are destroyed in reverse
    // order, so the engine is gone before the folder is.
    TempFolder temp;
    // `h->` reaches the engine inside the harness, `h.` the harness itself, which renders and
    // prepares.
    EngineHarness h { rate, block };
    juce::File fileA = temp.file ("a.wav"), fileB = temp.file ("b.wav");

    Decks()
    {
        // Four seconds outlast what the tests play, and the two levels tell the decks apart in the
        // output: 0.5 is deck 1, 0.25 is deck 2, 0.75 is both.
        writeAudioFile (fileA, makeLevel ((int) (4 * rate), 0.5f), rate);
        writeAudioFile (fileB, makeLevel ((int) (4 * rate), 0.25f), rate);
        h->deck1Player.loadFile (fileA);
        h->deck2Player.loadFile (fileB);
    }

    // Renders blocks until done() or limit samples; returns the samples rendered.
    template <typename Fn>
    int renderUntil (Fn done, int limit)
    {
        // The condition is asked before each block, so the result is a whole number of blocks and
        // can pass the limit by up to 255 samples: 0.2 s is 9600 samples, rendered as 38 blocks or
        // 9728. Reaching the limit is not reported, so callers must check the flag or the returned
        // length.
        int n = 0;
        while (n < limit && ! done())
        {
            h.renderBlock();
            n += block;
        }
        return n;
    }

    void renderSeconds (double s) { renderUntil ([] { return false; }, (int) (s * rate)); }
};
} // namespace

// The stop is 1.6 * 48000 = 76800 samples, exactly 300 blocks. After 299 of them it must still be
// running, and the 300th must end it.
TEST (DeckControl, ExclusiveVinylStartStopsTheOtherDeckAfterExactlyOnePointSixSeconds)
{
    Decks d;
    d.h->vinylStopMode.store (true);
    d.h->playDeck1();
    d.renderSeconds (0.2);

    d.h->playDeck2();
    const int stopLength = (int) (rate * 1.6);
    EXPECT_TRUE (d.h->stopActive[0].load());
    EXPECT_EQ (d.h->stopCountdown[0].load(), stopLength);
    // Without a whole number of blocks the "one block before" and "one block after" checks would
    // not pin the exact length.
    ASSERT_EQ (stopLength % block, 0);

    d.renderUntil ([] { return false; }, stopLength - block);
    EXPECT_TRUE (d.h->tapeStop[0].stopped.load()); // slowed to a halt on the way
    EXPECT_FALSE (d.h->stopFinished[0].load());
    // The tape has already halted here, yet the deck is not held: the hold waits for the
    // countdown, not for the slowdown.
    EXPECT_FALSE (d.h->deck1Player.stopHold.load());
    d.h.renderBlock();
    EXPECT_TRUE (d.h->stopFinished[0].load());
    EXPECT_TRUE (d.h->deck1Player.stopHold.load());
    EXPECT_FALSE (d.h->stopActive[0].load());
    EXPECT_FALSE (d.h->tapeStop[0].stopping.load());

    // Rendering only holds the deck and raises stopFinished; the rewind to 0 and the clearing of
    // the flag are seen after this call.
    vxm::completeDeckOperations (*d.h);
    EXPECT_FALSE (d.h->stopFinished[0].load());
    EXPECT_DOUBLE_EQ (d.h->deck1Player.getCurrentPosition(), 0.0);
    EXPECT_FALSE (d.h->deck1Player.isPlaying());
    EXPECT_TRUE (d.h->deck2Player.isPlaying());
}

// Each half gets an engine of its own, since the first leaves deck 1 paused. With vinylStopMode
// untouched the other deck is paused where it is; with exclusivePlay off it plays on, even in
// vinyl mode.
TEST (DeckControl, ExclusiveFadeStartPausesTheOtherDeckInPlaceAndNonExclusiveLeavesIt)
{
    {
        Decks d;
        d.h->playDeck1();
        d.renderSeconds (0.1);
        d.h->playDeck2();
        d.renderSeconds (0.05);
        EXPECT_TRUE (d.h->deck1Player.pauseHold.load());
        // About 0.1 s was played, so a position above 0.09 shows that the deck was not rewound as
        // a timed stop would do.
        EXPECT_GT (d.h->deck1Player.getCurrentPosition(), 0.09);
        EXPECT_FALSE (d.h->stopActive[0].load());
        EXPECT_TRUE (d.h->deck2Player.isPlaying());
    }
    {
        Decks d;
        d.h->exclusivePlay.store (false);
        d.h->vinylStopMode.store (true);
        d.h->playDeck1();
        d.h->playDeck2();
        d.renderSeconds (0.1);
        EXPECT_TRUE (d.h->deck1Player.isPlaying());
        EXPECT_FALSE (d.h->stopActive[0].load());
        EXPECT_EQ (d.h->stopCountdown[0].load(), 0);
        // Both levels add up, 0.5 + 0.25, so neither deck was slowed or faded.
        EXPECT_NEAR (d.h.renderBlock().getSample (0, 100), 0.75f, 1.0e-4f);
    }
}

// PLAY during a deck's own stop cancels the stop and the load queued behind
// it; a later stop then holds the deck where it stopped.
TEST (DeckControl, PlayDuringItsOwnStopCancelsItAndDropsTheQueuedLoad)
{
    Decks d;
    d.h->vinylStopMode.store (true);
    d.h->playDeck1();
    d.renderSeconds (0.1);

    d.h->loadAfterTapeStop (0, d.fileB);
    // A third of the way into a stop that takes about 0.9 s, so PLAY arrives while the tape is
    // still slowing.
    d.renderSeconds (0.3);
    EXPECT_TRUE (d.h->tapeStop[0].stopping.load());

    d.h->playDeck1();
    EXPECT_FALSE (d.h->stopActive[0].load());
    EXPECT_FALSE (d.h->tapeStopPending[0].load());
    EXPECT_FALSE (d.h->loadAfterStop[0].load());
    // Longer than the whole 0.9 s stop: had the cancelled stop gone on in the background, its load
    // request would be up by now.
    d.renderSeconds (1.2);
    EXPECT_FALSE (d.h->tapeStop[0].stopping.load());
    EXPECT_FALSE (d.h->loadNextRequest[0].load());
    vxm::completeDeckOperations (*d.h);
    // The queued load decodes on the player's worker and plays when it is in.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return d.h->deck1Player.isPlaying(); }));
    EXPECT_EQ (d.h->deck1Player.getCurrentFile(), d.fileA);

    // A stop with no load behind it ends in pauseHold, which keeps the position, and not in the
    // rewind that follows a timed stop.
    d.h->startTapeStop (0);
    const int took = d.renderUntil ([&] { return d.h->deck1Player.pauseHold.load(); }, (int) (2 * rate));
    EXPECT_NEAR (took / rate, 0.9, 0.02);
    const double heldAt = d.h->deck1Player.getCurrentPosition();
    EXPECT_GT (heldAt, 1.0);
    vxm::completeDeckOperations (*d.h);
    // The exact comparison after another 0.2 s proves that neither the completion nor further
    // rendering moves a held deck.
    d.renderSeconds (0.2);
    EXPECT_DOUBLE_EQ (d.h->deck1Player.getCurrentPosition(), heldAt);
    EXPECT_FALSE (d.h->stopActive[0].load());
}

// Each start in turn puts the other deck into its 1.6 s stop. Deck 1 is restarted 0.5 s into its
// own, which must cancel that stop and begin deck 2's.
TEST (DeckControl, RestartDuringItsTimedStopPlaysOn)
{
    Decks d;
    d.h->vinylStopMode.store (true);
    d.h->playDeck1();
    d.h->playDeck2(); // deck 1 starts its 1.6 s stop
    d.renderSeconds (0.5);
    d.h->playDeck1(); // and now deck 2 does
    // Past 1.6 s, so deck 2's stop has run out, and deck 1's would have too if it were still
    // counting.
    d.renderSeconds (1.7);
    vxm::completeDeckOperations (*d.h);

    EXPECT_FALSE (d.h->deck1Player.stopHold.load());
    EXPECT_TRUE (d.h->deck1Player.isPlaying());
    // The two renders add up to about 2.2 s. A deck restarted from 0 could have reached only about
    // 1.7 s, so this shows that it played on from where it was.
    EXPECT_GT (d.h->deck1Player.getCurrentPosition(), 2.0);
    EXPECT_DOUBLE_EQ (d.h->deck2Player.getCurrentPosition(), 0.0);
    EXPECT_FALSE (d.h->deck2Player.isPlaying());
}

TEST (DeckControl, LoadIntoAPlayingDeckStopsItThenLoadsAndPlaysTheFile)
{
    Decks d;
    d.h->vinylStopMode.store (true);
    juce::File hooked;
    d.h->onDeckFileLoaded[0] = [&] (const juce::File& f) { hooked = f; };
    d.h->playDeck1();
    d.renderSeconds (0.2);

    d.h->loadAfterTapeStop (0, d.fileB);
    // If the request never came, the wait would end at 2 s and the check on the length would fail.
    const int took = d.renderUntil ([&] { return d.h->loadNextRequest[0].load(); }, (int) (2 * rate));
    EXPECT_NEAR (took / rate, 0.9, 0.02);

    // Until the shell's tick loads the new file, the old one stays silent
    // (only the vinyl echo's tail is heard).
    float loudest = 0.0f;
    // The loudest of eight blocks is kept, so a single block of the old file leaking through is
    // enough to fail.
    for (int i = 0; i < 8; ++i)
    {
        d.h.renderBlock();
        loudest = juce::jmax (loudest, d.h->deck1Player.level.load());
    }
    EXPECT_EQ (loudest, 0.0f);

    vxm::completeDeckOperations (*d.h);
    // The hook must not fire when the load is merely started; it runs once messages are pumped and
    // the file has arrived.
    EXPECT_TRUE (hooked == juce::File()) << "reported once it is in";
    EXPECT_TRUE (pumpMessagesUntil ([&] { return d.h->deck1Player.isPlaying(); }));
    EXPECT_EQ (hooked, d.fileB);
    EXPECT_EQ (d.h->deck1Player.getCurrentFile(), d.fileB);
    d.renderSeconds (0.05);
    // 0.25 is the level of the new file; the old one would give 0.5.
    EXPECT_NEAR (d.h.renderBlock().getSample (0, 100), 0.25f, 1.0e-4f);
}

// The stop has run out but the shell's tick has not loaded the queued file
// yet: a file given to the deck meanwhile, or an eject, is what stays.
TEST (DeckControl, AFileGivenAfterTheQueuedOneOrAnEjectWinsOverIt)
{
    for (const bool eject : { false, true })
    {
        SCOPED_TRACE (eject ? "ejected" : "another file loaded");
        Decks d;
        const auto fileC = d.temp.file ("c.wav");
        writeAudioFile (fileC, makeLevel ((int) (4 * rate), 0.125f), rate);
        d.h->vinylStopMode.store (true);
        d.h->playDeck1();
        d.renderSeconds (0.2);

        d.h->loadAfterTapeStop (0, d.fileB);
        // Stops exactly in the gap under test: the request is raised, but nothing has acted on it
        // yet.
        d.renderUntil ([&] { return d.h->loadNextRequest[0].load(); }, (int) (2 * rate));
        ASSERT_TRUE (d.h->loadNextRequest[0].load());
        if (eject)
        {
            d.h->deck1Player.unload();
        }
        else
        {
            bool done = false;
            // `done` takes the load's result, so a failed load times out in the wait below instead
            // of passing as finished.
            d.h->deck1Player.loadFileAsync (fileC, [&] (bool ok) { done = ok; });
            ASSERT_TRUE (pumpMessagesUntil ([&] { return done; }));
        }

        vxm::completeDeckOperations (*d.h);
        // A queued load started by mistake would arrive through messages, so it is given time to
        // land before the file is checked.
        pumpMessages (300);
        EXPECT_FALSE (d.h->loadNextRequest[0].load());
        EXPECT_EQ (d.h->deck1Player.getCurrentFile(), eject ? juce::File() : fileC);
        EXPECT_EQ (d.h->deck1Player.isLoaded(), ! eject);
    }
}

// The spin decays exponentially and ends at a thousandth of its speed, after ln(1000) = 6.91 time
// constants: 6.91 * 0.32 = 2.21 s while held, 6.91 * 0.08 = 0.55 s once released. Both fit in the
// 3 s limit.
TEST (DeckControl, SpinBackLastsItsTimeThenRestartsTheDeckFromTheStart)
{
    for (bool releaseAtOnce : { false, true })
    {
        SCOPED_TRACE (releaseAtOnce ? "released" : "held");
        Decks d;
        d.h->playDeck1();
        d.renderSeconds (0.5);

        ASSERT_TRUE (d.h->startSpinBack (0));
        EXPECT_TRUE (d.h->spinActive[0].load());
        EXPECT_TRUE (d.h->deck1Player.spinHold.load());
        if (releaseAtOnce)
            d.h->releaseSpinBack (0);
        const int took = d.renderUntil ([&] { return d.h->spinFinished[0].load(); }, (int) (3 * rate));
        EXPECT_NEAR (took / rate, std::log (1000.0) * (releaseAtOnce ? 0.08 : 0.32), 0.02);
        EXPECT_FALSE (d.h->spinActive[0].load());

        vxm::completeDeckOperations (*d.h);
        EXPECT_FALSE (d.h->deck1Player.spinHold.load());
        EXPECT_TRUE (d.h->deck1Player.isPlaying());
        EXPECT_DOUBLE_EQ (d.h->deck1Player.getCurrentPosition(), 0.0);
        const auto out = d.h.renderBlock();
        EXPECT_LT (out.getSample (0, 0), 0.01f); // rises from silence
        // A straight rise to 0.5 over 384 samples (8 ms) climbs 0.0013 per sample. The bound
        // allows one percent more, so a jump to full level, heard as a click, fails.
        EXPECT_LT (largestStep (out, 0), 0.5f / 384 * 1.01f);
    }
}

// The engine is built without the harness, so prepareToPlay has not run. The refusal must also
// leave no flag set, or the deck would stay held by a spin that never ends.
TEST (DeckControl, SpinBackBeforeTheDeviceIsPreparedIsRefused)
{
    auto engine = std::make_unique<AudioEngine>();
    EXPECT_FALSE (engine->startSpinBack (1));
    EXPECT_FALSE (engine->spinActive[1].load());
    EXPECT_FALSE (engine->deck2Player.spinHold.load());
    EXPECT_EQ (engine->spinRewind[1].state.load(), 0);
}

TEST (DeckControl, ADeviceRestartKeepsTheChosenStopTime)
{
    EngineHarness h (rate, block);
    EXPECT_EQ (h->tapeStop[0].speedFactor.load(), TapeStopEffect::mediumFactor);
    // The decks get different values, both away from the medium default, so a reset or a mix-up
    // between them would show.
    h->tapeStop[0].speedFactor.store (TapeStopEffect::slowFactor);
    h->tapeStop[1].speedFactor.store (TapeStopEffect::fastFactor);
    h.prepare (44100.0, 512);
    EXPECT_EQ (h->tapeStop[0].speedFactor.load(), TapeStopEffect::slowFactor);
    EXPECT_EQ (h->tapeStop[1].speedFactor.load(), TapeStopEffect::fastFactor);
}

TEST (DeckControl, BothDecksThroughEveryEffectAllocateNothing)
{
    Decks d;
    // Otherwise starting deck 2 would pause deck 1, and only one deck's path would be measured.
    d.h->exclusivePlay.store (false);
    d.h->deck1Player.pitchPercent.store (18.0f);
    d.h->deck2Player.pitchPercent.store (-18.0f);
    d.h->deck1Player.volume.store (0.7f);
    for (int i = 0; i < 2; ++i)
    {
        d.h->filterSweep[i].enabled.store (true);
        d.h->filterSweep[i].setCutoff (400.0f);
        d.h->filterSweep[i].setResonance (4.0f);
        d.h->phaser[i].on.store (true);
    }
    d.h->playDeck1();
    d.h->playDeck2();
    // The commands and one first block run before the guard exists, so only steady rendering is
    // counted.
    d.h.renderBlock();
    d.h->startTapeStop (0);
    ASSERT_TRUE (d.h->startSpinBack (1));

    RealtimeGuard guard;
    // 60 blocks are 0.32 s, shorter than the 0.9 s tape stop and the held spin-back, so both
    // effects are at work throughout.
    for (int i = 0; i < 60; ++i)
        d.h.renderBlock();
    EXPECT_EQ (guard.allocations(), 0u);
    EXPECT_EQ (guard.locks(), 0u);
}
