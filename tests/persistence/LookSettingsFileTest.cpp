/*
 * Checks that the settings file stays whole and readable through bad contents, left-over
 * temporaries and a writer killed in the middle of its work. update hands the document's root to a
 * callback and saves the result, and read parses the file afresh, so the tests compare what one
 * stored with what the other finds. Apart from the child, each test creates its TempHome before it
 * asks for the settings path. The last test starts this same program again as a second process to
 * have a real writer to kill.
 */
#include "look/ThemePalette.h"
#include "persistence/SettingsFile.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

namespace
{
void writeRaw (const juce::String& text)
{
    // Writes past update, so that contents it would never produce can be planted. The folder may
    // not exist before a first update. The null line ending leaves the text unchanged, which the
    // byte comparison below relies on.
    auto f = vxm::settings::file();
    f.getParentDirectory().createDirectory();
    f.replaceWithText (text, false, false, nullptr);
}

bool storeMarker (const juce::String& value)
{
    return vxm::settings::update ([&] (juce::XmlElement& xml) { xml.setAttribute ("uiTheme", value); });
}
} // namespace

TEST (LookSettingsFile, UnusableFilesAreKeptAsideNotReplaced)
{
    vxm::test::TempHome home;
    const auto folder = vxm::settings::file().getParentDirectory();
    // One text that does not parse, one empty file, and one valid document with a foreign root.
    const juce::String contents[] {
        "not xml at all <<<",
        "",
        "<?xml version=\"1.0\"?>\n<OtherRoot keep=\"me\"/>" };

    int kept = 0;
    for (const auto& text : contents)
    {
        writeRaw (text);
        ASSERT_TRUE (storeMarker ("Carbon")) << text;
        ++kept;

        auto xml = vxm::settings::read();
        ASSERT_NE (xml, nullptr);
        // Only uiTheme is there: nothing of the unusable file is carried over, not even the
        // foreign root's attribute.
        EXPECT_EQ (xml->getNumAttributes(), 1) << "a fresh root";

        // Every earlier unusable file is still there, byte for byte.
        const auto aside = folder.findChildFiles (juce::File::findFiles, false, "settings.unreadable*.xml");
        // One more file each round, 1, 2, then 3, so a later one must not take the name of an
        // earlier one.
        ASSERT_EQ (aside.size(), kept);
        // The order of the search results is not fixed, so any of the files may hold this text.
        bool found = false;
        for (const auto& f : aside)
            found = found || f.loadFileAsString() == text;
        EXPECT_TRUE (found) << text;
    }

    // A usable file is simply updated, nothing more is set aside.
    ASSERT_TRUE (storeMarker ("StudioBlue"));
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "settings.unreadable*.xml").size(), kept);
}

TEST (LookSettingsFile, DocumentFormat)
{
    vxm::test::TempHome home;
    ASSERT_TRUE (vxm::settings::update ([] (juce::XmlElement& xml)
    {
        // The long palette comes first and fills the line, which forces the next attribute onto a
        // new one.
        xml.setAttribute ("customPalette", UiTheme::palette (4).toText());
        xml.setAttribute ("uiTheme", "Custom");
    }));

    const auto text = vxm::settings::file().loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<VexmoorSettings")) << text;
    // The 17 spaces are the width of "<VexmoorSettings ", so attributes line up below each other.
    EXPECT_TRUE (text.contains ("\r\n                 uiTheme=\"Custom\"")) << "attributes wrap at 60 columns: " << text;
    // With each CRLF pair removed, a remaining newline would be one written without its carriage
    // return.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
}

TEST (LookSettingsFile, StaleTemporaryFromACrashChangesNothing)
{
    vxm::test::TempHome home;
    ASSERT_TRUE (storeMarker ("Carbon"));
    // What a writer killed after writing half its temporary file leaves behind.
    vxm::settings::file().getSiblingFile ("settings.xml.tmp").replaceWithText ("<VexmoorSettings uiTheme=\"Sun");

    auto xml = vxm::settings::read();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("uiTheme"), "Carbon");

    ASSERT_TRUE (storeMarker ("SunsetDub"));
    EXPECT_EQ (vxm::settings::read()->getStringAttribute ("uiTheme"), "SunsetDub");
    // The next update gets past the stale temporary and leaves none of its own.
    EXPECT_FALSE (vxm::settings::file().getSiblingFile ("settings.xml.tmp").exists());
}

// Run only as the child of the test below: rewrites the settings until killed.
TEST (LookSettingsFileChild, DISABLED_RewritesUntilKilled)
{
    // Never returns, hence the DISABLED_ prefix that keeps it out of normal runs. It has no
    // TempHome of its own, since it must write the very file its parent is reading.
    for (int i = 1;; ++i)
        vxm::settings::update ([i] (juce::XmlElement& xml)
        {
            xml.setAttribute ("count", i);
            // Fifty copies of a palette make the file large and each write longer, which gives the
            // kill a better chance of landing inside one.
            xml.setAttribute ("customPalette", juce::String::repeatedString (UiTheme::palette (i % 6).toText(), 50));
        });
}

TEST (LookSettingsFile, AWriterKilledAtAnyMomentLeavesAWholeFile)
{
    vxm::test::TempHome home;
    // The child never sets this attribute, so it survives only if every rewrite starts from the
    // complete earlier file.
    ASSERT_TRUE (vxm::settings::update ([] (juce::XmlElement& xml) { xml.setAttribute ("audioBufferSize", 256); }));
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

    for (int round = 0; round < 2; ++round)
    {
        juce::ChildProcess writer;
        // The 0 asks for none of the child's output, which nobody here would read.
        ASSERT_TRUE (writer.start (juce::StringArray { self, "--gtest_filter=LookSettingsFileChild.*",
                                                       "--gtest_also_run_disabled_tests" },
                                   0));

        // Every read while it writes sees a whole file with the other attributes.
        const auto target = 25 + 20 * round;
        // Ends the wait after 20 seconds if the child never starts writing; the assertion after
        // the loop then reports it.
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        int count = 0;
        while (count < target && juce::Time::getMillisecondCounter() < deadline)
        {
            auto xml = vxm::settings::read();
            ASSERT_NE (xml, nullptr) << "a partial file was visible";
            EXPECT_EQ (xml->getIntAttribute ("audioBufferSize"), 256);
            // Reads 0 as long as the child has not stored a count.
            count = xml->getIntAttribute ("count");
        }
        ASSERT_GE (count, target) << "the writer did not run";

        // Waits 0 ms in the first round and 3 ms in the second, to hit different moments of the
        // write.
        juce::Thread::sleep (round * 3);
        writer.kill();
        // The process has to be gone before the file is checked, or a late write could still
        // change it.
        writer.waitForProcessToFinish (5000);

        auto xml = vxm::settings::read();
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getIntAttribute ("audioBufferSize"), 256);
        // More rewrites may have finished between the last poll and the kill, so the count can be
        // above the target.
        EXPECT_GE (xml->getIntAttribute ("count"), target);
    }

    EXPECT_TRUE (storeMarker ("Carbon")) << "the next writer is not hindered by what the killed one left";
    EXPECT_EQ (vxm::settings::read()->getIntAttribute ("audioBufferSize"), 256);
}
