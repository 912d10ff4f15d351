/*
 * Draws the compact player's buttons straight from shapes and gradients and turns a held text
 * button into press and release reports. Each paintButton works out its geometry afresh from the
 * current size and layers it back to front, so nothing is kept between paints. What varies is the
 * highlight and press flags JUCE passes in, the toggle state, or a public field such as glyph. The
 * hold button draws nothing itself: its mouse handlers set the toggle state and then call onHold,
 * so a handler that reads the button sees the new state.
 */
#include "panels/compact/CompactWidgets.h"

#include "look/Contrast.h"
#include "look/PanelDrawing.h"
#include "look/ThemePalette.h"

namespace
{
juce::Colour paletteGreen() { return juce::Colour (vxm::look::palette.green); }

// Each channel halfway and a bit towards white, alpha kept.
juce::Colour brightened (juce::Colour c)
{
    // Dividing the distance to 255 by a little over 2 lands just short of the midpoint: 0 gives
    // 255 - 121 = 134, while 255 stays 255. The result cannot leave the byte range.
    const auto up = [] (juce::uint8 v) { return (juce::uint8) (255 - (int) ((255 - v) / 2.1f)); };
    return juce::Colour (up (c.getRed()), up (c.getGreen()), up (c.getBlue()), c.getAlpha());
}
} // namespace

GlyphButton::GlyphButton() : juce::Button ({}), glyphColour (vxm::look::palette.text) {}

void GlyphButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const float w = (float) getWidth(), h = (float) getHeight();

    if (glyph != 4)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1e1c1a), 0.0f, 0.0f, juce::Colour (0xff141210), 0.0f, h, false));
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, 2.0f);
        // The face is inset 2.5 px on each side; below 5 px the size is held at zero rather than
        // going negative.
        const float iw = juce::jmax (w - 5.0f, 0.0f), ih = juce::jmax (h - 5.0f, 0.0f);
        g.setColour (juce::Colour (0xcc000000));
        // One pixel larger than the face on every side, so a dark rim stays visible once the face
        // is painted over it.
        g.fillRoundedRectangle (1.5f, 1.5f, iw + 2.0f, ih + 2.0f, 2.5f);
        const juce::Rectangle<float> face (2.5f, 2.5f, iw, ih);
        const float cx = 2.5f + iw / 2.0f, cy = 2.5f + ih / 2.0f;
        if (! down)
        {
            g.setColour (juce::Colour (0xff161412));
            g.fillRoundedRectangle (face, 1.5f);
            g.setGradientFill (juce::ColourGradient (glyphColour.withAlpha ((juce::uint8) (highlighted ? 0x1f : 0x0f)), cx, cy,
                                                     juce::Colours::transparentBlack, cx, 2.5f + ih, true));
            g.fillRoundedRectangle (face, 1.5f);
        }
        else
        {
            // The gradient reaches 0.65 of the face width from the centre but the sides are only
            // 0.5 away, so they stop short of the darkest stop.
            juce::ColourGradient grad (brightened (glyphColour), cx, cy, glyphColour.withMultipliedBrightness (0.28f),
                                       cx + 0.65f * iw, cy, true);
            grad.addColour (0.55, glyphColour.withMultipliedBrightness (0.8f));
            g.setGradientFill (grad);
            g.fillRoundedRectangle (face, 1.5f);
        }
    }

    // withAlpha takes either a byte from 0 to 255 or a float from 0 to 1; the cast selects the
    // byte form.
    g.setColour (down ? juce::Colour (0xff0a0806) : glyphColour.withAlpha ((juce::uint8) (highlighted ? 0xff : 0xeb)));
    // The unit u is half the height of the play symbol and follows the shorter side: a 24 by 20
    // button gives 0.34 * 20 = 6.8.
    const float cx = w / 2.0f, cy = h / 2.0f, u = 0.34f * juce::jmin (w, h);
    juce::Path p;
    switch (glyph)
    {
        case 0:
            // The bar stays 2 px wide at any size, while its place and height scale with u. Case 3
            // is the mirror image, hence the 2 px taken off its x.
            p.addRectangle (cx - 1.08f * u, cy - u, 2.0f, 2.0f * u);
            p.addTriangle (cx + u, cy - u, cx + u, cy + u, cx - 0.42f * u, cy);
            break;
        case 1:
            p.addTriangle (cx - 0.65f * u, cy - u, cx - 0.65f * u, cy + u, cx + u, cy);
            break;
        case 2:
            p.addRectangle (cx - 0.55f * u, cy - u, 0.4f * u, 2.0f * u);
            p.addRectangle (cx + 0.15f * u, cy - u, 0.4f * u, 2.0f * u);
            break;
        case 3:
            p.addRectangle (cx + 1.08f * u - 2.0f, cy - u, 2.0f, 2.0f * u);
            p.addTriangle (cx - u, cy - u, cx - u, cy + u, cx + 0.42f * u, cy);
            break;
        case 4:
            p.addRectangle (cx - 0.75f * u, cy + 0.5f * u, 1.5f * u, 2.0f);
            break;
        case 5:
        {
            const float r = 0.78f * u;
            for (int k = 0; k < 8; ++k)
            {
                // Steps of 45 degrees; y grows downwards, so k = 2 is the dot straight below the
                // centre.
                const float a = juce::MathConstants<float>::pi * 0.25f * (float) k;
                p.addEllipse (cx + r * std::cos (a) - 1.3f, cy + r * std::sin (a) - 1.3f, 2.6f, 2.6f);
            }
            p.addEllipse (cx - 1.4f, cy - 1.4f, 2.8f, 2.8f);
            // Stroked at once with the colour set above, since anything put into p is filled solid
            // after the switch.
            g.drawEllipse (cx - 0.66f * r, cy - 0.66f * r, 1.32f * r, 1.32f * r, 1.5f);
            break;
        }
        default: break;
    }
    g.fillPath (p);
}

