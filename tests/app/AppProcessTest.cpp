#include "app/MainWindow.h"
#include "app/StartupTestSupport.h"

#include "support/Requirements.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Xlib's macros stay out of every header above.
#include "app/XClient.h"

// The built program, watched from outside: it shows the chooser at the size
// computed from this display and ends cleanly from the close button.
TEST (AppProcess, ChooserAtComputedSizeAndCloseButtonEndsCleanly)
{
    if (std::getenv ("DISPLAY") == nullptr)
        VXM_SKIP_OR_FAIL_IN_CI ("no display");
    vxm::test::XClient x;
    ASSERT_TRUE (x.isOpen());

    vxm::test::TempHome home;
    juce::ChildProcess app;
    ASSERT_TRUE (app.start (juce::String (VEXMOOR_APP_PATH)));

    Window window = 0;
    for (int i = 0; i < 100 && window == 0 && app.isRunning(); ++i)
    {
        juce::Thread::sleep (100);
        window = x.findChildWindow ("Vexmoor");
    }
    ASSERT_NE (window, 0u) << "no window titled Vexmoor";

    const auto size = MainWindow::initialSize (juce::Desktop::getInstance().getDisplays().displays);
    EXPECT_EQ (x.size (window), juce::Rectangle<int> (0, 0, size.x, size.y));

    // Past the fade-in: the chooser as the performer sees it, its logo ring lit.
    const int ringRow = (int) (size.y * 0.05f + juce::jmin (size.y * 0.351f, 310.0f) * 240.0f / 620.0f);
    juce::Image shot;
    float brightest = 0.0f;
    for (int i = 0; i < 50 && brightest < 0.5f; ++i)
    {
        juce::Thread::sleep (100);
        shot = x.capture (window);
        brightest = 0.0f;
        for (int px = 0; shot.isValid() && px < shot.getWidth(); ++px)
            brightest = juce::jmax (brightest, shot.getPixelAt (px, ringRow).getBrightness());
    }
    ASSERT_TRUE (shot.isValid());
    vxm::test::saveScreenshot (shot, "chooser-process");
    EXPECT_GT (brightest, 0.5f) << "the logo shows";

    x.requestClose (window);
    const bool ended = app.waitForProcessToFinish (10000);
    if (! ended)
        app.kill();
    ASSERT_TRUE (ended) << "still running after the close button";

    const auto output = app.readAllProcessOutput();
    EXPECT_EQ (app.getExitCode(), 0u) << output;
    EXPECT_FALSE (output.containsIgnoreCase ("leak")) << output;
    EXPECT_FALSE (vxm::settings::file().exists()) << "no device was open, so nothing to remember";
}
