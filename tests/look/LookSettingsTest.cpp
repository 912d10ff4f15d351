/*
 * Checks how the look settings travel between the XML settings file and the process-wide values in
 * vxm::look. Most tests write a file by hand, call restoreLook and compare the globals; the last
 * one goes the other way, storing values, reading the XML and restoring it again. Each test
 * creates its TempHome before it touches the settings file. The fixture puts the globals back
 * afterwards.
 */
#include "look/LookTestSupport.h"
#include "persistence/LookSettings.h"
#include "persistence/SettingsFile.h"
#include "support/Fixtures.h"

using vxm::test::LookStateGuard;
using vxm::test::LookTest;
using ThemeSettings = LookTest;

namespace
{
// Writes the text as it is, so malformed content is possible too. The parent folder is created
// first because the file can't be written without it.
void writeSettings (const juce::String& text)
{
    auto f = vxm::settings::file();
    f.getParentDirectory().createDirectory();
    f.replaceWithText (text);
}
} // namespace

TEST_F (ThemeSettings, UnusableFileGivesThemeZeroAndNothingElse)
{
    vxm::test::TempHome home;
    const juce::String files[] {
        {},   // missing
        "<?xml version=\"1.0\"?>\n<OtherRoot uiTheme=\"Carbon\" knobRingAmber=\"1\"/>",
        "not xml at all <<<",
    };

    for (const auto& text : files)
    {
        // Removes the previous round's file, so the first entry really runs without one.
        vxm::settings::file().deleteFile();
        if (text.isNotEmpty())
            writeSettings (text);
        // Values that differ from the defaults: the theme must fall back from 4 to 0, while the
        // switch must survive because no usable settings were read.
        vxm::look::currentThemeId = 4;
        vxm::look::knobRingAmber = true;

        vxm::settings::restoreLook();

        EXPECT_EQ (vxm::look::currentThemeId, 0) << text;
        EXPECT_EQ (vxm::look::palette, UiTheme::palette (0)) << text;
        EXPECT_TRUE (vxm::look::knobRingAmber) << "left alone: " << text;
    }
}

TEST_F (ThemeSettings, RestoresThemeAndSwitches)
{
    vxm::test::TempHome home;
    // The colour is stored as a signed 32-bit decimal: 0xff40d070 less 2^32 is -12529552.
    writeSettings ("<VexmoorSettings uiTheme=\"SunsetDub\" knobRingAmber=\"1\" waveformMono=\"1\""
                   " waveformMonoColour=\"-12529552\"/>");

    vxm::settings::restoreLook();

    EXPECT_EQ (vxm::look::currentThemeId, 3);
    EXPECT_EQ (vxm::look::palette, UiTheme::palette (3));
    EXPECT_TRUE (vxm::look::knobRingAmber);
    EXPECT_TRUE (vxm::look::waveformMono);
    EXPECT_EQ (vxm::look::waveformMonoColour, 0xff40d070u);
    // The default instance is recoloured too.
    EXPECT_EQ (laf.findColour (juce::TextButton::buttonColourId), juce::Colour (UiTheme::palette (3).panel2));
}

TEST_F (ThemeSettings, MissingAttributesTakeDefaults)
{
    vxm::test::TempHome home;
    writeSettings ("<vexmoorsettings audioSampleRate=\"48000\"/>");   // root compared ignoring case
    // Each switch starts opposite to its default. Unlike an unusable file, a valid root with
    // missing attributes does reset them.
    vxm::look::knobRingAmber = true;
    vxm::look::waveformMono = true;
    vxm::look::waveformMonoColour = 0xff000000;

    vxm::settings::restoreLook();

    EXPECT_EQ (vxm::look::currentThemeId, 0);
    EXPECT_FALSE (vxm::look::knobRingAmber);
    EXPECT_FALSE (vxm::look::waveformMono);
    EXPECT_EQ (vxm::look::waveformMonoColour, 0xffe08040u);
}

TEST_F (ThemeSettings, CustomThemeFillsMissingKeysFromTheStartupPalette)
{
    vxm::test::TempHome home;
    // Removes one entry by its exact text, so this line must change along with that colour of
    // palette 1; otherwise nothing is removed and the knobRim check fails.
    auto text = UiTheme::palette (1).toText().replace ("knobRim:ff3a4e78;", "");
    writeSettings ("<VexmoorSettings uiTheme=\"Custom\" customPalette=\"" + text + "\"/>");

    vxm::settings::restoreLook();

    EXPECT_EQ (vxm::look::currentThemeId, 6);
    // bg was in the file and comes from palette 1; knobRim was cut out and comes from the start-up
    // palette.
    EXPECT_EQ (vxm::look::palette.bg, UiTheme::palette (1).bg);
    EXPECT_EQ (vxm::look::palette.knobRim, 0xff4a3e30u);
}

TEST_F (ThemeSettings, StoresLookAttributes)
{
    vxm::test::TempHome home;
    // An unrelated attribute that must survive each of the stores below.
    writeSettings ("<VexmoorSettings audioBufferSize=\"256\"/>");

    vxm::look::waveformMono = true;
    vxm::look::waveformMonoColour = 0xffe08040;
    vxm::look::knobRingAmber = true;
    EXPECT_TRUE (vxm::settings::storeWaveformColour());
    EXPECT_TRUE (vxm::settings::storeKnobRingAmber());
    EXPECT_TRUE (vxm::settings::storeTheme (2));
    EXPECT_FALSE (vxm::settings::storeTheme (5));   // never stored

    auto xml = vxm::settings::read();
    ASSERT_NE (xml, nullptr);
    // 0xffe08040 read as a signed 32-bit number is -2064320.
    EXPECT_EQ (xml->getStringAttribute ("waveformMonoColour"), "-2064320");
    EXPECT_EQ (xml->getStringAttribute ("waveformMono"), "1");
    EXPECT_EQ (xml->getStringAttribute ("knobRingAmber"), "1");
    // Still the name of theme 2: the refused call for theme 5 left it alone.
    EXPECT_EQ (xml->getStringAttribute ("uiTheme"), "Carbon");
    EXPECT_EQ (xml->getStringAttribute ("audioBufferSize"), "256");

    // The order matters: switching to 6 takes over the palette in use, here that of theme 4, and
    // that is what gets stored as the custom one.
    HalvaneLookAndFeel::setTheme (4);
    HalvaneLookAndFeel::setTheme (6);
    EXPECT_TRUE (vxm::settings::storeTheme (6));
    xml = vxm::settings::read();
    EXPECT_EQ (xml->getStringAttribute ("uiTheme"), "Custom");
    EXPECT_EQ (xml->getStringAttribute ("customPalette"), UiTheme::palette (4).toText());

    // What was stored comes back.
    LookStateGuard::resetToStartup();
    // The globals are back at their start-up values, so what is checked below must come from the
    // file.
    vxm::settings::restoreLook();
    EXPECT_EQ (vxm::look::palette, UiTheme::palette (4));
    EXPECT_EQ (vxm::look::waveformMonoColour, 0xffe08040u);
    EXPECT_TRUE (vxm::look::knobRingAmber);
}
