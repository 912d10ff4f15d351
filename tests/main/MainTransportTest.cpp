/*
 * Drives the main component as a performer would, by dropping files, answering the replace
 * question and pressing deck buttons, and checks what the deck players and the radio then do. A
 * drop on a playing deck raises a question first. With vinyl stops on, a yes lets the old track
 * run down, and the engine then raises a request that the heartbeat turns into the load. The tests
 * move this along by hand: renderPeak runs the audio side, pumpMessages the message side, and
 * heartbeat is called directly. Checks therefore depend on the order of those three.
 */
#include "engine/RadioTestSupport.h"
#include "panels/deck/DeckTestSupport.h"
#include "support/RealtimeGuard.h"

using namespace vxm::test;

namespace
{
// The main component with two tracks and radio stations nobody answers; the
// streamer is kept still so the test sets its flags.
class Transport : public MainFixture
{
protected:
    Transport()
    {
        auto& r = main->getRadioControl();
        r.stations = { RadioStation { closedUrl(), "Zero", "http://zero.example/", "m0" },
                       RadioStation { closedUrl(), "One", "http://one.example/", "m1" },
                       RadioStation { closedUrl(), "Two", "http://two.example/", "m2" } };
        // The lambda reads the fixture's own member, so radio time stands still at the value of
        // now, and the radio has to be ended before the fixture goes.
        r.clock = [this] { return now; };
    }

    ~Transport() override
    {
        // Runs while the members the clock reads still exist. It needs a live main, which the
        // table test keeps by building a new component straight after dropping the old one.
        main->stopRadio();
    }

    void startStation (int k)
    {
        main->startRadioStation (k);
        quietStreamer();
    }

    void quietStreamer()
    {
        // Stopped first and cleared second, since a streamer still running could write its state
        // again after the clear.
        engine().radio.stopStreaming (2000);
        engine().radio.clearState();
    }

    // Goes through the deck's own drop handler, so the question and the view rules apply, unlike
    // the direct load in playing().
    void drop (int d, const juce::File& f) { deck (d).filesDropped ({ f.getFullPathName() }, 10, 10); }

    bool waitForPlaying (int d, bool playing = true)
    {
        // Pumps messages without rendering audio, and gives false if the state has not come by the
        // time the helper gives up.
        return pumpMessagesUntil ([&] { return engine().deckPlayer (d).isPlaying() == playing; });
    }

    // Loads a deck directly and starts it.
    void playing (int d, const juce::File& f)
    {
        // Loading on the player itself raises no question, even if the deck is playing. A failed
        // ASSERT leaves just this helper, and the calling test runs on.
        ASSERT_TRUE (engine().deckPlayer (d).loadFile (f));
        deck (d).setLoadedFileName (f);
        engine().deckPlayer (d).play();
        renderPeak (0.05);
        ASSERT_TRUE (engine().deckPlayer (d).isPlaying());
    }

    double now = 1.0e6;
};
} // namespace

