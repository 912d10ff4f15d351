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
