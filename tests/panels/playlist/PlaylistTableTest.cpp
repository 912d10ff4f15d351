/*
 * Checks what the playlist does to its list: filtering, sorting, moving, the row menu, the space
 * key and double clicks. Tests of the list alone put entries without files into tracks, call the
 * panel's method directly and compare the names as one string such as "BECAD". Tests that reach a
 * deck write real WAV files and add them through the panel. A table row and a track index are the
 * same number until a filter is active; from then on trackForRow translates between them.
 */
#include "panels/playlist/PlaylistTestSupport.h"

using namespace vxm::test;

namespace
{
// The box tells its listeners later; the filter is applied at once here.
void searchIn (PlaylistPanel& panel, const juce::String& text)
{
    panel.searchBox.setText (text, false);
    panel.rebuildFilteredRows();
}
} // namespace

namespace
{
class PlaylistTable : public PlaylistFixture
{
protected:
    // Entries without files, for what reads only the list.
    void setList (std::initializer_list<PlaylistTrack> list)
    {
        panel->tracks.assign (list);
        // The table keeps its own row count; until it asks again, selecting a row beyond the old
        // count has no effect.
        panel->table.updateContent();
    }

    // A bpm of 0 means no tempo, and such entries sort before the others when ascending. In the
    // key sort 0, 2 and 5 come before 12 and 14.
    static PlaylistTrack entry (const juce::String& path, const juce::String& name, float bpm = 0.0f, int key = 0,
                                double seconds = 0.0)
    {
        PlaylistTrack t;
        t.path = path;
        t.name = name;
        t.bpm = bpm;
        t.keyIndex = key;
        t.durationSeconds = seconds;
        return t;
    }

    juce::StringArray order() const
    {
        juce::StringArray n;
        for (auto& t : panel->tracks)
            n.add (t.name);
        return n;
    }

    // Separators become "-" and also take a place in enabled, so both arrays share their indexes.
    // The flags are appended, so a caller that reuses the array clears it first.
    static juce::StringArray itemsOf (const juce::PopupMenu& menu, juce::Array<bool>* enabled = nullptr)
    {
        juce::StringArray texts;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            texts.add (item.isSeparator ? juce::String ("-") : item.text);
            if (enabled != nullptr)
                enabled->add (item.isEnabled);
        }
        return texts;
    }
};
} // namespace

TEST_F (PlaylistTable, SearchMatchesNamesOnlyAndSpacesTurnItOff)
{
    // The third entry has no name and is still found, through its file name dubwise.wav.
    setList ({ entry ("/music/dub/Roots.wav", "Roots"), entry ("/music/a/Dub Plate.wav", "Dub Plate"),
               entry ("/music/b/dubwise.wav", ""), entry ("/music/c/Steppers.wav", "Steppers") });
    searchIn (*panel, " dub ");
    EXPECT_TRUE (panel->filterActive);
    EXPECT_EQ (panel->filterText, "dub");
    EXPECT_EQ (panel->filteredRows, (std::vector<int> { 1, 2 })); // not the folder path of Roots
    EXPECT_EQ (panel->getNumRows(), 2);
    // Row 1 of the filtered table is track 2 of the list; a row past the end gives -1.
    EXPECT_EQ (panel->trackForRow (1), 2);
    EXPECT_EQ (panel->trackForRow (2), -1);

    searchIn (*panel, "   ");
    EXPECT_FALSE (panel->filterActive);
    EXPECT_EQ (panel->getNumRows(), 4);

    // Escape empties the box and shows everything again.
    searchIn (*panel, "roots");
    EXPECT_EQ (panel->getNumRows(), 1);
    panel->searchBox.onEscapeKey();
    EXPECT_TRUE (panel->searchBox.getText().isEmpty());
    EXPECT_EQ (panel->getNumRows(), 4);
}

