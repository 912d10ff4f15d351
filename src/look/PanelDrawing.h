#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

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
