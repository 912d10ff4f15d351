/*
 * Runs the settings reader and updater against real files in a temporary home. Each test makes its
 * home first, then plants a file or a folder at the settings path and checks what reading or
 * updating makes of it. What is left on disk afterwards counts as much as the returned result.
 */
#include "persistence/SettingsFile.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

namespace
{
// A failed assertion in here leaves only this helper; the calling test goes on.
void store (const juce::String& text)
{
    auto f = vxm::settings::file();
    f.getParentDirectory().createDirectory();
    ASSERT_TRUE (f.replaceWithText (text));
}

bool setTheme (const juce::String& value)
{
    return vxm::settings::update ([&] (juce::XmlElement& xml) { xml.setAttribute ("uiTheme", value); });
}
} // namespace

TEST (SettingsFile, OnlyAUsableDocumentIsRead)
{
    vxm::test::TempHome home;
    EXPECT_EQ (vxm::settings::read(), nullptr) << "missing";

    // A folder at the settings path exists but cannot be parsed. It is removed below so that the
    // cases can write a file there.
    vxm::settings::file().createDirectory();
    EXPECT_EQ (vxm::settings::read(), nullptr) << "a folder";
    vxm::settings::file().deleteRecursively();

    struct Case { const char* text; bool usable; };
    const Case cases[] {
        { "<VexmoorSettings uiTheme=\"Carbon\"/>", true },
        { "<vexmoorsettings uiTheme=\"Carbon\"/>", true },   // the root's case does not matter
        { "<OtherProgram uiTheme=\"Carbon\"/>", false },
        { "uiTheme = Carbon", false },
        { "", false },
    };
    for (const auto& c : cases)
    {
        store (c.text);
        EXPECT_EQ (vxm::settings::read() != nullptr, c.usable) << c.text;
    }
}

TEST (SettingsFile, UpdateKeepsEveryOtherAttributeAndChild)
{
    vxm::test::TempHome home;
    store ("<VexmoorSettings uiTheme=\"Carbon\" knobRingAmber=\"1\"><Extra a=\"b\"/></VexmoorSettings>");

    // Only a new attribute is set, so the rest of the result must have come from the stored
    // document.
    ASSERT_TRUE (vxm::settings::update ([] (juce::XmlElement& xml) { xml.setAttribute ("audioBufferSize", 512); }));

    auto xml = vxm::settings::read();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("uiTheme"), "Carbon");
    EXPECT_EQ (xml->getIntAttribute ("knobRingAmber"), 1);
    EXPECT_EQ (xml->getIntAttribute ("audioBufferSize"), 512);
    EXPECT_NE (xml->getChildByName ("Extra"), nullptr);
    EXPECT_FALSE (vxm::settings::file().getSiblingFile ("settings.xml.tmp").exists());
}

TEST (SettingsFile, FailedWriteLeavesTheOldFileWhole)
{
    vxm::test::TempHome home;
    const juce::String original ("<VexmoorSettings uiTheme=\"Carbon\"/>");
    store (original);

    // The temporary sibling cannot be created: the write must fail without
    // touching the file it would have replaced.
    const auto blocker = vxm::settings::file().getSiblingFile ("settings.xml.tmp");
    // The file inside makes the sibling a folder that is not empty, so a plain delete cannot clear
    // it out of the way.
    ASSERT_TRUE (blocker.getChildFile ("inside").create());

    EXPECT_FALSE (setTheme ("SunsetDub"));
    EXPECT_EQ (vxm::settings::file().loadFileAsString(), original);

    // Nor is a settings path that is a folder ever written through.
    blocker.deleteRecursively();
    // The blocker is gone by now, so only the folder at the settings path itself can make this
    // update fail.
    vxm::settings::file().deleteFile();
    ASSERT_TRUE (vxm::settings::file().getChildFile ("inside").create());
    EXPECT_FALSE (setTheme ("SunsetDub"));
    EXPECT_TRUE (vxm::settings::file().isDirectory());
}
