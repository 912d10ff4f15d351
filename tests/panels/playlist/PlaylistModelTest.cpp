/*
 * Checks the playlist's own data: which paths are accepted and in what order, and how length,
 * tempo and key come in from the analysis worker. Adding files lists them at once and queues them;
 * results are applied while the message loop runs, so a test sees the pending state before it
 * pumps and the measured state after waitForAnalysis. Results are matched to entries by path,
 * which lets the list be reordered, cut, cleared or replaced while work is under way. The
 * remaining tests cover index upkeep on removal, marking a loaded track, and duration text.
 */
#include "panels/playlist/PlaylistTestSupport.h"

#include <sys/stat.h>

using namespace vxm::test;
using PlaylistModel = PlaylistFixture;

// New files are listed at once with "..." and sorted among themselves after
// the tracks already present; lengths, tempo and key arrive later from the
// worker, while the message thread goes on.
TEST_F (PlaylistModel, AddedFilesListAtOnceSortedAndAreMeasuredOnTheWorker)
{
    // Sorts last by name but was added first, so it shows that a later batch does not reorder what
    // is already listed.
    const auto first = writeTrack (folder, "zz-first.wav", 1.0);
    add ({ first });
    ASSERT_TRUE (waitForAnalysis());

    const auto b = writeTrack (folder, "b.wav", 2.5);
    const auto c = writeTrack (folder, "c.flac", 3.2);
    const auto a = folder.file ("A.mp3");
    ASSERT_TRUE (writeCompressedFile (a, makeSine (440.0, 44100.0, 44100 * 2), 44100.0, Codec::mp3));
    // Given out of order on purpose.
    add ({ b, a, c });

    EXPECT_EQ (names().joinIntoString ("|"), "zz-first.wav|A.mp3|b.wav|c.flac");
    // No messages have been pumped since the add, so the new rows must still show the placeholder,
    // however fast the worker is.
    EXPECT_TRUE (panel->analysing);
    for (int i = 1; i < 4; ++i)
    {
        EXPECT_EQ (panel->tracks[(size_t) i].durationText, "...");
        EXPECT_EQ (panel->tracks[(size_t) i].bpmText, "...");
        EXPECT_EQ (panel->tracks[(size_t) i].keyText, "...");
    }
    EXPECT_EQ (panel->tracks[2].name, "b");

    ASSERT_TRUE (waitForAnalysis());
    EXPECT_EQ (panel->analysisOutstanding(), 0);
    // Whole seconds are cut off, not rounded: 2.5 gives 0:02.
    EXPECT_EQ (panel->tracks[2].durationText, "0:02");
    EXPECT_NEAR (panel->tracks[2].durationSeconds, 2.5, 1e-6);
    EXPECT_EQ (panel->tracks[3].durationText, "0:03");
    EXPECT_NEAR (panel->tracks[1].durationSeconds, 2.0, 0.1); // an MP3 carries a little padding
    for (auto& t : panel->tracks)
    {
        // A compressed file must leave the pending state too, whatever value it gets.
        EXPECT_NE (t.bpmText, "...") << t.path;
        EXPECT_NE (t.keyText, "...") << t.path;
    }
    // The beat of the WAV is found.
    EXPECT_NEAR (panel->tracks[2].bpm, 120.0f, 2.0f);
    // Tempo is rounded to the nearest whole number for display, unlike the length.
    EXPECT_EQ (panel->tracks[2].bpmText, juce::String ((int) std::lround (panel->tracks[2].bpm)));
}

// What addFiles takes: audio extensions in any letter case, regular files
// only, each path once. Linux names that differ in letter case are different
// files and both are listed.
TEST_F (PlaylistModel, TakesRegularAudioFilesOnceByExactPath)
{
    // WAVs inside: the names are what counts here.
    const auto upper = folder.file ("SONG.MP3");
    ASSERT_TRUE (writeTrack (folder, "u.wav", 0.5).moveFileTo (upper));
    const auto mp4 = folder.file ("song.mp4");
    ASSERT_TRUE (writeTrack (folder, "m.wav", 0.5).moveFileTo (mp4));
    // A directory with an audio extension passes a test by name, so the file type has to be looked
    // at as well.
    const auto dir = folder.file ("dir.wav");
    ASSERT_TRUE (dir.createDirectory());
    const auto lower = writeTrack (folder, "take.wav", 0.5);
    const auto capital = writeTrack (folder, "Take.wav", 0.5);
    const auto m4a = folder.file ("tune.m4a");
    ASSERT_TRUE (writeCompressedFile (m4a, makeSine (440.0, 44100.0, 44100), 44100.0, Codec::aac));

    // Four of the ten are taken. The .mp4, the directory, the repeated take.wav, the missing file,
    // the empty string and the relative path are dropped without disturbing the others.
    juce::StringArray paths { upper.getFullPathName(), mp4.getFullPathName(), dir.getFullPathName(),
                              lower.getFullPathName(), capital.getFullPathName(), lower.getFullPathName(),
                              folder.file ("missing.wav").getFullPathName(), "", "relative.wav",
                              m4a.getFullPathName() };
    panel->addFiles (paths);
    EXPECT_EQ (names().joinIntoString ("|"), "SONG.MP3|Take.wav|take.wav|tune.m4a");

    // Duplicates are checked against the list as well as within one call.
    panel->addFiles ({ lower.getFullPathName(), capital.getFullPathName() });
    EXPECT_EQ (panel->getNumTracks(), 4);

    ASSERT_TRUE (waitForAnalysis());
    // The decks' formats: ".m4a" is measured too.
    EXPECT_EQ (panel->tracks[3].durationText, "0:01");
    EXPECT_NE (panel->tracks[3].bpmText, "...");
}

