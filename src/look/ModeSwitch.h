#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vxm
{
// A two-position "MS" | "SYNC" switch filling width x height; the active
// half is lit and its label drawn in white. Shared by the echo strips.
void drawModeSwitch (juce::Graphics&, int width, int height, bool rightActive);
} // namespace vxm
