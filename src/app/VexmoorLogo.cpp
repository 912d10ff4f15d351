/*
 * Paints the logo in the coordinates of a fixed 700 x 620 canvas, which drawLogo() scales to the
 * area it is given. logoImage() runs that drawing at full canvas size when the image cache has no
 * copy, and otherwise hands out the cached image. Sizes inside the emblem follow from its centre
 * and radius, apart from the line widths and ring insets.
 */
#include "app/VexmoorLogo.h"

#include "look/EmbeddedFonts.h"

#include <cmath>

namespace vxm::app
{
namespace
{
// The image cache is shared by the whole program, so no other image may use this key.
constexpr juce::int64 cacheKey = 0x5645584d4c4f474fLL;   // "VEXMLOGO"

const juce::Colour amber (0xffe8930f);
const juce::Colour gold (0xffd49a1e);
const juce::Colour cream (0xfff0ebdf);

juce::Font logoFont (float height)
{
    // A font made from a typeface does not take over the requested height, so it is set again. The
    // letter spacing comes last and so applies to the embedded face and the named font alike.
    juce::Font font ("Helvetica Neue", height, juce::Font::bold);
    if (auto face = vxm::look::embeddedTypefaceFor (font))
        font = juce::Font (face).withHeight (height);
    return font.withExtraKerningFactor (0.16f);
}

// The emblem: a speaker-like disc with a "V" cut from it and echoes fading
// out to both sides.
void drawEmblem (juce::Graphics& g, juce::Point<float> c, float r)
{
    const juce::Rectangle<float> disc (c.x - r, c.y - r, 2.0f * r, 2.0f * r);

    // The gradient ends at 1.2 r, the same radius as the expanded ellipse (264 for r = 220), so
    // the glow reaches zero at its rim and shows no hard edge.
    juce::ColourGradient glow (amber.withAlpha (0.22f), c.x, c.y, juce::Colours::transparentBlack, c.x + r * 1.2f, c.y, true);
    g.setGradientFill (glow);
    g.fillEllipse (disc.expanded (r * 0.2f));

    juce::ColourGradient body (juce::Colour (0xff2b1b08), c.x, c.y - r * 0.2f, juce::Colour (0xff080604), c.x + r, c.y + r, true);
    g.setGradientFill (body);
    g.fillEllipse (disc);

    g.setColour (gold);
    // A 10 wide stroke is centred on its path, so insetting by 5 puts its outer edge exactly on
    // the disc's edge.
    g.drawEllipse (disc.reduced (5.0f), 10.0f);
    g.setColour (gold.withAlpha (0.45f));
    g.drawEllipse (disc.reduced (20.0f), 2.0f);

    // Echoes: arcs that fade as they travel outwards.
    for (int i = 0; i < 4; ++i)
    {
        // For r = 220 the four radii are 110, 134.2, 158.4 and 182.6, with alpha falling from 0.75
        // to 0.24 and the stroke from 6 to 3.
        const float radius = r * (0.5f + 0.11f * (float) i);
        const float alpha = 0.75f - 0.17f * (float) i;
        // Arc angles run clockwise from the top, so plus and minus half pi are the right and the
        // left side.
        for (const float centre : { juce::MathConstants<float>::halfPi, -juce::MathConstants<float>::halfPi })
        {
            juce::Path arc;
            arc.addCentredArc (c.x, c.y, radius, radius, 0.0f, centre - 0.55f, centre + 0.55f, true);
            g.setColour (amber.withAlpha (alpha));
            g.strokePath (arc, juce::PathStrokeType (6.0f - (float) i, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
    }

    // The "V": two tapered strokes meeting at a point below the centre.
    juce::Path v;
    const float top = c.y - r * 0.52f, bottom = c.y + r * 0.56f;
    v.startNewSubPath (c.x - r * 0.5f, top);
    v.lineTo (c.x - r * 0.27f, top);
    // The inner notch ends 0.36 r above the tip, which gives the strokes their weight where they
    // meet. With the emblem at y = 240 and r = 220 the notch is at 284 and the tip at 363.2.
    v.lineTo (c.x, bottom - r * 0.36f);
    v.lineTo (c.x + r * 0.27f, top);
    v.lineTo (c.x + r * 0.5f, top);
    v.lineTo (c.x + r * 0.07f, bottom);
    v.lineTo (c.x - r * 0.07f, bottom);
    v.closeSubPath();

    g.setGradientFill (juce::ColourGradient (cream, c.x, top, amber, c.x, bottom, false));
    g.fillPath (v);
    g.setColour (juce::Colour (0xff080604).withAlpha (0.6f));
    g.strokePath (v, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved));
}
} // namespace

void drawLogo (juce::Graphics& g, juce::Rectangle<float> area)
{
    // Restores the caller's transform, colour and font on return.
    const juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::scale (area.getWidth() / (float) logoWidth, area.getHeight() / (float) logoHeight)
                        .translated (area.getX(), area.getY()));

    drawEmblem (g, { logoWidth * 0.5f, 240.0f }, 220.0f);

    // The name, with a thin rule under it.
    const juce::Rectangle<float> nameArea (0.0f, 492.0f, (float) logoWidth, 84.0f);
    g.setFont (logoFont (80.0f));
    g.setColour (cream);
    g.drawText ("VEXMOOR", nameArea, juce::Justification::centred, false);

    g.setColour (gold.withAlpha (0.8f));
    g.fillRect (juce::Rectangle<float> (logoWidth * 0.5f - 150.0f, 590.0f, 300.0f, 2.0f));
}

juce::Image logoImage()
{
    // The cache may let go of an image that nobody holds, so a miss can happen again later and
    // simply draws the logo anew.
    auto image = juce::ImageCache::getFromHashCode (cacheKey);
    if (image.isValid())
        return image;

    image = juce::Image (juce::Image::ARGB, logoWidth, logoHeight, true);
    {
        // The inner block ends the Graphics object, and with it the drawing, before the image is
        // put in the cache.
        juce::Graphics g (image);
        drawLogo (g, image.getBounds().toFloat());
    }
    juce::ImageCache::addImageToCache (image, cacheKey);
    return image;
}
} // namespace vxm::app
