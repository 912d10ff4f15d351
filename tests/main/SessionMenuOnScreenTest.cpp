/*
 * Runs the whole application in a real window and drives session handling from its header: save,
 * load, reset, and save before quitting. The fixture gets past the welcome screen. A test then
 * triggers an action, answers the fake chooser or dialog that it opened, and checks the files on
 * disk and the engine's values. The action has to come before its answer. One test also writes a
 * picture of the open menu in two themes.
 */
#include "app/StartupTestSupport.h"
#include "look/LookTestSupport.h"
#include "persistence/SessionFile.h"
#include "support/FakeServices.h"
#include "support/Fixtures.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

using namespace vxm::test;

namespace
{
// The condition is tried before each 10 ms of pumping and once more after the last, so a change in
// the final step still counts. With maxMs 0 it is tried once and nothing is pumped.
template <typename Done>
bool pumpUntil (Done done, int maxMs)
{
    for (int waited = 0; waited < maxMs; waited += 10)
    {
        if (done())
            return true;
        pumpMessages (10);
    }
    return done();
}

// The whole application after "FULL CONTROL", on the screen, with the
// desktop's dialogs answered by the test.
class SessionOnScreen : public ::testing::Test
{
protected:
    SessionOnScreen()
    {
        running.choose ("FULL CONTROL");
        for (int waited = 0; running.window()->getWelcomeScreen() != nullptr && waited < 3000; waited += 10)
            pumpMessages (10);
    }

    ~SessionOnScreen() override
    {
        // This body runs before the members are destroyed, so a menu still open is closed while
        // its window stands.
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages (50);
        HalvaneLookAndFeel::setTheme (UiTheme::defaultDark);
    }

    MainComponent& main() { return *running.window()->getMainComponent(); }

    // Members are built from top to bottom and destroyed in reverse, so the fakes and the look
    // guard are in place before the application starts and outlive it.
    FakeDialogs dialogs;
    FakeFileChooser chooser;
    LookStateGuard look;
    RunningApp running;
    TempFolder folder;
};
} // namespace

TEST_F (SessionOnScreen, SessionMenuInBothThemesAndSaveLoadInitThroughTheHeader)
{
    auto* session = dynamic_cast<juce::Button*> (main().getHeaderControl ("SESSION"));
    if (session == nullptr)
        session = dynamic_cast<juce::Button*> (main().findChildWithID ("SESSION"));
    juce::Button* init = nullptr;
    for (auto* c : main().getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (c))
        {
            if (b->getButtonText() == "SESSION")
                session = b;
            if (b->getButtonText() == "INIT")
                init = b;
        }
    ASSERT_NE (session, nullptr);
    ASSERT_NE (init, nullptr);
    EXPECT_TRUE (session->isShowing());
    EXPECT_TRUE (init->isShowing());

    // Save through the header's menu with the chooser answered.
    const auto saved = folder.file ("Live Set");
    main().sessionMenuChosen (1);
    ASSERT_FALSE (chooser.opened.empty());
    ASSERT_TRUE (chooser.choose ({ saved }));
    const auto written = folder.file ("Live Set.vxm");
    ASSERT_TRUE (written.existsAsFile());
    EXPECT_TRUE (vxm::session::mappingFileFor (written).existsAsFile());

    const std::pair<int, const char*> themes[] = { { UiTheme::defaultDark, "dark" }, { UiTheme::creamWhite, "cream" } };
    const auto images = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getParentDirectory().getChildFile ("main-images");
    auto& top = *running.window();
    for (auto [theme, name] : themes)
    {
        SCOPED_TRACE (name);
        HalvaneLookAndFeel::setTheme (theme);
        top.repaint();
        // The SafePointer turns null if the menu closes again during the last 100 ms of pumping,
        // and the loop then opens it anew, three tries in all.
        juce::Component::SafePointer<juce::Component> menuWindow;
        for (int attempt = 0; attempt < 3 && menuWindow == nullptr; ++attempt)
        {
            vxm::test::bringToFront (top);
            session->onClick();
            pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }, 1000);
            menuWindow = juce::Component::getCurrentlyModalComponent();
            pumpMessages (100);
        }
        ASSERT_NE (menuWindow, nullptr);
        auto image = top.createComponentSnapshot (top.getLocalBounds());
        {
            juce::Graphics g (image);
            // The menu is a window of its own, so it is drawn in at its offset: a menu at (300,
            // 90) over a window at (100, 50) lands at (200, 40).
            const auto at = menuWindow->getScreenPosition() - top.getScreenPosition();
            g.drawImageAt (menuWindow->createComponentSnapshot (menuWindow->getLocalBounds()), at.x, at.y);
        }
        writePng (image, images, juce::String ("session-menu-") + name);
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages (50);
    }

    // Load it back through the menu's load item.
    main().getEngine().masterVolume.store (0.25f);
    main().sessionMenuChosen (2);
    EXPECT_EQ (chooser.opened.back().request.title, "Load Session");
    ASSERT_TRUE (chooser.choose ({ written }));
    EXPECT_FLOAT_EQ (main().getEngine().masterVolume.load(), 1.0f);

    // INIT asks first.
    ASSERT_TRUE (init->onClick != nullptr);
    init->onClick();
    ASSERT_FALSE (dialogs.shown.empty());
    EXPECT_EQ (dialogs.shown.back().box.title, "Reset to Defaults?");
    // Set while the question is still open, so the 1.0 below shows that the reset happens on the
    // answer and not on the click.
    main().getEngine().masterVolume.store (0.25f);
    ASSERT_TRUE (dialogs.answer ("Reset Everything"));
    EXPECT_FLOAT_EQ (main().getEngine().masterVolume.load(), 1.0f);
}

TEST_F (SessionOnScreen, QuitThenSaveIntoAPlaceThatCannotBeWrittenKeepsRunning)
{
    bool quit = false;
    main().promptSaveSessionThenQuit ([&] { quit = true; });
    ASSERT_TRUE (dialogs.answer ("Save"));
    // A file stands where the folder would have to be, so the save fails and the quit callback
    // must not run.
    const auto blocker = folder.file ("blocker");
    blocker.replaceWithText ("x");
    ASSERT_TRUE (chooser.choose ({ blocker.getChildFile ("set.vxm") }));
    EXPECT_FALSE (quit);
    ASSERT_FALSE (dialogs.shown.empty());
    EXPECT_EQ (dialogs.shown.back().box.title, "Session Not Saved");
    EXPECT_NE (running.window(), nullptr);

    // A save that works quits, leaving the set-up behind as the last session.
    main().promptSaveSessionThenQuit ([&] { quit = true; });
    ASSERT_TRUE (dialogs.answer ("Save"));
    ASSERT_TRUE (chooser.choose ({ folder.file ("ok.vxm") }));
    EXPECT_TRUE (quit);
    EXPECT_TRUE (MainComponent::getLastSessionFile().existsAsFile());
}
