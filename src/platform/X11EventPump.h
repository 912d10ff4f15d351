#pragma once

#include <juce_events/juce_events.h>

namespace vxm::platform
{
// Keeps X input from waiting in Xlib's queue.
//
// The framework handles X events only when its connection's socket has data.
// Xlib calls made on the message thread while painting (the check for the
// shared-memory paint's completion, any request with a reply) read whatever
// the server sent into Xlib's own queue, clicks and key presses included, and
// leave the socket empty: those events then wait for the next unrelated X
// traffic, seconds on a busy machine. The pump looks at that queue on every
// tick and, when anything waits there, sends the program's hidden message
// window a message of no meaning, so the handler wakes and drains the queue.
// Message thread only; does nothing without an X display.
class X11EventPump : private juce::Timer
{
public:
    explicit X11EventPump (int intervalMs = 10);
    ~X11EventPump() override;

    // One look at the queue, as a tick does. True when a wake was sent.
    bool pumpOnce();

    X11EventPump (const X11EventPump&) = delete;
    X11EventPump& operator= (const X11EventPump&) = delete;

private:
    void timerCallback() override { pumpOnce(); }

    unsigned long wakeAtom = 0;
};
} // namespace vxm::platform
