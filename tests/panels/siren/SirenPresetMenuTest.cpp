// The siren's PRESET menu: its factory submenu, saved presets, the dialogs,
// and the menu shown for real on the (virtual) display.
#include "panels/effects/PresetTestSupport.h"
#include "panels/siren/SirenTables.h"
#include "SirenPanelTestSupport.h"

using namespace vxm::test;

namespace
{
// Adds a temporary home and two views of the factory submenu to the panel fixture. Both views
// build the menu anew on each call, so the ticks they report follow the panel's state at that
// moment.
class SirenPresetMenuTest : public SirenPanelTest
{
protected:
    // Runs before the home member and the base fixture are destroyed, so an alert left open by a
    // failed test is closed while both still exist.
    ~SirenPresetMenuTest() override { closeAlerts(); }

    // A missing submenu gives an empty list, so a test fails on its size or ids and not on a null
    // pointer.
    std::vector<MenuLine> factoryLines()
    {
        juce::Array<juce::File> listed;
        // The menu is kept in a local because the submenu pointer is still read after submenuOf
        // returns.
        const auto menu = panel->buildPresetMenu (listed);
        const auto* factory = submenuOf (menu, "Factory Presets");
        return factory == nullptr ? std::vector<MenuLine> {} : linesOf (*factory);
    }

    std::vector<int> tickedIds()
    {
        std::vector<int> ids;
        for (const auto& l : factoryLines())
            if (l.ticked)
                ids.push_back (l.id);
        return ids;
    }

    // Constructed before the test body starts and kept to its end, so each preset file a test
    // writes falls within its lifetime.
    TempHome home;
};

void saveMenuWindow (juce::Component& c, const juce::String& name)
{
    saveSirenImage (c.createComponentSnapshot (c.getLocalBounds()), name);
}
} // namespace

TEST_F (SirenPresetMenuTest, MenuHoldsTheBarItemsAndBothFactoryTables)
{
    juce::Array<juce::File> listed;
    const auto lines = linesOf (panel->buildPresetMenu (listed));
    // Three items, two separators and the submenu. The size is asserted because the lines below
    // index without a check.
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
    // With nothing saved there is neither a file nor a "Saved Presets" section; the six lines
    // above are the whole menu.
    EXPECT_TRUE (listed.isEmpty());
    EXPECT_TRUE (vxm::presetFolder().isDirectory());

    const auto f = factoryLines();
    // A header, the 27 VX 1 rows, a separator, a second header and the 63 VX 2 rows: 93 lines,
    // with the VX 2 rows at indices 30 to 92.
    ASSERT_EQ (f.size(), 1u + 27u + 1u + 1u + 63u);
    EXPECT_TRUE (f[0].header);
    EXPECT_EQ (f[0].text, "VX 1");
    for (int i = 0; i < 27; ++i)
    {
        // An id is the table's base plus the row: VX 1 uses 900 to 926 and VX 2 uses 700 to 762.
        // Adding rows must not let the ranges run into each other or into other menu ids.
        EXPECT_EQ (f[(size_t) (1 + i)].id, 900 + i);
        EXPECT_EQ (f[(size_t) (1 + i)].text, vxm::siren::transistorPresets[i].name);
    }
    EXPECT_TRUE (f[28].separator);
    EXPECT_TRUE (f[29].header);
    EXPECT_EQ (f[29].text, "VX 2");
    for (int i = 0; i < 63; ++i)
    {
        EXPECT_EQ (f[(size_t) (30 + i)].id, 700 + i);
        EXPECT_EQ (f[(size_t) (30 + i)].text, vxm::siren::sirenFactoryPresets[i].name);
    }

    // After construction VX 1's CLASSIC WAIL is the one ticked.
    EXPECT_EQ (tickedIds(), std::vector<int> { 900 });
}

