#include "panels/playlist/PlaylistTestSupport.h"

#include "persistence/PlaylistFile.h"

using namespace vxm::test;

namespace
{
class PlaylistFiles : public PlaylistFixture
{
protected:
    void SetUp() override
    {
        a = writeTrack (folder, "a.wav", 2.0);
        b = writeTrack (folder, "b.wav", 3.0);
        add ({ a, b });
        ASSERT_TRUE (waitForAnalysis());
    }

    juce::File a, b;
    FakeFileChooser chooser;
    FakeDialogs dialogs;
};
} // namespace

TEST_F (PlaylistFiles, SavingAnEmptyListOpensNoDialog)
{
    panel->clearTracks();
    panel->savePlaylist();
    EXPECT_TRUE (chooser.opened.empty());
}

// The chosen name gets the extension; the chooser asked about the name it
// showed, so a file that the extension lands on is asked about first.
TEST_F (PlaylistFiles, SaveNamesAndTheQuestionBeforeReplacingAnUnshownFile)
{
    const std::pair<const char*, const char*> cases[] = { { "set", "set.vxmpl" }, { "set.xml", "set.vxmpl" },
                                                          { "set.VXMPL", "set.VXMPL" } };
    for (auto [chosen, saved] : cases)
    {
        SCOPED_TRACE (chosen);
        const auto sub = folder.file (juce::String ("out-") + chosen);
        sub.createDirectory();
        panel->savePlaylist();
        ASSERT_FALSE (chooser.opened.empty());
        const auto& r = chooser.opened.back().request;
        EXPECT_EQ (r.title, "Save Playlist");
        EXPECT_EQ (r.patterns, "*.vxmpl");
        EXPECT_TRUE (r.saving);
        EXPECT_TRUE (r.warnAboutOverwriting);
        ASSERT_TRUE (chooser.choose ({ sub.getChildFile (chosen) }));
        EXPECT_TRUE (sub.getChildFile (saved).existsAsFile());
        EXPECT_EQ (sub.getNumberOfChildFiles (juce::File::findFiles), 1);
        EXPECT_TRUE (dialogs.shown.empty());
    }

    // "set" chosen while "set.vxmpl" is there: asked; Cancel keeps the old file.
    const auto old = folder.file ("out-set/set.vxmpl");
    old.replaceWithText ("old");
    panel->savePlaylist();
    ASSERT_TRUE (chooser.choose ({ folder.file ("out-set/set") }));
    ASSERT_EQ (dialogs.shown.size(), 1u);
    EXPECT_EQ (dialogs.shown[0].box.title, "Replace Playlist?");
    EXPECT_TRUE (dialogs.shown[0].box.message.contains ("\"set.vxmpl\" already exists"));
    EXPECT_EQ (dialogs.shown[0].box.buttons, juce::StringArray ({ "Replace", "Cancel" }));
    ASSERT_TRUE (dialogs.answer ("Cancel"));
    EXPECT_EQ (old.loadFileAsString(), "old");

    panel->savePlaylist();
    ASSERT_TRUE (chooser.choose ({ folder.file ("out-set/set") }));
    ASSERT_TRUE (dialogs.answer ("Replace"));
    EXPECT_TRUE (old.loadFileAsString().contains ("VexmoorPlaylist"));

    // A cancelled chooser writes nothing.
    panel->savePlaylist();
    ASSERT_TRUE (chooser.cancel());
    EXPECT_EQ (dialogs.shown.size(), 2u);
}

// A write that fails is shown, naming the file and why.
TEST_F (PlaylistFiles, AFailedSaveIsShown)
{
    const auto target = folder.file ("no-such-folder/deeper/set.vxmpl");
    folder.file ("no-such-folder").replaceWithText ("a file where the folder would be");
    EXPECT_FALSE (panel->savePlaylistTo (target));
    ASSERT_EQ (dialogs.shown.size(), 1u);
    EXPECT_EQ (dialogs.shown[0].box.title, "Playlist Not Saved");
    EXPECT_TRUE (dialogs.shown[0].box.message.contains (target.getFullPathName()));
    EXPECT_TRUE (dialogs.shown[0].box.message.contains ("could not be written"));
    EXPECT_EQ (dialogs.shown[0].box.buttons, juce::StringArray ({ "OK" }));

    EXPECT_FALSE (panel->savePlaylistTo (folder.get()));
    ASSERT_EQ (dialogs.shown.size(), 2u);
    EXPECT_TRUE (dialogs.shown[1].box.message.contains ("a folder has that name"));
}

