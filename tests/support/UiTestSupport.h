#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vxm::test
{
// A mouse event on c at a point of its own, as the main mouse gives it: one
// click, no buttons or keys held.
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> at)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {},
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, at, now, 1,
                             false);
}

// The same at x on c's middle line, with buttons and keys held and a click count.
inline juce::MouseEvent mouseAt (juce::Component& c, float x, juce::ModifierKeys mods, int clicks = 1)
{
    const juce::Point<float> at (x, (float) c.getHeight() / 2.0f);
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, at, now,
                             clicks, false);
}

// A press and release on a component at a point of its own.
inline void pressAt (juce::Component& c, int x, int y)
{
    const auto e = mouseAt (c, { (float) x, (float) y });
    c.mouseDown (e);
    c.mouseUp (e);
}

// Brings a window on the desktop to the front and waits, running the message
// loop, until the program is in front: menus and call-outs close themselves
// while it is not.
inline void bringToFront (juce::Component& window, int timeoutMs = 3000)
{
    window.toFront (true);
    for (int waited = 0; ! juce::Process::isForegroundProcess() && waited < timeoutMs; waited += 10)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

// Runs a drawer's slide to its end, as its timer would.
template <typename Drawer>
void arrive (Drawer& d)
{
    for (int i = 0; i < 200 && d.isAnimating(); ++i)
        d.tick();
}

// Writes image as name.png into folder (made when missing), replacing an
// older file of that name; returns the file.
inline juce::File writePng (const juce::Image& image, const juce::File& folder, const juce::String& name)
{
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
    return file;
}
} // namespace vxm::test