TEST_F (SirenPresetMenuTest, FactoryItemsApplyTheirRowsAndMoveTheTick)
{
    // 734 is VX 2 row 34. The button takes that row's name, while currentPresetName keeps the VX 1
    // name it already had.
    panel->handlePresetMenuResult (734, {});
    EXPECT_EQ (synth().engine.load(), DubSirenSynth::engineVx2);
    EXPECT_EQ (panel->currentPresetIndex, 34);
    EXPECT_EQ (panel->presetButton.getButtonText(), "MID TWO-TONE FAST");
    EXPECT_EQ (panel->currentPresetName, "CLASSIC WAIL");
    EXPECT_EQ (tickedIds(), std::vector<int> { 734 });

    // 907 is VX 1 row 7. The VX 2 index stays at 34, yet only 907 is ticked: each engine remembers
    // its own row and the tick shows the active engine's.
    panel->handlePresetMenuResult (907, {});
    EXPECT_EQ (synth().engine.load(), DubSirenSynth::engineVx1);
    EXPECT_EQ (panel->transistorPresetIndex, 7);
    EXPECT_EQ (panel->currentPresetIndex, 34);
    EXPECT_EQ (panel->currentPresetName, "DEEP PULSER");
    EXPECT_EQ (panel->presetButton.getButtonText(), "DEEP PULSER");
    EXPECT_EQ (tickedIds(), std::vector<int> { 907 });

    // Ids outside every range do nothing.
    for (int id : { 0, 4, 699, 763, 927, 100, 600 })
        panel->handlePresetMenuResult (id, {});
    // 699 and 763 lie just outside the VX 2 ids, and 927 just past the VX 1 ids. 100 and 600 are
    // the first load and delete ids of saved presets, which must find no file in the empty list
    // passed here.
    EXPECT_EQ (panel->transistorPresetIndex, 7);
    EXPECT_EQ (panel->presetButton.getButtonText(), "DEEP PULSER");
}

// Item 3 loads VX 1's first row and shows "PRESET".
TEST_F (SirenPresetMenuTest, ItemThreeLoadsClassicWailAndClearsTheName)
{
    // Sets up what the reset has to deal with: VX 2 on row 12, VX 1 on row 4, VX 2 active, and a
    // drive that is then changed by hand.
    panel->handlePresetMenuResult (712, {});
    panel->loadTransistorPreset (4);
    panel->switchEngine (DubSirenSynth::engineVx2);
    synth().transistorDrive = 6.0f;

    panel->handlePresetMenuResult (3, {});
    EXPECT_EQ (synth().engine.load(), DubSirenSynth::engineVx1);
    EXPECT_EQ (panel->transistorPresetIndex, 0);
    // Only VX 1 goes back to its first row; the VX 2 index from id 712 is kept.
    EXPECT_EQ (panel->currentPresetIndex, 12);
    EXPECT_FLOAT_EQ (synth().transistorPitch.load(), 250.0f);
    EXPECT_FLOAT_EQ (synth().transistorDrive.load(), 4.0f);
    // Row 0 is loaded and ticked, but its name is not shown, which tells a reset apart from
    // choosing CLASSIC WAIL in the submenu.
    EXPECT_TRUE (panel->currentPresetName.isEmpty());
    EXPECT_EQ (panel->presetButton.getButtonText(), "PRESET");
    EXPECT_EQ (tickedIds(), std::vector<int> { 900 });
}

TEST_F (SirenPresetMenuTest, SavedPresetsAreListedReadAndDeleted)
{
    const auto folder = vxm::presetFolder();
    // Written in the reverse of the order expected in the menu, with a delay preset in the same
    // folder that must not be listed.
    writeText (folder.getChildFile ("b roots.vxsiren"), "<SirenPreset pitch=\"330\" mode=\"5\" lfoWave=\"2\"/>");
    writeText (folder.getChildFile ("A Warble.vxsiren"), "<SirenPreset pitch=\"196\"/>");
    writeText (folder.getChildFile ("delay.vxdelay"), "<DelayPreset/>");

    juce::Array<juce::File> listed;
    const auto lines = linesOf (panel->buildPresetMenu (listed));
    ASSERT_EQ (listed.size(), 2);
    EXPECT_EQ (listed[0].getFileName(), "A Warble.vxsiren");
    // The six fixed lines are followed by a separator, a header and the two files at indices 8 and
    // 9; "Delete Preset" comes last, at index 11.
    ASSERT_EQ (lines.size(), 12u);
    EXPECT_TRUE (lines[6].separator);
    EXPECT_TRUE (lines[7].header);
    EXPECT_EQ (lines[7].text, "Saved Presets");
    // The id is 100 plus the index in listed, so the handler must be given the array filled by the
    // same build: 101 means listed[1], "b roots".
    EXPECT_EQ (lines[8].id, 100);
    EXPECT_EQ (lines[8].text, "A Warble");
    EXPECT_EQ (lines[9].id, 101);
    EXPECT_EQ (lines[11].text, "Delete Preset");

    // A saved item is the menu's reader: every value, the engine kept.
    panel->handlePresetMenuResult (101, listed);
    EXPECT_EQ (synth().engine.load(), DubSirenSynth::engineVx1);
    EXPECT_FLOAT_EQ (synth().pitch.load(), 330.0f);
    EXPECT_EQ (synth().mode.load(), 5);
    EXPECT_EQ (synth().lfoWave.load(), 2);
    EXPECT_EQ (panel->presetButton.getButtonText(), "b roots");
    // -1 means that no VX 2 factory row matches the values any more. The tick stays on 900 because
    // VX 1 is active and its row was not touched.
    EXPECT_EQ (panel->currentPresetIndex, -1);
    EXPECT_TRUE (tickedIds() == std::vector<int> { 900 });

    // Delete asks first; the caption stays.
    panel->handlePresetMenuResult (601, listed);
    // 601 is 600 plus the index, so it is again listed[1]. The file goes only once the alert has
    // been answered.
    ASSERT_TRUE (answerAlert (vxm::presets::deleteAlertTitle, "Delete"));
    EXPECT_FALSE (listed[1].exists());
    EXPECT_EQ (panel->presetButton.getButtonText(), "b roots");
    // Building again refills the array instead of adding to it: the two entries become one.
    panel->buildPresetMenu (listed);
    EXPECT_EQ (listed.size(), 1);
}