// Saved and loaded: tempo 120 written "120.0" comes back "120"; 120.9 as
// "121", as it was shown; entries whose files have gone are dropped; the deck
// state and the other panel state stay.
TEST_F (PlaylistFiles, ARoundTripKeepsTempoAndKey)
{
    panel->tracks[0].bpm = 120.0f;
    panel->tracks[0].bpmText = "120";
    panel->tracks[0].keyText = "Am";
    panel->tracks[0].keyIndex = 21;
    panel->tracks[1].bpm = 120.9f;
    panel->tracks[1].bpmText = "121";
    panel->tracks[1].keyText = "F#";
    panel->tracks[1].keyIndex = 6;
    const auto f = folder.file ("set.vxmpl");
    ASSERT_TRUE (panel->savePlaylistTo (f));
    EXPECT_TRUE (f.loadFileAsString().contains ("bpm=\"120.0\""));

    panel->clearTracks();
    panel->autoPlay = true;
    panel->loadPlaylist();
    ASSERT_FALSE (chooser.opened.empty());
    EXPECT_EQ (chooser.opened.back().request.title, "Load Playlist");
    EXPECT_EQ (chooser.opened.back().request.patterns, "*.vxmpl");
    EXPECT_FALSE (chooser.opened.back().request.saving);
    ASSERT_TRUE (chooser.choose ({ f }));
    ASSERT_EQ (panel->getNumTracks(), 2);
    EXPECT_EQ (panel->tracks[0].bpmText, "120");
    EXPECT_EQ (panel->tracks[0].keyText, "Am");
    EXPECT_EQ (panel->tracks[0].keyIndex, 21);
    EXPECT_EQ (panel->tracks[1].bpmText, "121");
    EXPECT_EQ (panel->tracks[1].keyText, "F#");
    EXPECT_EQ (panel->tracks[0].durationText, "...");
    ASSERT_TRUE (waitForAnalysis());
    EXPECT_EQ (panel->tracks[0].durationText, "0:02");
    EXPECT_EQ (panel->tracks[1].durationText, "0:03");
    EXPECT_EQ (panel->tracks[0].bpmText, "120"); // not analysed again
    EXPECT_TRUE (panel->autoPlay);

    b.deleteFile();
    ASSERT_TRUE (panel->loadPlaylistFrom (f));
    ASSERT_EQ (panel->getNumTracks(), 1);
    EXPECT_EQ (panel->tracks[0].name, "a");
    a.deleteFile();
    ASSERT_TRUE (panel->loadPlaylistFrom (f));
    EXPECT_EQ (panel->getNumTracks(), 0);
}

// A saved and loaded list shows what it showed, column by column: tempos that
// were shown rounded, a key, none found, an unreadable file's "--:--" and a
// row marked "BAD".
TEST_F (PlaylistFiles, ASavedAndLoadedListShowsWhatItShowed)
{
    const auto c = writeTrack (folder, "c.wav", 4.0);
    const auto broken = writeUndecodable (folder, "d broken.flac");
    add ({ c, broken });
    ASSERT_TRUE (waitForAnalysis());
    ASSERT_EQ (names(), juce::StringArray ({ "a.wav", "b.wav", "c.wav", "d broken.flac" }));
    const struct
    {
        float bpm;
        const char* bpmText;
        const char* key;
        int keyIndex;
    } analysed[] = { { 112.5f, "113", "Am", 21 }, { 124.53f, "125", "F#", 6 }, { 107.67f, "108", "--", 0 } };
    for (size_t i = 0; i < 3; ++i)
    {
        auto& t = panel->tracks[i];
        t.bpm = analysed[i].bpm;
        t.bpmText = analysed[i].bpmText;
        t.keyText = analysed[i].key;
        t.keyIndex = analysed[i].keyIndex;
    }
    panel->tracks[3].unplayable = true; // AUTO tried it
    auto shown = [this]
    {
        juce::StringArray rows;
        for (const auto& t : panel->tracks)
            rows.add (t.name + " | " + t.bpmText + " | " + t.keyText + " | " + t.durationText
                      + (t.unplayable ? " | BAD" : ""));
        return rows.joinIntoString ("\n");
    };
    const auto before = shown();
    ASSERT_TRUE (before.endsWith ("d broken | -- | -- | --:-- | BAD")) << before;

    const auto f = folder.file ("set.vxmpl");
    ASSERT_TRUE (panel->savePlaylistTo (f));
    panel->clearTracks();
    ASSERT_TRUE (panel->loadPlaylistFrom (f));
    ASSERT_TRUE (waitForAnalysis());
    EXPECT_EQ (shown(), before);
    EXPECT_TRUE (panel->statusText().contains ("1 could not be played")) << panel->statusText();

    // A file of an earlier version, without the mark, still loads.
    f.replaceWithText (f.loadFileAsString().replace (" unplayable=\"1\"", ""));
    ASSERT_TRUE (panel->loadPlaylistFrom (f));
    ASSERT_TRUE (waitForAnalysis());
    ASSERT_EQ (panel->getNumTracks(), 4);
    EXPECT_FALSE (panel->tracks[3].unplayable);
    EXPECT_EQ (panel->tracks[3].durationText, "--:--");
}

