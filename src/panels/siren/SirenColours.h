#pragma once

#include "look/ThemePalette.h"

#include <juce_graphics/juce_graphics.h>

namespace vxm::siren
{
// Text drawn on the siren's dark cards: the palette's text where it is light,
// the default light text under a light theme, so it stays readable.
inline juce::Colour textOnDark()
{
    const juce::Colour text (vxm::look::palette.text);
    return text.getPerceivedBrightness() < 0.5f ? juce::Colour (0xffe8dcc8) : text;
}
} // namespace vxm::siren
