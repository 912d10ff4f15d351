#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Starts the real program under the test display and looks for its window.
TEST (AppLaunch, WindowAppearsUnderX)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";

    vxm::test::TempHome home;
    juce::ChildProcess app;
    ASSERT_TRUE (app.start (juce::String (VEXMOOR_APP_PATH), 0));

    bool found = false;
    for (int i = 0; i < 100 && ! found && app.isRunning(); ++i)
    {
        juce::Thread::sleep (100);
        juce::ChildProcess lister;
        if (lister.start ("xwininfo -root -tree"))
            found = lister.readAllProcessOutput().contains ("\"Vexmoor\"");
    }
    EXPECT_TRUE (app.isRunning()) << "the program exited early";
    EXPECT_TRUE (found) << "no window titled Vexmoor";
    app.kill();
}
