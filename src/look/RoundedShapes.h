#pragma once

#include <juce_graphics/juce_graphics.h>

// Filled and outlined rounded rectangles in one colour, shared by the
// look-and-feel's button, menu and slider drawing.
namespace vxm::look
{
inline void fillRounded (juce::Graphics& g, juce::Rectangle<float> r, float corner, juce::Colour c)
{
    g.setColour (c);
    g.fillRoundedRectangle (r, corner);
}

inline void outlineRounded (juce::Graphics& g, juce::Rectangle<float> r, float corner, float thickness, juce::Colour c)
{
    g.setColour (c);
    g.drawRoundedRectangle (r, corner, thickness);
}
} // namespace vxm::look
