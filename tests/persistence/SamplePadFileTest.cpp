/*
 * Pins down the sample pad file from both sides: the text the writer produces and the entries the
 * reader accepts. Most checks on reading go through restore(), which loads the entries into a
 * SamplePlayer, so they cover the pad's final state and not just the parsed list. Paths run from
 * PadPaths through write() to the file, then through read() back into the bank. The last test
 * covers the index parser alone.
 */
#include "dsp/SamplePlayer.h"
#include "persistence/AppFolders.h"
#include "persistence/SamplePadFile.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

namespace samplepads = vxm::samplepads;

namespace
{
// Holds one temporary folder in which sample() and padFile() both place their files, so a pad file
// can point at samples made by the same test.
class SamplePadFileTest : public ::testing::Test
{
protected:
    // Writes a tenth of a second of real audio (4800 samples at 48 kHz), because the bank has to
    // load the file and not merely find it.
    juce::File sample (const juce::String& name)
    {
        const auto f = temp.file (name);
        EXPECT_TRUE (vxm::test::writeAudioFile (f, vxm::test::makeSine (440.0, 48000.0, 4800), 48000.0));
        return f;
    }

    // Uses the same file name for each call, so a new body replaces the last one. The root can be
    // changed to test documents of another kind.
    juce::File padFile (const juce::String& body, const juce::String& root = "VexmoorSamplePads")
    {
        const auto f = temp.file ("sample_pads.xml");
        f.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<" + root + ">" + body + "</" + root + ">");
        return f;
    }

    // What start-up does: every entry in order into the bank.
    void restore (SamplePlayer& bank, const juce::File& f)
    {
        // Entries are loaded in the order read, which is why the last usable entry for a pad wins.
        for (const auto& entry : samplepads::read (f))
            bank.loadFile (entry.index, entry.file);
    }

    vxm::test::TempFolder temp;
};

// Takes the index as text so that malformed values can be written. Nothing is escaped, so the path
// must hold no XML special characters.
juce::String pad (const juce::String& index, const juce::String& path)
{
    return "<Pad index=\"" + index + "\" path=\"" + path + "\"/>";
}
} // namespace

TEST_F (SamplePadFileTest, WritesOnePadElementPerPathInPadOrder)
{
    samplepads::PadPaths paths;
    // Pad 4 is filled before pad 1, and the file must still list 1 first.
    paths[4] = sample ("e.wav").getFullPathName();
    // The ampersand and angle brackets must be escaped in the attribute and come back unchanged
    // when parsed.
    paths[1] = sample ("b & <c>.wav").getFullPathName();
    // The parent folder does not exist yet, so the writer has to create it.
    const auto target = temp.file ("folder/sample_pads.xml");
    ASSERT_TRUE (samplepads::write (target, paths));
    EXPECT_FALSE (target.getSiblingFile ("sample_pads.xml.tmp").exists());

    const auto text = target.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));   // CR LF line ends only

    const auto xml = juce::parseXML (target);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "VexmoorSamplePads");
    EXPECT_EQ (xml->getNumAttributes(), 0);
    ASSERT_EQ (xml->getNumChildElements(), 2);
    const int expected[] = { 1, 4 };
    for (int i = 0; i < 2; ++i)
    {
        const auto* e = xml->getChildElement (i);
        EXPECT_EQ (e->getTagName(), "Pad");
        EXPECT_EQ (e->getAttributeName (0), "index");
        EXPECT_EQ (e->getAttributeName (1), "path");
        EXPECT_EQ (e->getIntAttribute ("index"), expected[i]);
        EXPECT_EQ (e->getStringAttribute ("path"), paths[(size_t) expected[i]]);
    }

    // Back through the reader into a bank: the same pads.
    SamplePlayer bank;
    restore (bank, target);
    // All eight pads are compared, so the six without a path must stay empty in the bank as well.
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (bank.pads[(size_t) k].path, paths[(size_t) k]) << k;

    // No pads: a root with no children.
    ASSERT_TRUE (samplepads::write (target, {}));
    // The same target held two pads before, so this also shows that writing replaces the old
    // entries and does not merge with them.
    EXPECT_EQ (juce::parseXML (target)->getNumChildElements(), 0);
    EXPECT_TRUE (samplepads::read (target).empty());
}

TEST_F (SamplePadFileTest, AFailedWriteKeepsTheOldFile)
{
    const auto target = temp.file ("sample_pads.xml");
    samplepads::PadPaths paths;
    paths[0] = "/music/a.wav";
    ASSERT_TRUE (samplepads::write (target, paths));
    const auto before = target.loadFileAsString();

    // The temporary sibling cannot be made: a folder that is not empty stands in its way.
    ASSERT_TRUE (target.getSiblingFile ("sample_pads.xml.tmp").getChildFile ("x").create());
    // The new path differs from the stored one, so even a partly successful write would show in
    // the comparison below.
    paths[0] = "/music/b.wav";
    EXPECT_FALSE (samplepads::write (target, paths));
    EXPECT_EQ (target.loadFileAsString(), before);

    EXPECT_FALSE (samplepads::write (temp.get(), paths));   // a folder is no target
}

