/*
 * Starts the application inside the test process and follows its window from the mode chooser to
 * the full or compact layout, and on to quitting. Much of the start-up is posted or timed, so the
 * tests check the state right after a choice, pump messages for a set time, then check again; the
 * order of these steps is part of what is tested. The last tests cover an unreadable settings file
 * and the look that the main component installs and takes away.
 */
#include "app/StartupTestSupport.h"
#include "persistence/SettingsFile.h"
#include "support/FakeServices.h"

using vxm::test::pumpMessages;
using vxm::test::RunningApp;

namespace
{
// Works out the size from the displays of the machine running the test, so the expectations hold
// on screens of different sizes.
juce::Point<int> expectedInitialSize()
{
    return MainWindow::initialSize (juce::Desktop::getInstance().getDisplays().displays);
}

// The upper limit is 3840 by 2160 in both modes; only the minimum changes with the mode. The null
// check returns from this helper alone, so the calling test goes on after it fails.
void expectMinimumSize (MainWindow& window, int w, int h)
{
    auto* constrainer = window.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), w);
    EXPECT_EQ (constrainer->getMinimumHeight(), h);
    EXPECT_EQ (constrainer->getMaximumWidth(), 3840);
    EXPECT_EQ (constrainer->getMaximumHeight(), 2160);
}
} // namespace

TEST (StartupApp, ChooserFadesInOverTheWindowAtItsComputedSize)
{
    RunningApp running;
    auto& window = *running.window();
    const auto size = expectedInitialSize();

    EXPECT_EQ (window.getName(), "Vexmoor");
    EXPECT_EQ (window.getWidth(), size.x);
    EXPECT_EQ (window.getHeight(), size.y);
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_TRUE (window.isVisible());
    expectMinimumSize (window, size.x, size.y);

    // Nothing runs behind the chooser yet.
    auto* main = window.getMainComponent();
    ASSERT_NE (main, nullptr);
    EXPECT_FALSE (main->isShowing());
    // The main component already exists at this point, but it must not have opened an audio device
    // before a mode is chosen.
    EXPECT_EQ (main->getEngine().deviceManager.getCurrentAudioDevice(), nullptr);

    auto* chooser = window.getWelcomeScreen();
    ASSERT_NE (chooser, nullptr);
    // The chooser sits inside a separate content component, so the main component is not yet the
    // window's content.
    EXPECT_NE (window.getContentComponent(), main);
    EXPECT_EQ (chooser->getParentComponent(), window.getContentComponent());
    EXPECT_EQ (chooser->getBounds(), juce::Rectangle<int> (0, 0, size.x, size.y));
    // Must be read before any messages are pumped, while the fade has hardly begun.
    EXPECT_LT (chooser->getAlpha(), 0.5f) << "starts transparent";

    // Longer than the 800 ms fade, so the alpha must have reached its end value exactly.
    pumpMessages (1000);
    EXPECT_FLOAT_EQ (chooser->getAlpha(), 1.0f) << "faded in within 800 ms";
    EXPECT_GT (chooser->getTicks(), 0) << "its own animation runs";

    const auto shot = running.snapshot();
    EXPECT_EQ (shot.getWidth(), size.x);
    vxm::test::saveScreenshot (shot, "chooser");
}

