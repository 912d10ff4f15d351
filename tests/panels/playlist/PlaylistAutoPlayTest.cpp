#include "panels/playlist/PlaylistTestSupport.h"

using namespace vxm::test;

namespace
{
class PlaylistAutoPlay : public PlaylistFixture
{
protected:
    void SetUp() override
    {
        for (auto* n : { "a.wav", "b.wav", "c.wav" })
            files.push_back (writeTrack (folder, n, 3.0));
        juce::StringArray paths;
        for (auto& f : files)
            paths.add (f.getFullPathName());
        panel->addFiles (paths);
        ASSERT_TRUE (waitForAnalysis());
        panel->onSirenBetweenTracksStart = [this] { ++sirenStarts; };
        panel->onSirenBetweenTracksStop = [this] { ++sirenStops; };
        panel->onTrackLoaded = [this] (const juce::File& f, int deck) { loaded.push_back ({ f, deck }); };
    }

    // Starts entry index of the list on deck 1 as a load through the panel would.
    void startOnDeck1 (int index)
    {
        playOn (deck1, files[(size_t) index]);
        panel->currentIndex = index;
        panel->currentDeck = 0;
        tick();
    }

    // Ticks until the deck has been within seconds of its end, at most maxTicks.
    int ticksUntilRemaining (AudioFilePlayer& deck, double seconds, int maxTicks = 100)
    {
        int n = 0;
        while (deck.getLengthInSeconds() - deck.getCurrentPosition() > seconds && n++ < maxTicks)
            tick();
        return n;
    }

    // Stops a deck by hand: the fade-out ends in the next rendered blocks.
    void stopByHand (AudioFilePlayer& deck)
    {
        deck.stop();
        renderPlayer (deck, 2048);
        ASSERT_FALSE (deck.isPlaying());
    }

    std::vector<juce::File> files;
    int sirenStarts = 0, sirenStops = 0;
    std::vector<std::pair<juce::File, int>> loaded;
    FakeDialogs dialogs;
};
} // namespace

// Under two seconds a track is too short for auto-play: no siren, no end.
TEST_F (PlaylistAutoPlay, ATrackUnderTwoSecondsNeverTriggers)
{
    const auto shortTrack = writeTrack (folder, "short.wav", 1.8);
    panel->autoPlay = true;
    playOn (deck1, shortTrack);
    for (int i = 0; i < 30; ++i)
    {
        tick();
        EXPECT_FALSE (panel->deck1Ending);
        EXPECT_FALSE (panel->sirenFired);
    }
    EXPECT_FALSE (deck1.isPlaying());
    pumpMessages (200);
    EXPECT_EQ (sirenStarts, 0);
    EXPECT_TRUE (loaded.empty());
    EXPECT_FALSE (deck2.isLoaded());
}

// With AUTO off, a deck's end counts from 0.1 s on; a 0.05 s track never ends.
TEST_F (PlaylistAutoPlay, WithAutoOffATinyTrackNeverEnds)
{
    const auto tiny = writeTrack (folder, "tiny.wav", 0.05);
    const auto small = writeTrack (folder, "small.wav", 0.5);
    playOn (deck1, tiny);
    panel->timerCallback();
    EXPECT_FALSE (panel->deck1Ending);
    tick();
    EXPECT_FALSE (panel->deck1Ending);

    playOn (deck2, small);
    tick();
    EXPECT_TRUE (panel->deck2Ending); // 0.4 s left
    EXPECT_EQ (sirenStarts, 0);
}

// The siren starts once within 1.5 s of the end, the end loads the next entry
// on the other deck, and the siren closes right after that request; the
// loaded deck starts when its load completes.
TEST_F (PlaylistAutoPlay, TheEndLoadsTheNextEntryOnTheOtherDeckAcrossOneSiren)
{
    panel->autoPlay = true;
    startOnDeck1 (0);
    ticksUntilRemaining (deck1, 1.6);
    EXPECT_EQ (sirenStarts, 0);
    tick();
    EXPECT_EQ (sirenStarts, 1);
    EXPECT_TRUE (panel->sirenFired);
    EXPECT_TRUE (panel->isBetweenTracksSirenOpen());

    int guard = 0;
    while (panel->autoLoadCooldown == 0 && guard++ < 30)
    {
        EXPECT_EQ (sirenStops, 0);
        tick();
    }
    EXPECT_FALSE (deck1.isPlaying());
    EXPECT_EQ (sirenStarts, 1);
    EXPECT_EQ (sirenStops, 1);
    EXPECT_FALSE (panel->sirenFired);
    EXPECT_FALSE (panel->deck1Ending);
    EXPECT_EQ (panel->autoLoadCooldown, PlaylistPanel::cooldownTicks);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! loaded.empty(); }));
    EXPECT_EQ (loaded[0], std::make_pair (files[1], 1));
    EXPECT_TRUE (deck2.isPlaying());
    EXPECT_EQ (panel->currentIndex, 1);
    EXPECT_EQ (panel->currentDeck, 1);
    EXPECT_TRUE (dialogs.shown.empty());
}

