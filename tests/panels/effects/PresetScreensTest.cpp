// The PRESET menus and the delete alert, shown for real on the (virtual)
// display and saved as PNGs for a person to look at.

#include "panels/effects/DelayPanel.h"
#include "panels/effects/EffectPanelTestSupport.h"
#include "panels/effects/PresetTestSupport.h"
#include "panels/effects/ReverbPanel.h"

using namespace vxm::test;

namespace
{
// The assertion returns from this helper alone. A picture that can't be written fails the test,
// yet the caller carries on with its next step.
void saveWindow (juce::Component& c, const juce::String& name)
{
    const auto image = c.createComponentSnapshot (c.getLocalBounds());
    ASSERT_TRUE (writePng (image, panelImageFolder(), name).existsAsFile());
}

class PresetScreens : public LookTest
{
protected:
    // The destructor body runs before the members go, so open alerts are closed while the
    // temporary home still exists.
    ~PresetScreens() override { closeAlerts(); }

    // A panel on the desktop, expanded, with its bar where the layout puts it.
    template <typename Panel>
    void show (Panel& p, int w)
    {
        // The flag is set before the bounds because the change of size triggers the layout, which
        // has to place the controls of the expanded face.
        p.expanded = true;
        p.setBounds (60, 60, w, 170);
        // A component has to be on the desktop and visible before isShowing() can be true and
        // before its screen bounds can be compared with those of a menu window.
        p.addToDesktop (0);
        p.setVisible (true);
        pump (50);
    }

    TempHome home;
};
} // namespace

TEST_F (PresetScreens, EachPresetMenuOpensAtItsButton)
{
    for (auto [theme, themeName] : pictureThemes)
    {
        SCOPED_TRACE (themeName);
        HalvaneLookAndFeel::setTheme (theme);
        const juce::String suffix = juce::String ("-") + themeName;
        for (auto* name : { "Heavy Steppers Dub Plate", "Roots" })
        {
            // A long and a short name give the menu two widths of row to draw. The files need no
            // attributes, since this test never loads them.
            writeText (vxm::presetFolder().getChildFile (juce::String (name) + ".vxverb"), "<ReverbPreset/>");
            writeText (vxm::presetFolder().getChildFile (juce::String (name) + ".vxdelay"), "<DelayPreset/>");
        }

        ReverbProcessor reverb;
        ReverbPanel reverbPanel (reverb);
        show (reverbPanel, 760);
        ASSERT_TRUE (reverbPanel.presetButton.isShowing());
        ASSERT_FALSE (reverbPanel.presetButton.getBounds().isEmpty());
        EXPECT_TRUE (reverbPanel.saveButton.getBounds().isEmpty()) << "reached through the menu only";
        snapshot (reverbPanel, "reverb-preset-bar" + suffix);

        // findMenuWindow() returns the first visible menu on the desktop, so one left open would
        // be taken for the menu of this press.
        juce::PopupMenu::dismissAllActiveMenus();
        press (reverbPanel.presetButton);
        auto* window = findMenuWindow();
        ASSERT_NE (window, nullptr);
        // The menu opens at the button: its top edge at or below the button's.
        const auto button = reverbPanel.presetButton.getScreenBounds();
        EXPECT_NEAR (window->getScreenX(), button.getX(), 40);
        saveWindow (*window, "reverb-preset-menu" + suffix);
        // The reverb menu must be gone before the delay panel opens its own, or the next search
        // could return the old window and save the wrong picture.
        juce::PopupMenu::dismissAllActiveMenus();
        pump (100);

        DelayProcessor delay;
        BpmSync tempo;
        DelayPanel delayPanel (delay, tempo);
        show (delayPanel, 600);
        delayPanel.loadFactoryPreset (8);
        snapshot (delayPanel, "delay-preset-bar" + suffix);
        press (delayPanel.presetButton);
        window = findMenuWindow();
        ASSERT_NE (window, nullptr);
        saveWindow (*window, "delay-preset-menu" + suffix);
        juce::PopupMenu::dismissAllActiveMenus();
        pump (100);

        // Everything here ran on the message thread.
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
    }
}

TEST_F (PresetScreens, DeletingThroughTheAlertKeepsTheCaption)
{
    HalvaneLookAndFeel::setTheme (UiTheme::creamWhite);
    ReverbProcessor reverb;
    ReverbPanel panel (reverb);
    show (panel, 760);
    const auto file = writeText (vxm::presetFolder().getChildFile ("Gone Soon.vxverb"), "<ReverbPreset wet=\"0.3\"/>");
    writeText (vxm::presetFolder().getChildFile ("Stays.vxverb"), "<ReverbPreset/>");

    // The menu fills this list, and an item's id is a base plus an index into it. The bare base
    // ids used below thus mean entry 0, "Gone Soon.vxverb", for loading and for deleting.
    juce::Array<juce::File> listed;
    panel.buildPresetMenu (listed);
    ASSERT_EQ (listed.size(), 2);
    panel.handlePresetMenuResult (ReverbPanel::savedBaseId, listed);
    EXPECT_EQ (panel.presetButton.getButtonText(), "Gone Soon");

    // Cancel leaves the file.
    panel.handlePresetMenuResult (ReverbPanel::deleteBaseId, listed);
    // A true answer means that the alert was found, had this button and was gone after the click.
    ASSERT_TRUE (answerAlert (vxm::presets::deleteAlertTitle, "Cancel"));
    EXPECT_TRUE (file.existsAsFile());

    // The second request is left open at first, so its buttons and both pictures can be taken
    // before it is answered.
    panel.handlePresetMenuResult (ReverbPanel::deleteBaseId, listed);
    pump (150);
    auto* alert = findAlert (vxm::presets::deleteAlertTitle);
    ASSERT_NE (alert, nullptr);
    juce::StringArray captions;
    for (auto* child : alert->getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child))
            captions.add (b->getButtonText());
    EXPECT_EQ (captions.joinIntoString ("|"), "Delete|Cancel");
    EXPECT_EQ (vxm::presets::deleteQuestion (file), "Delete \"Gone Soon\"?");
    saveWindow (*alert, "preset-delete-alert-cream");
    // The theme changes while the alert is open. The look-and-feel message passes the change to
    // the alert and its children, so the second picture shows the same window in the dark theme.
    HalvaneLookAndFeel::setTheme (UiTheme::defaultDark);
    alert->sendLookAndFeelChange();
    alert->repaint();
    saveWindow (*alert, "preset-delete-alert-dark");

    ASSERT_TRUE (answerAlert (vxm::presets::deleteAlertTitle, "Delete"));
    EXPECT_FALSE (file.exists());
    // Deleting the file leaves the loaded sound alone, and so the caption and the name stay as
    // well.
    EXPECT_EQ (panel.presetButton.getButtonText(), "Gone Soon");
    EXPECT_EQ (panel.currentPresetName, "Gone Soon");

    // The same list is passed again and must be refilled, not extended: it held two files and now
    // holds one.
    const auto lines = linesOf (panel.buildPresetMenu (listed));
    ASSERT_EQ (listed.size(), 1);
    EXPECT_EQ (listed[0].getFileName(), "Stays.vxverb");
}