TEST_F (PlaylistTable, SortingIsStableKeepsTheCurrentTrackAndIgnoresNumberAndStatus)
{
    setList ({ entry ("/m/A.wav", "A", 120.0f, 14, 30.0), entry ("/m/B.wav", "B", 0.0f, 2, 10.0),
               entry ("/m/C.wav", "C", 90.0f, 0, 20.0), entry ("/m/D.wav", "D", 120.0f, 5, 40.0),
               entry ("/m/E.wav", "E", 0.0f, 12, 50.0) });
    panel->currentIndex = 0; // A

    panel->sortOrderChanged (1, true); // "#" changes nothing
    EXPECT_EQ (order().joinIntoString (""), "ABCDE");
    panel->sortOrderChanged (6, false); // nor "Status"
    EXPECT_EQ (order().joinIntoString (""), "ABCDE");

    panel->sortOrderChanged (3, true); // BPM: no tempo first, ties keep their order
    // Tempos in list order are 120, 0, 90, 120, 0. B and E have none and lead, then C, then A
    // before D as they stood; the current track A lands at 3.
    EXPECT_EQ (order().joinIntoString (""), "BECAD");
    EXPECT_EQ (panel->currentIndex, 3);
    panel->sortOrderChanged (3, false);
    // Descending is not the ascending list reversed, which would be DACEB: A stays before D and B
    // before E.
    EXPECT_EQ (order().joinIntoString (""), "ADCBE");
    EXPECT_EQ (panel->currentIndex, 0);

    panel->sortOrderChanged (4, true); // Key: majors (C first) before minors
    EXPECT_EQ (order().joinIntoString (""), "CBDEA");
    EXPECT_EQ (panel->tracks[(size_t) panel->currentIndex].name, "A");

    panel->sortOrderChanged (5, true);
    // Column 5 sorts by length: 10, 20, 30, 40 and 50 seconds.
    EXPECT_EQ (order().joinIntoString (""), "BCADE");
    panel->sortOrderChanged (2, false);
    EXPECT_EQ (order().joinIntoString (""), "EDCBA");
}

TEST_F (PlaylistTable, SortFindsTheCurrentTrackByItsExactPath)
{
    // Two files whose paths differ only by letter case are two tracks.
    setList ({ entry ("/m/b/Dub.wav", "Z", 100.0f), entry ("/m/B/Dub.wav", "Y", 90.0f) });
    panel->currentIndex = 0;
    // The track at 90 goes first, so the current one moves to 1. A lookup blind to letter case
    // would stop at index 0 and make the wrong track current.
    panel->sortOrderChanged (3, true);
    EXPECT_EQ (panel->tracks[1].path, "/m/b/Dub.wav");
    EXPECT_EQ (panel->currentIndex, 1);
}

TEST_F (PlaylistTable, RowMenuFollowsTheSelection)
{
    setList ({ entry ("/m/A.wav", "A"), entry ("/m/B.wav", "B"), entry ("/m/C.wav", "C"), entry ("/m/D.wav", "D") });

    panel->table.selectRow (0);
    juce::Array<bool> enabled;
    // In these calls the number passed equals the number of selected rows. Counting separators,
    // Move Up is item 5 and Move Down item 6.
    auto items = itemsOf (panel->buildRowMenu (1), &enabled);
    EXPECT_EQ (items.joinIntoString ("|"),
               "Load to Deck 1|Load to Deck 2|-|Cue Preview|-|Move Up|Move Down|-|Remove|-|Add Files...|Clear Playlist");
    EXPECT_FALSE (enabled[5]); // Move Up from the first row
    EXPECT_TRUE (enabled[6]);

    panel->table.deselectAllRows();
    panel->table.selectRangeOfRows (1, 3);
    ASSERT_EQ (panel->table.getNumSelectedRows(), 3);
    items = itemsOf (panel->buildRowMenu (3));
    EXPECT_FALSE (items.contains ("Load to Deck 1"));
    EXPECT_FALSE (items.contains ("Cue Preview"));
    EXPECT_TRUE (items.contains ("Remove 3 tracks"));

    // B stands in the middle of the full list and could move both ways, yet under a filter neither
    // move is offered.
    searchIn (*panel, "b");
    panel->table.selectRow (0);
    enabled.clear();
    itemsOf (panel->buildRowMenu (1), &enabled);
    EXPECT_FALSE (enabled[5]);
    EXPECT_FALSE (enabled[6]);
}

TEST_F (PlaylistTable, RightClickOnAnUnselectedRowSelectsItAlone)
{
    setList ({ entry ("/m/A.wav", "A"), entry ("/m/B.wav", "B"), entry ("/m/C.wav", "C") });
    panel->table.selectRangeOfRows (0, 1);
    const auto e = mouseAt (*panel, { 10.0f, 10.0f }).withNewPosition (juce::Point<float> (10.0f, 10.0f));
    // The modifiers of a MouseEvent are const, so a right click is built anew from the fields of
    // the first event.
    const juce::MouseEvent right (e.source, e.position, juce::ModifierKeys::rightButtonModifier, e.pressure,
                                  e.orientation, e.rotation, e.tiltX, e.tiltY, e.eventComponent, e.originalComponent,
                                  e.eventTime, e.mouseDownPosition, e.mouseDownTime, 1, false);
    panel->cellClicked (2, 2, right);
    EXPECT_EQ (panel->table.getNumSelectedRows(), 1);
    EXPECT_TRUE (panel->table.isRowSelected (2));
    // Closes any menu the click opened and lets its messages run before the panel goes.
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (20);
}