//==============================================================================
// The load routine as a table: view x playing x vinyl, plus the first deck 1
// load of the one-deck view.
TEST_F (Transport, LoadRoutineByViewPlayingAndVinyl)
{
    FakeDialogs dialogs;
    const auto a = tone ("a.wav", 220.0), b = tone ("b.wav", 330.0);

    struct Case
    {
        const char* what;
        bool singleView;
        int deck;
        // Spends the first load by dropping a.wav on deck 1, whichever deck the case is about.
        bool firstLoadDone;
        // Has the deck under test play a.wav before the drop, so the drop of b.wav must ask first.
        bool deckPlaying;
        bool vinyl;
        bool expectPlaying;
        // Expects the old track to run down before the load, which takes both a playing deck and
        // vinyl stops. The case "playing, no vinyl" is replaced without it.
        bool expectTapeStop;
    };
    const Case cases[] = {
        { "two decks, stopped deck 1: loads only", false, 0, false, false, true, false, false },
        { "two decks, stopped deck 2: loads only", false, 1, true, false, false, false, false },
        { "one deck, first deck 1 load: loads only", true, 0, false, false, true, false, false },
        { "one deck, second deck 1 load: starts", true, 0, true, false, true, true, false },
        { "one deck, stopped deck 2: starts", true, 1, false, false, false, true, false },
        { "one deck, playing, vinyl: tape stop then start", true, 0, true, true, true, true, true },
        { "one deck, playing deck 2, vinyl: tape stop then start", true, 1, true, true, true, true, true },
        { "one deck, playing, no vinyl: replaced and playing", true, 0, true, true, false, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The old component is destroyed before the next is built, so two never exist at once and
        // no case inherits the state of the one before.
        main = nullptr;
        main = std::make_unique<MainComponent>();
        engine().prepareToPlay (block, rate);
        // The view is set before applyDeckLayout so that the layout is made for it.
        main->singleDeckView = c.singleView;
        main->applyDeckLayout();
        main->vinylStopMode = c.vinyl;
        // The vinyl setting is held both in the main component and in the engine, so a direct
        // change has to set the two alike.
        engine().vinylStopMode.store (c.vinyl);
        if (c.firstLoadDone)
        {
            // The first deck 1 load of the one-deck view is spent.
            drop (0, a);
            ASSERT_TRUE (waitForTitle (deck (0), "a.wav"));
            engine().deckPlayer (0).stop();
            // The first load has to be counted in the one-deck view; in the two-deck view either
            // value passes.
            ASSERT_TRUE (main->isFirstDeck1LoadDone() || ! c.singleView);
        }
        if (c.deckPlaying)
            playing (c.deck, a);

        const auto shownBefore = dialogs.shown.size();
        drop (c.deck, b);
        if (c.deckPlaying)
        {
            // No messages are pumped after the drop, so the question must be up by the time
            // filesDropped returns, and there must be exactly one.
            ASSERT_EQ (dialogs.shown.size(), shownBefore + 1);
            ASSERT_TRUE (dialogs.answer ("Replace"));
        }

        if (c.expectTapeStop)
        {
            EXPECT_TRUE (engine().loadAfterStop[c.deck].load());
            EXPECT_EQ (deck (c.deck).loadedName, "b.wav") << "titled at once";
            EXPECT_EQ (engine().deckPlayer (c.deck).getCurrentFile(), a) << "the old track slows down";
            // The stop runs out; the heartbeat queues the load, which then plays.
            for (int i = 0; i < 40 && ! engine().loadNextRequest[c.deck].load(); ++i)
                renderPeak (0.1);
            // The loop gives up after 40 renders of 0.1, so a stop that never ends fails here
            // instead of hanging the test.
            EXPECT_TRUE (engine().loadNextRequest[c.deck].load());
            // The heartbeat only starts the load; the new file appears on the player while
            // messages are pumped, hence the wait after it.
            main->heartbeat();
            ASSERT_TRUE (pumpMessagesUntil ([&] { return engine().deckPlayer (c.deck).getCurrentFile() == b; }));
        }
        else
        {
            ASSERT_TRUE (pumpMessagesUntil ([&] { return engine().deckPlayer (c.deck).getCurrentFile() == b; }));
            ASSERT_TRUE (waitForTitle (deck (c.deck), "b.wav"));
        }
        // Leaves time for an unwanted start to show itself before the check that the deck stands
        // still.
        pumpMessages (30);
        if (c.expectPlaying)
            EXPECT_TRUE (waitForPlaying (c.deck));
        else if (! c.deckPlaying)
            EXPECT_FALSE (engine().deckPlayer (c.deck).isPlaying());
        if (c.singleView && c.deck == 0)
            EXPECT_TRUE (main->isFirstDeck1LoadDone());
    }
}

// The alert names the file without its extension; the answer is applied to
// the deck as it is when it comes.
TEST_F (Transport, ReplaceAndCancelAnsweredAfterTheDeckStopped)
{
    FakeDialogs dialogs;
    const auto a = tone ("a.wav", 220.0), b = tone ("Night Dub.wav", 330.0);
    main->vinylStopMode = true;

    for (const juce::String answer : { "Cancel", "Replace" })
    {
        SCOPED_TRACE (answer);
        // Empties the deck so that the second round does not begin with what the first one left
        // there.
        engine().deckPlayer (1).unload();
        playing (1, a);
        drop (1, b);
        ASSERT_FALSE (dialogs.shown.empty());
        const auto& box = dialogs.shown.back().box;
        EXPECT_EQ (box.title, "Replace Currently Playing Track?");
        EXPECT_EQ (box.message, "Deck 2 is currently playing. Load \"Night Dub\" and replace it?");
        EXPECT_EQ (box.buttons, juce::StringArray ({ "Replace", "Cancel" }));
        EXPECT_EQ (box.icon, juce::MessageBoxIconType::QuestionIcon);

        // Stopped before the answer: no tape stop any more, a plain load and start.
        engine().deckPlayer (1).stop();
        renderPeak (0.1);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! engine().deckPlayer (1).isPlaying(); }));
        ASSERT_TRUE (dialogs.answer (answer));
        // The deck was playing when the question came up but stands still at the answer, so no
        // load may be left waiting for a stop.
        EXPECT_FALSE (engine().loadAfterStop[1].load());
        if (answer == "Cancel")
        {
            // A load that ignored the Cancel would arrive through messages, so they are pumped
            // before checking that a.wav is still held.
            pumpMessages (200);
            EXPECT_EQ (engine().deckPlayer (1).getCurrentFile(), a);
            EXPECT_EQ (deck (1).loadedName, "a.wav");
            EXPECT_FALSE (engine().deckPlayer (1).isPlaying());
        }
        else
        {
            ASSERT_TRUE (waitForTitle (deck (1), "Night Dub.wav"));
            EXPECT_EQ (engine().deckPlayer (1).getCurrentFile(), b);
            EXPECT_TRUE (waitForPlaying (1));
        }
    }
}