// The option off: the end still loads, with no siren.
TEST_F (PlaylistAutoPlay, WithoutTheSirenOptionTheEndStillLoads)
{
    panel->autoPlay = true;
    panel->sirenBetweenTracks = false;
    startOnDeck1 (2);
    int guard = 0;
    while (deck1.isPlaying() && guard++ < 40)
        tick();
    tick();
    EXPECT_EQ (sirenStarts, 0);
    EXPECT_EQ (sirenStops, 0);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! loaded.empty(); }));
    EXPECT_EQ (loaded[0], std::make_pair (files[0], 1)); // after the last, the first
}

// Stopped by hand mid-track: not an end. Stopped in its last second: an end.
TEST_F (PlaylistAutoPlay, AHandStopCountsAsAnEndOnlyInTheLastSecond)
{
    panel->autoPlay = true;
    startOnDeck1 (0);
    tick();
    stopByHand (deck1);
    for (int i = 0; i < 3; ++i)
        tick();
    pumpMessages (200);
    EXPECT_TRUE (loaded.empty());
    EXPECT_EQ (panel->autoLoadCooldown, 0);

    startOnDeck1 (0);
    ticksUntilRemaining (deck1, 0.9);
    EXPECT_TRUE (panel->deck1Ending);
    stopByHand (deck1);
    tick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! loaded.empty(); }));
    EXPECT_EQ (loaded[0], std::make_pair (files[1], 1));
}

// For eight ticks after an automatic load the tick judges nothing: the PLAY
// buttons are not brought in step and no end is examined.
TEST_F (PlaylistAutoPlay, EightTicksOfCooldownAfterAnAutomaticLoad)
{
    panel->autoPlay = true;
    startOnDeck1 (0);
    EXPECT_TRUE (panel->play1Button.getToggleState());
    int guard = 0;
    while (panel->autoLoadCooldown == 0 && guard++ < 40)
        tick();
    ASSERT_EQ (panel->autoLoadCooldown, 8);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return deck2.isPlaying(); }));
    EXPECT_FALSE (panel->play1Button.getToggleState());
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_FALSE (panel->play2Button.getToggleState()) << i;
        tick();
    }
    EXPECT_EQ (panel->autoLoadCooldown, 0);
    EXPECT_TRUE (panel->deck2WasPlaying);
    tick();
    EXPECT_FALSE (panel->play1Button.getToggleState());
    EXPECT_TRUE (panel->play2Button.getToggleState());
}

// While the other deck plays the automatic load asks first (Vinyl Stop Mode off).
TEST_F (PlaylistAutoPlay, TheAutomaticLoadAsksWhenTheOtherDeckPlays)
{
    panel->autoPlay = true;
    const auto longTrack = writeTrack (folder, "long.wav", 20.0);
    playOn (deck2, longTrack);
    startOnDeck1 (0);
    int guard = 0;
    while (deck1.isPlaying() && guard++ < 40)
        tick();
    tick();
    ASSERT_EQ (dialogs.shown.size(), 1u);
    EXPECT_EQ (dialogs.shown[0].box.title, "Replace Currently Playing Track?");
    pumpMessages (200);
    EXPECT_TRUE (loaded.empty());
}