// An entry saved while its analysis was pending is analysed on loading, on
// the worker; stored garbage in the key is not shown.
TEST_F (PlaylistFiles, APendingEntryIsAnalysedOnLoad)
{
    const auto f = folder.file ("p.vxmpl");
    f.replaceWithText ("<VexmoorPlaylist version=\"1\">"
                       "<Track path=\"" + a.getFullPathName() + "\" bpm=\"0.0\" key=\"...\" keyIndex=\"0\"/>"
                       "<Track path=\"" + b.getFullPathName() + "\" bpm=\"90.0\" key=\"&lt;b&gt;junk\" keyIndex=\"2\"/>"
                       "</VexmoorPlaylist>");
    ASSERT_TRUE (panel->loadPlaylistFrom (f));
    EXPECT_EQ (panel->tracks[0].bpmText, "...");
    EXPECT_TRUE (panel->analysing);
    EXPECT_EQ (panel->tracks[1].keyText, "D");
    EXPECT_EQ (panel->tracks[1].bpmText, "90");
    ASSERT_TRUE (waitForAnalysis());
    EXPECT_NEAR (panel->tracks[0].bpm, 120.0f, 2.0f);
    EXPECT_NE (panel->tracks[0].keyText, "...");
    EXPECT_EQ (panel->tracks[1].bpm, 90.0f); // trusted, not measured
}

// A stored key name comes back as saved when it names the stored key in
// either spelling; any other text gives way to the key's own name.
TEST_F (PlaylistFiles, AStoredKeyNameKeepsItsSpelling)
{
    const struct
    {
        const char* stored;
        int index;
        const char* shown;
    } cases[] = { { "D#", 3, "D#" }, { "Eb", 3, "Eb" }, { "A#m", 22, "A#m" }, { "Gb", 6, "Gb" }, { "C#m", 13, "C#m" },
                  { "D#", 7, "G" },  { "D#m", 3, "Eb" }, { "d#", 3, "Eb" },  { "E#", 5, "F" },  { "--", 0, "--" } };
    const auto f = folder.file ("keys.vxmpl");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored + juce::String (" ") + juce::String (c.index));
        f.replaceWithText ("<VexmoorPlaylist version=\"1\"><Track path=\"" + a.getFullPathName()
                           + "\" bpm=\"120.0\" key=\"" + c.stored + "\" keyIndex=\"" + juce::String (c.index)
                           + "\"/></VexmoorPlaylist>");
        panel->loadPlaylist();
        ASSERT_TRUE (chooser.choose ({ f }));
        ASSERT_EQ (panel->getNumTracks(), 1);
        EXPECT_EQ (panel->tracks[0].keyText, juce::String (c.shown));
        EXPECT_EQ (panel->tracks[0].keyIndex, c.index);
    }
}

// A file that cannot be used is named in a box with the reason, and the list
// stays as it was; so does a file whose root differs only in letter case.
TEST_F (PlaylistFiles, AnUnusableFileLeavesTheListAndSaysWhy)
{
    panel->currentIndex = 1;
    const auto f = folder.file ("bad.vxmpl");
    f.replaceWithText ("<vexmoorPlaylist><Track path=\"" + a.getFullPathName() + "\"/></vexmoorPlaylist>");
    EXPECT_FALSE (panel->loadPlaylistFrom (f));
    EXPECT_EQ (panel->getNumTracks(), 2);
    EXPECT_EQ (panel->currentIndex, 1);
    ASSERT_EQ (dialogs.shown.size(), 1u);
    EXPECT_EQ (dialogs.shown[0].box.title, "Playlist Not Loaded");
    EXPECT_TRUE (dialogs.shown[0].box.message.contains (f.getFullPathName()));
    EXPECT_TRUE (dialogs.shown[0].box.message.contains ("not a Vexmoor playlist"));

    EXPECT_FALSE (panel->loadPlaylistFrom (folder.file ("gone.vxmpl")));
    EXPECT_EQ (dialogs.shown.size(), 2u);
    EXPECT_EQ (panel->getNumTracks(), 2);
}

// The same path twice gives one entry; paths that differ in letter case are
// different Linux files, each listed when it exists; other files are skipped.
TEST_F (PlaylistFiles, EntriesAreListedOncePerExactPath)
{
    const auto capital = writeTrack (folder, "A.wav", 1.0);
    const auto text = folder.file ("notes.txt");
    text.replaceWithText ("x");
    const auto f = folder.file ("dup.vxmpl");
    f.replaceWithText ("<VexmoorPlaylist>"
                       "<Track path=\"" + a.getFullPathName() + "\"/>"
                       "<Track path=\"" + a.getFullPathName() + "\"/>"
                       "<Track path=\"" + capital.getFullPathName() + "\"/>"
                       "<Track path=\"" + folder.file ("B.wav").getFullPathName() + "\"/>"
                       "<Track path=\"notes.txt\"/>"
                       "<Track path=\"b.wav\"/>"
                       "</VexmoorPlaylist>");
    ASSERT_TRUE (panel->loadPlaylistFrom (f));
    ASSERT_EQ (panel->getNumTracks(), 3);
    EXPECT_EQ (panel->tracks[0].path, a.getFullPathName());
    EXPECT_EQ (panel->tracks[1].path, capital.getFullPathName());
    EXPECT_EQ (panel->tracks[2].path, b.getFullPathName()); // relative: beside the playlist
    ASSERT_TRUE (waitForAnalysis());
}
