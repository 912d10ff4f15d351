/*
 * Draws the pieces the panels share: recessed fields, meter segments, section frames with strip
 * and title, open and closed glyphs, and the preset arrow button. Apart from the typeface name
 * nothing is kept between calls, and palette colours are read at paint time, so a new theme shows
 * at the next repaint. The section frame and the glyph take only the size from the panel and draw
 * from (0, 0), so the Graphics must have the panel's own origin.
 */
#include "look/PanelDrawing.h"

#include "look/Contrast.h"
#include "look/ThemePalette.h"

const juce::String& uiTypefaceName()
{
    static const juce::String name ("Helvetica Neue");
    return name;
}

// Returns a width in pixels. The bold text is 0.55 of the button height, held to 9..12: a 20 px
// button measures at 11, a 30 px one at 12. The extra 24 px is room around the text.
int makeUiFont (const juce::String& text, int height)
{
    const juce::Font font (uiTypefaceName(), juce::jlimit (9.0f, 12.0f, (float) height * 0.55f), juce::Font::bold);
    return (int) font.getStringWidthFloat (text) + 24;
}

juce::Colour presetScreenText (bool chosen)
{
    // The prompt's dark green stays green, lifted until its small letters read on the screen.
    return chosen ? juce::Colour (0xff66ff88)
                  : vxm::look::liftedOn (juce::Colour (0xff226622), juce::Colour (presetScreenColour),
                                         vxm::look::bodyContrast, juce::Colour (0xff66ff88));
}

juce::Font getSectionTitleFont()
{
    juce::Font font (uiTypefaceName(), 14.0f, juce::Font::bold);
    font.setExtraKerningFactor (0.04f);
    return font;
}

void drawPanelBackground (juce::Graphics& g, juce::Rectangle<float> area, float insetX, float insetY)
{
    if (area.getWidth() < 2.0f || area.getHeight() < 2.0f)
        return;

    const auto x = area.getX() + insetX, y = area.getY() + insetY;
    const auto w = juce::jmax (0.0f, area.getWidth() - 2.0f * insetX);
    const auto h = juce::jmax (0.0f, area.getHeight() - 2.0f * insetY);
    // The corner radius follows the height left after the insets: an area 40 high with insetY 4
    // gives h = 32 and c = 11.2.
    const auto c = 0.35f * h;

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0b0905), x + w / 2.0f, y,
                                             juce::Colour (0xff15110a), x + w / 2.0f, y + h, false));
    g.fillRoundedRectangle (x, y, w, h, c);

    g.setColour (juce::Colour (0x33000000));
    g.drawLine (x + c, y + 0.8f, x + w - c, y + 0.8f, 0.8f);

    g.setColour (juce::Colour (0xb2383838));
    g.drawRoundedRectangle (x + 0.4f, y + 0.4f, juce::jmax (0.0f, w - 0.8f), juce::jmax (0.0f, h - 0.8f), c, 1.0f);
}

void drawPillButton (juce::Graphics& g, juce::Colour colour, juce::Rectangle<float> area)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    g.setGradientFill (juce::ColourGradient (colour.brighter (0.3f), x + w / 2.0f, y,
                                             colour.darker (0.2f), x + w / 2.0f, y + h, false));
    g.fillRect (area);

    // The gloss takes 1.2 px off the width and is at least 1 px high, so smaller segments go
    // without it.
    if (w >= 5.0f && h >= 2.5f)
    {
        g.setColour (juce::Colour (0x38ffffff));
        g.fillRect (x + 0.6f, y + 0.5f, w - 1.2f, juce::jmax (1.0f, 0.3f * h));
    }
}

void drawSectionPanel (juce::Graphics& g, const juce::Component& panel, const SectionPanelStyle& style)
{
    const auto& palette = vxm::look::palette;
    const auto w = (float) panel.getWidth(), h = (float) panel.getHeight();
    if (w < 4.0f || h < 4.0f)
        return;

    g.setColour (juce::Colour (palette.panel));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);
    g.setColour (juce::Colour (palette.border));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 6.0f, 1.0f);

    if (style.showHeaderStrip && h > 16.0f)
    {
        g.setColour (style.active ? style.accentColour.brighter (0.25f)
                                  : style.accentColour.withAlpha ((juce::uint8) 0x99));
        g.fillRoundedRectangle (1.0f, 4.0f, 3.0f, juce::jmax (1.0f, h - 8.0f), 1.5f);
    }

    if (style.title.isNotEmpty())
    {
        g.setFont (getSectionTitleFont());
        g.setColour (juce::Colour (palette.text));
        // The title keeps at least 40 px on a narrow panel. At w = 300 it is 220 wide and ends at
        // x = 232, clear of the glyph box that drawCollapseGlyph starts at w - 28.
        g.drawText (style.title, juce::Rectangle<float> (12.0f, 4.0f, juce::jmax (120.0f, w) - 80.0f, 22.0f),
                    juce::Justification::centredLeft, true);
    }
}

void drawCollapseGlyph (juce::Graphics& g, const juce::Component& panel, const SectionPanelStyle& style)
{
    const auto w = panel.getWidth(), h = panel.getHeight();
    g.setFont (juce::Font (16.0f, juce::Font::bold));
    // The grey reads on the dark themes' panels; a light theme's takes its dim text.
    const auto& palette = vxm::look::palette;
    g.setColour (vxm::look::readableOn (juce::Colour (0xffaaaaaa), juce::Colour (palette.panel),
                                        vxm::look::captionContrast, juce::Colour (palette.textdim)));
    // An open section keeps the glyph 6 px from the top; a collapsed bar 30 px high puts its 20 px
    // box at y = 5.
    const int y = style.expanded ? 6 : (h - 20) / 2;
    g.drawText (style.expanded ? "-" : "+", juce::Rectangle<int> (w - 28, y, 20, 20), juce::Justification::centred, false);
}

namespace vxm
{
StepArrowButton::StepArrowButton (bool down)
    : pointsDown (down)
{
}

StepArrowButton::~StepArrowButton() = default;

juce::Path StepArrowButton::arrowPath (float w, float h, bool down)
{
    // The triangle takes the middle 40% of the width and 26% of the height: a 20 x 20 button gives
    // x from 6 to 14 and y from 7.4 to 12.6.
    const auto left = 0.3f * w, right = left + juce::jmax (0.0f, w - 0.6f * w);
    const auto top = 0.37f * h, bottom = top + juce::jmax (0.0f, h - 0.74f * h);
    const auto baseY = down ? top : bottom, apexY = down ? bottom : top;

    juce::Path p;
    p.startNewSubPath (left, baseY);
    p.lineTo (right, baseY);
    p.lineTo ((left + right) / 2.0f, apexY);
    p.closeSubPath();
    return p;
}

// The argument down is the pressed state and reaches only the background; the arrow's direction
// comes from pointsDown.
void StepArrowButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    getLookAndFeel().drawButtonBackground (g, *this, findColour (juce::TextButton::buttonColourId), highlighted, down);

    const auto base = getComponentID() == "preset_screen" ? juce::Colour (vxm::look::palette.green)
                                                          : juce::Colour (0xffaaaaaa);
    g.setColour (base.withAlpha (highlighted ? 1.0f : 0.75f));
    g.fillPath (arrowPath ((float) getWidth(), (float) getHeight(), pointsDown));
}
} // namespace vxm