// Unreadable files between two good ones: AUTO marks each, says so in the
// status bar and goes on to the good one after them on the other deck, across
// the one siren. A list with nothing playable is gone round once; then AUTO
// goes off and says why, and the deck keeps the track it had.
TEST_F (PlaylistAutoPlay, UnreadableEntriesAreMarkedAndSkipped)
{
    const auto empty = folder.file ("b empty.wav");
    ASSERT_TRUE (empty.create());
    const auto noise = writeUndecodable (folder, "c noise.flac");
    const auto text = folder.file ("d notes.mp3");
    ASSERT_TRUE (text.replaceWithText ("Side A: dub plates\n"));
    const auto good = writeTrack (folder, "e good.wav", 3.0);
    panel->clearTracks();
    add ({ files[0], empty, noise, text, good });
    ASSERT_TRUE (waitForAnalysis());
    ASSERT_EQ (names(), juce::StringArray ({ "a.wav", "b empty.wav", "c noise.flac", "d notes.mp3", "e good.wav" }));

    pressButton (panel->autoButton);
    ASSERT_TRUE (panel->autoPlay);
    startOnDeck1 (0);
    int guard = 0;
    while (loaded.empty() && guard++ < 80)
    {
        tick();
        pumpMessages (5);
    }
    ASSERT_EQ (loaded.size(), 1u);
    EXPECT_EQ (loaded[0], std::make_pair (good, 1));
    EXPECT_TRUE (deck2.isPlaying());
    EXPECT_EQ (panel->currentIndex, 4);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (panel->tracks[(size_t) i].unplayable, i >= 1 && i <= 3) << i;
    EXPECT_TRUE (panel->statusText().endsWith ("3 could not be played")) << panel->statusText();
    EXPECT_EQ (sirenStarts, 1);
    EXPECT_EQ (sirenStops, 1);
    EXPECT_TRUE (panel->autoPlay);
    EXPECT_TRUE (dialogs.shown.empty());

    // Only unreadable files left: deck 2's end tries each once on deck 1.
    panel->clearTracks();
    add ({ empty, noise, text });
    ASSERT_TRUE (waitForAnalysis());
    guard = 0;
    while (panel->autoPlay && guard++ < 80)
    {
        tick();
        pumpMessages (5);
    }
    EXPECT_FALSE (panel->autoPlay);
    EXPECT_FALSE (panel->autoButton.getToggleState());
    EXPECT_TRUE (panel->statusText().startsWith ("AUTO stopped: no track could be played")) << panel->statusText();
    for (const auto& t : panel->tracks)
        EXPECT_TRUE (t.unplayable) << t.name;
    EXPECT_EQ (loaded.size(), 1u);
    EXPECT_FALSE (deck1.isPlaying());
    EXPECT_EQ (deck1.getCurrentFile(), files[0]);
    EXPECT_FALSE (panel->isBetweenTracksSirenOpen());

    // AUTO switched on again drops the notice; a load that works drops the mark.
    pressButton (panel->autoButton);
    EXPECT_FALSE (panel->statusText().startsWith ("AUTO")) << panel->statusText();
    ASSERT_TRUE (files[1].copyFileTo (empty));
    panel->loadToDeckUnconfirmed (0, 0, false);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return loaded.size() == 2; }));
    EXPECT_FALSE (panel->tracks[0].unplayable);
}

// The between-tracks siren never sticks: each way it could is closed.
TEST_F (PlaylistAutoPlay, TheSirenGateClosesWheneverNoChangeIsComing)
{
    enum Way { autoOff, endWithoutLoad, movedBack, stoppedBeforeTheLastSecond, autoOffBySession };
    for (auto way : { autoOff, endWithoutLoad, movedBack, stoppedBeforeTheLastSecond, autoOffBySession })
    {
        SCOPED_TRACE ((int) way);
        sirenStarts = sirenStops = 0;
        loaded.clear();
        panel->autoPlay = true;
        panel->autoButton.setToggleState (true, juce::dontSendNotification);
        if (way == endWithoutLoad)
            panel->clearTracks();
        startOnDeck1 (0);
        ticksUntilRemaining (deck1, 1.4);
        ASSERT_EQ (sirenStarts, 1);

        switch (way)
        {
            case autoOff:
                pressButton (panel->autoButton);
                EXPECT_FALSE (panel->autoPlay);
                break;
            case endWithoutLoad:
            {
                int guard = 0;
                while (deck1.isPlaying() && guard++ < 30)
                    tick();
                tick();
                break;
            }
            case movedBack:
                deck1.setPosition (0.5);
                renderPlayer (deck1, 2048);
                pumpMessagesUntil ([&] { return deck1.getLengthInSeconds() - deck1.getCurrentPosition() > 2.0; });
                tick();
                break;
            case stoppedBeforeTheLastSecond:
                EXPECT_FALSE (panel->deck1Ending);
                stopByHand (deck1);
                tick();
                break;
            case autoOffBySession:
                panel->autoPlay = false;
                tick();
                break;
        }
        EXPECT_EQ (sirenStops, 1);
        EXPECT_FALSE (panel->sirenFired);
        EXPECT_FALSE (panel->isBetweenTracksSirenOpen());
        pumpMessages (100);
        EXPECT_TRUE (loaded.empty());

        deck1.unload();
        panel->deck1Ending = false;
        tick();
        if (panel->getNumTracks() == 0)
        {
            juce::StringArray paths;
            for (auto& f : files)
                paths.add (f.getFullPathName());
            panel->addFiles (paths);
            ASSERT_TRUE (waitForAnalysis());
        }
    }
}

