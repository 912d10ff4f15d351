/*
 * Feeds the playlist reader damaged and hostile files and checks how far each one gets. A bad
 * number costs only its own entry its stored analysis, while a document type, excessive depth or
 * size, or a file that is not a regular one makes read fail with no playlist. Where the reason
 * matters, the error text is compared too, because a refusal for some other cause would otherwise
 * pass unnoticed.
 */
#include "persistence/PlaylistFile.h"

#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace pf = vxm::playlistfile;
using vxm::test::TempFolder;

// Stored numbers are trusted only in their ranges: anything else, "1e39"
// among them (infinite as a float), sends the entry to analysis again.
TEST (HostilePlaylistFile, NumbersOutsideTheirRangesAreAnalysedAgain)
{
    struct Case
    {
        // Both numbers are text, so that malformed ones can reach the file; a null keyIndex means
        // no such attribute. The last two members are the values read must return.
        const char* bpm;
        const char* keyIndex;
        bool trusted;
        float bpmRead;
        int keyRead;
    };
    // The two numbers are judged separately, and one bad one is enough for a new analysis. A bad
    // tempo reads as 0 but keeps key 9; a bad key reads as 0 but keeps tempo 120. Tempo must be
    // above 0 and at most 999, the key index from 0 to 23. "1e400" is too large even for a double.
    const Case cases[] = {
        { "120.0", "9", true, 120.0f, 9 },      { "999", "23", true, 999.0f, 23 },
        { "1e39", "9", false, 0.0f, 9 },        { "1e400", "9", false, 0.0f, 9 },
        { "nan", "9", false, 0.0f, 9 },         { "inf", "9", false, 0.0f, 9 },
        { "-120", "9", false, 0.0f, 9 },        { "0", "9", false, 0.0f, 9 },
        { "999.5", "9", false, 0.0f, 9 },       { "abc", "9", false, 0.0f, 9 },
        { "120", "24", false, 120.0f, 0 },      { "120", "-1", false, 120.0f, 0 },
        { "120", "99999999999", false, 120.0f, 0 }, { "120", "x", false, 120.0f, 0 },
        { "120", nullptr, false, 120.0f, 0 },
    };
    TempFolder folder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bpm) + " / " + (c.keyIndex != nullptr ? c.keyIndex : "(none)"));
        juce::XmlElement root ("VexmoorPlaylist");
        auto* t = root.createNewChildElement ("Track");
        t->setAttribute ("path", "/m/a.wav");
        t->setAttribute ("bpm", c.bpm);
        t->setAttribute ("key", "A");
        if (c.keyIndex != nullptr)
            t->setAttribute ("keyIndex", c.keyIndex);
        const auto f = folder.file ("n.vxmpl");
        f.replaceWithText (root.toString());
        const auto r = pf::read (f);
        // A bad number does not fail the file, and its entry stays in the list.
        ASSERT_TRUE (r.ok);
        ASSERT_EQ (r.entries.size(), 1u);
        EXPECT_EQ (r.entries[0].needsAnalysis, ! c.trusted);
        // Exact comparison is fine here, as 0, 120 and 999 have exact float values.
        EXPECT_EQ (r.entries[0].bpm, c.bpmRead);
        EXPECT_EQ (r.entries[0].keyIndex, c.keyRead);
    }
}

// A document type could pull other files into the list or expand without
// end: such a file is refused before it is parsed.
TEST (HostilePlaylistFile, ADocumentTypeIsRefused)
{
    TempFolder folder;
    // The file really exists, so a parser that did follow the reference would find something to
    // read.
    const auto secret = folder.file ("secret.txt");
    secret.replaceWithText ("/etc/passwd");
    // An entity naming an outside file, an outside document type, the keyword in lower case, and
    // an entity declaration with no document type around it.
    const juce::String texts[] = {
        "<?xml version=\"1.0\"?><!DOCTYPE p [<!ENTITY x SYSTEM \"file://" + secret.getFullPathName()
            + "\">]><VexmoorPlaylist><Track path=\"&x;\"/></VexmoorPlaylist>",
        "<!DOCTYPE VexmoorPlaylist SYSTEM \"" + secret.getFullPathName() + "\"><VexmoorPlaylist/>",
        "<!doctype VexmoorPlaylist><VexmoorPlaylist/>",
        "<!ENTITY a \"b\"><VexmoorPlaylist/>",
    };
    for (const auto& text : texts)
    {
        const auto f = folder.file ("d.vxmpl");
        f.replaceWithText (text);
        const auto r = pf::read (f);
        EXPECT_FALSE (r.ok) << text;
        EXPECT_TRUE (r.entries.empty());
        // The reason shows that the check for declarations refused the file, and not a later parse
        // error.
        EXPECT_TRUE (r.error.contains ("document type")) << r.error;
    }
    // Comments and character data are fine.
    const auto ok = folder.file ("c.vxmpl");
    ok.replaceWithText ("<!-- a set --><VexmoorPlaylist><Track path=\"/a.wav\"/></VexmoorPlaylist>");
    EXPECT_TRUE (pf::read (ok).ok);
}

TEST (HostilePlaylistFile, DeepOrHugeFilesAndPipesAreRefusedUnread)
{
    TempFolder folder;
    const auto deep = folder.file ("deep.vxmpl");
    // 100000 nested elements, well formed: a parser that recurses once per level could run out of
    // stack.
    deep.replaceWithText ("<VexmoorPlaylist>" + juce::String::repeatedString ("<a>", 100000)
                          + juce::String::repeatedString ("</a>", 100000) + "</VexmoorPlaylist>");
    EXPECT_FALSE (pf::read (deep).ok);

    const auto huge = folder.file ("huge.vxmpl");
    {
        // The inner scope closes the stream, so everything is on disk before the file is read.
        juce::FileOutputStream out (huge);
        out.writeText ("<VexmoorPlaylist>", false, false, nullptr);
        const juce::String line ("<Track path=\"/music/a-very-long-name-for-a-track-that-repeats.wav\"/>\n");
        // Stops just past the limit. The closing tag then completes the document, which leaves its
        // size as the only ground for refusal.
        while (out.getPosition() <= pf::maxFileBytes)
            out.writeText (line, false, false, nullptr);
        out.writeText ("</VexmoorPlaylist>", false, false, nullptr);
    }
    const auto r = pf::read (huge);
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.error, "it is too large to be a playlist");

    // A pipe would block its reader: it is never opened for reading.
    const auto pipe = folder.file ("pipe.vxmpl");
    // No process writes to this pipe, so opening it for reading in the usual way would hang the
    // test.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto p = pf::read (pipe);
    EXPECT_FALSE (p.ok);
    EXPECT_EQ (p.error, "it is not a regular file");
    EXPECT_FALSE (pf::isListable (folder.file ("pipe.vxmpl")));

    // The name has an audio extension, so only a look at the kind of file can turn it away.
    const auto audioPipe = folder.file ("x.wav");
    ASSERT_EQ (::mkfifo (audioPipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (pf::isListable (audioPipe));
}