//==============================================================================
TEST_F (Transport, PlayWithACueLeavesTheOtherDeckPlayingWithoutItStopsIt)
{
    main->vinylStopMode = false;
    engine().vinylStopMode.store (false);
    for (const bool cued : { true, false })
    {
        SCOPED_TRACE (cued ? "cue mode 1, deck 2 cued" : "cue off");
        engine().cueMode.store (cued ? 1 : 0);
        engine().cueDeck[1].store (cued);
        engine().deckPlayer (0).stop();
        playing (1, tone ("two.wav"));
        ASSERT_TRUE (engine().deckPlayer (0).loadFile (tone ("one.wav")));

        deck (0).onPlay();
        // Audio, messages and heartbeat all get a turn, so deck 2 has had its chance to stop
        // whichever of them carries the stop out.
        renderPeak (0.3);
        pumpMessages (50);
        main->heartbeat();
        EXPECT_TRUE (engine().deckPlayer (0).isPlaying());
        // With cue mode 1 and deck 2 cued it must play on; with both off, deck 1's PLAY must have
        // stopped it.
        EXPECT_EQ (engine().deckPlayer (1).isPlaying(), cued);
    }
    engine().cueDeck[1].store (false);
}

TEST_F (Transport, RadioEndsOnDeckTwoPlayAndDeckOneStopAndStationsStepAround)
{
    playing (1, tone ("two.wav"));
    // Deck 2 keeps its track but is paused, so its PLAY below has something to resume.
    engine().deckPlayer (1).pause();
    renderPeak (0.1);

    startStation (0);
    EXPECT_TRUE (main->getRadioControl().radioOn);
    EXPECT_TRUE (deck (0).radioMode);
    EXPECT_EQ (deck (0).titleLabel.getText(), "Zero");

    // Deck 2's PLAY ends the radio that plays on deck 1.
    deck (1).onPlay();
    EXPECT_FALSE (main->getRadioControl().radioOn);
    EXPECT_FALSE (engine().radioMode.load());
    EXPECT_FALSE (deck (0).radioMode);
    EXPECT_TRUE (engine().deckPlayer (1).isPlaying());

    // From station 2, NEXT starts 0 and RESTART starts 1; deck 2's RESTART stays on the deck.
    startStation (2);
    deck (0).onNext();
    // A step starts the streamer again, so it has to be quietened after every change of station.
    quietStreamer();
    EXPECT_EQ (main->getRadioControl().radioStation, 0);
    EXPECT_EQ (deck (0).titleLabel.getText(), "Zero");
    startStation (2);
    pressOn (deck (0).restartButton);
    quietStreamer();
    // With three stations, NEXT from 2 wraps round to 0, while RESTART goes one back, from 2 to 1.
    EXPECT_EQ (main->getRadioControl().radioStation, 1);
    EXPECT_EQ (deck (0).titleLabel.getText(), "One");
    EXPECT_FALSE (deck (1).onRestart);

    // Deck 1's STOP with vinyl stops arms its tape stop and ends the radio.
    main->vinylStopMode = true;
    deck (0).onStop();
    // The stop may be seen at any of three stages, so one of the flags being set is enough.
    EXPECT_TRUE (engine().stopActive[0].load() || engine().tapeStopPending[0].load() || engine().tapeStop[0].stopping.load());
    EXPECT_FALSE (main->getRadioControl().radioOn);
    EXPECT_EQ (deck (0).titleLabel.getText(), "No file loaded");
}

