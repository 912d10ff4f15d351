/*
 * Runs the mapping editor inside a whole MainComponent and a desktop window, so the menu route,
 * the device opening, the theme redraw and the saved file are exercised together. Mappings are put
 * straight into the main component's mapper, the window is reached through the SETTINGS menu, and
 * the test then presses the editor's own buttons and reads back both the mapper and the mapping
 * file. Fakes answer the dialogs and name prompts, so nothing waits for a user. The steps build on
 * each other: rows seeded at the start are edited, then cleared, and what is left decides the
 * later row counts. Screenshots are written on the way for both themes.
 */
#include "midi/MidiMappingFile.h"
#include "panels/deck/DeckTestSupport.h"
#include "persistence/AppFolders.h"
#include "support/FakeMidiDevices.h"
#include "support/FakeServices.h"
#include "support/UiTestSupport.h"

using namespace vxm::test;

// The program's main component with a scripted controller (not yet opened)
// and the mapping window opened from its SETTINGS menu onto the desktop.
class MidiMappingEditorOnScreen : public ::testing::Test
{
protected:
    // Popup menus and modal components are held in process-wide lists, so leftovers of an earlier
    // test are dismissed first and the messages pumped to let them finish. The input is added
    // before MainComponent exists, so it is there from the start.
    MidiMappingEditorOnScreen()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpMessages (20);
        devices.addInput ("Pad Controller MIDI In");
        main = std::make_unique<MainComponent>();
    }

    ~MidiMappingEditorOnScreen() override
    {
        // Destroyed here, not with the other members, so that messages it leaves behind run while
        // the fakes and the temporary home still exist.
        main.reset();
        pumpMessages (20);
    }

    MidiMapper& mapper() { return main->getMidiMapper(); }

    // SETTINGS > MIDI > "View / Edit Mappings...", found by its text.
    void openThroughSettings()
    {
        // JUCE returns 0 for a menu dismissed without a choice, so 0 can stand for "not found".
        int id = 0;
        // A std::function because the lambda calls itself for each submenu.
        std::function<void (const juce::PopupMenu&)> find = [&] (const juce::PopupMenu& menu)
        {
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            {
                if (it.getItem().subMenu != nullptr)
                    find (*it.getItem().subMenu);
                else if (it.getItem().text == "View / Edit Mappings...")
                    id = it.getItem().itemID;
            }
        };
        find (main->buildSettingsMenu());
        // A fatal assertion in a helper returns from the helper alone; the calling test goes on.
        ASSERT_NE (id, 0);
        main->settingsMenuChosen (id);
    }

    // Needs the window to exist, so call openThroughSettings() first.
    MidiMappingEditor& editor() { return main->getMidiMappingWindow()->getEditor(); }

    void screenshot (const juce::String& name)
    {
        auto& window = *main->getMidiMappingWindow();
        window.repaint();
        pumpMessages (50);
        const auto images = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                .getParentDirectory().getChildFile ("midi-images");
        // The snapshot is painted from the component itself, so other windows lying over it do not
        // matter.
        writePng (window.createComponentSnapshot (window.getLocalBounds()), images, name);
    }

    // Built in this order: scope refers to devices, and main comes last so that the fakes are in
    // place before it.
    TempHome home;
    LookStateGuard look;
    FakeMidiDevices devices;
    ScopedMidiDeviceProvider scope { devices };
    FakeDialogs dialogs;
    FakeTextPrompts prompts;
    std::unique_ptr<MainComponent> main;
};

