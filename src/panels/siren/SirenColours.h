#pragma once

#include "look/HalvaneLookAndFeel.h"
#include "look/KnobComponent.h"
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

// Each channel towards white, alpha kept: c becomes 255 - (255 - c) / factor.
inline juce::Colour lifted (juce::Colour c, float factor)
{
    const auto up = [factor] (juce::uint8 v) { return (juce::uint8) (255 - (int) ((255 - v) / factor)); };
    return juce::Colour (up (c.getRed()), up (c.getGreen()), up (c.getBlue()), c.getAlpha());
}

// A knob drawn on one of the siren's dark cards: its title keeps its own
// light ink instead of the one a themed panel would give it.
inline void titleOnDarkCard (KnobComponent& knob)
{
    knob.titleLabel.getProperties().remove (HalvaneLookAndFeel::onPanelProperty);
}
} // namespace vxm::siren