TEST (StartupApp, FullControlShowsMainComponentStartsAudioAndDropsChooser)
{
    RunningApp running;
    auto& window = *running.window();
    const auto size = expectedInitialSize();
    pumpMessages (900);
    // Read once the window manager has framed and placed the window.
    const auto before = window.getBounds();

    running.choose ("FULL CONTROL");

    auto* main = window.getMainComponent();
    EXPECT_EQ (window.getContentComponent(), main);
    // Holds only because no messages have been pumped since the choice; the posted audio start has
    // not had its turn.
    EXPECT_EQ (main->getEngine().sourcePlayer.getCurrentSource(), nullptr) << "the audio start is posted, not run in the click";
    EXPECT_EQ (window.getBounds(), before);
    EXPECT_EQ (main->getBounds().getWidth(), size.x);
    expectMinimumSize (window, size.x, size.y);

    // Gone from the screen at once, deleted only later.
    auto* chooser = window.getWelcomeScreen();
    // The window still owns the chooser here, although it has no parent any more. Deletion comes
    // later, so the click that made the choice does not destroy the component it came through.
    ASSERT_NE (chooser, nullptr);
    EXPECT_FALSE (chooser->isShowing());
    EXPECT_EQ (chooser->getParentComponent(), nullptr);

    pumpMessages (100);
    // A device can be expected only where the JACK server offers an output. The engine is
    // connected as the source with or without one, so the next check has no condition.
    if (vxm::test::jackHasOutputDevice())
        EXPECT_NE (main->getEngine().deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (main->getEngine().sourcePlayer.getCurrentSource(), &main->getEngine());
    EXPECT_FALSE (window.isAlwaysOnTop());

    // With the 100 ms pumped above this makes 800 ms since the choice, past the 650 ms at which
    // the chooser is deleted.
    pumpMessages (700);
    EXPECT_EQ (window.getWelcomeScreen(), nullptr) << "deleted 650 ms after the choice";
    vxm::test::saveScreenshot (running.snapshot(), "full-control");
}

TEST (StartupApp, CompactPlayerShrinksTheWindowAndLeavesToTheFullMinimum)
{
    RunningApp running;
    auto& window = *running.window();
    const auto size = expectedInitialSize();
    // Taken before the choice, because the compact window must keep this top left corner and the
    // full window must come back to it.
    const auto position = window.getPosition();

    running.choose ("COMPACT PLAYER");

    EXPECT_EQ (window.getContentComponent(), window.getMainComponent());
    // 278 is the compact height without the crossover pads and the playlist.
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (position.x, position.y, 470, 278));
    EXPECT_EQ (window.getMainComponent()->getWidth(), 470);
    EXPECT_EQ (window.getMainComponent()->getHeight(), 278);
    expectMinimumSize (window, 470, 278);
    EXPECT_FALSE (window.isAlwaysOnTop()) << "the compact hook follows the audio start";

    // The posted audio start ran the compact hook.
    pumpMessages (100);
    EXPECT_TRUE (window.isAlwaysOnTop());
    EXPECT_EQ (window.getName(), "");
    // The window was already compact when the hook ran, so the saved bounds must hold the full
    // size from before the choice, not 470 by 278.
    EXPECT_EQ (window.getSavedFullBounds(), juce::Rectangle<int> (position.x, position.y, size.x, size.y));
    vxm::test::saveScreenshot (running.snapshot(), "compact-player");

    pumpMessages (700);
    EXPECT_EQ (window.getWelcomeScreen(), nullptr);

    // Leaving compact mode takes effect within the call, so the checks follow without pumping. The
    // minimum size must grow back along with the bounds.
    window.getMainComponent()->setCompactMode (false);
    EXPECT_FALSE (window.isAlwaysOnTop());
    EXPECT_EQ (window.getName(), "Vexmoor");
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (position.x, position.y, size.x, size.y));
    expectMinimumSize (window, size.x, size.y);
}

TEST (StartupApp, CompactRoundTripRestoresTheFullWindowExactly)
{
    RunningApp running;
    auto& window = *running.window();
    running.choose ("FULL CONTROL");
    pumpMessages (100);

    // Differs from the starting size by 60 and 40 pixels, so a return to the computed size instead
    // of the saved bounds would show.
    const juce::Rectangle<int> full (37, 21, window.getWidth() + 60, window.getHeight() + 40);
    window.setBounds (full);
    auto* main = window.getMainComponent();

    main->setCompactMode (true);
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (37, 21, 470, 278));
    EXPECT_TRUE (window.isAlwaysOnTop());

    // Entering again from the compact size keeps the full bounds saved first.
    main->setCompactMode (true);
    // Had the second call saved the current bounds, 470 by 278 would have replaced the full size
    // and the way back would be lost.
    EXPECT_EQ (window.getSavedFullBounds(), full);

    main->setCompactMode (false);
    EXPECT_EQ (window.getBounds(), full);
    EXPECT_EQ (window.getName(), "Vexmoor");
    EXPECT_FALSE (window.isAlwaysOnTop());
}

