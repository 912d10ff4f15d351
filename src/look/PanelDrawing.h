#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

// Shared drawing helpers that give the panels their common look.

// How a panel section is framed.
struct SectionPanelStyle
{
    juce::String title;                      // empty: no title
    bool expanded = true;                    // false: collapsed to a bar
    bool active = true;                      // the section's function is on
    juce::Colour accentColour { 0xffefa403 };
    bool showHeaderStrip = true;
};

// The interface typeface name, shared by section titles and knob titles.
const juce::String& uiTypefaceName();

// The interface typeface at a size and a style (juce::Font::bold, italic...).
inline juce::Font uiFont (float size, int style = juce::Font::plain)
{
    return juce::Font (uiTypefaceName(), size, style);
}

// The framework's default sans-serif, which the embedded fonts also stand in for.
inline juce::Font sans (float size, int style)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), size, style);
}

// The width a caption button needs for text at a button height.
int makeUiFont (const juce::String& text, int height);

// A recessed dark field over area, inset on each side.
void drawPanelBackground (juce::Graphics&, juce::Rectangle<float> area, float insetX, float insetY);

// A glossy rectangular segment (meters, level bars).
void drawPillButton (juce::Graphics&, juce::Colour colour, juce::Rectangle<float> area);

// The rounded section frame over the panel's bounds, its accent strip and title.
void drawSectionPanel (juce::Graphics&, const juce::Component& panel, const SectionPanelStyle&);

// "-" near the top right of an open section, "+" centred on a collapsed bar.
void drawCollapseGlyph (juce::Graphics&, const juce::Component& panel, const SectionPanelStyle&);

juce::Font getSectionTitleFont();

// The dark green screen that names the preset in force.
inline constexpr juce::uint32 presetScreenColour = 0xff020604;
// Its text: the chosen preset bright, the "select preset" prompt dimmer.
juce::Colour presetScreenText (bool chosen);

namespace vxm::look
{
inline juce::Colour colourOf (juce::uint32 argb)
{
    return juce::Colour (argb);
}

// An ARGB colour with its alpha replaced.
inline juce::Colour withAlphaByte (juce::uint32 argb, juce::uint8 alpha)
{
    return juce::Colour ((argb & 0x00ffffffu) | ((juce::uint32) alpha << 24));
}

// An RGB colour at an opacity from 0 to 1 (clamped).
inline juce::Colour withAlpha (juce::uint32 rgb, float alpha)
{
    const auto a = alpha <= 0.0f ? 0 : alpha >= 1.0f ? 255 : juce::roundToInt (alpha * 255.0f);
    return juce::Colour ((juce::uint32) ((rgb & 0x00ffffffu) | ((juce::uint32) a << 24)));
}

// A value read for display: not a number or infinity reads as the fallback.
inline float finiteOr (float v, float fallback) noexcept
{
    return std::isfinite (v) ? v : fallback;
}

// A toggle set without notifying its listeners, only where it differs.
inline void setNoNotify (juce::Button& b, bool on)
{
    if (b.getToggleState() != on)
        b.setToggleState (on, juce::dontSendNotification);
}
} // namespace vxm::look

namespace vxm
{
// The small triangle button that steps through presets.
class StepArrowButton : public juce::TextButton
{
public:
    explicit StepArrowButton (bool pointsDown);
    ~StepArrowButton() override;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    const bool pointsDown;

    // The triangle for a w x h button, closed.
    static juce::Path arrowPath (float w, float h, bool pointsDown);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepArrowButton)
};
} // namespace vxm