TEST_F (SamplePadFileTest, ReadRules)
{
    const auto good = sample ("good.wav").getFullPathName();
    // Made and then deleted, so the path is well formed and absolute and only the file is missing.
    const auto deleted = sample ("deleted.wav");
    const auto deletedPath = deleted.getFullPathName();
    ASSERT_TRUE (deleted.deleteFile());

    struct Case
    {
        const char* what;
        juce::String body;
        juce::String root;
        int pad;   // the pad that gets good.wav, or -1 for none
    };
    // Pads run from 0 to 7, so 8 is the first index too high. A number too large for an integer is
    // dropped, not clamped to the last pad. The root name must match exactly, while the tag of a
    // child is not checked: a Sample element with index 6 still fills pad 6.
    const Case cases[] = {
        { "a plain entry", pad ("2", good), "VexmoorSamplePads", 2 },
        { "index 8", pad ("8", good), "VexmoorSamplePads", -1 },
        { "index -1", pad ("-1", good), "VexmoorSamplePads", -1 },
        { "no index", "<Pad path=\"" + good + "\"/>", "VexmoorSamplePads", -1 },
        { "index not a number", pad ("NaN", good), "VexmoorSamplePads", -1 },
        { "index empty", pad ("", good), "VexmoorSamplePads", -1 },
        { "index huge", pad ("99999999999999999999", good), "VexmoorSamplePads", -1 },
        { "index read leniently", pad (" +5 pads", good), "VexmoorSamplePads", 5 },
        { "empty path", pad ("1", ""), "VexmoorSamplePads", -1 },
        { "no path", "<Pad index=\"1\"/>", "VexmoorSamplePads", -1 },
        { "deleted file", pad ("1", deletedPath), "VexmoorSamplePads", -1 },
        { "a folder", pad ("1", temp.get().getFullPathName()), "VexmoorSamplePads", -1 },
        { "a relative path", pad ("1", "good.wav"), "VexmoorSamplePads", -1 },
        { "root in other case", pad ("1", good), "vexmoorSamplePads", -1 },
        { "another root", pad ("1", good), "VexmoorSettings", -1 },
        { "another tag", "<Sample index=\"6\" path=\"" + good + "\"/>", "VexmoorSamplePads", 6 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh bank for each case keeps a pad loaded earlier from hiding a failure.
        SamplePlayer bank;
        restore (bank, padFile (c.body, c.root));
        for (int k = 0; k < 8; ++k)
        {
            // With c.pad at -1 no k matches, so all eight pads must be empty. Otherwise exactly
            // one is loaded, which also catches a sample landing on the wrong pad.
            EXPECT_EQ (bank.pads[(size_t) k].loaded.load(), k == c.pad) << k;
            // A loaded pad is named after its file without the extension; "---" marks an empty
            // one.
            EXPECT_EQ (bank.pads[(size_t) k].name, k == c.pad ? "good" : "---") << k;
        }
    }

    // Not a file, a folder, not XML: nothing.
    for (const auto& f : { temp.file ("missing.xml"), temp.get() })
        EXPECT_TRUE (samplepads::read (f).empty());
    const auto garbage = temp.file ("garbage.xml");
    garbage.replaceWithText ("<<< not xml");
    EXPECT_TRUE (samplepads::read (garbage).empty());
}

TEST_F (SamplePadFileTest, ALaterEntryForAPadLoadsOverAnEarlierOne)
{
    const auto first = sample ("first.wav").getFullPathName();
    const auto second = sample ("second.wav").getFullPathName();
    SamplePlayer bank;
    restore (bank, padFile (pad ("3", first) + pad ("3", second)));
    EXPECT_EQ (bank.pads[3].name, "second");
    EXPECT_EQ (bank.pads[3].path, second);

    // A later entry that cannot be used leaves the earlier one.
    SamplePlayer other;
    restore (other, padFile (pad ("3", first) + pad ("3", "/no/such/file.wav")));
    EXPECT_EQ (other.pads[3].name, "first");
}

TEST_F (SamplePadFileTest, LivesInTheApplicationDataFolder)
{
    // The home must be moved before file() is asked, because the path is worked out from it.
    vxm::test::TempHome home;
    const auto f = samplepads::file();
    EXPECT_EQ (f, vxm::appDataFolder().getChildFile ("sample_pads.xml"));
    EXPECT_FALSE (f.getParentDirectory().exists());   // asking creates nothing

    samplepads::PadPaths paths;
    paths[7] = "/music/h.wav";
    ASSERT_TRUE (samplepads::write (f, paths));   // the writer makes its folder
    EXPECT_TRUE (f.existsAsFile());
}

TEST (SamplePadFileIndex, ParsesLikeALenientInteger)
{
    // Blanks and a sign may lead, and parsing stops at the first character that is no digit: "3.9"
    // gives 3 and "2abc" gives 2. No digits or a value too large gives -1. The value counts, not
    // the number of digits, so a long run of zeros before 5 still gives 5. "8" comes back as 8:
    // the pad range is not enforced here.
    const std::pair<const char*, int> cases[] = {
        { "0", 0 }, { "7", 7 }, { "8", 8 }, { "-1", -1 }, { "-0", 0 }, { "  3", 3 }, { "+4", 4 },
        { "3.9", 3 }, { "2abc", 2 }, { "abc", -1 }, { "", -1 }, { "-", -1 }, { "nan", -1 },
        { "inf", -1 }, { "00000000000000000000005", 5 }, { "12345678901234567890", -1 },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (samplepads::parseIndex (text), expected) << text;
}
