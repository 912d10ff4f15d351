/*
 * Puts damaged versions of the program's start-up files on disk, starts the app over them and
 * checks both the message shown and what is left on disk. One table of files drives both tests:
 * the damage is laid before the app reads anything, the box caught by the fake dialogs is checked
 * next, then the app's own writers run and the folders are looked at again. The first test lets
 * the files be set aside at start. The second makes their folders read-only first, so the files
 * must stay in place until the folders are restored and the writers run.
 */
#include "app/StartupTestSupport.h"
#include "look/LookTestSupport.h"
#include "persistence/SettingsFile.h"
#include "support/AlertPictures.h"
#include "support/FakeServices.h"
#include "support/FilePermissions.h"

#include <gtest/gtest.h>

using namespace vxm::test;

// The program's own files that it reads at start. Whatever stands in one of
// them that cannot be read is kept whole before anything writes a new one,
// and the performer is told once, in one message.
namespace
{
struct OwnFile
{
    // A function rather than a stored path, so the location is worked out at each call and not
    // when this static table is built.
    const char* name;
    juce::File (*file)();
    const char* good;       // what the program itself writes
    // Each of these stops inside an attribute's quotes, so no XML parser can accept it.
    const char* cutShort;   // a write cut off part-way
};

const OwnFile ownFiles[] {
    { "settings.xml", [] { return vxm::settings::file(); }, "<VexmoorSettings uiTheme=\"Carbon\"/>",
      "<VexmoorSettings uiTheme=\"Car" },
    { "sample_pads.xml", &MainComponent::getSamplePadsFile, "<VexmoorSamplePads/>",
      "<VexmoorSamplePads><Pad index=\"0\" path=\"/home" },
    { "midi_mappings.xml", &MainComponent::getMidiMappingsFile, "<VexmoorMidi><MidiMappings/><KeyMappings/></VexmoorMidi>",
      "<VexmoorMidi><MidiMappings><Map cc=\"7" },
    { "last_session.vxm", &MainComponent::getLastSessionFile, "<VexmoorSession/>",
      "<VexmoorSession><Master gain=\"0." },
};

enum class Damage
{
    // The text itself is good here, so only the file's mode stands in the way.
    cannotBeOpened,   // its permissions forbid reading
    brokenXml,
    // The XML parses; only the name of the root element tells that it is foreign.
    anotherRoot
};

// Gives the text both for laying a file and for checking it later, so the two cannot drift apart.
// The text differs from file to file, so a copy that held another file's content would not match.
juce::String textFor (const OwnFile& f, Damage damage)
{
    switch (damage)
    {
        case Damage::cannotBeOpened: return f.good;
        case Damage::brokenXml: return f.cutShort;
        case Damage::anotherRoot: return "<SomeOtherProgram keep=\"" + juce::String (f.name) + "\"/>";
    }
    return {};
}

// A failed ASSERT leaves only this function, not the test that called it, and needs the void
// return type.
void lay (const OwnFile& f, Damage damage)
{
    const auto file = f.file();
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (textFor (f, damage)));
    // The mode is set last so that it lands on the file just written.
    if (damage == Damage::cannotBeOpened)
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0), 0);
}

// The copies of a file set aside beside it.
juce::Array<juce::File> copiesOf (const juce::File& f)
{
    // For settings.xml the pattern is settings.unreadable*.xml, so a numbered or otherwise
    // extended name counts too. Subfolders are not searched.
    return f.getParentDirectory().findChildFiles (juce::File::findFiles, false,
                                                  f.getFileNameWithoutExtension() + ".unreadable*" + f.getFileExtension());
}

// The text of a file that may have been left unreadable.
juce::String contentOf (const juce::File& f)
{
    ::chmod (f.getFullPathName().toRawUTF8(), 0644);
    // Without the change of mode above, a file laid with mode 0 would load as empty text for an
    // ordinary user and seem lost. The mode is not put back afterwards.
    return f.loadFileAsString();
}

// True when the text survives somewhere: where it was or in a copy beside it.
bool kept (const juce::File& f, const juce::String& text)
{
    // The original path is a candidate as well, so the answer holds whether or not the file has
    // been moved.
    auto places = copiesOf (f);
    places.add (f);
    for (const auto& p : places)
        if (p.existsAsFile() && contentOf (p) == text)
            return true;
    return false;
}

} // namespace

