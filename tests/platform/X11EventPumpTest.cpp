#include "support/Requirements.h"

#include <gtest/gtest.h>

// The framework's X headers before any other X include: they keep X's macros
// from its own names.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/XClient.h"
#include "platform/X11EventPump.h"

namespace
{
struct PressCounter : juce::Component
{
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    int presses = 0;
};

void settle (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// A press on the window that the framework's connection has already read
// into Xlib's queue, with nothing left on the socket to wake its handler: what
// a paint's completion check does to a click arriving at the same moment.
void pressIntoXlibQueue (vxm::test::XClient& x, const PressCounter& target)
{
    const auto centre = target.getScreenBounds().getCentre();
    x.click (0, centre.x, centre.y);
    // The other connection's round trip: the server has sent the press on.
    x.size (x.rootWindow());
    juce::Thread::sleep (50);

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::X11Symbols::getInstance()->xSync (display, False);
}
} // namespace

TEST (X11EventPumpOnScreen, AClickLeftInXlibsQueueIsHandledAtOnce)
{
    vxm::test::XClient x;
    if (! x.canClick())
        VXM_SKIP_OR_FAIL_IN_CI ("no X display with the XTest extension");

    PressCounter target;
    target.setBounds (200, 200, 240, 160);
    target.addToDesktop (0);
    target.setVisible (true);
    settle (800); // mapped, painted, and whatever the window manager sends has come

    // Without the pump the press waits for unrelated X traffic; the window is
    // idle, so none comes.
    pressIntoXlibQueue (x, target);
    settle (400);
    EXPECT_EQ (target.presses, 0) << "the press was not left in the queue: this test shows nothing";
    settle (400);

    {
        vxm::platform::X11EventPump pump;
        const auto before = target.presses;
        pressIntoXlibQueue (x, target);
        settle (100);
        EXPECT_GT (target.presses, before) << "the pump left a press in Xlib's queue";

        // A quiet queue is left alone.
        settle (100);
        EXPECT_FALSE (pump.pumpOnce());
    }
}
