/*
 * Checks where the preset folder lies, what its listing returns, and how single preset documents
 * are read and written, using real files on disk. The folder tests build a TempHome first, because
 * presetFolder() resolves beneath it. The file tests instead pass explicit paths from a
 * TempFolder.
 */
#include "persistence/PresetFolder.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

using vxm::test::TempHome;

namespace
{
// Makes missing parent folders first, so a test can name sub/deeper.vxverb directly, and returns
// the file so the call can stand inside another call's arguments.
juce::File put (const juce::File& f, const juce::String& text = "<ReverbPreset/>")
{
    f.getParentDirectory().createDirectory();
    f.replaceWithText (text);
    return f;
}
} // namespace

TEST (PresetFolder, LivesInTheDataFolderUnderTheMovedHome)
{
    TempHome home;
    EXPECT_TRUE (vxm::presetFolder().isAChildOf (home.home()));
    EXPECT_EQ (vxm::presetFolder().getFileName(), "Presets");
    EXPECT_EQ (vxm::presetFolder().getParentDirectory().getFileName(), "Vexmoor");
}

TEST (PresetFolder, ListingCreatesTheFolderAndSortsIgnoringCase)
{
    TempHome home;
    // Asking for the path must not create the folder; otherwise the check after the listing would
    // prove nothing about the listing itself.
    EXPECT_FALSE (vxm::presetFolder().exists());
    EXPECT_TRUE (vxm::listPresetFiles ("vxverb").isEmpty());
    EXPECT_TRUE (vxm::presetFolder().isDirectory());

    const auto dir = vxm::presetFolder();
    put (dir.getChildFile ("c.vxverb"));
    put (dir.getChildFile ("B.vxverb"));
    put (dir.getChildFile ("a.vxverb"));
    put (dir.getChildFile ("other.vxdelay"));
    put (dir.getChildFile ("notes.txt"));
    // A match one level down and a folder with a matching name must both stay out of the list: it
    // takes files only and does not descend.
    put (dir.getChildFile ("sub/deeper.vxverb"));
    dir.getChildFile ("folder.vxverb").createDirectory();

    juce::StringArray names;
    for (const auto& f : vxm::listPresetFiles ("vxverb"))
        names.add (f.getFileName());
    // A plain character sort would give B, a, c, since capitals come before small letters in
    // ASCII.
    EXPECT_EQ (names.joinIntoString ("|"), "a.vxverb|B.vxverb|c.vxverb");
    EXPECT_EQ (vxm::listPresetFiles ("vxdelay").size(), 1);
}

TEST (PresetFolder, AFileWhereTheFolderShouldBeGivesAnEmptyList)
{
    TempHome home;
    put (vxm::presetFolder(), "not a folder");
    EXPECT_TRUE (vxm::listPresetFiles ("vxverb").isEmpty());
}

TEST (PresetFile, ReadsOnlySmallFilesWithTheRightRoot)
{
    vxm::test::TempFolder temp;
    const auto good = put (temp.file ("a.vxverb"), "<reverbpreset room=\"0.5\"/>");
    ASSERT_NE (vxm::readPresetXml (good, "ReverbPreset"), nullptr) << "the root compared ignoring case";
    EXPECT_EQ (vxm::readPresetXml (good, "DelayPreset"), nullptr);
    EXPECT_EQ (vxm::readPresetXml (put (temp.file ("b.vxverb"), "no xml at all"), "ReverbPreset"), nullptr);
    EXPECT_EQ (vxm::readPresetXml (temp.file ("missing.vxverb"), "ReverbPreset"), nullptr);
    EXPECT_EQ (vxm::readPresetXml (temp.get(), "ReverbPreset"), nullptr);

    // A valid document just over the cap is refused before it is parsed.
    juce::String padding;
    // The padding alone is as long as the cap, so the 40 characters of the two tags put the file
    // 40 bytes over it.
    padding = padding.paddedRight (' ', (int) vxm::maxPresetFileBytes);
    const auto big = put (temp.file ("big.vxverb"), "<ReverbPreset room=\"0.5\">" + padding + "</ReverbPreset>");
    ASSERT_GT (big.getSize(), vxm::maxPresetFileBytes);
    EXPECT_EQ (vxm::readPresetXml (big, "ReverbPreset"), nullptr);
    // Dropping 100 blanks and adding 29 characters of tags leaves the file 71 bytes under the cap,
    // so padding as such is no reason to refuse.
    const auto justUnder = put (temp.file ("under.vxverb"),
                                "<ReverbPreset>" + padding.substring (100) + "</ReverbPreset>");
    ASSERT_LE (justUnder.getSize(), vxm::maxPresetFileBytes);
    EXPECT_NE (vxm::readPresetXml (justUnder, "ReverbPreset"), nullptr);
}

TEST (PresetFile, NonFiniteNumbersReadAsMissing)
{
    juce::XmlElement xml ("P");
    // Text that parses to a non-finite number gives the fallback 7.0, but "abc" gives 0.0: text
    // without digits counts as present and reads as zero.
    const std::pair<const char*, double> cases[] = { { "nan", 7.0 }, { "NaN", 7.0 }, { "inf", 7.0 }, { "-inf", 7.0 },
                                                     { "abc", 0.0 }, { "0.25", 0.25 } };
    for (auto [text, expected] : cases)
    {
        xml.setAttribute ("v", text);
        EXPECT_EQ (vxm::presetNumber (xml, "v", 7.0), expected) << text;
    }
    EXPECT_EQ (vxm::presetNumber (xml, "missing", 7.0), 7.0);
}

TEST (PresetFile, WritesTheDocumentThroughATemporarySibling)
{
    vxm::test::TempFolder temp;
    const auto f = temp.file ("x.vxdelay");
    juce::XmlElement xml ("DelayPreset");
    xml.setAttribute ("delayMs", 375.0);
    ASSERT_TRUE (vxm::writePresetXml (f, xml));
    const auto text = f.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE (text.contains ("<DelayPreset delayMs=\"375.0\"/>"));
    // The temporary sibling must be gone after a successful write.
    EXPECT_FALSE (temp.file ("x.vxdelay.tmp").exists());

    // A folder in the way is a failure, not a success.
    EXPECT_FALSE (vxm::writePresetXml (temp.get(), xml));
}
