#include "support/Fixtures.h"
#include "support/Requirements.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/XClient.h"

// Starts the real program under the test display and looks for its window.
TEST (AppLaunch, WindowAppearsUnderX)
{
    if (std::getenv ("DISPLAY") == nullptr)
        VXM_SKIP_OR_FAIL_IN_CI ("no display");
    vxm::test::XClient x;
    ASSERT_TRUE (x.isOpen());

    vxm::test::TempHome home;
    juce::ChildProcess app;
    ASSERT_TRUE (app.start (juce::String (VEXMOOR_APP_PATH), 0));

    // Only a window of the started program counts: other tests show windows
    // with the same title on this display.
    Window found = 0;
    for (int i = 0; i < 100 && found == 0 && app.isRunning(); ++i)
    {
        juce::Thread::sleep (100);
        found = x.findChildWindow ("Vexmoor");
    }
    EXPECT_TRUE (app.isRunning()) << "the program exited early";
    EXPECT_NE (found, 0u) << "no window titled Vexmoor";
    app.kill();
}
