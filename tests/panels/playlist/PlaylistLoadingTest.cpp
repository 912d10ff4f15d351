/*
 * Runs the playlist panel against two decks and checks which entry reaches which deck, whether
 * play is requested, and what a finished, refused, failed or overtaken load leaves marked. Loads
 * complete asynchronously, so a test requests one, pumps the message loop until the panel's loaded
 * callback has recorded it, and then reads the panel, the deck and the play counters. Where no
 * load may happen there is no event to wait for, so the loop is pumped for a while and the records
 * must not have grown. The tests also set the panel's list and current entry directly to reach a
 * starting state quickly.
 */
#include "panels/playlist/PlaylistTestSupport.h"

using namespace vxm::test;

namespace
{
// Shared start for the load tests: three analysed entries in the list, one further file outside
// it, and callbacks that record what the panel asks for.
class PlaylistLoading : public PlaylistFixture
{
protected:
    void SetUp() override
    {
        // The names are already in sorted order, so files[i] and row i of the panel are the same
        // track. The index checks below rely on that.
        for (auto* n : { "a.wav", "b.wav", "c.wav" })
            files.push_back (writeTrack (folder, n, 3.0));
        other = writeTrack (folder, "other.wav", 3.0);
        juce::StringArray paths;
        for (auto& f : files)
            paths.add (f.getFullPathName());
        panel->addFiles (paths);
        // Analysis has to end first, since some tests compare a measured tempo. A failure here
        // keeps the test body from running.
        ASSERT_TRUE (waitForAnalysis());
        // Counts the request and then starts the deck, so later steps find it really playing.
        panel->onPlayDeck1 = [this] { ++plays[0]; deck1.play(); };
        panel->onPlayDeck2 = [this] { ++plays[1]; deck2.play(); };
        panel->onTrackLoaded = [this] (const juce::File& f, int deck) { loaded.push_back ({ f, deck }); };
    }

    // Waits until a load completes on the panel.
    bool waitForLoad (size_t count = 1) { return pumpMessagesUntil ([&] { return loaded.size() >= count; }); }

    // In row order as long as a test has not removed or swapped entries.
    std::vector<juce::File> files;
    // Not in the list, so a deck still holding it shows that no entry was loaded there.
    juce::File other;
    int plays[2] = { 0, 0 };
    // Completed loads in order, with decks counted from 0. The list keeps growing, so a second
    // wait in one test needs waitForLoad (2) unless it was cleared.
    std::vector<std::pair<juce::File, int>> loaded;
    // Holds questions in shown until a test answers them by button text.
    FakeDialogs dialogs;
};
} // namespace

