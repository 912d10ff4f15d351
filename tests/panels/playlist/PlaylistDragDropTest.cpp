/*
 * Exercises row reordering by drag, the text that describes a dragged row, and the dropping of
 * audio files on the playlist panel. For row drags the tests fill the track list by hand, turn a
 * row number into a point in the panel, send it through itemDragMove and then itemDropped, and
 * read the outcome as the track names joined into one string. The insertion line is followed
 * through dropInsertRow, which is -1 when no line shows.
 */
#include "panels/playlist/PlaylistTestSupport.h"

#include "panels/deck/PlayerPanel.h"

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
class PlaylistDragDrop : public PlaylistFixture
{
protected:
    void setNames (std::initializer_list<const char*> names)
    {
        panel->tracks.clear();
        for (auto* n : names)
        {
            PlaylistTrack t;
            t.name = n;
            t.path = juce::String ("/m/") + n + ".wav";
            panel->tracks.push_back (t);
        }
        // The vector was filled without the table knowing, so the table has to count its rows
        // again before positions are worked out from it.
        panel->table.updateContent();
        panel->resized();
    }

    juce::String order() const
    {
        juce::String s;
        for (auto& t : panel->tracks)
            s << t.name;
        return s;
    }

    // A point in the panel over a table row; below the last row for row -1.
    juce::Point<int> overRow (int row) const
    {
        // Works in visible slots and leaves the scroll position out. With 30-pixel rows, row 2
        // gives top + 60 + 15, its middle; row -1 with four tracks gives top + 120 + 5, just under
        // the last row.
        const auto& table = panel->table;
        const int top = table.getY() + table.getOutlineThickness() + table.getHeaderHeight();
        const int y = row >= 0 ? top + row * table.getRowHeight() + table.getRowHeight() / 2
                               : top + (int) panel->tracks.size() * table.getRowHeight() + 5;
        return { table.getX() + 60, y };
    }

    void dropRow (int source, int targetRow, const juce::String& prefix = "PlaylistRow:")
    {
        // The path matches no track from setNames, so a drop that reorders shows that the panel
        // goes by the index.
        const juce::String description = prefix + juce::String (source) + ":/m/x.wav";
        juce::DragAndDropTarget::SourceDetails details (description, panel.get(), overRow (targetRow));
        panel->itemDragMove (details);
        panel->itemDropped (details);
        EXPECT_EQ (panel->dropInsertRow, -1);
    }
};
} // namespace

TEST_F (PlaylistDragDrop, RowsReorderWhereTheyAreDropped)
{
    struct Case { int source, target; const char* result; int current, currentAfter; };
    // A drop on a row inserts before it, and a source that came from above leaves a gap that moves
    // the place up by one: B from 1 onto 3 ends at 3 - 1 = 2. B onto C ends at 2 - 1 = 1, where it
    // already was. The current index follows its track, not its position.
    const Case cases[] = {
        { 1, 3, "ACBD", 1, 2 },  // B onto D
        { 3, 0, "DABC", 1, 2 },  // D onto A
        { 0, -1, "BCDA", 0, 3 }, // A below the last row
        { 1, -1, "ACDB", 1, 3 }, // B below the last row keeps B current
        { 1, 2, "ABCD", 1, 1 },  // B onto C: no change
        { 1, 1, "ABCD", 2, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.source) + " -> " + juce::String (c.target));
        setNames ({ "A", "B", "C", "D" });
        panel->currentIndex = c.current;
        dropRow (c.source, c.target);
        EXPECT_EQ (order(), c.result);
        EXPECT_EQ (panel->currentIndex, c.currentAfter);
    }
}

TEST_F (PlaylistDragDrop, ForeignOrOutOfRangeDescriptionsMoveNothing)
{
    // With the row number added these read Row:1, PlaylistRow:-1, PlaylistRow:x1 and
    // playlistrow:1, so letter case counts and a sign or letter before the digits is refused.
    for (const auto* prefix : { "Row:", "PlaylistRow:-", "PlaylistRow:x", "playlistrow:" })
    {
        setNames ({ "A", "B", "C", "D" });
        dropRow (1, 3, prefix);
        EXPECT_EQ (order(), "ABCD") << prefix;
    }
    setNames ({ "A", "B", "C", "D" });
    dropRow (4, 0);
    dropRow (99999999, 0);
    EXPECT_EQ (order(), "ABCD");

    // While a search is active the line shows but nothing moves.
    searchIn (*panel, "a");
    juce::DragAndDropTarget::SourceDetails details ("PlaylistRow:0:/m/A.wav", panel.get(), overRow (0));
    panel->itemDragMove (details);
    EXPECT_EQ (panel->dropInsertRow, 0);
    panel->itemDropped (details);
    EXPECT_EQ (order(), "ABCD");
}