TEST_F (SirenPresetMenuTest, SaveAndLoadGoThroughTheirDialogs)
{
    // Stands in for the file dialogs: it records each request and hands back answer, which
    // therefore has to be set before the menu item is handled.
    ScriptedChoosers choosers;
    panel->switchEngine (DubSirenSynth::engineVx2);
    panel->applyFactoryPreset (20); // ALARM: flags 5, mode 7
    // The .txt ending is chosen on purpose: the file has to appear with .vxsiren in its place.
    choosers.answer = vxm::presetFolder().getChildFile ("Alarm Copy.txt");
    panel->handlePresetMenuResult (1, {});
    // The answer arrives through the message loop, so neither the file nor the new state can be
    // checked before it has run.
    runMessages (100);
    ASSERT_EQ (choosers.made.size(), 1u);
    EXPECT_EQ (choosers.made[0].request.title, "Save Siren Preset");
    EXPECT_EQ (choosers.made[0].request.pattern, "*.vxsiren");
    EXPECT_EQ (choosers.made[0].request.folder, vxm::presetFolder());
    EXPECT_TRUE (choosers.made[0].request.saving);
    const auto saved = vxm::presetFolder().getChildFile ("Alarm Copy.vxsiren");
    ASSERT_TRUE (saved.existsAsFile());
    // Saving does not rename the current preset; only the load further down puts the file's name
    // on the button.
    EXPECT_EQ (panel->presetButton.getButtonText(), "ALARM");

    // LOAD reads the subset: the mode stays, the flags come back.
    panel->applyFactoryPreset (0);
    // Row 0 has mode 2 and ALARM has mode 7, so a mode still at 2 after the load shows that LOAD
    // left it alone.
    ASSERT_EQ (synth().mode.load(), 2);
    choosers.answer = saved;
    panel->handlePresetMenuResult (2, {});
    runMessages (100);
    ASSERT_EQ (choosers.made.size(), 2u);
    EXPECT_EQ (choosers.made[1].request.title, "Load Siren Preset");
    EXPECT_FALSE (choosers.made[1].request.saving);
    EXPECT_EQ (synth().modDestFlags.load(), 5);
    EXPECT_EQ (synth().mode.load(), 2);
    EXPECT_FLOAT_EQ (synth().tremRate.load(), 8.0f);
    EXPECT_EQ (panel->presetButton.getButtonText(), "Alarm Copy");

    // A cancelled dialog does nothing.
    choosers.answer = juce::File();
    panel->handlePresetMenuResult (2, {});
    runMessages (100);
    EXPECT_EQ (panel->presetButton.getButtonText(), "Alarm Copy");
}

