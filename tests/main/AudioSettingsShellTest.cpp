/*
 * Puts a real main component on the desktop, opens the Audio Settings window from it and checks
 * the window the user gets. The fixture carries the shared steps: showing the main window, waiting
 * until a window has stopped moving, and walking the SETTINGS popup by key presses. The first test
 * calls the menu handlers directly over two fake outputs and follows one window through hiding and
 * reopening. The second goes through the popup itself against a JACK device, once per theme, with
 * a new main component each time. Positions are compared after settle(), because the window
 * manager moves windows asynchronously.
 */
#include "main/FakeCueOutputs.h"
#include "panels/deck/DeckTestSupport.h"
#include "panels/mixer/AudioSettingsWindow.h"
#include "support/UiTestSupport.h"
#include "support/Requirements.h"

#include <gtest/gtest.h>

using namespace vxm::test;

// The Audio Settings window as the main component opens it, on the screen
// with the window manager: one test at a time.
namespace
{
class AudioSettingsShellOnScreen : public MainFixture
{
protected:
    // Menus go first, with messages pumped so that their dismissal is handled while the main
    // component still exists. A test may replace main, hence the null check.
    ~AudioSettingsShellOnScreen() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages (30);
        if (main != nullptr)
            main->removeFromDesktop();
    }

    // The size is set before the native window is created, and settle() comes last so that callers
    // start from a window at rest.
    void putOnScreen()
    {
        main->setSize (1280, 720);
        main->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        main->setTopLeftPosition (20, 20);
        main->setVisible (true);
        vxm::test::bringToFront (*main);
        settle (*main);
    }

    // Until the window manager has stopped moving the window.
    static void settle (juce::Component& window)
    {
        auto at = window.getScreenPosition();
        // Ten equal readings in a row, 10 ms apart, count as settled, and one move starts the
        // count again. The wait ends after 3000 ms in either case, without failing the test.
        for (int steady = 0, waited = 0; steady < 10 && waited < 3000; waited += 10)
        {
            pumpMessages (10);
            const auto now = window.getScreenPosition();
            steady = now == at ? steady + 1 : 0;
            at = now;
        }
    }

    // The desktop keeps its components in back-to-front order, so the last one is the front one.
    // Null when nothing is on the desktop.
    static juce::Component* frontDesktopComponent()
    {
        auto& desktop = juce::Desktop::getInstance();
        return desktop.getNumComponents() > 0 ? desktop.getComponent (desktop.getNumComponents() - 1) : nullptr;
    }

    // Opens SETTINGS at its button and takes SETUP > Audio > "Audio Device
    // Settings..." with the keys, as the performer could.
    bool chooseThroughSettingsMenu()
    {
        auto* settingsButton = dynamic_cast<juce::Button*> (main->getHeaderControl ("SETTINGS"));
        if (settingsButton == nullptr)
            return false;
        // Popups depend on focus and timing, so the whole walk is tried up to three times. A
        // window that is already there ends the loop at once.
        for (int attempt = 0; attempt < 3 && main->getAudioSettingsWindow() == nullptr; ++attempt)
        {
            vxm::test::bringToFront (*main);
            // Counted before the menu opens: the menu itself adds one desktop component and the
            // submenu a second. With 1 before, the submenu is there once the count exceeds 2.
            const int before = juce::Desktop::getInstance().getNumComponents();
            settingsButton->onClick();
            if (! pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }, 1000))
                continue;
            auto* menu = juce::Component::getCurrentlyModalComponent();
            menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));   // "Audio"
            menu->keyPressed (juce::KeyPress (juce::KeyPress::rightKey));  // its first item
            pumpMessagesUntil ([&] { return juce::Desktop::getInstance().getNumComponents() > before + 1; }, 1000);
            auto* subMenu = frontDesktopComponent();
            // When the wait above ran out, the front component can still be the menu or the main
            // window. Return would then go to the wrong component, so everything is dismissed and
            // the next attempt starts clean.
            if (subMenu == nullptr || subMenu == menu || subMenu == main.get())
            {
                juce::PopupMenu::dismissAllActiveMenus();
                pumpMessages (50);
                continue;
            }
            subMenu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            // The menu's result arrives through the message loop after the key press, so the
            // window has to be waited for.
            pumpMessagesUntil ([&] { return main->getAudioSettingsWindow() != nullptr; }, 1000);
        }
        return main->getAudioSettingsWindow() != nullptr;
    }
};
} // namespace