// Which entry goes to which deck, with or without play, by the two next rules.
TEST_F (PlaylistLoading, NextRules)
{
    // The first two name their deck and play; nextTune lets the panel pick the deck and loads
    // without play.
    enum Op { nextOnDeck1, nextOnDeck2, nextTune };
    struct Case
    {
        const char* what;
        // -1 stands for no current entry or no selection.
        int entries, current, selected;
        bool deck1Plays, deck2Plays;
        Op op;
        int expectDeck, expectEntry; // -1: nothing loaded
        bool expectPlay, expectQuestion;
    };
    // Both rules step on by one and wrap: current 2 of 3 gives 3, which becomes 0. With neither
    // current nor selection, loadNextTrack goes on as if entry 0 were current, giving 1, or 0 in a
    // one-entry list. NEXT TUNE starts at 0 then, and ignores the selection.
    const Case cases[] = {
        { "next with no current and no selection: the second entry", 3, -1, -1, false, false, nextOnDeck1, 0, 1, true, false },
        { "next in a one-entry list: the first", 1, -1, -1, false, false, nextOnDeck2, 1, 0, true, false },
        { "next after the selected entry", 3, -1, 1, false, false, nextOnDeck1, 0, 2, true, false },
        { "next after the current entry, which wins over the selection", 3, 0, 2, false, false, nextOnDeck2, 1, 1, true, false },
        { "next after the last entry wraps", 3, 2, -1, false, false, nextOnDeck1, 0, 0, true, false },
        { "NEXT TUNE, deck 1 playing, deck 2 idle: deck 2, no play", 3, 0, -1, true, false, nextTune, 1, 1, false, false },
        { "NEXT TUNE, both idle: deck 1", 3, 0, -1, false, false, nextTune, 0, 1, false, false },
        { "NEXT TUNE with no current track: the first entry", 3, -1, 2, false, false, nextTune, 0, 0, false, false },
        { "NEXT TUNE after the last entry wraps", 3, 2, -1, false, false, nextTune, 0, 0, false, false },
        { "NEXT TUNE, deck 2 playing alone: deck 1", 3, 0, -1, false, true, nextTune, 0, 1, false, false },
        { "NEXT TUNE, both playing: asks to replace deck 1", 3, 0, -1, true, true, nextTune, -1, -1, false, true },
    };
    for (const auto& c : cases)
    {
        // All cases share one panel, so decks, records, questions and counters are reset first;
        // otherwise loaded[0] could belong to the case before.
        SCOPED_TRACE (c.what);
        deck1.unload();
        deck2.unload();
        loaded.clear();
        dialogs.shown.clear();
        plays[0] = plays[1] = 0;
        // Shortening from the end keeps the remaining rows matched to files.
        while (panel->getNumTracks() > c.entries)
            panel->tracks.pop_back();
        // Reached after the one-entry case: the list cannot be grown from what is left, so it is
        // built and analysed anew.
        if (panel->getNumTracks() < c.entries)
        {
            panel->clearTracks();
            juce::StringArray paths;
            for (auto& f : files)
                paths.add (f.getFullPathName());
            panel->addFiles (paths);
            ASSERT_TRUE (waitForAnalysis());
        }
        // The tracks were changed behind the table's back. It has to learn the new row count
        // before a row can be selected.
        panel->table.updateContent();
        panel->currentIndex = c.current;
        // The load in the case before has left its row selected.
        panel->table.deselectAllRows();
        if (c.selected >= 0)
            panel->table.selectRow (c.selected);
        // The deck plays a file from outside the list, so getCurrentFile tells a replaced track
        // from an untouched one.
        if (c.deck1Plays)
            playOn (deck1, other);
        if (c.deck2Plays)
            playOn (deck2, other);

        switch (c.op)
        {
            case nextOnDeck1: panel->loadNextTrack (0); break;
            case nextOnDeck2: panel->loadNextTrack (1); break;
            case nextTune: panel->loadNextToIdleDeck(); break;
        }

        if (c.expectDeck < 0)
        {
            // No callback reports that nothing was loaded, so a wrong load gets time to turn up.
            pumpMessages (200);
            EXPECT_TRUE (loaded.empty());
        }
        else
        {
            ASSERT_TRUE (waitForLoad());
            EXPECT_EQ (loaded[0].second, c.expectDeck);
            EXPECT_EQ (loaded[0].first, files[(size_t) c.expectEntry]);
            // The deck itself is asked too, as the callback alone would not show what it holds.
            auto& deck = c.expectDeck == 0 ? deck1 : deck2;
            EXPECT_EQ (deck.getCurrentFile(), files[(size_t) c.expectEntry]);
            EXPECT_EQ (panel->currentIndex, c.expectEntry);
            EXPECT_EQ (panel->currentDeck, c.expectDeck);
            EXPECT_EQ (plays[c.expectDeck], c.expectPlay ? 1 : 0);
            // The selection follows the load: with current 0 and selection 2 it ends on row 1.
            EXPECT_EQ (panel->getSelectedTrack(), c.expectEntry);
        }
        EXPECT_EQ (dialogs.shown.size(), c.expectQuestion ? 1u : 0u);
        // Answered so that the question is not left open when the case ends.
        if (c.expectQuestion && ! dialogs.shown.empty())
            dialogs.answer ("Cancel");
    }
}