//==============================================================================
// A corrupt file queued behind a tape stop neither plays nor reports, and
// deck 1 goes back to naming the file it still holds.
TEST_F (Transport, DeferredLoadOfACorruptFileNeitherPlaysNorReports)
{
    FakeDialogs dialogs;
    const auto a = tone ("held.wav", 220.0, 4.0);
    const auto bad = corrupt ("broken.wav");
    main->vinylStopMode = true;

    drop (0, a); // the first load of the one-deck view
    ASSERT_TRUE (waitForTitle (deck (0), "held.wav"));
    engine().deckPlayer (0).play();
    renderPeak (0.1);

    int reports = 0;
    // The original handler is kept and called from the counting one, so the deck still reacts as
    // usual. Both are captured by reference and must outlive any report.
    auto shown = engine().onDeckFileLoaded[0];
    engine().onDeckFileLoaded[0] = [&] (const juce::File& f)
    {
        ++reports;
        shown (f);
    };

    drop (0, bad);
    ASSERT_TRUE (dialogs.answer ("Replace"));
    EXPECT_EQ (deck (0).loadedName, "broken.wav");
    for (int i = 0; i < 40 && ! engine().loadNextRequest[0].load(); ++i)
        renderPeak (0.1);
    ASSERT_TRUE (engine().loadNextRequest[0].load());
    main->heartbeat();
    EXPECT_TRUE (waitForTitle (deck (0), "held.wav"));
    // Gives a late report or start the time to turn up before the checks that neither came.
    pumpMessages (200);
    renderPeak (0.2);
    EXPECT_FALSE (engine().deckPlayer (0).isPlaying());
    EXPECT_EQ (engine().deckPlayer (0).getCurrentFile(), a);
    EXPECT_EQ (reports, 0);
    EXPECT_EQ (deck (0).loadedName, "held.wav");
}

// The stop has run out and the deck stands still, but the heartbeat has not
// loaded the queued file yet: a drop then loads at once and stays.
TEST_F (Transport, ADropAfterTheStopRanOutWinsOverTheQueuedFile)
{
    FakeDialogs dialogs;
    const auto a = tone ("a.wav", 220.0, 4.0), b = tone ("b.wav", 330.0), c = tone ("c.wav", 440.0);
    main->vinylStopMode = true;

    drop (0, a); // the first load of the one-deck view
    ASSERT_TRUE (waitForTitle (deck (0), "a.wav"));
    engine().deckPlayer (0).play();
    renderPeak (0.1);

    drop (0, b);
    ASSERT_TRUE (dialogs.answer ("Replace"));
    for (int i = 0; i < 40 && ! engine().loadNextRequest[0].load(); ++i)
        renderPeak (0.1);
    // The request is raised but the heartbeat has not been called on it, which is the gap this
    // test drops c.wav into.
    ASSERT_TRUE (engine().loadNextRequest[0].load());

    const auto asked = dialogs.shown.size();
    drop (0, c);
    EXPECT_EQ (dialogs.shown.size(), asked) << "a deck standing still is not asked about";
    ASSERT_TRUE (pumpMessagesUntil ([&] { return engine().deckPlayer (0).getCurrentFile() == c; }));
    // This heartbeat would load b.wav if the drop had left the old request standing; c.wav must
    // still be there afterwards.
    main->heartbeat();
    pumpMessages (300);
    EXPECT_EQ (engine().deckPlayer (0).getCurrentFile(), c);
    EXPECT_EQ (deck (0).loadedName, "c.wav");
    EXPECT_TRUE (waitForPlaying (0));
}