TEST (StartupApp, QuitWhileChoosingQuitsAtOnceAndWritesNoSettings)
{
    RunningApp running;
    auto& window = *running.window();

    // Requests are only counted here and the application stays up, which lets one test try three
    // ways of quitting in turn.
    window.closeButtonPressed();
    EXPECT_EQ (running.quitRequests, 1);

    window.userTriedToCloseWindow();
    running.app->systemRequestedQuit();
    EXPECT_EQ (running.quitRequests, 3) << "every way of quitting goes through the window";

    // Shut down by hand so that the check for a settings file comes after the teardown, which is
    // when settings could still be written.
    running.shutdown();
    EXPECT_FALSE (vxm::settings::file().exists());
    EXPECT_EQ (dynamic_cast<HalvaneLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr)
        << "no look-and-feel of ours is left installed";
}

TEST (StartupApp, UnusableSettingsFileStillStartsAndIsKeptAside)
{
    const juce::String garbage ("uiTheme = Carbon; this never was XML");
    // Must exist before the application starts, since the message about the settings file is shown
    // during start-up.
    vxm::test::FakeDialogs dialogs;
    RunningApp running (garbage);
    ASSERT_EQ (dialogs.shown.size(), 1u) << "the performer is told at start";
    EXPECT_TRUE (dialogs.shown[0].box.message.contains ("settings.unreadable.xml")) << dialogs.shown[0].box.message;

    running.choose ("FULL CONTROL");
    pumpMessages (100);
    auto* main = running.window()->getMainComponent();
    EXPECT_EQ (running.window()->getContentComponent(), main);

    // The checks above need no audio; those below compare the stored device name with an open
    // device.
    if (! vxm::test::jackHasOutputDevice())
        VXM_SKIP_OR_FAIL_IN_CI ("no JACK server running");

    auto* device = main->getEngine().deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    // Copied now, because the device does not outlive the shutdown below.
    const auto name = device->getName();

    // Teardown writes the device back without losing the broken file.
    running.shutdown();
    // The settings file is valid again and holds the device, while the broken text survives
    // unchanged in the sibling file.
    auto xml = vxm::settings::read();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("audioOutputDevice"), name);
    EXPECT_GT (xml->getIntAttribute ("audioBufferSize"), 0);
    EXPECT_EQ (vxm::settings::file().getSiblingFile ("settings.unreadable.xml").loadFileAsString(), garbage);
}

TEST (StartupMainComponent, InstallsItsLookAndRestoresTheStoredTheme)
{
    vxm::test::TempHome home;
    vxm::test::writeSettingsText ("<VexmoorSettings uiTheme=\"Carbon\" knobRingAmber=\"1\"/>");
    // Cleared first, so that a true value later can only come from the stored attribute.
    vxm::look::knobRingAmber = false;
    {
        auto main = std::make_unique<MainComponent>();   // the engine is too large for the stack
        EXPECT_NE (dynamic_cast<HalvaneLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
        EXPECT_EQ (vxm::look::currentThemeId, UiTheme::carbon);
        EXPECT_TRUE (vxm::look::knobRingAmber);
    }
    // The main component was destroyed at the end of the block, and the default look must have
    // been reset with it.
    EXPECT_EQ (dynamic_cast<HalvaneLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr)
        << "nothing points at the destroyed look-and-feel";
}