// The PRESET button opens the menu at itself; its factory submenu shows both
// tables. Saved for a person to look at, dark and light.
TEST_F (SirenPresetMenuTest, PresetMenuWithItsFactorySubmenuOnScreen)
{
    writeText (vxm::presetFolder().getChildFile ("Sound System Special Mix.vxsiren"), "<SirenPreset/>");
    writeText (vxm::presetFolder().getChildFile ("Roots.vxsiren"), "<SirenPreset/>");
    for (const auto& [theme, name] : { std::pair { UiTheme::defaultDark, "dark" }, std::pair { UiTheme::creamWhite, "cream" } })
    {
        SCOPED_TRACE (name);
        HalvaneLookAndFeel::setTheme (theme);
        build();
        expand (1200, 270);
        panel->setTopLeftPosition (40, 40);
        // The panel needs a window of its own: the button has to be showing, and the menu is
        // placed by its screen position.
        panel->addToDesktop (0);
        panel->setVisible (true);
        // Menus close themselves while the program is not in front; under a
        // window manager the focus has to reach the panel first.
        panel->toFront (true);
        // Waits at most 3000 ms in steps of 10 and goes on either way; a panel that never came to
        // the front shows up in the checks below.
        for (int waited = 0; ! juce::Process::isForegroundProcess() && waited < 3000; waited += 10)
            runMessages (10);
        runMessages (50);
        ASSERT_TRUE (panel->presetButton.isEnabled());
        ASSERT_TRUE (panel->presetButton.isShowing());
        saveSirenImage (panel->createComponentSnapshot (panel->getLocalBounds()), juce::String ("siren-preset-bar-") + name);

        // Opened at the button, then down to "Factory Presets" and into it as
        // the keys do, with the pointer out of the way. The pointer's own
        // tracking may still take the highlight now and then: try again.
        juce::Desktop::getInstance().getMainMouseSource().setScreenPosition ({ 1.0f, 1.0f });
        juce::Component* submenu = nullptr;
        // Each attempt starts with no menu open, so the key presses count from the same place.
        // After five failures submenu is still null and the assertion after the loop ends the
        // test.
        for (int attempt = 0; attempt < 5 && submenu == nullptr; ++attempt)
        {
            juce::PopupMenu::dismissAllActiveMenus();
            runMessages (50);
            panel->toFront (true);
            runMessages (20);
            pressOn (panel->presetButton);
            auto* menuWindow = findMenuWindow();
            ASSERT_NE (menuWindow, nullptr);
            EXPECT_NEAR (menuWindow->getScreenX(), panel->presetButton.getScreenX(), 40);
            if (attempt == 0)
                saveMenuWindow (*menuWindow, juce::String ("siren-preset-menu-") + name);
            // The window manager may take the focus and close the menu under us.
            juce::Component::SafePointer<juce::Component> menu (menuWindow);
            // Running messages can delete the menu window. The SafePointer then turns null, so it
            // is tested again after each wait and before each key.
            runMessages (50);
            // Separators are skipped by the keys, so four steps down pass Save, Load and Reset and
            // land on "Factory Presets".
            for (int i = 0; i < 4 && menu != nullptr; ++i)
                menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
            if (menu == nullptr)
                continue;
            menu->keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
            runMessages (150);
            if (menu == nullptr)
                continue;
            auto& desktop = juce::Desktop::getInstance();
            // The submenu is a desktop window of its own with the same name "menu", told apart
            // from its parent by comparing pointers.
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (auto* c = desktop.getComponent (i); c != nullptr && c != menuWindow && c->isVisible() && c->getName() == "menu")
                    submenu = c;
        }
        ASSERT_NE (submenu, nullptr);
        saveMenuWindow (*submenu, juce::String ("siren-preset-factory-menu-") + name);
        EXPECT_GT (submenu->getHeight(), 200);
        // "VX 1" and "VX 2" in the theme's text colour, readable on light themes too.
        EXPECT_EQ (submenu->findColour (juce::PopupMenu::headerTextColourId), juce::Colour (vxm::look::palette.text));

        // The longest row name whole on the bar, in the strip and expanded.
        panel->handlePresetMenuResult (734, {});
        saveSirenImage (panel->createComponentSnapshot (panel->getLocalBounds().withHeight (40)),
                        juce::String ("siren-preset-long-name-") + name);
        // The expanded flag is set directly and the height then brought to the strip's 38 pixels,
        // so the same long name is drawn in the compact layout.
        panel->expanded = false;
        panel->setSize (1200, 38);
        saveSirenImage (panel->createComponentSnapshot (panel->getLocalBounds()),
                        juce::String ("siren-preset-long-name-compact-") + name);

        // The menus are closed and their messages run before the panel loses its window, so none
        // is left open for the next theme's panel.
        juce::PopupMenu::dismissAllActiveMenus();
        runMessages (100);
        panel->removeFromDesktop();
    }
    // The theme is shared beyond this panel, so it is put back for the tests that follow.
    HalvaneLookAndFeel::setTheme (UiTheme::defaultDark);
    EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
}
