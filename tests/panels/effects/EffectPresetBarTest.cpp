/*
 * Checks the preset code shared by the delay and reverb panels: how a name is shortened for
 * display, what the menu holds when no files match, and which action a menu result triggers. The
 * menu test builds real panels over a temporary home. The other two call the shared functions
 * directly, with a table of names and with logging callbacks.
 */
#include "panels/effects/DelayPanel.h"
#include "panels/effects/EffectPanelTestSupport.h"
#include "panels/effects/PresetTestSupport.h"
#include "panels/effects/ReverbPanel.h"

using namespace vxm::test;

TEST (EffectPresetBar, ShownNameKeepsSixteenCharactersWhole)
{
    // Sixteen characters is the limit. A longer name keeps fourteen and gains two dots, so the
    // seventeen of "Seventeen Chars!!" come out as "Seventeen Char..", again sixteen.
    const std::pair<juce::String, juce::String> cases[] = {
        { "", "" },
        { "SLAPBACK", "SLAPBACK" },
        { "Sixteen Chars OK", "Sixteen Chars OK" },
        { "Seventeen Chars!!", "Seventeen Char.." },
        { "Nineteen Characters", "Nineteen Chara.." },
        // Code points, not bytes: sixteen accented letters are shown whole.
        { juce::String::fromUTF8 ("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                                  "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"),
          juce::String::fromUTF8 ("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                                  "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9") },
        { juce::String::fromUTF8 ("\xe2\x99\xaa Dub Plate Special \xe2\x99\xaa"),
          juce::String::fromUTF8 ("\xe2\x99\xaa Dub Plate Sp..") },
    };
    for (const auto& [name, shown] : cases)
    {
        EXPECT_EQ (vxm::presets::presetDisplayName (name), shown) << name;
        EXPECT_LE (vxm::presets::presetDisplayName (name).length(), 16);
    }
}

// With no preset files the menus end after their factory part.
TEST (EffectPresetBar, WithoutFilesTheMenuEndsAfterTheFactoryPart)
{
    // The guard and the temporary home are declared before the panels, so they outlive them.
    LookStateGuard look;
    TempHome home;
    ReverbProcessor reverb;
    ReverbPanel reverbPanel (reverb);
    DelayProcessor delay;
    BpmSync tempo;
    DelayPanel delayPanel (delay, tempo);
    // Files of the other panel's kind do not count.
    writeText (vxm::presetFolder().getChildFile ("x.vxdelay"), "<DelayPreset/>");

    juce::Array<juce::File> listed;
    const auto lines = linesOf (reverbPanel.buildPresetMenu (listed));
    EXPECT_TRUE (listed.isEmpty());
    // Three commands, two separators and the factory submenu make six lines; a saved or delete
    // section, or a trailing separator, would raise the count.
    ASSERT_EQ (lines.size(), 6u);
    EXPECT_EQ (lines[0].id, 1);
    EXPECT_EQ (lines[0].text, "Save Preset...");
    EXPECT_EQ (lines[1].id, 2);
    EXPECT_EQ (lines[1].text, "Load Preset...");
    EXPECT_TRUE (lines[2].separator);
    EXPECT_EQ (lines[3].id, 3);
    EXPECT_EQ (lines[3].text, "Reset to Default (INIT)");
    EXPECT_TRUE (lines[4].separator);
    EXPECT_TRUE (lines[5].submenu);
    EXPECT_EQ (lines[5].text, "Factory Presets");

    // This file would count for the delay panel, so it is removed before that menu is built.
    vxm::presetFolder().getChildFile ("x.vxdelay").deleteFile();
    const auto delayLines = linesOf (delayPanel.buildPresetMenu (listed));
    ASSERT_EQ (delayLines.size(), 6u);
    EXPECT_TRUE (delayLines.back().submenu);
}

TEST (EffectPresetBar, ResultsAreTestedInTheBarsOrder)
{
    juce::StringArray log;
    vxm::presets::MenuActions a;
    a.save = [&] { log.add ("save"); };
    a.load = [&] { log.add ("load"); };
    a.init = [&] { log.add ("init"); };
    // The return value tells the dispatcher whether the id was a factory row. Only 800 to 811 are
    // claimed here; for 100 or 600 it returns false, which leaves the id to the saved and delete
    // ranges.
    a.factory = [&] (int id)
    {
        if (id < 800 || id > 811)
            return false;
        log.add ("factory " + juce::String (id - 800));
        return true;
    };
    a.readSaved = [&] (const juce::File& f) { log.add ("read " + f.getFileName()); };
    a.remove = [&] (const juce::File& f) { log.add ("delete " + f.getFileName()); };
    // The callbacks only log the names, so these paths need not exist.
    const juce::Array<juce::File> files { juce::File ("/p/a.vxdelay"), juce::File ("/p/b.vxdelay") };
    // Saved files start at 100 and deletions at 600. With two files, 101 reads the second and 601
    // deletes it, while 102 and 602 fall past the end and do nothing. The same goes for 0, 99 and
    // -1.
    for (int id : { 0, 1, 2, 3, 805, 100, 101, 102, 600, 601, 602, 99, -1 })
        vxm::presets::dispatchMenuResult (id, files, 100, 600, a);
    EXPECT_EQ (log.joinIntoString ("|"), "save|load|init|factory 5|read a.vxdelay|read b.vxdelay|delete a.vxdelay|"
                                         "delete b.vxdelay");
}
