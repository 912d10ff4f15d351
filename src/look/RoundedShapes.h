#pragma once

#include <juce_graphics/juce_graphics.h>

#include <initializer_list>

// Filled and outlined rounded rectangles in one colour, and the other small
// helpers shared by the look-and-feel's button, menu and slider drawing.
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

// A rectangle whose size is never negative.
inline juce::Rectangle<float> rect (float x, float y, float w, float h)
{
    return { x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h) };
}

inline void line (juce::Graphics& g, float x0, float y0, float x1, float y1, float thickness, juce::Colour c)
{
    g.setColour (c);
    g.drawLine (x0, y0, x1, y1, thickness);
}

// An inner stop of a gradient.
struct GradientStop
{
    double position;
    juce::Colour colour;
};

inline bool isOneOf (const juce::String& s, std::initializer_list<const char*> options)
{
    for (auto* o : options)
        if (s == o)
            return true;
    return false;
}
} // namespace vxm::look
