/*
 * Starts the settings code on files that are too deep, too large, too crowded or no regular file,
 * and checks that it falls back to defaults, moves the file aside and later writes a fresh one.
 * Each such test first measures the file the program writes by itself, then uses that size as the
 * upper limit after the run. Other tests mark the opposite edge, with files that must be accepted
 * and colours that must be read or ignored. The look settings are global state, so these tests
 * hold a LookStateGuard, and the settings path follows the current TempHome.
 */
#include "app/StartupTestSupport.h"
#include "look/LookTestSupport.h"
#include "look/ThemePalette.h"
#include "persistence/LookSettings.h"
#include "persistence/SettingsFile.h"
#include "support/FakeServices.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using vxm::test::LookStateGuard;

namespace
{
std::string repeated (const std::string& part, int times)
{
    std::string s;
    s.reserve (part.size() * (size_t) times);
    for (int i = 0; i < times; ++i)
        s += part;
    return s;
}

// Puts the given number of levels inside the root. The end tag is fixed, so another root passed in
// must also open VexmoorSettings.
std::string nested (int levels, const std::string& root = "<VexmoorSettings uiTheme=\"Carbon\">")
{
    return root + repeated ("<a>", levels) + repeated ("</a>", levels) + "</VexmoorSettings>";
}

// The result has one attribute more than count, because uiTheme comes first.
std::string manyAttributes (int count)
{
    std::string s = "<VexmoorSettings uiTheme=\"Carbon\"";
    for (int i = 0; i < count; ++i)
        s += " a" + std::to_string (i) + "=\"1\"";
    return s + "/>";
}

// Writes the bytes unchanged, with no line end conversion, so the size can later be compared with
// that of the file kept aside.
void writeBytes (const std::string& bytes)
{
    auto f = vxm::settings::file();
    f.getParentDirectory().createDirectory();
    ASSERT_TRUE (f.replaceWithData (bytes.data(), bytes.size()));
}

// Everything the program writes into the settings file during a run: the
// device at teardown and every look attribute.
void runTheWriters()
{
    vxm::settings::update ([] (juce::XmlElement& xml)
    {
        xml.setAttribute ("audioOutputDevice", "Dummy output device");
        xml.setAttribute ("audioSampleRate", 48000.0);
        xml.setAttribute ("audioBufferSize", 256);
    });
    // The store functions for the ring and the waveform take no argument, so the global switches
    // have to be set before they are called.
    vxm::look::knobRingAmber = true;
    vxm::look::waveformMono = true;
    vxm::look::waveformMonoColour = 0xffe08040;
    vxm::settings::storeTheme (2);
    vxm::settings::storeKnobRingAmber();
    vxm::settings::storeWaveformColour();
}

// The size of the file a run of the program leaves behind on a clean machine.
juce::int64 ownFileSize()
{
    // Uses a home of its own that ends with this function, so callers measure before they build
    // the home under test.
    vxm::test::TempHome home;
    LookStateGuard guard;
    runTheWriters();
    return vxm::settings::file().getSize();
}

// The wildcard also finds numbered or otherwise extended names, so a second file kept aside would
// show in the count.
juce::Array<juce::File> keptAside()
{
    return vxm::settings::file().getParentDirectory().findChildFiles (juce::File::findFiles, false,
                                                                     "settings.unreadable*.xml");
}

// Says how the settings path is filled: with plain bytes, as a named pipe, or as a link to a
// device that yields endless zeros. Only text uses the bytes of the case.
enum class Kind
{
    text,
    pipe,
    linkToZero
};

struct HostileCase
{
    const char* label;
    Kind kind;
    std::string bytes;
};

// GoogleTest finds this by argument type and prints the label; without it a failure could dump the
// contents of the case, which may run to megabytes.
void PrintTo (const HostileCase& c, std::ostream* os) { *os << c.label; }

std::vector<HostileCase> hostileCases()
{
    // Each level repeats the one before 16 times: 16 characters in a, 256 in b, 4096 in c and
    // 65536 in d. The entity e refers to itself and would never finish expanding.
    const std::string laughs =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE VexmoorSettings [\n"
        " <!ENTITY a \"aaaaaaaaaaaaaaaa\">\n"
        " <!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
        " <!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
        " <!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">\n"
        " <!ENTITY e \"&e;\">\n"
        "]>\n<VexmoorSettings uiTheme=\"&d;&e;\"/>";

    // The small cases sit near the limits: 12 levels and 300 attributes are refused here, while
    // the bounds test below accepts 6 levels and 200 attributes.
    return {
        // What overflowed the parser's stack at every start.
        { "Nested50000", Kind::text, nested (50000) },
        // 70 KB that were rewritten as 200 MB of indentation.
        { "Nested10000In70KB", Kind::text, nested (10000, "<VexmoorSettings>") },
        { "Nested200InAKilobyte", Kind::text, nested (200) },
        { "Nested12", Kind::text, nested (12) },
        // Angle brackets inside values still count: the parser reads them as it likes.
        { "AnglesInValues", Kind::text, "<VexmoorSettings uiTheme=\"Carbon\">"
                                            + repeated ("<a x=\"<\">", 40) + "</VexmoorSettings>" },
        { "EntityExpansion", Kind::text, laughs },
        { "HugeValue", Kind::text, "<VexmoorSettings uiTheme=\"Carbon\" customPalette=\""
                                       + std::string (1 << 20, 'a') + "\"/>" },
        { "HugePadding", Kind::text, "<VexmoorSettings uiTheme=\"Carbon\"/>" + std::string (70000, ' ') },
        // What took ten seconds to start.
        { "Attributes200000", Kind::text, manyAttributes (200000) },
        { "Attributes300", Kind::text, manyAttributes (300) },
        { "Pipe", Kind::pipe, {} },
        { "LinkToDevZero", Kind::linkToZero, {} },
    };
}

// Has no members of its own; it only ties the parameter type to the tests.
class HostileSettingsFile : public ::testing::TestWithParam<HostileCase>
{
};
} // namespace

//==============================================================================
TEST_P (HostileSettingsFile, StartsWithDefaultsKeepsTheFileAsideAndWritesOnlyItsOwn)
{
    const auto& c = GetParam();
    // Has to run before the home below is built, since it sets up and leaves a home of its own.
    const auto ownSize = ownFileSize();
    ASSERT_GT (ownSize, 0);

    vxm::test::TempHome home;
    LookStateGuard guard;
    LookStateGuard::resetToStartup();
    const auto f = vxm::settings::file();
    f.getParentDirectory().createDirectory();
    switch (c.kind)
    {
        case Kind::text: writeBytes (c.bytes); break;
        case Kind::pipe: ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); break;
        case Kind::linkToZero: ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (f, true)); break;
    }
    // Both values are moved away from their defaults, so the checks can tell a reset from a value
    // left alone: the theme goes back to 0, the waveform colour stays.
    vxm::look::currentThemeId = 4;
    vxm::look::waveformMonoColour = 0xff5080f0;

    // What the main component's constructor and the deferred audio start read.
    vxm::settings::restoreLook();
    EXPECT_EQ (vxm::look::currentThemeId, 0);
    EXPECT_EQ (vxm::look::palette, UiTheme::palette (0));
    EXPECT_EQ (vxm::look::waveformMonoColour, 0xff5080f0u) << "a refused file leaves the switches alone";
    EXPECT_EQ (vxm::settings::read(), nullptr);

    // Kept aside whole, at once: the next start finds no such file.
    EXPECT_FALSE (f.exists() || f.isSymbolicLink());
    const auto aside = keptAside();
    ASSERT_EQ (aside.size(), 1);
    switch (c.kind)
    {
        // An equal size shows the file was moved whole, neither cut short nor written anew.
        case Kind::text: EXPECT_EQ (aside[0].getSize(), (juce::int64) c.bytes.size()); break;
        case Kind::pipe:
        {
            // Asks for the file type without opening the pipe, which could block.
            struct stat info {};
            ASSERT_EQ (::stat (aside[0].getFullPathName().toRawUTF8(), &info), 0);
            EXPECT_TRUE (S_ISFIFO (info.st_mode));
            break;
        }
        case Kind::linkToZero: EXPECT_TRUE (aside[0].isSymbolicLink()); break;
    }

    // The run's writers start a fresh file, no larger than the program's own.
    runTheWriters();
    EXPECT_LE (f.getSize(), ownSize);
    auto xml = vxm::settings::read();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("uiTheme"), "Carbon");
    // Three attributes come from the audio device and four from the look writers, so nothing of
    // the refused file has been carried over.
    EXPECT_EQ (xml->getNumAttributes(), 7);
    // Still one: reading and writing the fresh file must not set anything else aside.
    EXPECT_EQ (keptAside().size(), 1);
}