TEST_F (MidiMappingEditorOnScreen, OpenedFromSettingsListsEditsAndSavesInBothThemes)
{
    auto add = [this] (int channel, int number, const char* param, int mode = -1)
    {
        auto& m = mapper().mappings[MidiMapping::keyFor (channel, number)];
        // Resets the entry, so fields not set below have their defaults.
        m = MidiMapping();
        m.channel = channel;
        m.number = number;
        m.param = param;
        m.mode = mode;
    };
    add (0, 7, "d1_vol");
    // Notes are stored as number + 128, so note 60 becomes 188 and cannot collide with CC 60.
    // Channel -1 means any channel.
    add (-1, 60 + 128, "d1_playstop");
    add (-1, 0, "master_gain");
    add (3, 12, "retired_param");
    add (1, 20, "d1_rewind", 3);
    mapper().keyMappings['a'] = "d2_playstop";
    // Closed until now, which makes the later check prove that opening the editor did it.
    ASSERT_FALSE (devices.isOpen ("Pad Controller MIDI In"));

    openThroughSettings();
    auto* window = main->getMidiMappingWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (window->getName(), "MIDI Mappings");
    EXPECT_FALSE (window->isUsingNativeTitleBar());
    EXPECT_EQ (editor().getWidth(), 760);
    EXPECT_EQ (editor().getHeight(), 514);
    EXPECT_TRUE (devices.isOpen ("Pad Controller MIDI In")) << "opening the editor opens the devices";
    // Five MIDI rows and one key row.
    ASSERT_EQ (editor().getNumRows(), 6);
    bringToFront (*window);

    // A selected preset on the bar.
    editor().saveCurrentAsPreset();
    ASSERT_TRUE (prompts.accept ("Live Set"));
    EXPECT_EQ (editor().getPresetLabel(), "Live Set");
    EXPECT_TRUE (MidiMappingEditor::getPresetsFolder().getChildFile ("Live Set.xml").existsAsFile());

    const std::pair<int, const char*> themes[] { { UiTheme::defaultDark, "dark" }, { UiTheme::creamWhite, "cream" } };
    for (auto [theme, name] : themes)
    {
        HalvaneLookAndFeel::setTheme (theme);
        editor().rebuild();
        screenshot (juce::String ("mapping-editor-") + name);
    }
    HalvaneLookAndFeel::setTheme (UiTheme::defaultDark);
    editor().rebuild();

    // An edit rewrites the mapping file at once.
    const auto file = MainComponent::getMidiMappingsFile();
    // Looked up after the last rebuild, because a row pointer is not to be kept across one.
    MidiMappingEditor::Row* vol = nullptr;
    for (int i = 0; i < editor().getNumRows(); ++i)
        if (editor().getRow (i)->view.param == "d1_vol")
            vol = editor().getRow (i);
    ASSERT_NE (vol, nullptr);
    pressOn (vol->invButton);
    EXPECT_TRUE (mapper().mappings.at (MidiMapping::keyFor (0, 7)).invert);
    auto saved = vxm::midi::readMappingFile (file);
    ASSERT_NE (saved, nullptr);
    EXPECT_TRUE (file.loadFileAsString().contains ("inv=\"1\""));

    // CLOSE hides; the menu item shows the same editor again.
    auto* before = &editor();
    pressOn (editor().getCloseButton());
    EXPECT_FALSE (window->isVisible());
    openThroughSettings();
    EXPECT_EQ (main->getMidiMappingWindow(), window);
    EXPECT_EQ (&editor(), before);
    EXPECT_TRUE (window->isVisible());
    // The title bar's close button has to hide the window just as CLOSE does.
    window->closeButtonPressed();
    EXPECT_FALSE (window->isVisible());
    openThroughSettings();

    // CLEAR ALL: key rows stay and the emptied set is saved.
    pressOn (editor().getClearAllButton());
    ASSERT_TRUE (dialogs.answer ("OK"));
    ASSERT_EQ (editor().getNumRows(), 1);
    EXPECT_TRUE (editor().getRow (0)->view.isKey);
    const auto text = file.loadFileAsString();
    EXPECT_FALSE (text.contains ("d1_vol"));
    EXPECT_TRUE (text.contains ("d2_playstop"));

    // And with nothing at all.
    mapper().keyMappings.clear();
    for (auto [theme, name] : themes)
    {
        HalvaneLookAndFeel::setTheme (theme);
        editor().rebuild();
        EXPECT_EQ (editor().getNumRows(), 0);
        screenshot (juce::String ("mapping-editor-empty-") + name);
    }
}
