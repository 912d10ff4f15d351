#pragma once

#include <juce_core/juce_core.h>

namespace vxm::platform
{
// Starts the desktop's opener (xdg-open) with one argument, never through a
// shell, and reaps it off the message thread. False when it could not start.
bool launchDesktopOpener (const juce::String& argument);
} // namespace vxm::platform
