/*
 * Fixes the playlist format and the round trip through it: toText produces the document, write
 * saves the same bytes, and read turns them back into entries. Entries are given in the order
 * path, tempo, key name, key index and needsAnalysis. Reading also resolves relative paths, drops
 * elements it cannot use and gives a reason when it refuses a file.
 */
#include "persistence/PlaylistFile.h"

#include "support/Fixtures.h"

#include <gtest/gtest.h>

namespace pf = vxm::playlistfile;
using vxm::test::TempFolder;

TEST (PlaylistFile, TheBytesOfATwoEntryFile)
{
    // The second entry has an ampersand to be escaped and the values of a track without a result,
    // 0.0 and "...", which are written like any others.
    const std::vector<pf::Entry> entries { { "/music/One Love.wav", 120.0f, "Am", 21, false },
                                           { "/music/b & c.mp3", 0.0f, "...", 0, false } };
    const juce::String expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<VexmoorPlaylist version=\"1\">\r\n"
        "  <Track path=\"/music/One Love.wav\" bpm=\"120.0\" key=\"Am\" keyIndex=\"21\"/>\r\n"
        "  <Track path=\"/music/b &amp; c.mp3\" bpm=\"0.0\" key=\"...\" keyIndex=\"0\"/>\r\n"
        "</VexmoorPlaylist>\r\n";
    EXPECT_EQ (pf::toText (entries), expected);

    TempFolder folder;
    const auto f = folder.file ("set.vxmpl");
    ASSERT_TRUE (pf::write (f, entries));
    // The file must match toText byte for byte, CRLF line ends included.
    EXPECT_EQ (f.loadFileAsString(), expected);
    // The temporary used for saving must not stay beside the playlist.
    EXPECT_FALSE (folder.file ("set.vxmpl.tmp").exists());
}

TEST (PlaylistFile, NumbersComeBackAsWrittenAndTheWidenedFloatKeepsItsDigits)
{
    TempFolder folder;
    const auto f = folder.file ("n.vxmpl");
    ASSERT_TRUE (pf::write (f, { { "/a.wav", 120.9f, "C", 0, false }, { "/b.wav", 97.0f, "--", 0, false } }));
    // 120.9 has no exact float. Widened to double it is 120.9000015258789, and writing all these
    // digits lets the reader arrive at the same float again.
    EXPECT_TRUE (f.loadFileAsString().contains ("bpm=\"120.9000015258789\""));
    const auto r = pf::read (f);
    ASSERT_TRUE (r.ok);
    ASSERT_EQ (r.entries.size(), 2u);
    EXPECT_EQ (r.entries[0].bpm, 120.9f);
    EXPECT_FALSE (r.entries[0].needsAnalysis);
    EXPECT_EQ (r.entries[1].key, "--");
    // A key of "--" is a finished result: with tempo 97 and key index 0 in range, the track is not
    // analysed again.
    EXPECT_FALSE (r.entries[1].needsAnalysis);
}

TEST (PlaylistFile, ANameTakesThePlaylistExtension)
{
    // Only the last extension is replaced, so "my.set.m3u" keeps "my.set". An extension that
    // already matches stays as typed, whatever its case.
    const std::pair<const char*, const char*> cases[] = {
        { "/x/set", "/x/set.vxmpl" }, { "/x/set.xml", "/x/set.vxmpl" }, { "/x/set.VXMPL", "/x/set.VXMPL" },
        { "/x/set.vxmpl", "/x/set.vxmpl" }, { "/x/my.set.m3u", "/x/my.set.vxmpl" },
    };
    for (auto [chosen, saved] : cases)
        EXPECT_EQ (pf::withPlaylistExtension (juce::File (chosen)).getFullPathName(), saved) << chosen;
}

// Relative entries belong to the playlist's folder, not to wherever the
// program was started.
TEST (PlaylistFile, RelativeEntriesResolveAgainstThePlaylistsFolder)
{
    TempFolder folder;
    const auto f = folder.file ("sets/r.vxmpl");
    f.getParentDirectory().createDirectory();
    // Of the four elements two become entries: the empty path and the element not named Track are
    // skipped without failing the file.
    f.replaceWithText ("<VexmoorPlaylist version=\"1\"><Track path=\"tunes/a.wav\" bpm=\"100\" key=\"C\" keyIndex=\"0\"/>"
                       "<Track path=\"../b.wav\"/><Track path=\"\"/><Other path=\"/c.wav\"/></VexmoorPlaylist>");
    const auto r = pf::read (f);
    ASSERT_TRUE (r.ok);
    ASSERT_EQ (r.entries.size(), 2u);
    EXPECT_EQ (r.entries[0].path, folder.file ("sets/tunes/a.wav").getFullPathName());
    // "../b.wav" seen from the folder "sets" is b.wav one level up, and the path comes back
    // without the dots.
    EXPECT_EQ (r.entries[1].path, folder.file ("b.wav").getFullPathName());
    // This entry has neither tempo nor key index, so it has to be analysed.
    EXPECT_TRUE (r.entries[1].needsAnalysis);
}

TEST (PlaylistFile, AForeignFileIsRefusedWithAReason)
{
    TempFolder folder;
    // The first case differs from a real playlist only in the case of its root name, so that name
    // is compared exactly. An empty file counts as not being XML.
    const std::pair<const char*, const char*> cases[] = {
        { "<vexmoorplaylist version=\"1\"/>", "it is not a Vexmoor playlist" },
        { "<VexmoorSettings/>", "it is not a Vexmoor playlist" },
        { "not xml at all", "it is not an XML document" },
        { "", "it is not an XML document" },
    };
    for (auto [text, why] : cases)
    {
        const auto f = folder.file ("x.vxmpl");
        f.replaceWithText (text);
        const auto r = pf::read (f);
        EXPECT_FALSE (r.ok) << text;
        EXPECT_EQ (r.error, why) << text;
    }
    const auto missing = pf::read (folder.file ("missing.vxmpl"));
    EXPECT_FALSE (missing.ok);
    EXPECT_EQ (missing.error, "the file does not exist");
    // A folder exists but has no contents to parse, so it gets a reason different from that of a
    // missing file.
    const auto dir = pf::read (folder.get());
    EXPECT_FALSE (dir.ok);
    EXPECT_EQ (dir.error, "it is not a regular file");
}
