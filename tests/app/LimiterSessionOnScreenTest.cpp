#include "app/EndToEndSupport.h"
#include "app/ProgramOnScreen.h"
#include "main/MainComponent.h"
#include "persistence/AppFolders.h"

#include "support/Requirements.h"

#include <gtest/gtest.h>

// Xlib's macros stay out of every header above.
#include "app/XClient.h"

#include <X11/keysym.h>

// The built program as a new performer tries it: HARD chosen in the MASTER
// drawer, the session saved, the program closed and started again, then
// "Load Last Session". The drawer must show what the limiter runs.

using namespace vxm::test::e2e;

namespace
{
class Hand
{
public:
    Hand (vxm::test::XClient& xc, RunningProgram& p) : x (xc), program (p) {}

    // The pointer rests off the window after each click: no tooltip where the next lands.
    void clickOn (const Shown& s)
    {
        x.click (0, s.bounds.getCentreX(), s.bounds.getCentreY());
        sleepMs (80);
        x.moveTo (3, 1077);
    }

    // Pressed once it stands still (drawers slide), again while nothing came of it.
    bool clickUntil (const std::function<bool (const Shown&)>& wanted, const std::function<bool()>& done)
    {
        for (int attempt = 0; attempt < 4; ++attempt)
        {
            const auto first = program.waitFor (wanted, 4000);
            if (! first)
                return false;
            sleepMs (300);
            const auto still = program.waitFor (wanted, 500);
            if (! still || still->bounds != first->bounds)
                continue;
            clickOn (*still);
            for (int waited = 0; waited < 2500; waited += 100, sleepMs (100))
                if (done())
                    return true;
        }
        return false;
    }

    bool shows (const std::function<bool (const Shown&)>& wanted) { return program.waitFor (wanted, 1).has_value(); }
    bool lit (const juce::String& title) { return shows ([&] (const Shown& s) { return titled (title) (s) && s.on; }); }

    static std::function<bool (const Shown&)> header (const juce::String& title)
    {
        return [title] (const Shown& s) { return s.id == "header" && s.title == title; };
    }

    // A SESSION menu item, taken with Return under the resting pointer.
    bool fromSessionMenu (const juce::String& item)
    {
        const auto isItem = [item] (const Shown& s) { return s.type.contains ("PopupMenu") && s.title.startsWith (item); };
        if (! clickUntil (header ("SESSION"), [&] { return shows (isItem); }))
            return false;
        const auto found = program.waitFor (isItem, 2000);
        if (! found)
            return false;
        x.moveTo (found->bounds.getCentreX(), found->bounds.getCentreY());
        sleepMs (300);
        x.pressKey (XK_Return);
        return program.gone ([] (const Shown& s) { return s.type.contains ("PopupMenu"); }, 3000);
    }

    bool enterFullControl()
    {
        const auto card = program.waitFor (titled ("FULL CONTROL"), 15000);
        if (! card)
            return false;
        sleepMs (1000); // past the fade-in
        clickOn (*card);
        if (! program.waitFor (titled ("2 DECKS"), 10000))
            return false;
        sleepMs (MainComponent::clickDelayMs + 700);
        return true;
    }

    bool openMaster() { return clickUntil (header ("MASTER"), [&] { return shows (titled ("HARD")); }); }
    // The drawer covers MASTER: a press beside it closes it.
    bool closeMaster()
    {
        for (int attempt = 0; attempt < 4 && shows (titled ("HARD")); ++attempt)
        {
            if (const auto spot = bareHeaderSpot (program))
                x.click (0, spot->x, spot->y);
            program.gone (titled ("HARD"), 2500);
        }
        return ! shows (titled ("HARD"));
    }

    // Closed with the window's close button, not saving: the last session is left behind.
    bool quit()
    {
        const Window window = x.findChildWindow ("Vexmoor");
        if (window == 0)
            return false;
        x.requestClose (window);
        const auto dontSave = program.waitFor (titled ("Don't Save"), 10000);
        if (! dontSave)
            return false;
        clickOn (*dontSave);
        return program.app.waitForProcessToFinish (20000) && program.app.getExitCode() == 0;
    }

    vxm::test::XClient& x;
    RunningProgram& program;
};
} // namespace

using LimiterSessionOnScreen = ProgramOnScreen;

TEST_F (LimiterSessionOnScreen, HardComesBackLitFromTheLastSession)
{
    const auto session = vxm::documentsFolder().getChildFile ("Hard.vxm");
    const auto lastSession = MainComponent::getLastSessionFile();
    work.file ("answers1.txt").replaceWithText (session.getFullPathName() + "\n");
    work.file ("answers2.txt").replaceWithText ({});

    // First run: HARD, saved, closed.
    {
        RunningProgram program (work.file ("probe1.txt"), work.file ("answers1.txt"));
        ASSERT_TRUE (program.started);
        Hand hand (x, program);
        ASSERT_TRUE (hand.enterFullControl()) << "no main window";
        ASSERT_TRUE (hand.openMaster()) << "no MASTER drawer";
        ASSERT_TRUE (hand.clickUntil (titled ("HARD"), [&] { return hand.lit ("HARD"); })) << "HARD did not light";
        ASSERT_TRUE (hand.shows (titled ("-2.0 dB")));
        ASSERT_TRUE (hand.closeMaster());
        ASSERT_TRUE (hand.fromSessionMenu ("Save Session"));
        for (int i = 0; i < 50 && ! session.existsAsFile(); ++i)
            sleepMs (100);
        ASSERT_TRUE (session.existsAsFile()) << "the session was not saved";
        ASSERT_TRUE (hand.quit()) << "the first run did not end cleanly";
    }
    ASSERT_TRUE (lastSession.existsAsFile());

    // Second run: the drawer opened on the defaults, then the last session.
    RunningProgram program (work.file ("probe2.txt"), work.file ("answers2.txt"));
    ASSERT_TRUE (program.started);
    Hand hand (x, program);
    ASSERT_TRUE (hand.enterFullControl()) << "no main window";
    ASSERT_TRUE (hand.openMaster());
    EXPECT_FALSE (hand.lit ("HARD"));
    ASSERT_TRUE (hand.closeMaster());
    ASSERT_TRUE (hand.fromSessionMenu ("Load Last Session"));
    ASSERT_TRUE (hand.openMaster());
    sleepMs (500);

    // CEILING, ATTACK and RELEASE read HARD's values, and HARD alone is lit.
    for (const auto* text : { "-2.0 dB", "0.5 ms", "60 ms" })
        EXPECT_TRUE (hand.shows (titled (text))) << text;
    EXPECT_TRUE (hand.lit ("HARD"));
    EXPECT_FALSE (hand.lit ("SOFT"));
    EXPECT_FALSE (hand.lit ("MEDIUM"));

    if (const auto main = program.waitFor (ofType ("MainComponent"), 1000))
    {
        const auto shot = x.capture (x.rootWindow());
        if (shot.isValid())
            vxm::test::writePng (shot.getClippedImage (main->bounds),
                                 juce::File (VEXMOOR_APP_PATH).getParentDirectory().getChildFile ("tests/e2e-images"),
                                 "master-drawer-hard-from-last-session");
    }
    ASSERT_TRUE (hand.closeMaster());
    EXPECT_TRUE (hand.quit()) << "the second run did not end cleanly";
}
