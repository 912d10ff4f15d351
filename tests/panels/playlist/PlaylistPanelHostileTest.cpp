#include "panels/playlist/PlaylistTestSupport.h"

#include <sys/stat.h>

using namespace vxm::test;
using HostilePlaylistPanel = PlaylistFixture;

// A pipe under an audio name would block any reader that opens it: it is
// never listed, whether added or named by a playlist file.
TEST_F (HostilePlaylistPanel, APipeNamedLikeAudioIsSkippedWithoutBlocking)
{
    const auto pipe = folder.file ("x.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto good = writeTrack (folder, "y.wav", 0.5);
    add ({ pipe, good });
    ASSERT_EQ (panel->getNumTracks(), 1);
    EXPECT_EQ (panel->tracks[0].name, "y");
    ASSERT_TRUE (waitForAnalysis());

    const auto list = folder.file ("p.vxmpl");
    list.replaceWithText ("<VexmoorPlaylist><Track path=\"x.wav\" bpm=\"0\"/><Track path=\"y.wav\"/></VexmoorPlaylist>");
    ASSERT_TRUE (panel->loadPlaylistFrom (list));
    ASSERT_EQ (panel->getNumTracks(), 1);
    EXPECT_EQ (panel->tracks[0].name, "y");
    ASSERT_TRUE (waitForAnalysis());
}

// "1e39" as a tempo is infinite as a float: the entry is analysed again
// rather than shown with a tempo nobody can have.
TEST_F (HostilePlaylistPanel, AnOutOfRangeTempoIsAnalysedAgain)
{
    const auto t = writeTrack (folder, "t.wav", 3.0);
    const auto list = folder.file ("e.vxmpl");
    list.replaceWithText ("<VexmoorPlaylist><Track path=\"t.wav\" bpm=\"1e39\" key=\"C\" keyIndex=\"0\"/></VexmoorPlaylist>");
    ASSERT_TRUE (panel->loadPlaylistFrom (list));
    ASSERT_EQ (panel->getNumTracks(), 1);
    EXPECT_EQ (panel->tracks[0].bpmText, "...");
    ASSERT_TRUE (waitForAnalysis());
    EXPECT_TRUE (std::isfinite (panel->tracks[0].bpm));
    EXPECT_NEAR (panel->tracks[0].bpm, 120.0f, 2.0f);
    EXPECT_EQ (panel->tracks[0].bpmText, juce::String ((int) std::lround (panel->tracks[0].bpm)));
}

// A DOCTYPE file is refused and the list stays.
TEST_F (HostilePlaylistPanel, ADocumentTypeFileIsRefused)
{
    FakeDialogs dialogs;
    const auto t = writeTrack (folder, "t.wav", 0.5);
    add ({ t });
    const auto list = folder.file ("d.vxmpl");
    list.replaceWithText ("<!DOCTYPE VexmoorPlaylist [<!ENTITY p \"" + t.getFullPathName()
                          + "\">]><VexmoorPlaylist><Track path=\"&p;\"/><Track path=\"&p;\"/></VexmoorPlaylist>");
    EXPECT_FALSE (panel->loadPlaylistFrom (list));
    EXPECT_EQ (panel->getNumTracks(), 1);
    ASSERT_EQ (dialogs.shown.size(), 1u);
    EXPECT_TRUE (dialogs.shown[0].box.message.contains ("document type"));
}

// The panel destroyed with 500 files queued goes at once, and nothing the
// worker finds afterwards reaches it.
TEST_F (HostilePlaylistPanel, DestroyedWithFiveHundredFilesQueued)
{
    const auto one = writeTrack (folder, "one.wav", 2.0);
    juce::StringArray paths;
    for (int i = 0; i < 500; ++i)
    {
        const auto link = folder.file ("copy" + juce::String (i) + ".wav");
        ASSERT_EQ (::link (one.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
        paths.add (link.getFullPathName());
    }
    panel->addFiles (paths);
    ASSERT_EQ (panel->getNumTracks(), 500);
    EXPECT_TRUE (panel->analysing);
    panel.reset();
    pumpMessages (300); // any batch still posted runs here, against nothing
}

// The queue itself: after it is destroyed, nothing is delivered.
TEST (HostilePlaylistAnalysisQueue, NothingArrivesAfterDestruction)
{
    TempFolder folder;
    const auto one = writeTrack (folder, "one.wav", 2.0);
    auto delivered = std::make_shared<int> (0);
    auto queue = std::make_unique<vxm::playlist::AnalysisQueue> ([delivered] (auto batch)
    {
        *delivered += (int) batch.size();
    });
    std::vector<vxm::playlist::AnalysisJob> jobs;
    for (int i = 0; i < 500; ++i)
        jobs.push_back ({ one.getFullPathName(), true });
    queue->add (std::move (jobs));
    juce::Thread::sleep (30); // let the worker post batches that are still on their way
    queue.reset();
    const int atDestruction = *delivered;
    pumpMessages (300);
    EXPECT_EQ (*delivered, atDestruction);
    EXPECT_EQ (atDestruction, 0); // the message loop never ran in between
}

// Row drags from elsewhere, stale menu answers and odd rows touch nothing.
TEST_F (HostilePlaylistPanel, ForeignDragsStaleRowsAndMenuAnswersChangeNothing)
{
    for (const char* n : { "A", "B", "C" })
    {
        PlaylistTrack t;
        t.name = n;
        t.path = juce::String ("/m/") + n + ".wav";
        panel->tracks.push_back (t);
    }
    panel->table.updateContent();
    const juce::String descriptions[] = { "PlaylistRow:", "PlaylistRow::", "PlaylistRow:99999999999999999999:/x",
                                          "PlaylistRow:-1:/x", "PlaylistRow: 1:/x", "PlaylistRow:2147483648:/x",
                                          juce::String::repeatedString ("9", 5000) };
    for (const auto& d : descriptions)
    {
        juce::DragAndDropTarget::SourceDetails details (d, panel.get(), { -5, 100000 });
        panel->itemDragMove (details);
        panel->itemDropped (details);
    }
    juce::DragAndDropTarget::SourceDetails number ((int) 7, panel.get(), { 10, 10 });
    EXPECT_FALSE (panel->isInterestedInDragSource (number));
    EXPECT_EQ (panel->tracks[0].name + panel->tracks[1].name + panel->tracks[2].name, "ABC");

    for (int id : { 0, 1, 2, 4, 5, 6, 99, -1 })
        panel->rowMenuChosen (id, 42);
    EXPECT_EQ (panel->getNumTracks(), 3);
    for (int row : { -1, 3, 1000000 })
    {
        EXPECT_EQ (panel->trackForRow (row), -1);
        juce::Image image (juce::Image::ARGB, 100, 30, true);
        juce::Graphics g (image);
        panel->paintRowBackground (g, row, 100, 30, true);
        panel->paintCell (g, row, 2, 100, 30, false);
        panel->cellDoubleClicked (row, 2, mouseAt (*panel, { 1.0f, 1.0f }));
    }
    panel->searchBox.setText (juce::String::repeatedString ("\xc3\xa9", 2000), false);
    panel->rebuildFilteredRows();
    EXPECT_EQ (panel->getNumRows(), 0);
    EXPECT_EQ (panel->trackForRow (0), -1);
    panel->sortOrderChanged (3, true);
    panel->sortOrderChanged (1234, false);
    EXPECT_EQ (panel->getNumTracks(), 3);
}