// A file that fails to decode still finishes: its pending "..." gives way to dashes, and the next
// file is measured as usual.
TEST_F (PlaylistModel, AnUndecodableFileEndsWithoutLengthTempoOrKey)
{
    const auto junk = writeUndecodable (folder, "junk.wav");
    const auto good = writeTrack (folder, "good.wav", 1.5);
    add ({ junk, good });
    ASSERT_TRUE (waitForAnalysis());
    // Sorted, junk comes after good, so it is row 1.
    const auto& t = panel->tracks[1];
    EXPECT_EQ (t.name, "junk");
    EXPECT_EQ (t.durationText, "--:--");
    EXPECT_EQ (t.bpmText, "--");
    EXPECT_EQ (t.keyText, "--");
    EXPECT_EQ (t.durationSeconds, 0.0);
    EXPECT_EQ (panel->tracks[0].durationText, "0:01");
}

TEST (PlaylistDuration, WholeSecondsAsMinutesAndSeconds)
{
    // Minutes run on past 59 with no hour field: 4503.7 is cut to 4503, which is 75 * 60 + 3. NaN,
    // negative and infinite lengths give 0:00; they have no meaningful whole number of seconds.
    const std::pair<double, const char*> cases[] = {
        { 0.0, "0:00" }, { 59.9, "0:59" }, { 60.0, "1:00" }, { 3900.0, "65:00" }, { 4503.7, "75:03" },
        { std::nan (""), "0:00" }, { -3.0, "0:00" }, { HUGE_VAL, "0:00" },
    };
    for (auto [seconds, text] : cases)
        EXPECT_EQ (PlaylistPanel::formatDuration (seconds), text) << seconds;
}

// currentIndex is a position, so removing rows has to move it along with its track, or drop it
// when that track goes.
TEST_F (PlaylistModel, RemovingTracksKeepsTheCurrentIndexOnItsTrack)
{
    std::initializer_list<const char*> files = { "a.wav", "b.wav", "c.wav", "d.wav", "e.wav" };
    for (auto* n : files)
        add ({ writeTrack (folder, n, 0.2) });
    ASSERT_EQ (panel->getNumTracks(), 5);

    // The current track is d.
    panel->currentIndex = 3;
    panel->table.selectRow (0);
    // The last argument keeps row 0 selected, so two rows go in one call.
    panel->table.selectRow (1, false, false);
    panel->removeSelectedTracks();
    EXPECT_EQ (names().joinIntoString ("|"), "c.wav|d.wav|e.wav");
    // Two rows before d went, so 3 becomes 1. The selection is cleared, or it would now point at
    // other tracks.
    EXPECT_EQ (panel->currentIndex, 1);
    EXPECT_EQ (panel->table.getNumSelectedRows(), 0);

    panel->table.selectRow (1);
    panel->removeSelectedTracks();
    // The current track itself was removed; the index becomes -1 and does not pass to e, which
    // took its place.
    EXPECT_EQ (panel->currentIndex, -1);
    EXPECT_EQ (names().joinIntoString ("|"), "c.wav|e.wav");

    // Out of range: empty path and a new entry.
    for (int i : { -1, 2 })
    {
        EXPECT_EQ (panel->getTrackPath (i), "");
        EXPECT_EQ (panel->getEntry (i).deck, -1);
        EXPECT_EQ (panel->getEntry (i).path, "");
    }

    panel->currentIndex = 0;
    panel->clearTracks();
    EXPECT_EQ (panel->getNumTracks(), 0);
    EXPECT_EQ (panel->currentIndex, -1);
}