//==============================================================================
TEST (UnreadableFilesAtStart, EachIsKeptWholeAndAllAreNamedInOneMessage)
{
    const std::pair<Damage, const char*> damages[] { { Damage::cannotBeOpened, "cannot be opened" },
                                                     { Damage::brokenXml, "broken XML" },
                                                     { Damage::anotherRoot, "another root" } };
    for (const auto& [damage, label] : damages)
    {
        SCOPED_TRACE (label);
        LookStateGuard look;
        FakeDialogs dialogs;
        PermissionsApply permissions;
        // Declared after the guards and fakes, so the app is destroyed while they still exist. The
        // init capture is there because C++17 does not let a lambda capture a structured binding
        // by name.
        RunningApp running ([damage = damage]
        {
            for (const auto& f : ownFiles)
                lay (f, damage);
        });

        ASSERT_EQ (dialogs.shown.size(), 1u) << "one message for every file";
        const auto& box = dialogs.shown[0].box;
        EXPECT_EQ (box.title, "Files Could Not Be Read");
        EXPECT_EQ (box.icon, juce::MessageBoxIconType::WarningIcon);
        EXPECT_EQ (box.buttons, juce::StringArray ({ "OK" }));
        for (const auto& f : ownFiles)
        {
            SCOPED_TRACE (f.name);
            const auto copies = copiesOf (f.file());
            // The count must stop the test when it is wrong, because copies[0] is read below.
            ASSERT_EQ (copies.size(), 1);
            EXPECT_FALSE (f.file().exists());
            EXPECT_TRUE (box.message.contains (f.name)) << box.message;
            EXPECT_TRUE (box.message.contains (copies[0].getFullPathName())) << box.message;
        }
        if (damage == Damage::cannotBeOpened)
            EXPECT_TRUE (box.message.contains ("permissions")) << box.message;
        if (damage == Damage::brokenXml)
            saveAlertPictures (box, "unreadable-files-at-start");
        ASSERT_TRUE (dialogs.answer ("OK"));

        // The run writes its own files; the copies stay as they were.
        running.choose ("FULL CONTROL");
        // Waits in steps of 10 up to 3000 and stops as soon as the welcome screen is gone, since
        // the writers below belong to the main component.
        for (int waited = 0; running.window()->getWelcomeScreen() != nullptr && waited < 3000; waited += 10)
            pumpMessages (10);
        auto& main = *running.window()->getMainComponent();
        EXPECT_TRUE (main.getMidiMapper().mappings.empty());
        main.saveSamplePads();
        main.saveMidiMappings (true);
        vxm::settings::update ([] (juce::XmlElement& xml) { xml.setAttribute ("uiTheme", "SunsetDub"); });
        main.saveSessionDialog = nullptr;
        // No call above writes last_session.vxm by name, so the check for a new one below rests on
        // this close.
        running.window()->closeButtonPressed();
        EXPECT_EQ (running.quitRequests, 1);
        EXPECT_EQ (dialogs.shown.size(), 1u) << "everything was written";
        for (const auto& f : ownFiles)
        {
            SCOPED_TRACE (f.name);
            EXPECT_TRUE (f.file().existsAsFile()) << "written anew";
            const auto copies = copiesOf (f.file());
            // Still one copy: the writers must not set aside a second file on top of the one kept
            // at start.
            ASSERT_EQ (copies.size(), 1);
            EXPECT_EQ (contentOf (copies[0]), textFor (f, damage));
        }
    }
}

TEST (UnreadableFilesAtStart, WhereTheyCannotBeSetAsideNothingWritesOverThem)
{
    LookStateGuard look;
    FakeDialogs dialogs;
    PermissionsApply permissions;
    // Filled while the app is being set up but owned here, so the test can give the folders their
    // modes back halfway through.
    std::vector<std::unique_ptr<ScopedMode>> readOnly;
    RunningApp running ([&readOnly]
    {
        for (const auto& f : ownFiles)
            lay (f, Damage::brokenXml);
        // The folders close only after every file is laid, since laying needs to write in them.
        // These two entries have to cover the folders of all four files, because the loop below
        // expects each one left in place.
        for (const auto& f : { ownFiles[0], ownFiles[3] })
            readOnly.push_back (std::make_unique<ScopedMode> (f.file().getParentDirectory(), 0555));
    });

    ASSERT_EQ (dialogs.shown.size(), 1u);
    const auto& box = dialogs.shown[0].box;
    for (const auto& f : ownFiles)
    {
        SCOPED_TRACE (f.name);
        EXPECT_TRUE (box.message.contains (f.name)) << box.message;
        EXPECT_EQ (f.file().loadFileAsString(), textFor (f, Damage::brokenXml)) << "left where it was";
        EXPECT_TRUE (copiesOf (f.file()).isEmpty());
    }
    EXPECT_TRUE (box.message.contains ("could not be set aside")) << box.message;
    EXPECT_TRUE (box.message.contains (vxm::settings::file().getParentDirectory().getFullPathName() + " is read-only"))
        << box.message;
    saveAlertPictures (box, "unreadable-files-kept-in-place");
    ASSERT_TRUE (dialogs.answer ("OK"));

    // The folders can be written again later in the run: every writer keeps
    // the file it never read before it writes its own.
    for (auto& mode : readOnly)
        mode->restore();
    auto& main = *running.window()->getMainComponent();
    main.saveSamplePads();
    main.saveMidiMappings (true);
    vxm::settings::update ([] (juce::XmlElement& xml) { xml.setAttribute ("uiTheme", "SunsetDub"); });
    EXPECT_EQ (main.writeLastSession(), "");
    for (const auto& f : ownFiles)
    {
        SCOPED_TRACE (f.name);
        // Asks only that the text survives, not under which name.
        EXPECT_TRUE (kept (f.file(), textFor (f, Damage::brokenXml)));
    }
}