// NEXT TUNE goes on past rows it cannot load as AUTO does: each is marked
// "BAD" and counted in the status bar, and the next row is tried on the same
// deck, without play; a list with nothing readable is gone round once, and
// AUTO is left as it was.
TEST_F (PlaylistLoading, NextTuneGoesOnPastUnreadableRows)
{
    struct Case
    {
        const char* what;
        const char* rows; // 'g' a good file, 'x' one no reader decodes
        int current;
        bool deck1Plays;
        int expectDeck, expectEntry; // -1: nothing loaded
    };
    // For "gxxg" with current 0, rows 1 and 2 fail and row 3 is loaded. For "ggx" with current 1,
    // row 2 fails and the step after it wraps to row 0.
    const Case cases[] = {
        { "nothing loaded, the first row unreadable: the second on deck 1", "xgg", -1, false, 0, 1 },
        { "the row after the current one unreadable: the one after it", "gxg", 0, false, 0, 2 },
        { "two unreadable rows in a row", "gxxg", 0, false, 0, 3 },
        { "the last row unreadable: round to the first", "ggx", 1, false, 0, 0 },
        { "deck 1 plays: the readable row goes to deck 2", "gxg", 0, true, 1, 2 },
        { "nothing readable: nothing loaded", "xxx", -1, false, -1, -1 },
    };
    // Counts on through the cases, so a name is not used twice and no case meets a file, or its
    // mark, from an earlier one.
    int made = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        deck1.unload();
        deck2.unload();
        loaded.clear();
        plays[0] = plays[1] = 0;
        panel->clearTracks();
        juce::StringArray paths;
        const juce::String rows (c.rows);
        for (int i = 0; i < rows.length(); ++i)
        {
            // Named in list order, which adding sorts by.
            const auto name = juce::String (++made).paddedLeft ('0', 3) + (rows[i] == 'g' ? " good.wav" : " bad.wav");
            paths.add ((rows[i] == 'g' ? writeTrack (folder, name, 2.0) : writeUndecodable (folder, name)).getFullPathName());
        }
        panel->addFiles (paths);
        ASSERT_TRUE (waitForAnalysis());
        panel->currentIndex = c.current;
        if (c.deck1Plays)
            playOn (deck1, other);

        // Pressed as a user would, which covers the button's wiring as well as the rule.
        pressButton (panel->nextTuneButton);

        // With nothing readable no load completes, so the marks on the bad rows are the sign that
        // the round is over.
        auto allTried = [&]
        {
            for (int i = 0; i < rows.length(); ++i)
                if (rows[i] == 'x' && ! panel->tracks[(size_t) i].unplayable)
                    return false;
            return true;
        };
        if (c.expectDeck >= 0)
        {
            ASSERT_TRUE (waitForLoad());
            EXPECT_EQ (loaded[0], std::make_pair (juce::File (paths[c.expectEntry]), c.expectDeck));
            EXPECT_EQ (panel->currentIndex, c.expectEntry);
            EXPECT_EQ (panel->getSelectedTrack(), c.expectEntry);
        }
        else
        {
            ASSERT_TRUE (pumpMessagesUntil (allTried, 5000));
        }
        // Time for a search that failed to stop to load a second track.
        pumpMessages (200);
        EXPECT_LE (loaded.size(), 1u);
        EXPECT_EQ (plays[0] + plays[1], 0);
        // In these cases each 'x' lies between the start and the row that loads, so marks and
        // letters must agree row by row. A good row that was passed or loaded stays unmarked.
        for (int i = 0; i < rows.length(); ++i)
            EXPECT_EQ (panel->tracks[(size_t) i].unplayable, rows[i] == 'x') << "row " << i;
        EXPECT_TRUE (panel->statusText().contains ("could not be played")) << panel->statusText();
        EXPECT_FALSE (panel->autoPlay);
        EXPECT_FALSE (panel->statusText().startsWith ("AUTO")) << panel->statusText();
        EXPECT_TRUE (dialogs.shown.empty());
    }
}