// The deck mark is cleared first and then set on the matching entry, so a path outside the list
// leaves the deck with no marked entry.
TEST_F (PlaylistModel, MarkTrackLoadedMatchesTheExactPath)
{
    const auto a = writeTrack (folder, "a.wav", 0.2);
    const auto b = writeTrack (folder, "b.wav", 0.2);
    add ({ a, b });
    panel->currentIndex = 0;
    panel->tracks[0].onDeck = true;

    // Differs from b.wav in letter case alone and must not match. The current index stays, yet a's
    // mark goes.
    panel->markTrackLoaded (folder.file ("B.wav").getFullPathName(), 1);
    EXPECT_EQ (panel->currentIndex, 0);
    EXPECT_FALSE (panel->tracks[0].onDeck);
    EXPECT_FALSE (panel->tracks[1].played);

    panel->markTrackLoaded (b.getFullPathName(), 1);
    EXPECT_EQ (panel->currentIndex, 1);
    EXPECT_EQ (panel->currentDeck, 1);
    EXPECT_TRUE (panel->tracks[1].played);
    // Being current before does not count as played.
    EXPECT_FALSE (panel->tracks[0].played);
}

// Clearing drops what is queued: nothing of the old list comes back into the
// new one, and the new one is measured.
TEST_F (PlaylistModel, ClearingDropsQueuedAnalysis)
{
    const auto one = writeTrack (folder, "one.wav", 4.0);
    juce::StringArray paths;
    for (int i = 0; i < 40; ++i)
    {
        const auto link = folder.file ("copy" + juce::String (i) + ".wav");
        // Hard links give forty distinct paths with the audio written once. Distinct paths are
        // needed, since a repeated one would not be listed.
        ASSERT_EQ (::link (one.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
        paths.add (link.getFullPathName());
    }
    panel->addFiles (paths);
    EXPECT_TRUE (panel->analysing);
    panel->clearTracks();
    EXPECT_FALSE (panel->analysing);
    // Clearing takes effect at once, without waiting for the file the worker may be reading.
    EXPECT_EQ (panel->analysisOutstanding(), 0);

    // This path was in the dropped queue too, so a late result from the old list would find a
    // matching entry.
    add ({ folder.file ("copy3.wav") });
    EXPECT_TRUE (panel->analysing);
    ASSERT_TRUE (waitForAnalysis());
    // Time for stray results to arrive before the list is looked at again.
    pumpMessages (100);
    ASSERT_EQ (panel->getNumTracks(), 1);
    EXPECT_EQ (panel->tracks[0].durationText, "0:04");
    EXPECT_FALSE (panel->analysing);
}

// Results are found by path: a sort or a removal while the worker runs puts
// each result on its own entry.
TEST_F (PlaylistModel, ResultsFindTheirEntryByPath)
{
    // The lengths differ in whole seconds, so a result on the wrong row would show in the text.
    const auto shortOne = writeTrack (folder, "a-short.wav", 1.2);
    const auto longOne = writeTrack (folder, "b-long.wav", 5.5);
    const auto gone = writeTrack (folder, "c-gone.wav", 2.2);
    add ({ shortOne, longOne, gone });
    // Stands in for a sort: the order is now long, short, gone, and removing row 2 takes out gone
    // while it may still be queued.
    std::swap (panel->tracks[0], panel->tracks[1]);
    panel->table.selectRow (2);
    panel->removeSelectedTracks();
    ASSERT_TRUE (waitForAnalysis());
    EXPECT_EQ (panel->tracks[0].name, "b-long");
    EXPECT_EQ (panel->tracks[0].durationText, "0:05");
    EXPECT_EQ (panel->tracks[1].durationText, "0:01");
}

// Loading a playlist file drops what the old list still had queued.
TEST_F (PlaylistModel, LoadingAPlaylistDropsQueuedAnalysis)
{
    const auto one = writeTrack (folder, "one.wav", 4.0);
    const auto two = writeTrack (folder, "two.wav", 2.0);
    juce::StringArray paths;
    for (int i = 0; i < 40; ++i)
    {
        const auto link = folder.file ("copy" + juce::String (i) + ".wav");
        ASSERT_EQ (::link (one.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
        paths.add (link.getFullPathName());
    }
    panel->addFiles (paths);
    const auto list = folder.file ("l.vxmpl");
    // The path is relative to the playlist's folder. Tempo and key are given but no length, so the
    // entry still needs one analysis job.
    list.replaceWithText ("<VexmoorPlaylist><Track path=\"two.wav\" bpm=\"100\" key=\"C\" keyIndex=\"0\"/></VexmoorPlaylist>");
    ASSERT_TRUE (panel->loadPlaylistFrom (list));
    // One, not 41: the forty queued jobs went with the old list.
    EXPECT_EQ (panel->analysisOutstanding(), 1);
    ASSERT_TRUE (waitForAnalysis());
    pumpMessages (100);
    ASSERT_EQ (panel->getNumTracks(), 1);
    EXPECT_EQ (panel->tracks[0].durationText, "0:02");
    // The tempo from the playlist is kept; the analysis only fills in the length here.
    EXPECT_EQ (panel->tracks[0].bpmText, "100");
    EXPECT_FALSE (panel->analysing);
}
