#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vxm::look
{
// The application logo that the empty waveform view shows faintly.
juce::Image decodeLogo();
} // namespace vxm::look