TEST_F (PlaylistTable, MoveUpAndDownMoveBlocksAndTheCurrentTrack)
{
    setList ({ entry ("/m/A.wav", "A"), entry ("/m/B.wav", "B"), entry ("/m/C.wav", "C"), entry ("/m/D.wav", "D") });
    panel->currentIndex = 1;
    panel->table.selectRangeOfRows (2, 3);
    // C and D pass B as one block. B, the current track, goes from 1 to 3, and the selection moves
    // along to rows 1 and 2, which the move back down needs.
    panel->moveSelectedTracks (-1);
    EXPECT_EQ (order().joinIntoString (""), "ACDB");
    EXPECT_EQ (panel->currentIndex, 3);
    EXPECT_TRUE (panel->table.isRowSelected (1));
    EXPECT_TRUE (panel->table.isRowSelected (2));

    panel->moveSelectedTracks (1);
    EXPECT_EQ (order().joinIntoString (""), "ABCD");
    panel->table.selectRow (3);
    panel->moveSelectedTracks (1); // already at the bottom
    EXPECT_EQ (order().joinIntoString (""), "ABCD");
    panel->moveSelectedTracks (2);
    EXPECT_EQ (order().joinIntoString (""), "ABCD");

    searchIn (*panel, "c");
    // Row 0 is C, track 2 of the list. Moving it up would give ACBD, but a filtered list keeps its
    // order.
    panel->table.selectRow (0);
    panel->moveSelectedTracks (-1);
    EXPECT_EQ (order().joinIntoString (""), "ABCD");
}

TEST_F (PlaylistTable, SpacePausesAndResumesTheRightDeck)
{
    const auto a = writeTrack (folder, "A.wav", 4.0);
    add ({ a });
    playOn (deck2, a);
    ASSERT_TRUE (deck2.isPlaying());

    const juce::KeyPress space (juce::KeyPress::spaceKey);
    EXPECT_TRUE (panel->keyPressed (space));
    renderPlayer (deck2, tickSamples); // the stop fades out
    EXPECT_FALSE (deck2.isPlaying());
    // Decks count from 0 here, so 1 is deck2; the second press resumes that deck and leaves deck1
    // silent.
    EXPECT_EQ (panel->lastPausedDeck, 1);
    EXPECT_TRUE (panel->keyPressed (space));
    EXPECT_TRUE (deck2.isPlaying());
    EXPECT_FALSE (deck1.isPlaying());

    // False lets JUCE offer the key to other components, so space with Shift or Ctrl and other
    // keys stay free.
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress ('a')));
}

TEST_F (PlaylistTable, SpaceWithNothingPausedLoadsTheSelectedRow)
{
    const auto a = writeTrack (folder, "A.wav", 2.0);
    const auto b = writeTrack (folder, "B.wav", 2.0);
    add ({ a, b });
    const juce::KeyPress space (juce::KeyPress::spaceKey);
    EXPECT_TRUE (panel->keyPressed (space)); // nothing selected: handled, nothing happens
    EXPECT_FALSE (deck1.isLoaded());

    panel->table.selectRow (1);
    EXPECT_TRUE (panel->keyPressed (space));
    // The load ends after keyPressed has returned, so messages are pumped until the deck plays.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return deck1.isPlaying(); }, 5000));
    EXPECT_EQ (deck1.getCurrentFile(), b);
}

TEST_F (PlaylistTable, ADoubleClickGoesToTheMainComponentWhenItListens)
{
    const auto a = writeTrack (folder, "A.wav", 2.0);
    add ({ a });
    juce::File asked;
    panel->onRowDoubleClicked = [&] (const juce::File& f) { asked = f; };
    panel->cellDoubleClicked (0, 2, mouseAt (*panel, { 5.0f, 5.0f }));
    EXPECT_EQ (asked, a);
    // Gives a load that was queued all the same time to show up; without the wait the check below
    // could pass too early.
    pumpMessages (100);
    EXPECT_FALSE (deck1.isLoaded());
}