TEST_F (PlaylistDragDrop, ADragOfSeveralRowsNamesItsFirstTrack)
{
    setNames ({ "A", "B", "C", "D", "E", "F", "G" });
    juce::SparseSet<int> rows;
    rows.addRange ({ 4, 7 });
    EXPECT_EQ (panel->getDragSourceDescription (rows).toString(), "PlaylistRow:4:/m/E.wav");
    // A void description tells the JUCE list box to start no drag.
    EXPECT_TRUE (panel->getDragSourceDescription ({}).isVoid());

    // Through the search the row maps to its track.
    searchIn (*panel, "g");
    juce::SparseSet<int> first;
    first.addRange ({ 0, 1 });
    // Row 0 of the filtered list is track 6, and the description carries the track's index.
    EXPECT_EQ (panel->getDragSourceDescription (first).toString(), "PlaylistRow:6:/m/G.wav");

    // A deck reads the same description as this track's file.
    EXPECT_EQ (PlayerPanel::pathFromPlaylistRow (panel->getDragSourceDescription (first).toString()), "/m/G.wav");
}

TEST_F (PlaylistDragDrop, FileDragsTakeAudioOnlyAndExpandACollapsedPanel)
{
    const auto wav = writeTrack (folder, "X.WAV", 1.0);
    const auto text = folder.file ("notes.txt");
    text.replaceWithText ("x");
    EXPECT_FALSE (panel->isInterestedInFileDrag ({ text.getFullPathName(), folder.get().getFullPathName() }));
    EXPECT_TRUE (panel->isInterestedInFileDrag ({ text.getFullPathName(), wav.getFullPathName() }));

    int expandedCalls = 0;
    panel->onExpandedChanged = [&] { ++expandedCalls; };
    panel->filesDropped ({ text.getFullPathName(), wav.getFullPathName() }, 10, 10);
    ASSERT_EQ (panel->getNumTracks(), 1);
    EXPECT_EQ (panel->tracks[0].path, wav.getFullPathName());
    EXPECT_EQ (expandedCalls, 0);

    panel->toggleExpanded();
    EXPECT_EQ (expandedCalls, 1);
    EXPECT_FALSE (panel->expanded);
    panel->fileDragEnter ({ wav.getFullPathName() }, 5, 5);
    EXPECT_TRUE (panel->fileDragHover);
    // The same path is dropped a second time: the panel opens and reports it, but the count stays
    // at one.
    panel->filesDropped ({ wav.getFullPathName() }, 10, 10);
    EXPECT_TRUE (panel->expanded);
    EXPECT_FALSE (panel->fileDragHover);
    EXPECT_EQ (expandedCalls, 2);
    EXPECT_EQ (panel->getNumTracks(), 1);
    waitForAnalysis();
}

TEST_F (PlaylistDragDrop, TheInsertionLineFollowsTheScrolledList)
{
    std::vector<const char*> names;
    static const char* letters[] = { "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P" };
    setNames ({});
    for (auto* l : letters)
    {
        PlaylistTrack t;
        t.name = l;
        t.path = juce::String ("/m/") + l + ".wav";
        panel->tracks.push_back (t);
    }
    panel->table.updateContent();
    // The viewport clamps its position to its content, so the table needs its rows before it can
    // scroll by five. Visible slot 1 is then row 1 + 5 = 6.
    panel->table.getViewport()->setViewPosition (0, 5 * panel->table.getRowHeight());
    juce::DragAndDropTarget::SourceDetails details ("PlaylistRow:0:/m/A.wav", panel.get(), overRow (1));
    panel->itemDragMove (details);
    EXPECT_EQ (panel->dropInsertRow, 6);
    panel->itemDragExit (details);
    EXPECT_EQ (panel->dropInsertRow, -1);
}
