// The framework's X types and its window system's display come only with
// its X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/X11EventPump.h"

namespace juce
{
// The framework's hidden window: events sent to it are read and dropped.
extern ::Window juce_messageWindowHandle;
} // namespace juce

namespace vxm::platform
{
X11EventPump::X11EventPump (int intervalMs)
{
    startTimer (juce::jmax (1, intervalMs));
}

X11EventPump::~X11EventPump()
{
    stopTimer();
}

bool X11EventPump::pumpOnce()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr || juce::juce_messageWindowHandle == 0)
        return false;

    auto* display = windowSystem->getDisplay();
    auto& x = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    // Only what Xlib already holds: this reads nothing from the socket.
    if (x.xEventsQueued (display, QueuedAlready) <= 0)
        return false;

    if (wakeAtom == 0)
        wakeAtom = x.xInternAtom (display, "VEXMOOR_WAKE", False);

    XEvent wake {};
    wake.xclient.type = ClientMessage;
    wake.xclient.display = display;
    wake.xclient.window = juce::juce_messageWindowHandle;
    wake.xclient.message_type = (Atom) wakeAtom;
    wake.xclient.format = 32;
    x.xSendEvent (display, juce::juce_messageWindowHandle, False, NoEventMask, &wake);
    x.xFlush (display);
    return true;
}
} // namespace vxm::platform