// The label becomes part of the test name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P (Hostile, HostileSettingsFile, ::testing::ValuesIn (hostileCases()),
                          [] (const auto& info) { return std::string (info.param.label); });

//==============================================================================
TEST (HostileSettingsBounds, FilesOfTheProgramAndHandEditsPass)
{
    vxm::test::TempHome home;
    LookStateGuard guard;
    runTheWriters();
    HalvaneLookAndFeel::setTheme (4);
    HalvaneLookAndFeel::setTheme (6);
    // Stores the custom theme, so the text checked is not just that of a built-in one.
    vxm::settings::storeTheme (6);
    const auto own = vxm::settings::file().loadFileAsString();
    EXPECT_TRUE (vxm::settings::isWithinBounds (own)) << own;

    // Comments, a CDATA section, single quotes and a ">" inside a value are all valid XML that a
    // hand edit may contain, so the limits must let them through.
    const juce::String accepted[] {
        own,
        "<VexmoorSettings uiTheme=\"Carbon\"><Extra a=\"b\"><Inner/></Extra></VexmoorSettings>",
        "<?xml version=\"1.0\"?>\n<!-- hand edited -->\n<VexmoorSettings uiTheme='Carbon' note=\"a > b\"/>",
        "<VexmoorSettings><![CDATA[ x ]]></VexmoorSettings>",
        nested (6),
        manyAttributes (200),
    };
    // Cuts the failure message to 200 characters.
    for (const auto& text : accepted)
        EXPECT_TRUE (vxm::settings::isWithinBounds (text)) << text.substring (0, 200);
}

