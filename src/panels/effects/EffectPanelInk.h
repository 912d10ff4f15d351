#pragma once

#include "look/KnobComponent.h"
#include "look/ThemePalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Ink for text the effect panels draw straight onto their background. The
// dotted knob style and the captions are light greys meant for a dark panel;
// on a light theme's panel they would vanish, so there they take the theme's
// own text colours.
namespace vxm::effects
{
// The accent strip of the effect sections.
inline constexpr juce::uint32 sectionAccent = 0xffefa403;

inline bool panelIsLight()
{
    return juce::Colour (vxm::look::palette.panel).getPerceivedBrightness() > 0.5f;
}

// A caption colour made for a dark panel, or the theme's dim text at the same alpha.
inline juce::Colour captionInk (juce::Colour darkPanelInk)
{
    return panelIsLight() ? juce::Colour (vxm::look::palette.text).withAlpha (darkPanelInk.getFloatAlpha())
                          : darkPanelInk;
}

// The knob's title sits on the panel; its value keeps the light ink of its dark inset box.
inline void inkKnobTitle (KnobComponent& knob)
{
    knob.titleLabel.setColour (juce::Label::textColourId, panelIsLight() ? juce::Colour (vxm::look::palette.text)
                                                                         : juce::Colour (0xffe8dcc8));
}
} // namespace vxm::effects
