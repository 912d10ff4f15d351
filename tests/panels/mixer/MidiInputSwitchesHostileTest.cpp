/*
 * Feeds the stored list of switched-off MIDI inputs damaged, oversized and awkward text and checks
 * what is read back. The first test hands XML elements straight to switchedOff(), then goes
 * through the settings file for text that is no usable settings. The second works from the writing
 * side: setSwitchedOn() fills the list to its limit, and the file this leaves is measured and
 * read.
 */
#include "panels/mixer/MidiDeviceSettings.h"
#include "persistence/SettingsFile.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

using namespace vxm::test;

namespace
{
// The folder comes first, as the file cannot be written without it. A failed ASSERT_TRUE leaves
// only this helper; the calling test runs on.
void writeSettings (const juce::String& text)
{
    vxm::settings::file().getParentDirectory().createDirectory();
    ASSERT_TRUE (vxm::settings::file().replaceWithText (text));
}

juce::String repeated (const juce::String& piece, int times)
{
    juce::String s;
    for (int i = 0; i < times; ++i)
        s << piece;
    return s;
}
} // namespace

// What a hand-edited or damaged "midiInputsOff" may hold.
TEST (HostileMidiInputSwitches, StrangeStoredValuesReadAsFewPlainIdentifiers)
{
    TempHome home;
    // Blanks separate identifiers and repeats collapse: the third value has three pieces but
    // yields hw:1 once, then hw:2. A percent sign without two hex digits stays as written.
    const std::pair<const char*, juce::StringArray> cases[] {
        { "", {} },
        { "   ", {} },
        { "hw%3A1 hw%3A1  hw%3A2", { "hw:1", "hw:2" } },
        { "%ZZ %% %", { "%ZZ", "%%", "%" } },
        { "&lt;in&gt; %26amp%3B", { "<in>", "&amp;" } },
    };
    for (const auto& [value, expected] : cases)
    {
        SCOPED_TRACE (value);
        juce::XmlElement xml ("VexmoorSettings");
        xml.setAttribute (vxm::midiInputs::attribute, juce::String (value).replace ("&lt;", "<").replace ("&gt;", ">"));
        EXPECT_EQ (vxm::midiInputs::switchedOff (&xml), expected);
    }

    // A written NUL ends nothing but the identifier.
    {
        juce::XmlElement xml ("VexmoorSettings");
        xml.setAttribute (vxm::midiInputs::attribute, "a%00b hw%3A9");
        const auto off = vxm::midiInputs::switchedOff (&xml);
        EXPECT_TRUE (off.contains ("hw:9"));
        EXPECT_LE (off.size(), 2);
    }

    // Very many, and very long: only what may be kept counts.
    juce::StringArray many;
    for (int i = 0; i < 500; ++i)
        many.add ("in" + juce::String (i));
    juce::XmlElement xml ("VexmoorSettings");
    // The 5000-letter piece stands first yet must not use up a place: the result still has
    // maxSwitchedOff entries and begins with in0.
    xml.setAttribute (vxm::midiInputs::attribute, repeated ("x", 5000) + " " + many.joinIntoString (" "));
    const auto off = vxm::midiInputs::switchedOff (&xml);
    EXPECT_EQ (off.size(), vxm::midiInputs::maxSwitchedOff);
    EXPECT_EQ (off[0], "in0");

    // A file that is no settings file leaves every input on.
    writeSettings ("<NotOurs midiInputsOff=\"hw%3A1\"/>");
    EXPECT_TRUE (vxm::midiInputs::isSwitchedOn ("hw:1"));
    writeSettings ("<VexmoorSettings midiInputsOff=\"hw%3A1");
    EXPECT_TRUE (vxm::midiInputs::isSwitchedOn ("hw:1"));
}

TEST (HostileMidiInputSwitches, WhatCannotBeKeptIsRefusedAndTheFileStaysReadable)
{
    TempHome home;
    const juce::String markup = "<in \"1\" & 'two'>\n\t+%";
    EXPECT_TRUE (vxm::midiInputs::setSwitchedOn (markup, false));
    EXPECT_FALSE (vxm::midiInputs::isSwitchedOn (markup));

    // A name of 200 two-byte letters takes 1200 characters written: refused, still on.
    const auto umlaut = juce::String::charToString ((juce::juce_wchar) 0xdc);
    EXPECT_FALSE (vxm::midiInputs::setSwitchedOn (repeated (umlaut, 200), false));
    EXPECT_TRUE (vxm::midiInputs::isSwitchedOn (repeated (umlaut, 200)));
    // Half the letters take 600 written characters, which fits.
    EXPECT_TRUE (vxm::midiInputs::setSwitchedOn (repeated (umlaut, 100), false));
    EXPECT_FALSE (vxm::midiInputs::setSwitchedOn ({}, false));

    // The list is full: a further input cannot be switched off, earlier ones stay off.
    for (int i = 0; i < vxm::midiInputs::maxSwitchedOff - 2; ++i)
        EXPECT_TRUE (vxm::midiInputs::setSwitchedOn (repeated (umlaut, 99) + juce::String (i), false)) << i;
    // The markup name and the 100-letter one already hold two places, hence the loop's
    // maxSwitchedOff - 2; the index keeps its names distinct.
    EXPECT_FALSE (vxm::midiInputs::setSwitchedOn ("one too many", false));
    EXPECT_TRUE (vxm::midiInputs::isSwitchedOn ("one too many"));
    EXPECT_FALSE (vxm::midiInputs::isSwitchedOn (markup));
    EXPECT_TRUE (vxm::midiInputs::setSwitchedOn (markup, true)) << "switching on always works";
    EXPECT_TRUE (vxm::midiInputs::setSwitchedOn ("one too many", false));

    // The list is full again, mostly of names near 600 written characters, so this measures close
    // to the largest file.
    const auto text = vxm::settings::file().loadFileAsString();
    EXPECT_LT (text.getNumBytesAsUTF8(), (size_t) vxm::settings::maxFileBytes / 2);
    EXPECT_TRUE (vxm::settings::isWithinBounds (text));
    EXPECT_NE (vxm::settings::read(), nullptr);
    EXPECT_FALSE (vxm::settings::file().getSiblingFile ("settings.unreadable.xml").exists());
}