//==============================================================================
TEST (HostileSettingsColour, ColoursThatAreNoNumberKeepTheirDefaults)
{
    struct Case
    {
        const char* palette;   // the "text" entry of the custom palette
        const char* waveform;  // "waveformMonoColour"
        juce::uint32 text;     // 0: the start-up palette's
        juce::uint32 mono;
    };
    // The program writes colours as signed 32-bit numbers: -12529552 plus 2 to the power of 32 is
    // 4282437744, which is 0xff40d070. Both forms give the same colour, and text after the number
    // is ignored. "99999999999" does not fit in 32 bits and keeps the default.
    const Case cases[] {
        { "text:;", "nan", 0, 0xffe08040 },
        { "text:text;", "", 0, 0xffe08040 },
        { "text:-;", "abc", 0, 0xffe08040 },
        { "text:#zz;", "99999999999", 0, 0xffe08040 },
        { "text:ffe8dcc8;", "0", 0xffe8dcc8, 0xffe08040 },           // no opacity: no colour
        { "text:FF102030;", "-12529552", 0xff102030, 0xff40d070 },   // as the program writes it
        { "text:0xff405060;", "4282437744", 0xff405060, 0xff40d070 }, // unsigned is read too
        { "text:ff405060;", " -12529552junk", 0xff405060, 0xff40d070 },
    };

    vxm::test::TempHome home;
    LookStateGuard guard;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.palette) + " / " + c.waveform);
        LookStateGuard::resetToStartup();
        // The background entry is valid in every case, so a bad text entry must cost only itself
        // and not the whole palette.
        vxm::test::writeSettingsText ("<VexmoorSettings uiTheme=\"Custom\" waveformMono=\"1\" waveformMonoColour=\""
                                      + juce::String (c.waveform) + "\" customPalette=\"bg:ff202020;"
                                      + juce::String (c.palette) + "\"/>");

        vxm::settings::restoreLook();

        EXPECT_EQ (vxm::look::currentThemeId, 6);
        EXPECT_EQ (vxm::look::palette.bg, 0xff202020u);
        EXPECT_EQ (vxm::look::palette.text, c.text != 0 ? c.text : vxm::look::startupPalette.text);
        // The top byte is the opacity; zero there would draw invisible text.
        EXPECT_NE (vxm::look::palette.text >> 24, 0u) << "text stays visible";
        EXPECT_EQ (vxm::look::waveformMonoColour, c.mono);
        EXPECT_TRUE (vxm::settings::file().existsAsFile()) << "a usable file stays where it is";
    }
}

//==============================================================================
// The real start: the application object builds its window and main component
// on the file that used to end it.
TEST (HostileSettingsStartup, ADeeplyNestedFileNoLongerEndsTheStart)
{
    const auto ownSize = ownFileSize();
    const auto text = nested (50000);
    LookStateGuard guard;
    // Has to exist before the application starts, so that it catches the message shown during the
    // start.
    vxm::test::FakeDialogs dialogs;
    vxm::test::RunningApp running (text);
    EXPECT_EQ (dialogs.shown.size(), 1u) << "the performer is told at start";

    EXPECT_NE (running.window(), nullptr);
    EXPECT_EQ (vxm::look::currentThemeId, 0);
    // The refused file has been moved and nothing has been written in its place yet.
    EXPECT_FALSE (vxm::settings::file().exists());
    ASSERT_EQ (keptAside().size(), 1);
    EXPECT_EQ (keptAside()[0].loadFileAsString(), juce::String (text));

    running.choose ("FULL CONTROL");
    vxm::test::pumpMessages (200);
    EXPECT_EQ (running.window()->getContentComponent(), running.window()->getMainComponent());
    // Shut down here and not at the end of the scope, so that whatever the teardown writes is on
    // disk before the size is checked.
    running.shutdown();

    // Whatever the teardown wrote is the program's own file.
    EXPECT_LE (vxm::settings::file().getSize(), ownSize);
    EXPECT_EQ (keptAside().size(), 1);
}