// The guarded load asks while the deck plays: its title, text and buttons;
// Cancel changes nothing; Replace loads the named file.
TEST_F (PlaylistLoading, ReplacingAPlayingTrackAsksFirst)
{
    playOn (deck2, other);
    // Arguments are the row, the deck counted from 0, and whether to play. The question counts
    // decks from 1 and shows the name without its extension.
    panel->loadToDeck (1, 1, false);
    ASSERT_EQ (dialogs.shown.size(), 1u);
    const auto& box = dialogs.shown[0].box;
    EXPECT_EQ (box.title, "Replace Currently Playing Track?");
    EXPECT_EQ (box.message, "Deck 2 is currently playing. Load \"b\" and replace it?");
    EXPECT_EQ (box.buttons, juce::StringArray ({ "Replace", "Cancel" }));
    EXPECT_EQ (box.icon, juce::MessageBoxIconType::QuestionIcon);

    ASSERT_TRUE (dialogs.answer ("Cancel"));
    pumpMessages (200);
    EXPECT_TRUE (loaded.empty());
    EXPECT_EQ (deck2.getCurrentFile(), other);
    EXPECT_TRUE (deck2.isPlaying());
    // Cancel must leave no trace: no current entry and no played badge, as well as the old track
    // still running.
    EXPECT_EQ (panel->currentIndex, -1);
    for (auto& t : panel->tracks)
        EXPECT_FALSE (t.played);

    // The earlier Cancel is not remembered; the deck still plays, so the same request asks again.
    panel->loadToDeck (1, 1, false);
    ASSERT_TRUE (dialogs.answer ("Replace"));
    ASSERT_TRUE (waitForLoad());
    EXPECT_EQ (deck2.getCurrentFile(), files[1]);
    EXPECT_EQ (panel->currentIndex, 1);
    // Replacing a playing track does not imply play; the request said false.
    EXPECT_EQ (plays[1], 0);
}

// With the flag set, a playing deck is replaced at once; with it cleared, the question is back.
TEST_F (PlaylistLoading, VinylStopModeReplacesWithoutAsking)
{
    bool vinylStopMode = true;
    // The panel reads the flag through the pointer at load time, so changing the variable later is
    // enough.
    panel->vinylStopModeFlag = &vinylStopMode;
    playOn (deck1, other);
    panel->loadToDeck (2, 0, true);
    EXPECT_TRUE (dialogs.shown.empty());
    ASSERT_TRUE (waitForLoad());
    EXPECT_EQ (deck1.getCurrentFile(), files[2]);
    EXPECT_EQ (plays[0], 1);

    vinylStopMode = false;
    // Deck 1 plays again because the load above asked for play, so this request has to ask.
    panel->loadToDeck (0, 0, true);
    EXPECT_EQ (dialogs.shown.size(), 1u);
}