TEST_F (AudioSettingsShellOnScreen, BothItemsShowTheOneWindowWhichClosingOnlyHides)
{
    putOnScreen();
    auto& manager = engine().deviceManager;
    // The fake outputs have to be in place before initialise(), which picks the device to open
    // from what is installed.
    installFakeCueOutputs (manager, { "Fake Desk", "Fake Booth" });
    manager.initialise (0, 2, nullptr, true);
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);

    EXPECT_EQ (main->getAudioSettingsWindow(), nullptr) << "made on first use";
    main->settingsMenuChosen (101);
    auto* window = main->getAudioSettingsWindow();
    ASSERT_NE (window, nullptr);
    settle (*window);

    EXPECT_EQ (window->getName(), "Audio Settings");
    EXPECT_TRUE (window->isOnDesktop() && window->isVisible());
    EXPECT_TRUE (window->isAlwaysOnTop());
    EXPECT_FALSE (window->isResizable());
    EXPECT_FALSE (window->isUsingNativeTitleBar());
    EXPECT_NE (window->getCloseButton(), nullptr);
    EXPECT_EQ (window->getMinimiseButton(), nullptr);
    EXPECT_EQ (window->getMaximiseButton(), nullptr);
    auto& content = window->getSettings();
    EXPECT_EQ (window->getContentComponent(), &content);
    EXPECT_EQ (content.getWidth(), 560);
    EXPECT_EQ (content.getHeight(), 552);
    // The content keeps its exact 560 x 552, and the window grows around it by its border.
    EXPECT_EQ (window->getHeight(), 552 + window->getContentComponentBorder().getTopAndBottom()) << "content plus title bar";
    EXPECT_EQ (window->getWidth(), 560 + window->getContentComponentBorder().getLeftAndRight());
    EXPECT_EQ (&content.deviceManager, &manager) << "on the engine's device manager";
    EXPECT_EQ (content.outputDeviceBox.getText(), "Fake Desk");

    // Again, and from the AUDIO menu: the same window, in front.
    main->settingsMenuChosen (101);
    EXPECT_EQ (main->getAudioSettingsWindow(), window);
    main->toFront (false);
    main->audioMenuChosen (1);
    EXPECT_EQ (main->getAudioSettingsWindow(), window);
    EXPECT_EQ (frontDesktopComponent(), window) << "brought to the front";

    // Moved, changed, closed by its button: hidden, and back as it was.
    window->setTopLeftPosition (140, 90);
    settle (*window);
    // Read back after settling instead of assuming 140, 90, since the window manager may place the
    // window elsewhere.
    const auto position = window->getScreenPosition();
    // Id 2 is the second output. The synchronous notification switches the device before the next
    // line looks at it.
    content.outputDeviceBox.setSelectedId (2, juce::sendNotificationSync);
    ASSERT_EQ (manager.getCurrentAudioDevice()->getName(), "Fake Booth");
    // triggerClick() posts the click, so the window hides a little later and the check has to pump
    // messages.
    window->getCloseButton()->triggerClick();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! window->isVisible(); }));
    EXPECT_EQ (main->getAudioSettingsWindow(), window) << "closing does not destroy it";

    // While hidden it keeps following the device manager.
    auto setup = manager.getAudioDeviceSetup();
    setup.sampleRate = 44100.0;
    manager.setAudioDeviceSetup (setup, true);
    // The device manager announces changes asynchronously. This lets the hidden content receive
    // the new rate before the window is shown again.
    pumpMessages (30);

    main->audioMenuChosen (1);
    EXPECT_TRUE (window->isVisible());
    settle (*window);
    EXPECT_EQ (window->getScreenPosition(), position);
    EXPECT_EQ (content.outputDeviceBox.getText(), "Fake Booth");
    EXPECT_EQ (content.sampleRateBox.getText(), "44100 Hz");
}

// On the JACK server, opened through the SETTINGS menu, in a dark theme and in Cream White.
TEST_F (AudioSettingsShellOnScreen, ThroughTheSettingsMenuShowingTheJackDevice)
{
    const std::pair<int, const char*> themes[] { { UiTheme::defaultDark, "dark" }, { UiTheme::creamWhite, "cream" } };
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getParentDirectory().getChildFile ("main-images");
    for (auto [theme, name] : themes)
    {
        SCOPED_TRACE (name);
        // The old component goes before the new one is made, so two engines never exist side by
        // side in this loop.
        main.reset();
        main = std::make_unique<MainComponent>();
        auto& manager = engine().deviceManager;
        manager.initialise (0, 2, nullptr, false);
        manager.setCurrentAudioDeviceType ("JACK", true);
        auto* device = manager.getCurrentAudioDevice();
        // Choosing the JACK type can leave no device or another type in use, so both are checked
        // before anything is expected of the window.
        if (device == nullptr || manager.getCurrentAudioDeviceType() != "JACK")
            VXM_SKIP_OR_FAIL_IN_CI ("no JACK server");
        const auto deviceName = device->getName();

        HalvaneLookAndFeel::setTheme (theme);
        putOnScreen();
        ASSERT_TRUE (chooseThroughSettingsMenu());
        auto* window = main->getAudioSettingsWindow();
        settle (*window);
        auto& content = window->getSettings();

        EXPECT_TRUE (content.outputDeviceBox.getNumItems() > 0);
        EXPECT_EQ (content.outputDeviceBox.getText(), deviceName) << "listed and selected";
        EXPECT_FALSE (content.sampleRateBox.getText().isEmpty());
        EXPECT_FALSE (content.bufferSizeBox.getText().isEmpty());
        EXPECT_FALSE (content.outputChannelsBox.getText().isEmpty());
        EXPECT_TRUE (content.getErrorText().isEmpty());

        writePng (window->createComponentSnapshot (window->getLocalBounds()), folder,
                  juce::String ("audio-settings-jack-") + name);

        // The device is released before the next turn opens it again from another engine.
        manager.closeAudioDevice();
        main->removeFromDesktop();
    }
}