// The options menu: its header and one ticked item; choosing it twice leaves
// the option as it was, dismissing changes nothing.
TEST_F (PlaylistAutoPlay, AutoOptionsMenuTogglesTheSirenOption)
{
    for (int round = 0; round < 2; ++round)
    {
        const auto menu = panel->buildAutoPlayOptions();
        juce::PopupMenu::MenuItemIterator it (menu);
        ASSERT_TRUE (it.next());
        EXPECT_TRUE (it.getItem().isSectionHeader);
        EXPECT_EQ (it.getItem().text, "Auto-Play Options");
        ASSERT_TRUE (it.next());
        EXPECT_EQ (it.getItem().itemID, 1);
        EXPECT_EQ (it.getItem().text, "Siren between tracks");
        EXPECT_TRUE (it.getItem().isEnabled);
        EXPECT_EQ (it.getItem().isTicked, round == 0);
        EXPECT_FALSE (it.next());
        panel->autoPlayOptionChosen (0);
        EXPECT_EQ (panel->sirenBetweenTracks, round == 0);
        panel->autoPlayOptionChosen (1);
        EXPECT_EQ (panel->sirenBetweenTracks, round != 0);
    }
}

// The tick brings the PLAY toggles in step with the decks without firing
// them, and lets a stale file-drag highlight go.
TEST_F (PlaylistAutoPlay, TheTickKeepsPlayButtonsInStepAndDropsAStaleHover)
{
    int plays = 0;
    panel->onPlayDeck2 = [&] { ++plays; };
    playOn (deck2, files[0]);
    tick();
    EXPECT_TRUE (panel->play2Button.getToggleState());
    EXPECT_EQ (plays, 0);
    stopByHand (deck2);
    tick();
    EXPECT_FALSE (panel->play2Button.getToggleState());

    juce::uint32 now = 10000;
    panel->clock = [&] { return now; };
    panel->fileDragHover = true;
    panel->lastFileDragTime = 9000;
    panel->timerCallback();
    EXPECT_TRUE (panel->fileDragHover);
    now = 10501;
    panel->timerCallback();
    EXPECT_FALSE (panel->fileDragHover);
}

// A right-button press on AUTO opens its menu and leaves AUTO as it was; a
// left press switches it.
TEST_F (PlaylistAutoPlay, RightPressOnAutoOpensItsMenuOnScreen)
{
    juce::Component host;
    host.setSize (700, 320);
    host.addAndMakeVisible (*panel);
    host.addToDesktop (0);
    host.setVisible (true);
    bringToFront (host);

    // A menu is a window of its own on the desktop; it may close itself when
    // the program loses the front, so its appearing is what is checked.
    auto& desktop = juce::Desktop::getInstance();
    const int windowsBefore = desktop.getNumComponents();
    bool opened = false;
    pressButton (panel->autoButton, juce::ModifierKeys::rightButtonModifier);
    pumpMessagesUntil ([&]
    {
        opened = opened || desktop.getNumComponents() > windowsBefore;
        return opened;
    }, 2000);
    EXPECT_TRUE (opened);
    EXPECT_FALSE (panel->autoPlay);
    EXPECT_FALSE (panel->autoButton.getToggleState());
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (30);
    EXPECT_TRUE (panel->sirenBetweenTracks);

    pressButton (panel->autoButton);
    EXPECT_TRUE (panel->autoPlay);
    EXPECT_TRUE (panel->autoButton.getToggleState());
    host.removeChildComponent (panel.get());
}