// A completed load marks exactly one entry on the deck and played; the badge
// stays when the track leaves the deck. Its tempo goes to the delay sync.
TEST_F (PlaylistLoading, ACompletedLoadMarksItsEntry)
{
    std::vector<float> tempos;
    panel->onBpmKnown = [&] (float bpm) { tempos.push_back (bpm); };
    // A leftover mark on another entry, which the completion must take off.
    panel->tracks[0].onDeck = true;
    // The unconfirmed form goes past the question.
    panel->loadToDeckUnconfirmed (2, 1, true);
    EXPECT_EQ (panel->currentIndex, -1); // nothing before the completion
    ASSERT_TRUE (waitForLoad());
    EXPECT_EQ (loaded[0].first, files[2]);
    EXPECT_EQ (loaded[0].second, 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (panel->tracks[(size_t) i].onDeck, i == 2) << i;
    EXPECT_TRUE (panel->tracks[2].played);
    EXPECT_EQ (panel->tracks[2].deck, 1);
    panel->updateDeckStatus(); // as the next tick does
    EXPECT_TRUE (panel->tracks[2].deckPlaying);
    EXPECT_EQ (plays[1], 1);
    // Reported once per load, with the value analysis stored in the entry during SetUp.
    ASSERT_EQ (tempos.size(), 1u);
    EXPECT_EQ (tempos[0], panel->tracks[2].bpm);

    // Same deck, so entry 2 loses its deck mark to entry 0 but keeps its badge.
    panel->loadToDeckUnconfirmed (0, 1, false);
    ASSERT_TRUE (waitForLoad (2));
    EXPECT_FALSE (panel->tracks[2].onDeck);
    EXPECT_TRUE (panel->tracks[2].played);
    EXPECT_TRUE (panel->tracks[0].onDeck);
}

// Without callbacks a requested play starts the player itself.
TEST_F (PlaylistLoading, AnEmptyPlayCallbackStartsThePlayer)
{
    panel->onPlayDeck1 = nullptr;
    panel->loadToDeckUnconfirmed (0, 0, true);
    ASSERT_TRUE (waitForLoad());
    EXPECT_TRUE (deck1.isPlaying());
}

// A load that cannot be decoded leaves the current entry and deck, the played badge and the play
// counter as they were, and reports no completion.
TEST_F (PlaylistLoading, AFailedLoadChangesNothing)
{
    // Values unlike those the load would set, so that a change would show.
    panel->currentIndex = 0;
    panel->currentDeck = 0;
    // The file turns unreadable after it was listed.
    writeUndecodable (folder, "b.wav");
    bool done = false, result = true;
    panel->loadToDeckUnconfirmed (1, 1, true);
    deck1.loadFileAsync (files[1], [&] (bool ok) { done = true; result = ok; }); // the same file, to know when it is read
    ASSERT_TRUE (pumpMessagesUntil ([&] { return done; }));
    // The two decks may finish in either order, so the panel's own completion gets time too.
    pumpMessages (100);
    EXPECT_FALSE (result);
    EXPECT_TRUE (loaded.empty());
    EXPECT_EQ (panel->currentIndex, 0);
    EXPECT_EQ (panel->currentDeck, 0);
    EXPECT_FALSE (panel->tracks[1].played);
    EXPECT_EQ (plays[1], 0);
}

// The question names a file and the answer loads that file, wherever the
// list has moved it; when it has gone, nothing is loaded or marked.
TEST_F (PlaylistLoading, TheQuestionCarriesThePathNotTheIndex)
{
    playOn (deck1, other);
    // Traced by name: a, b, c loses a and becomes b, c, and the swap makes it c, b. Index 2 no
    // longer exists when the answer comes.
    panel->loadToDeck (2, 0, false); // c
    ASSERT_EQ (dialogs.shown.size(), 1u);
    panel->table.selectRow (0);
    panel->removeSelectedTracks(); // c moves from 2 to 1
    std::swap (panel->tracks[0], panel->tracks[1]); // and, sorted, to 0
    ASSERT_TRUE (dialogs.answer ("Replace"));
    ASSERT_TRUE (waitForLoad());
    EXPECT_EQ (deck1.getCurrentFile(), files[2]);
    EXPECT_EQ (panel->tracks[0].name, "c");
    EXPECT_TRUE (panel->tracks[0].played);
    EXPECT_FALSE (panel->tracks[1].played);
    EXPECT_EQ (panel->currentIndex, 0);

    // Loaded on the deck directly, past the panel, so the loaded record stays at one.
    deck2.loadFile (other);
    deck2.play();
    // The list is now c, b, so row 1 is b. The row is removed while its question is open, and
    // Replace then has nothing to load.
    panel->loadToDeck (1, 1, false); // b
    panel->table.selectRow (1);
    panel->removeSelectedTracks();
    ASSERT_TRUE (dialogs.answer ("Replace"));
    pumpMessages (200);
    EXPECT_EQ (deck2.getCurrentFile(), other);
    // The one record is from the first half.
    EXPECT_EQ (loaded.size(), 1u);
}

// A load in flight marks the entry of its path; one whose entry went marks nothing.
TEST_F (PlaylistLoading, ALoadInFlightMarksItsPath)
{
    // Requested at index 2; removing a moves c to 1, and the completion must mark it there.
    panel->loadToDeckUnconfirmed (2, 0, false); // c
    panel->table.selectRow (0);
    panel->removeSelectedTracks();
    ASSERT_TRUE (waitForLoad());
    EXPECT_EQ (panel->currentIndex, 1);
    EXPECT_TRUE (panel->tracks[1].played);
    EXPECT_FALSE (panel->tracks[0].played);

    bool done = false;
    // The list is b, c. Taking b out moves the current entry c from 1 to 0.
    panel->loadToDeckUnconfirmed (0, 1, false); // b
    panel->table.selectRow (0);
    panel->removeSelectedTracks();
    // Another request to the other deck tells when the worker is through.
    deck1.loadFileAsync (other, [&] (bool) { done = true; });
    // The audio still arrives on deck 2 although its entry has gone. The panel keeps c on deck 1
    // as current and reports no second load.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return done && deck2.isLoaded(); }));
    pumpMessages (100);
    EXPECT_EQ (panel->currentIndex, 0);
    EXPECT_EQ (panel->currentDeck, 0);
    EXPECT_EQ (loaded.size(), 1u);
}

// LOAD 1 and LOAD 2 load the selected track without play; DROP hands it to
// the main component; CUE previews it and CUE STOP ends the preview.
TEST_F (PlaylistLoading, LoadDropAndCueButtonsActOnTheSelectedTrack)
{
    // File and start flag of each cue request; false asks for the preview to stop.
    std::vector<std::pair<juce::File, bool>> cues;
    std::vector<juce::File> drops;
    panel->onCuePreview = [&] (const juce::File& f, bool start) { cues.push_back ({ f, start }); };
    panel->onDropToDeck1 = [&] (const juce::File& f) { drops.push_back (f); };


    // Without a selection the three actions must do nothing, not fall back to some row.
    pressButton (panel->load2Button); // nothing selected
    panel->dropSelectedToDeck1();
    pressButton (panel->cueButton);
    pumpMessages (100);
    EXPECT_TRUE (loaded.empty());
    EXPECT_TRUE (drops.empty());
    EXPECT_TRUE (cues.empty());
    EXPECT_TRUE (panel->cueButton.getToggleState()); // stays lit
    // The button had toggled itself on although no preview began. The second press switches it
    // off, which sends a stop.
    pressButton (panel->cueButton);
    ASSERT_EQ (cues.size(), 1u);
    EXPECT_FALSE (cues[0].second);

    panel->table.selectRow (1);
    pressButton (panel->load2Button);
    ASSERT_TRUE (waitForLoad());
    EXPECT_EQ (loaded[0], std::make_pair (files[1], 1));
    EXPECT_EQ (plays[1], 0);

    panel->table.selectRow (2);
    pressButton (panel->load1Button);
    ASSERT_TRUE (waitForLoad (2));
    EXPECT_EQ (loaded[1], std::make_pair (files[2], 0));

    // DROP only passes the file to the callback.
    panel->dropSelectedToDeck1();
    ASSERT_EQ (drops.size(), 1u);
    EXPECT_EQ (drops[0], files[2]);

    pressButton (panel->cueButton);
    ASSERT_EQ (cues.size(), 2u);
    EXPECT_EQ (cues[1], std::make_pair (files[2], true));
    pressButton (panel->cueStopButton);
    ASSERT_EQ (cues.size(), 3u);
    // A stop names no file, and it also releases the CUE toggle, which would otherwise stay lit.
    EXPECT_EQ (cues[2], std::make_pair (juce::File(), false));
    EXPECT_FALSE (panel->cueButton.getToggleState());
}

// The PLAY toggles start and stop their decks through the callbacks.
TEST_F (PlaylistLoading, PlayTogglesStartAndStopTheirDecks)
{
    int stops[2] = { 0, 0 };
    // Stops are only counted here; the plays counters come from SetUp.
    panel->onStopDeck1 = [&] { ++stops[0]; };
    panel->onStopDeck2 = [&] { ++stops[1]; };
    pressButton (panel->play2Button);
    EXPECT_EQ (plays[1], 1);
    // The same button again: the toggle goes off and asks for a stop.
    pressButton (panel->play2Button);
    EXPECT_EQ (stops[1], 1);
    pressButton (panel->play1Button);
    EXPECT_EQ (plays[0], 1);
    // Deck 1 was pressed once, and the presses for deck 2 must not have reached it.
    EXPECT_EQ (stops[0], 0);
}

// The panel passes on the file of the row and leaves what to do with it to the callback.
TEST_F (PlaylistLoading, DoubleClickingARowHandsItsFileOn)
{
    std::vector<juce::File> rows;
    panel->onRowDoubleClicked = [&] (const juce::File& f) { rows.push_back (f); };
    panel->cellDoubleClicked (1, 2, mouseAt (*panel, { 10.0f, 10.0f }));
    // Row 7 is past the three entries and must not call back.
    panel->cellDoubleClicked (7, 2, mouseAt (*panel, { 10.0f, 10.0f }));
    ASSERT_EQ (rows.size(), 1u);
    EXPECT_EQ (rows[0], files[1]);
}
