/*
 * Covers the session helpers that work without a main component: the recent list, file naming,
 * lenient number reading, and restoring vinyl settings and siren slots from XML. The recent list
 * tests use real files, because entries that do not exist are dropped on reading. The last test
 * checks the preset listing again, this time for the letter case of extensions.
 */
#include "persistence/PresetFolder.h"
#include "persistence/SessionFile.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

using namespace vxm::test;

namespace
{
// Makes a small real file; a bare path would be filtered out of the recent list.
juce::File touch (const TempFolder& folder, const juce::String& name)
{
    const auto f = folder.file (name);
    f.replaceWithText ("x");
    return f;
}
} // namespace

TEST (SessionFile, RecentListReadsLinesOnceInOrderUpToEight)
{
    TempFolder folder;
    juce::StringArray paths;
    for (int i = 0; i < 12; ++i)
        paths.add (touch (folder, "s" + juce::String (i) + ".vxm").getFullPathName());
    // Differs from the first path only in letter case and must stay as an entry of its own, so
    // repeats are compared exactly. This relies on a file system that tells the two names apart.
    const auto upper = touch (folder, "S0.VXM").getFullPathName();
    const auto list = folder.file ("recent_sessions.txt");

    // Mixed line ends, blank lines, a repeat, a missing file, a folder.
    list.replaceWithText (paths[0] + "\n" + paths[0] + "\r\n\r\n" + folder.file ("gone.vxm").getFullPathName() + "\r"
                          + folder.get().getFullPathName() + "\n" + upper + "\r\n" + paths[1]);
    // Three of the seven lines survive: the repeat, the blank line, the missing file and the
    // folder are dropped.
    EXPECT_EQ (vxm::session::readRecent (list), (juce::StringArray { paths[0], upper, paths[1] }));

    // Twelve valid paths, of which the first eight are kept in order.
    list.replaceWithText (paths.joinIntoString ("\n"));
    const auto eight = vxm::session::readRecent (list);
    ASSERT_EQ (eight.size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (eight[i], paths[i]);
}

TEST (SessionFile, AddingMovesToTheFrontAndDropsTheOldest)
{
    TempFolder folder;
    juce::StringArray paths;
    for (int i = 0; i < 9; ++i)
        paths.add (touch (folder, "s" + juce::String (i) + ".vxm").getFullPathName());
    const auto list = folder.file ("sub/recent_sessions.txt");
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (vxm::session::addRecent (list, paths[i]));
    // After three additions the list is 2, 1, 0. Adding 0 again moves it to the front and gives 0,
    // 2, 1, without a second copy.
    ASSERT_TRUE (vxm::session::addRecent (list, paths[0]));
    EXPECT_EQ (vxm::session::readRecent (list), (juce::StringArray { paths[0], paths[2], paths[1] }));
    EXPECT_EQ (list.loadFileAsString(), paths[0] + "\r\n" + paths[2] + "\r\n" + paths[1]);

    // Six more additions would make nine entries: 8, 7, 6, 5, 4, 3, 0, 2, 1. The last one, path 1,
    // falls off.
    for (int i = 3; i < 9; ++i)
        vxm::session::addRecent (list, paths[i]);
    const auto now = vxm::session::readRecent (list);
    EXPECT_EQ (now.size(), 8);
    EXPECT_EQ (now[0], paths[8]);
    EXPECT_FALSE (now.contains (paths[1]));
}

TEST (SessionFile, NamesAndNumbers)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    // A missing extension is added and a foreign one replaced, but one that differs only in letter
    // case is left as it is.
    for (const auto& c : { Case { "/a/live", "/a/live.vxm" }, Case { "/a/set.txt", "/a/set.vxm" },
                           Case { "/a/KEEP.VXM", "/a/KEEP.VXM" } })
        EXPECT_EQ (vxm::session::withSessionExtension (juce::File (c.in)).getFullPathName(), c.out);
    EXPECT_EQ (vxm::session::mappingFileFor (juce::File ("/a/Live Set.vxm")).getFullPathName(), "/a/Live Set_midi.xml");

    juce::XmlElement x ("X");
    x.setAttribute ("nan", "nan");
    x.setAttribute ("big", "1e999");
    x.setAttribute ("text", "abc");
    x.setAttribute ("huge", "99999999999999999999");
    x.setAttribute ("yes", "yes");
    x.setAttribute ("two", "2");
    EXPECT_FLOAT_EQ (vxm::session::real (x, "nan", 3.0f), 3.0f);
    EXPECT_FLOAT_EQ (vxm::session::real (x, "big", 3.0f), 3.0f);
    // Text without digits reads as zero and does not take the fallback, unlike "nan" or an
    // overflowing number.
    EXPECT_FLOAT_EQ (vxm::session::real (x, "text", 3.0f), 0.0f);
    EXPECT_FLOAT_EQ (vxm::session::real (x, "absent", 3.0f), 3.0f);
    // A number too large for an int must not wrap round to a negative value.
    EXPECT_GT (vxm::session::integer (x, "huge", 0), 0);
    EXPECT_TRUE (vxm::session::flag (x, "yes", false));
    // "2" is a present value that means false, so the fallback of true is not used.
    EXPECT_FALSE (vxm::session::flag (x, "two", true));
}

TEST (SessionFile, VinylSettingsAreClampedAndSlotsKeepUnnamedRecords)
{
    juce::XmlElement v ("VinylSettings");
    v.setAttribute ("stopSpeed", 7);
    v.setAttribute ("radioStation", -4);
    const auto read = vxm::session::vinylFromXml (v);
    EXPECT_EQ (read.stopSpeed, 2);
    EXPECT_EQ (read.radioStation, 0);

    std::array<SirenSlot, 4> slots {};
    // A marker in slot 0, to show whether a record without an index is taken for index 0.
    slots[0].pitch = 777.0f;
    juce::XmlElement d ("DeckSlots");
    d.createNewChildElement ("Slot")->setAttribute ("index", 2);
    // There are four slots, so index 9 has to be skipped without writing past the array.
    d.createNewChildElement ("Slot")->setAttribute ("index", 9);
    d.createNewChildElement ("Slot");
    vxm::session::slotsFromXml (d, slots);
    EXPECT_FLOAT_EQ (slots[0].pitch, 777.0f);
    EXPECT_FALSE (slots[0].assigned);
    EXPECT_TRUE (slots[2].assigned);
    // A record that gives only its index still assigns the slot and fills in the default pitch of
    // 150.
    EXPECT_FLOAT_EQ (slots[2].pitch, 150.0f);
}

TEST (PresetFolderCase, ListIgnoresTheExtensionsLetterCase)
{
    TempHome home;
    const auto folder = vxm::presetFolder();
    ASSERT_TRUE (folder.createDirectory());
    for (auto name : { "b.eqpreset", "A.eqpreset", "c.EQPRESET", "notes.txt" })
        folder.getChildFile (name).replaceWithText ("x");
    // A folder with a matching extension must not be listed.
    folder.getChildFile ("d.eqpreset").createDirectory();
    juce::StringArray names;
    for (const auto& f : vxm::listPresetFiles ("eqpreset"))
        names.add (f.getFileName());
    EXPECT_EQ (names, (juce::StringArray { "A.eqpreset", "b.eqpreset", "c.EQPRESET" }));
}
