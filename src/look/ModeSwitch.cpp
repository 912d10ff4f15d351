#include "look/ModeSwitch.h"

#include "look/PanelDrawing.h"
#include "look/ThemePalette.h"

namespace vxm
{
void drawModeSwitch (juce::Graphics& g, int width, int height, bool rightActive)
{
    if (width < 4 || height < 4)
        return;

    const auto w = (float) width, h = (float) height;
    const auto track = juce::Rectangle<float> (0.5f, 0.5f, w - 1.0f, h - 1.0f);
    const auto corner = juce::jmin (5.0f, 0.3f * h);

    g.setColour (juce::Colour (0xff0f0d0b));
    g.fillRoundedRectangle (track, corner);

    // The lit half: the accent colour toned down so the white label stays readable.
    const auto half = track.withWidth (track.getWidth() / 2.0f)
                          .translated (rightActive ? track.getWidth() / 2.0f : 0.0f, 0.0f)
                          .reduced (2.0f);
    const auto lit = juce::Colour (vxm::look::palette.accent);
    g.setGradientFill (juce::ColourGradient (lit.withMultipliedBrightness (0.75f), half.getX(), half.getY(),
                                             lit.withMultipliedBrightness (0.45f), half.getX(), half.getBottom(), false));
    g.fillRoundedRectangle (half, juce::jmax (1.0f, corner - 1.5f));

    g.setColour (juce::Colour (vxm::look::palette.border).withAlpha (0.9f));
    g.drawRoundedRectangle (track, corner, 1.0f);

    const juce::Font font (uiTypefaceName(), juce::jlimit (8.0f, 11.0f, 0.4f * h), juce::Font::bold);
    g.setFont (font);
    const auto leftHalf = juce::Rectangle<float> (0.0f, 0.0f, w / 2.0f, h);
    const auto rightHalf = leftHalf.translated (w / 2.0f, 0.0f);
    g.setColour (juce::Colour (rightActive ? 0x59a09682u : 0xffffffffu));
    g.drawText ("MS", leftHalf, juce::Justification::centred, false);
    g.setColour (juce::Colour (rightActive ? 0xffffffffu : 0x59a09682u));
    g.drawText ("SYNC", rightHalf, juce::Justification::centred, false);
}
} // namespace vxm
