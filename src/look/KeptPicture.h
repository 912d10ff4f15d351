#pragma once

#include "look/ThemePalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vxm::look
{
// A component's picture, kept. Where the component lies over something that
// repaints many times a second (a drawer over the decks' meters and
// waveforms), each such paint copies the picture in place of drawing the
// component again. Only what the component or a child asked to repaint is
// drawn into it anew, and all of it after a change of theme (the program then
// repaints the window, not each component). Installed with
// setCachedComponentImage; the component owns it.
class KeptPicture : public juce::CachedComponentImage
{
public:
    explicit KeptPicture (juce::Component& c) : owner (c) {}

    void paint (juce::Graphics&) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override;

private:
    // The theme the picture was drawn in is still the one in force.
    bool sameLook();

    juce::Component& owner;
    juce::Image image;
    juce::RectangleList<int> validArea;
    ThemePalette palette {};
    int themeId = -1;
    bool amber = false;
};
} // namespace vxm::look
