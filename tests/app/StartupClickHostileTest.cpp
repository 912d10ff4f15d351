// The built program started again and again with a fresh home folder while
// the mode cards are clicked at random moments of its start-up, from the
// moment its window appears: it must never crash, and must end cleanly from
// the close button. Built with the address and undefined-behaviour
// sanitizers by scripts/test, where any fault they see fails the run.

#include "app/MainWindow.h"
#include "app/StartupTestSupport.h"

#include "support/Requirements.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Xlib's macros stay out of every header above.
#include "app/XClient.h"

extern char** environ;

namespace
{
// The program as a child process whose output goes to a file and whose end
// (exit code or signal) is read exactly.
class AppProcess
{
public:
    explicit AppProcess (const juce::File& log)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        const auto path = log.getFullPathName().toStdString();
        posix_spawn_file_actions_addopen (&actions, 1, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        std::string program (VEXMOOR_APP_PATH);
        char* argv[] = { program.data(), nullptr };
        if (posix_spawn (&pid, program.c_str(), &actions, nullptr, argv, environ) != 0)
            pid = 0;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~AppProcess()
    {
        if (isRunning())
        {
            kill (pid, SIGKILL);
            waitpid (pid, &status, 0);
        }
    }

    bool started() const noexcept { return pid > 0; }

    bool isRunning()
    {
        if (pid <= 0 || ended)
            return false;
        if (waitpid (pid, &status, WNOHANG) == pid)
            ended = true;
        return ! ended;
    }

    bool waitForEnd (int ms)
    {
        for (int waited = 0; waited < ms && isRunning(); waited += 20)
            juce::Thread::sleep (20);
        return ! isRunning();
    }

    juce::String describeEnd() const
    {
        if (! ended)
            return "still running";
        if (WIFSIGNALED (status))
            return "killed by signal " + juce::String (WTERMSIG (status));
        return "exit code " + juce::String (WEXITSTATUS (status));
    }

    bool endedCleanly() const { return ended && WIFEXITED (status) && WEXITSTATUS (status) == 0; }

private:
    pid_t pid = 0;
    int status = 0;
    bool ended = false;
};

// Where the two cards are on a chooser of a size, laid out by the chooser itself.
struct Cards
{
    juce::Rectangle<int> fullControl, compact;
};

Cards cardsFor (juce::Rectangle<int> area)
{
    WelcomeScreen chooser;
    chooser.setSize (area.getWidth(), area.getHeight());
    auto* full = vxm::test::findCard (chooser, "FULL CONTROL");
    auto* compact = vxm::test::findCard (chooser, "COMPACT PLAYER");
    if (full == nullptr || compact == nullptr)
        return {};
    return { full->getBounds(), compact->getBounds() };
}

bool sanitizerSpoke (const juce::String& output)
{
    return output.contains ("AddressSanitizer") || output.contains ("runtime error")
        || output.contains ("LeakSanitizer") || output.containsIgnoreCase ("segmentation fault");
}
} // namespace

TEST (HostileStartup, CardsClickedAtRandomMomentsOfTheStartUp)
{
    if (std::getenv ("DISPLAY") == nullptr)
        VXM_SKIP_OR_FAIL_IN_CI ("no display");
    vxm::test::XClient x;
    ASSERT_TRUE (x.isOpen());
    // The sanitizer run of the test script is where this must run.
    const bool sanitized = std::getenv ("VEXMOOR_SANITIZED") != nullptr;
    if (! x.canClick())
    {
        if (sanitized)
            FAIL() << "no XTest library (libxtst6) to click with";
        VXM_SKIP_OR_FAIL_IN_CI ("no XTest library (libxtst6) to click with");
    }

    // Slower under the sanitizers: more patience, fewer starts, so the run
    // stays within a couple of minutes.
    const int patienceMs = sanitized ? 40000 : 15000;
    const int starts = sanitized ? 8 : 10;
    const auto seed = juce::Time::currentTimeMillis();
    SCOPED_TRACE ("seed " + juce::String (seed).toStdString());
    juce::Random random (seed);

    for (int run = 0; run < starts; ++run)
    {
        SCOPED_TRACE ("start " + std::to_string (run));
        vxm::test::TempHome home;
        const auto log = home.home().getChildFile ("vexmoor-output.txt");
        AppProcess app (log);
        ASSERT_TRUE (app.started());

        // The first click as soon as the window shows on the first start (the
        // chooser is still transparent then), later ones up to the end of the fade-in.
        Window window = 0;
        for (int waited = 0; window == 0 && app.isRunning() && waited < patienceMs; waited += 5)
        {
            juce::Thread::sleep (5);
            window = x.findChildWindow ("Vexmoor");
        }
        ASSERT_NE (window, 0u) << "no window: " << app.describeEnd() << "\n" << log.loadFileAsString();

        int delay = run == 0 ? 0 : random.nextInt (900);
        juce::StringArray clicks;
        // The compact player makes a new window (the always-on-top one), without a title.
        const auto currentWindow = [&x, &window]
        {
            if (auto w = x.findChildWindow (nullptr))
                window = w;
            return window;
        };

        for (int i = 0; i < 4 && app.isRunning(); ++i)
        {
            juce::Thread::sleep (delay);
            // A window found as it was made may be gone or not yet mapped a
            // moment later: look again until one shows.
            auto area = x.size (currentWindow());
            for (int waited = 0; area.isEmpty() && app.isRunning() && waited < patienceMs; waited += 10)
            {
                juce::Thread::sleep (10);
                area = x.size (currentWindow());
            }
            if (area.isEmpty())
                break;
            const auto cards = cardsFor (area);
            const bool compact = random.nextBool();
            const auto card = (compact ? cards.compact : cards.fullControl).reduced (20);
            x.click (window, card.getX() + random.nextInt (juce::jmax (1, card.getWidth())),
                     card.getY() + random.nextInt (juce::jmax (1, card.getHeight())));
            clicks.add (juce::String (delay) + (compact ? " ms compact" : " ms full"));
            delay = 50 + random.nextInt (700);
        }

        // A card took the click: the chooser (a black page around its logo and
        // cards) makes way for the main component, whose panels are never pure
        // black, full size or as the compact player. A busy program (the
        // sanitizers, a loaded machine) may take a while.
        const auto chooserShows = [&x, &currentWindow]
        {
            const auto shot = x.capture (currentWindow());
            int black = 0, all = 0;
            for (int py = 0; py < shot.getHeight(); py += 3)
                for (int px = 0; px < shot.getWidth(); px += 3)
                {
                    const auto c = shot.getPixelAt (px, py);
                    black += (c.getRed() <= 3 && c.getGreen() <= 3 && c.getBlue() <= 3) ? 1 : 0;
                    ++all;
                }
            return all > 0 && black * 10 >= all * 6;
        };
        bool chooserUp = true;
        for (int waited = 0; chooserUp && app.isRunning() && waited < patienceMs; waited += 250)
        {
            juce::Thread::sleep (250);
            chooserUp = chooserShows();
        }
        EXPECT_FALSE (chooserUp) << "the chooser is still up after clicks " << clicks.joinIntoString (", ");

        // Long enough for the audio start posted by the choice to run.
        juce::Thread::sleep (1000);
        ASSERT_TRUE (app.isRunning()) << "ended during start-up after clicks " << clicks.joinIntoString (", ")
                                      << ": " << app.describeEnd() << "\n" << log.loadFileAsString();

        x.requestClose (currentWindow());
        // Closing asks whether to save the session first: "Don't Save" ('d'),
        // pressed again while a busy program has not shown the question yet.
        bool ended = app.waitForEnd (1500);
        for (int waited = 0; ! ended && waited < patienceMs; waited += 1500)
        {
            x.pressKey (0x64);
            ended = app.waitForEnd (1500);
        }
        const auto output = log.loadFileAsString();
        ASSERT_TRUE (ended) << "still running after the close button";
        EXPECT_TRUE (app.endedCleanly()) << app.describeEnd() << " after clicks " << clicks.joinIntoString (", ")
                                         << "\n" << output;
        EXPECT_FALSE (sanitizerSpoke (output)) << output;
    }
}