void PresetArrow::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto b = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xff020604));
    g.fillRoundedRectangle (b, 3.0f);
    g.setColour (juce::Colour (0x5200aa22));
    g.drawRoundedRectangle (b.reduced (0.5f), 3.0f, 0.8f);

    const float w = b.getWidth(), h = b.getHeight();
    // The margins are shares of the size, so the arrow scales: 20 by 20 gives a triangle 6.4 wide
    // and 8 high, starting at 6.8, 6.
    const float x0 = 0.34f * w, y0 = 0.3f * h, tw = w - 0.68f * w, th = h - 0.6f * h;
    juce::Path p;
    if (pointsLeft)
        p.addTriangle (x0 + tw, y0, x0 + tw, y0 + th, x0, y0 + th / 2.0f);
    else
        p.addTriangle (x0, y0, x0, y0 + th, x0 + tw, y0 + th / 2.0f);
    g.setColour (paletteGreen().withAlpha ((juce::uint8) (highlighted ? 0xff : 0xcc)));
    g.fillPath (p);
}

void VintageSwitch::paintButton (juce::Graphics& g, bool, bool)
{
    const bool on = getToggleState();
    const float w = (float) getWidth(), h = (float) getHeight();
    // A 60 by 20 switch has a slot from x = 5 to 37, a lever radius k of 6 and lever centres at 14
    // (off) and 28 (on), 3 px clear of either end. The rest of the width, on the right, is for the
    // lamp.
    const float slotH = h - 4.0f, r = slotH / 2.0f, sy = 2.0f, slotW = w - 28.0f, k = r - 2.0f;
    const float offLeverX = k + 8.0f, onLeverX = slotW + 5.0f - k - 3.0f;
    const float lx = on ? onLeverX : offLeverX, ly = h / 2.0f;
    const juce::Rectangle<float> slot (5.0f, sy, slotW, slotH);

    g.setColour (juce::Colour (0x8c000000));
    g.fillRoundedRectangle (4.0f, sy + 2.0f, slotW + 2.0f, slotH, r + 1.0f);
    juce::ColourGradient slotGrad (juce::Colour (0xff141210), 0.0f, sy, juce::Colour (0xff181614), 0.0f, sy + slotH, false);
    slotGrad.addColour (0.45, juce::Colour (0xff0c0b09));
    g.setGradientFill (slotGrad);
    g.fillRoundedRectangle (slot, r);

    {
        // The clip to the slot must end with this block: the lamp lies to the right of the slot
        // and would be cut away.
        juce::Graphics::ScopedSaveState state (g);
        juce::Path shape;
        shape.addRoundedRectangle (slot, r);
        g.reduceClipRegion (shape);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xb3000000), 0.0f, sy, juce::Colours::transparentBlack, 0.0f,
                                                 sy + 0.45f * slotH, false));
        g.fillRect (slot);
        // On a very narrow switch the lever centre can fall at or left of the slot's start, which
        // would make the tint's width zero or negative.
        if (on && lx > 5.0f)
        {
            g.setGradientFill (juce::ColourGradient (juce::Colour (0x2d782803), 5.0f, 0.0f, juce::Colours::transparentBlack, lx, 0.0f, false));
            g.fillRect (5.0f, sy, lx - 5.0f, slotH);
        }
    }

    g.setFont (juce::Font (uiTypefaceName(), 5.5f, juce::Font::bold));
    // The same colour as the slot gradient's stop at 0.45, about where the word stands; change the
    // two together or the contrast is worked out against the wrong ground.
    const juce::Colour slotGround (0xff0c0b09);
    // The tiniest letters of the window: their ink stands further off the slot.
    constexpr double idleRatio = 7.0;
    // The word of the state in force, centred where the lever of the other
    // state would sit: "ON" at the left, "OFF" at the right, never under the lever.
    const float wordX = on ? offLeverX : onLeverX;
    g.setColour (vxm::look::switchLabelOn (juce::Colour (0x99a09682), true, slotGround, idleRatio));
    g.drawText (on ? "ON" : "OFF", juce::Rectangle<float> (wordX - k - 2.0f, sy, 2.0f * k + 4.0f, slotH),
                juce::Justification::centred, false);

    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (slot.reduced (0.5f), r - 0.5f, 1.0f);

    // k is (h - 8) / 2, so at a height of 8 or less there is no lever to draw.
    if (k > 0.0f)
    {
        g.setColour (juce::Colour (0x66000000));
        g.fillEllipse (lx - k, ly - k + 1.5f, 2.0f * k, 2.0f * k);
        // How far the light's centre is shifted from the lever's. Adding k gives the distance to
        // the farthest rim point, so the gradient ends exactly there.
        const float radius = std::hypot (0.25f * k, 0.28f * k);
        juce::ColourGradient body (juce::Colour (0xffe8dcc8), lx - 0.25f * k, ly - 0.28f * k, juce::Colour (0xffaaaaaa),
                                   lx - 0.25f * k + juce::jmax (radius, 0.01f) + k, ly - 0.28f * k, true);
        body.addColour (0.45, juce::Colour (0xffe8dcc8));
        body.addColour (0.78, juce::Colour (0xffe8dcc8));
        g.setGradientFill (body);
        g.fillEllipse (lx - k, ly - k, 2.0f * k, 2.0f * k);
        juce::ColourGradient shine (juce::Colour (0x8cffffff), lx - 0.3f * k, ly - 0.32f * k, juce::Colour (0x00ffffff),
                                    lx - 0.3f * k + k, ly - 0.32f * k, true);
        shine.addColour (0.4, juce::Colour (0x1effffff));
        g.setGradientFill (shine);
        g.fillEllipse (lx - k, ly - k, 2.0f * k, 2.0f * k);
        g.setColour (juce::Colour (0x59000000));
        g.drawEllipse (lx - k, ly - k, 2.0f * k, 2.0f * k, 1.0f);
    }

    const float cx = w - 11.0f, cy = h / 2.0f;
    juce::ColourGradient lamp (juce::Colour (on ? 0xffffe060 : 0xff1e1c18), cx - 0.9f, cy - 0.9f,
                               juce::Colour (on ? 0xffcc4400 : 0xff020604), cx + 3.0f, cy, true);
    if (on)
        lamp.addColour (0.45, juce::Colour (0xffff9800));
    g.setGradientFill (lamp);
    g.fillEllipse (cx - 3.0f, cy - 3.0f, 6.0f, 6.0f);
    g.setColour (juce::Colour (0xd9000000));
    g.drawEllipse (cx - 3.0f, cy - 3.0f, 6.0f, 6.0f, 0.5f);
    if (on)
    {
        g.setColour (juce::Colour (0x99ffee99));
        g.fillEllipse (cx - 1.65f, cy - 1.74f, 2.1f, 2.1f);
    }
}

void HoldTextButton::mouseDown (const juce::MouseEvent& e)
{
    // The base class goes first to keep its own press handling; the toggle is then set silently,
    // so it raises no click.
    juce::TextButton::mouseDown (e);
    setToggleState (true, juce::dontSendNotification);
    if (onHold)
        onHold (true);
}

void HoldTextButton::mouseUp (const juce::MouseEvent& e)
{
    // JUCE sends the release to the component that took the press, even if the pointer has since
    // left it, so the button does not stay lit.
    juce::TextButton::mouseUp (e);
    setToggleState (false, juce::dontSendNotification);
    if (onHold)
        onHold (false);
}
