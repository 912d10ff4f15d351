#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vxm::app
{
// The program's logo: an amber emblem with the name beneath, drawn from paths
// once and then served from the framework's image cache.
juce::Image logoImage();

// Draws the logo scaled into an area of its own aspect (logoWidth x logoHeight).
void drawLogo (juce::Graphics&, juce::Rectangle<float> area);

constexpr int logoWidth = 700;
constexpr int logoHeight = 620;
} // namespace vxm::app
