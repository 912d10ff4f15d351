#pragma once

#include "look/LookTestSupport.h"
#include "support/UiTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vxm::test
{
// A press and release in the middle of a control, as the mouse gives them.
inline void press (juce::Component& c)
{
    const auto e = mouseAt (c, c.getLocalBounds().getCentre().toFloat());
    c.mouseDown (e);
    c.mouseUp (e);
}

// Where the effect panel tests leave their images.
inline juce::File panelImageFolder()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory().getChildFile ("panels-images");
}

// A component painted over the theme's background, saved as a PNG.
inline juce::Image snapshot (juce::Component& c, const juce::String& name)
{
    juce::Image image (juce::Image::ARGB, c.getWidth() + 16, c.getHeight() + 16, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (vxm::look::palette.bg));
        g.drawImageAt (c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f), 8, 8);
    }
    writePng (image, panelImageFolder(), name);
    return image;
}
} // namespace vxm::test
