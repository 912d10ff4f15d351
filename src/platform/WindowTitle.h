#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vxm::platform
{
// Gives the window manager a title for a top-level window. X11 window
// managers label a window without a title with a placeholder of their own
// ("Unnamed Window"), so there a window whose own title is empty is shown
// under the program's name; elsewhere the window manager keeps the window's
// own title. Call it after the window's name changes and after each new
// native window (switching always-on-top makes one on X11).
void showWindowTitle (juce::Component& window, const juce::String& programName);
} // namespace vxm::platform
