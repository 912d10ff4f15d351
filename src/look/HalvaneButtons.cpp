// Button bodies, captions, toggle buttons and tick boxes of HalvaneLookAndFeel.

#include "look/Contrast.h"
#include "look/HalvaneLookAndFeel.h"
#include "look/RoundedShapes.h"

#include <initializer_list>

namespace
{
using juce::Colour;
using Rect = juce::Rectangle<float>;

using vxm::look::rect;

Colour argb (juce::uint32 value)
{
    return Colour (value);
}

using vxm::look::isOneOf;

// Used for both the body and the caption, so the filled face and its dark text stay together. The
// whole caption has to match, in either case: "save" does, "Save as" does not.
bool isPrimaryAlertCaption (const juce::String& caption)
{
    return caption.equalsIgnoreCase ("Save") || caption.equalsIgnoreCase ("OK");
}

using vxm::look::fillRounded;
using vxm::look::outlineRounded;

// Top-centre to bottom-centre gradient over r.
void fillVertical (juce::Graphics& g, Rect r, float corner, Colour top, Colour bottom)
{
    g.setGradientFill (juce::ColourGradient (top, r.getCentreX(), r.getY(), bottom, r.getCentreX(), r.getBottom(), false));
    g.fillRoundedRectangle (r, corner);
}

// A gradient from a point at (x, y0) down to (x, y1), filling r.
void fillVerticalBetween (juce::Graphics& g, Rect r, float corner, float y0, Colour c0, float y1, Colour c1)
{
    // An empty or inverted span has no gradient direction, so nothing is drawn. Below y1 the fill
    // stays at c1; the callers here pass a transparent c1 halfway down, which tints the upper half
    // alone.
    if (y1 <= y0)
        return;
    g.setGradientFill (juce::ColourGradient (c0, r.getCentreX(), y0, c1, r.getCentreX(), y1, false));
    g.fillRoundedRectangle (r, corner);
}

using Stop = vxm::look::GradientStop;

juce::ColourGradient radial (juce::Point<float> centre, float radius, Colour inner, Colour outer,
                             std::initializer_list<Stop> stops = {})
{
    // A radial gradient is given by its centre and a point on its rim, hence centre.x + radius.
    // Stop positions are fractions of that radius, and past the rim the outer colour continues.
    juce::ColourGradient gradient (inner, centre.x, centre.y, outer, centre.x + radius, centre.y, true);
    for (const auto& s : stops)
        gradient.addColour (s.position, s.colour);
    return gradient;
}

// A radial fill; corner < 0 fills a plain rectangle.
void fillRadial (juce::Graphics& g, Rect r, float corner, juce::Point<float> centre, float radius,
                 Colour inner, Colour outer, std::initializer_list<Stop> stops = {})
{
    if (radius <= 0.0f || r.isEmpty())
        return;
    g.setGradientFill (radial (centre, radius, inner, outer, stops));
    if (corner < 0.0f)
        g.fillRect (r);
    else
        g.fillRoundedRectangle (r, corner);
}

// One-pixel lines every two pixels over r, clipped to its rounded outline.
void scanLines (juce::Graphics& g, Rect r, float corner, float y0, Colour c)
{
    if (r.isEmpty())
        return;
    // The saved state drops the rounded clip again on return, so later drawing is not confined to
    // r.
    juce::Graphics::ScopedSaveState state (g);
    juce::Path outline;
    outline.addRoundedRectangle (r, corner);
    g.reduceClipRegion (outline);
    g.setColour (c);
    // y0 is in the button's coordinates, not relative to r. Rounding down puts the lines on whole
    // pixels: 5.5 gives rows 5, 7, 9 and so on.
    for (float y = y0; y < r.getBottom(); y += 2.0f)
        g.fillRect (r.getX(), std::floor (y), r.getWidth(), 1.0f);
}

using vxm::look::line;

// Centred on one line; without ellipsis a caption wider than r overflows it
// evenly on both sides instead of being cut.
void drawCentred (juce::Graphics& g, const juce::String& text, Rect r, bool ellipsis)
{
    if (ellipsis)
    {
        g.drawText (text, r, juce::Justification::centred, true);
        return;
    }
    // The line is laid out at the origin and then moved as a whole. justifyGlyphs() shifts glyphs
    // without dropping any, which is what lets a long caption overflow.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (g.getCurrentFont(), text, 0.0f, 0.0f);
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), r.getX(), r.getY(), r.getWidth(), r.getHeight(),
                          juce::Justification::centred);
    glyphs.draw (g);
}

// Four soft passes two pixels out, three one pixel out, then the caption itself.
void drawGlowText (juce::Graphics& g, const juce::String& text, Rect r, Colour glow, Colour final)
{
    // Translucent passes add up. With an opaque glow colour, 0x33 / 255 is 0.2 a pass, and four
    // passes cover 1 - 0.8^4 = 0.59. Multiplying the alpha, instead of setting it, keeps a glow
    // that the caller has already faded faint.
    g.setColour (glow.withMultipliedAlpha (0x33 / 255.0f));
    for (int i = 0; i < 4; ++i)
        drawCentred (g, text, r.expanded (2.0f), false);
    g.setColour (glow.withMultipliedAlpha (0x6b / 255.0f));
    for (int i = 0; i < 3; ++i)
        drawCentred (g, text, r.expanded (1.0f), false);
    g.setColour (final);
    drawCentred (g, text, r, false);
}

float clampHeight (float h, float lo, float hi)
{
    return juce::jlimit (lo, hi, h);
}

// The frame and well shared by the LED-like bodies; returns the lamp rectangle.
// The face of an LED lamp that is off.
constexpr juce::uint32 unlitLedFace = 0xff161412;

// The lamp lies 4.5 pixels inside the button and the dark well one pixel further out, so a 60 by
// 24 button has a lamp of 51 by 15. Sizes under 9 give an empty lamp, not a negative one. Callers
// draw on the returned rectangle, so the frame has to come first.
Rect drawLedFrame (juce::Graphics& g, float w, float h)
{
    const auto wl = juce::jmax (w - 9.0f, 0.0f), hl = juce::jmax (h - 9.0f, 0.0f);
    fillVertical (g, rect (0.5f, 0.5f, w - 1.0f, h - 1.0f), 2.0f, argb (0xff1e1c1a), argb (0xff141210));
    fillRounded (g, rect (3.5f, 3.5f, wl + 2.0f, hl + 2.0f), 2.5f, argb (0xcc000000));
    return rect (4.5f, 4.5f, wl, hl);
}

// The LED lamp; the rewind key passes its own glowing centre and stop.
void drawLedLamp (juce::Graphics& g, float w, float h, Colour c, bool lit, Colour litCentre, float stopBrightness)
{
    const auto lamp = drawLedFrame (g, w, h);
    const auto centre = lamp.getCentre();

    if (lit)
    {
        // The radius is 0.65 of the lamp's width, so the left and right edges at mid-height lie at
        // 0.5 / 0.65 = 0.77 of it. That is past the stop at 0.55 but short of the darkest colour.
        fillRadial (g, lamp, 1.5f, centre, 0.65f * lamp.getWidth(), litCentre, c.withMultipliedBrightness (0.28f),
                    { { 0.55, c.withMultipliedBrightness (stopBrightness) } });
        scanLines (g, lamp, 1.5f, 5.5f, argb (0x18000000));
        fillVerticalBetween (g, lamp, 1.5f, 4.5f, argb (0x26ffc864), 4.5f + lamp.getHeight() / 2.0f, argb (0x00000000));
        // The halo reaches 3.5 pixels past the button on each side and fades to nothing, so how
        // much of it shows depends on the clip in force.
        fillRadial (g, rect (-3.5f, -3.5f, w + 7.0f, h + 7.0f), 6.0f, { w / 2.0f, h / 2.0f }, 1.1f * (h - 1.0f),
                    c.withAlpha ((juce::uint8) 0x4c), c.withAlpha ((juce::uint8) 0x00));
    }
    else
    {
        fillRounded (g, lamp, 1.5f, argb (unlitLedFace));
        // Even when off, the lamp keeps a faint trace of its colour in the middle.
        fillRadial (g, lamp, 1.5f, centre, lamp.getHeight() / 2.0f, c.withAlpha ((juce::uint8) 0x0f), argb (0x00000000));
    }
}

void fillPath (juce::Graphics& g, const juce::Path& p, Colour c)
{
    g.setColour (c);
    g.fillPath (p);
}

juce::Path triangle (float x0, float y0, float x1, float y1, float x2, float y2)
{
    juce::Path p;
    p.addTriangle (x0, y0, x1, y1, x2, y2);
    return p;
}
} // namespace

//==============================================================================
// Bodies

void HalvaneLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                               bool highlighted, bool down)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    const bool toggled = button.getToggleState();

    // Cases that break go on to the outline shared by the LED-like bodies. Cases that return
    // either have no learn outline at this point or have drawn their own, as the pad does here and
    // the key in drawKeyButton(). A new style has to choose between the two.
    switch (bodyStyleFor (button))
    {
        case BodyStyle::none:
            return;
        case BodyStyle::alert:
            drawAlertButton (g, button, highlighted, down);
            return;
        case BodyStyle::sirenLed:
            drawSirenLedButton (g, button, toggled || down);
            break;
        case BodyStyle::sirenKey:
            // The toggle state counts only for a button that can be toggled. drawButtonText() uses
            // the same condition for this style, so change both together or the body and caption
            // will disagree about being lit.
            drawSirenKeyButton (g, button, highlighted,
                                down || ((button.isToggleable() || button.getClickingTogglesState()) && toggled));
            break;
        case BodyStyle::led:
            drawLedButton (g, button, toggled || down);
            break;
        case BodyStyle::rewind:
            drawRewindButton (g, button, toggled || down);
            break;
        case BodyStyle::plainDialog:
            drawPlainDialogButton (g, button, highlighted, down);
            return;
        case BodyStyle::sirenTrigger:
            drawSirenTriggerButton (g, button, highlighted, down);
            return;
        case BodyStyle::pad:
            drawPadButton (g, button, highlighted, down);
            if (shouldHighlightForLearn (&button, false))
                drawLearnOutline (g, w, h, LearnOutline::pad);
            return;
        case BodyStyle::key:
        case BodyStyle::keyScreen:
            drawKeyButton (g, button, highlighted, down);
            return;
    }

    // The LED-like bodies share one outline pair.
    if (shouldHighlightForLearn (&button, false))
        drawLearnOutline (g, w, h, LearnOutline::ledKey);
}

void HalvaneLookAndFeel::drawAlertButton (juce::Graphics& g, juce::Button& button, bool highlighted, bool down)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    const auto a = rect (2.0f, 2.0f, w - 4.0f, h - 4.0f);
    // The corner radius follows the height up to 7: a height of 20 gives 0.32 * 16 = 5.1, and 28
    // would give 7.7 and is held at 7.
    const auto k = juce::jmin (0.32f * (h - 4.0f), 7.0f);
    const auto edge = rect (2.5f, 2.5f, w - 5.0f, h - 5.0f);

    fillRounded (g, rect (2.0f, 3.2f, w - 4.0f, h - 4.0f), k, argb (0x40000000));

    if (isPrimaryAlertCaption (button.getButtonText()))
    {
        // Pressed takes precedence over highlighted, here and in the secondary button's fill.
        const auto base = down ? argb (0xffcb800d) : (highlighted ? argb (0xffe8930f).brighter (0.1f) : argb (0xffe8930f));
        fillVertical (g, a, k, base.brighter (0.08f), base.darker (0.24f));
        line (g, 5.0f, 3.3f, w - 5.0f, 3.3f, 0.9f, argb (0x38ffffff));
        outlineRounded (g, edge, k, 1.0f, argb (0x66000000));
    }
    else
    {
        // These fills are almost transparent, so the panel and the shadow show through.
        // drawAlertCaption() rebuilds the resting stack from the same two values to choose its
        // ink; a change to the shadow or to 0x0bffffff belongs there too.
        fillRounded (g, a, k, argb (down ? 0x33000000 : (highlighted ? 0x1affffff : 0x0bffffff)));
        outlineRounded (g, edge, k, 1.0f, argb (highlighted ? 0x99e8dcc8 : 0x57e8dcc8));
    }
}

void HalvaneLookAndFeel::drawSirenLedButton (juce::Graphics& g, juce::Button& button, bool lit)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    const auto c = sirenLedColour (button);

    // Keeps everything drawn here, and the glow above all, within the button's own bounds until
    // the state is restored.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (button.getLocalBounds());

    const auto lamp = drawLedFrame (g, w, h);
    const auto centre = lamp.getCentre();

    if (lit)
    {
        // A flat fill with a translucent glow over it, where drawLedLamp() uses one opaque
        // gradient. This lamp has neither scan lines nor a halo, but a dark inner edge.
        fillRounded (g, lamp, 1.5f, c.withMultipliedBrightness (0.92f));
        fillRadial (g, lamp, 1.5f, centre, 0.62f * lamp.getWidth(),
                    c.brighter (0.4f).withAlpha ((juce::uint8) 0x5c), c.withAlpha ((juce::uint8) 0x00));
        fillVerticalBetween (g, lamp, 1.5f, 4.5f, argb (0x20ffc864), 4.5f + lamp.getHeight() / 2.0f, argb (0x00000000));
        outlineRounded (g, rect (5.0f, 5.0f, lamp.getWidth() - 1.0f, lamp.getHeight() - 1.0f), 1.5f, 1.0f, argb (0x50000000));
    }
    else
    {
        fillRounded (g, lamp, 1.5f, argb (unlitLedFace));
        fillRadial (g, lamp, 1.5f, centre, lamp.getHeight() / 2.0f, c.withAlpha ((juce::uint8) 0x08), argb (0x00000000));
    }
}

void HalvaneLookAndFeel::drawLedButton (juce::Graphics& g, juce::Button& button, bool lit)
{
    const auto c = buttonColour (button);
    const auto fade = fadeOf (button);
    // The layer fades the finished lamp as one picture; fading its overlapping parts one by one
    // would let the lower ones show through. At full strength no layer is opened, so the same test
    // has to guard the closing call. The caption is drawn outside this layer and does its own
    // fading in drawLedCaption().
    if (fade < 1.0f)
        g.beginTransparencyLayer (fade);
    drawLedLamp (g, (float) button.getWidth(), (float) button.getHeight(), c, lit,
                 c.brighter (0.45f), 0.7f);
    if (fade < 1.0f)
        g.endTransparencyLayer();
}

void HalvaneLookAndFeel::drawRewindButton (juce::Graphics& g, juce::Button& button, bool lit)
{
    // drawRewindCaption() uses the same 0xffe08040 for its glow, so the lamp and the unlit caption
    // share one colour as long as both are changed together.
    drawLedLamp (g, (float) button.getWidth(), (float) button.getHeight(), argb (0xffe08040), lit,
                 argb (0xffff7a00), 0.8f);
}

void HalvaneLookAndFeel::drawSirenKeyButton (juce::Graphics& g, juce::Button& button, bool highlighted, bool lit)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    // Below 9 pixels in either direction the body would be less than 4 pixels across, and nothing
    // is drawn.
    if (w - 5.0f < 4.0f || h - 5.0f < 4.0f)
        return;

    const auto key = argb (0xff888888);
    // Kept apart from lit: a held key is lit without being toggled, and a button that is on but
    // not toggleable is toggled without being lit.
    const bool toggled = button.getToggleState();
    const auto b = rect (2.5f, 2.5f, w - 5.0f, h - 5.0f);
    // The corner is 16% of the body's shorter side, up to 5. A 60 by 29 key has a body of 55 by 24
    // and a corner of 3.84.
    const auto k = juce::jmin (0.16f * juce::jmin (w - 5.0f, h - 5.0f), 5.0f);

    juce::Path shadow;
    // The shadow lies 1.5 pixels below the body when lit and 4.5 when not, and is fainter when
    // lit, so the key appears to sink.
    if (lit)
        shadow.addRoundedRectangle (rect (3.0f, 4.0f, w - 6.0f, h - 5.0f), k);
    else
        shadow.addRoundedRectangle (rect (4.0f, 7.0f, w - 8.0f, h - 5.0f), k);
    fillPath (g, shadow, argb (lit ? 0x30000000 : 0x58000000));

    juce::Path body;
    body.addRoundedRectangle (b, k);
    {
        juce::ColourGradient fill (lit ? argb (0xff1c1c1a) : argb (0xff343432), 2.5f, 2.5f,
                                   lit ? argb (0xff141412).interpolatedWith (key, 0.13f) : argb (0xff1e1e1c),
                                   2.5f, 2.5f + h - 5.0f, false);
        if (! lit)
            fill.addColour (0.48, argb (0xff2c2c2a));
        g.setGradientFill (fill);
        g.fillPath (body);
    }

    {
        juce::Graphics::ScopedSaveState state (g);
        // The fills below are plain rectangles (corner -1), so this clip is what gives them the
        // body's rounded corners.
        g.reduceClipRegion (body);

        const juce::Point<float> centre (2.5f + 0.5f * (w - 5.0f), 2.5f + 0.52f * (h - 5.0f));
        const auto radius = 0.64f * (w - 5.0f);
        fillRadial (g, b, -1.0f, centre, radius, argb (0x44000000), argb (0x00000000), { { 0.55, argb (0x1a000000) } });

        if (highlighted || toggled)
        {
            // The tint is strongest for a key that is both on and lit (0x42), weaker for one that
            // is on but unlit (0x2e), and slight for mere highlighting (0x12).
            const auto alpha = (juce::uint8) (toggled ? (lit ? 0x42 : 0x2e) : 0x12);
            fillRadial (g, b, -1.0f, centre, radius, key.withAlpha (alpha), key.withAlpha ((juce::uint8) 0x00));
        }

        // The edge lines stop one corner radius short of each end, so they do not run into the
        // curves.
        const auto x0 = k + 2.5f, x1 = w - 2.5f - k, y0 = k + 2.5f, y1 = h - 2.5f - k;
        // Lighting the key swaps the light: the pale line along the top turns dark, and the one at
        // the bottom grows thicker and darker.
        line (g, x0, 4.5f, x1, 4.5f, lit ? 0.8f : 2.2f, argb (lit ? 0x16000000 : 0x16ffffff));
        line (g, 5.0f, y0, 5.0f, y1, 1.5f, argb (lit ? 0x0c000000 : 0x08ffffff));
        line (g, x0, h - 4.5f, x1, h - 4.5f, lit ? 2.2f : 1.5f, argb (lit ? 0xa4000000 : 0x88000000));
        line (g, w - 5.0f, y0, w - 5.0f, y1, 1.5f, argb (0x70000000));

        if (lit)
        {
            const auto top = rect (2.5f, 2.5f, w - 5.0f, (h - 5.0f) / 2.0f);
            g.setGradientFill (juce::ColourGradient (argb (0x46000000), top.getCentreX(), top.getY(),
                                                     argb (0x00000000), top.getCentreX(), top.getBottom(), false));
            g.fillRect (top);
        }
    }

    // Stroked after the clip has been released: a stroke straddles its path, and the clip would
    // cut away the outer half.
    g.setColour (argb (0xff080806));
    g.strokePath (body, juce::PathStrokeType (0.9f));
    line (g, k + 2.5f, 3.0f, w - 2.5f - k, 3.0f, 0.7f, argb (lit ? 0x10000000 : 0x08ffffff));
}

void HalvaneLookAndFeel::drawPlainDialogButton (juce::Graphics& g, juce::Button& button, bool highlighted, bool down)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    const bool toggled = button.getToggleState();
    const auto p = rect (1.0f, 1.0f, w - 2.0f, h - 2.0f);

    // The face follows the button's own colours for on and off. Pressing or highlighting lays a
    // translucent film over it, so either state keeps its colour.
    fillRounded (g, p, 4.0f, ownColour (button, toggled ? juce::TextButton::buttonOnColourId
                                                        : juce::TextButton::buttonColourId));
    if (down || highlighted)
        fillRounded (g, p, 4.0f, argb (down ? 0x30000000 : 0x14ffffff));
    outlineRounded (g, p, 4.0f, 1.0f, argb (toggled ? 0x80ffcc44 : 0x40888877));
}

void HalvaneLookAndFeel::drawPadButton (juce::Graphics& g, juce::Button& button, bool highlighted, bool down)
{
    const auto& palette = vxm::look::palette;
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    const auto r = rect (0.5f, 0.5f, w - 1.0f, h - 1.0f);

    fillRounded (g, rect (1.0f, 2.0f, w - 1.0f, h - 1.0f), 5.0f, argb (0x30000000));

    // The face is derived from the theme's panel2, so pads follow the palette. Pressing brightens
    // it slightly less than resting does; the stronger border and dot carry the pressed look.
    auto base = argb (palette.panel2).brighter (down ? 0.15f : 0.2f);
    if (highlighted)
        base = base.brighter (0.08f);
    fillVertical (g, r, 5.0f, base.brighter (0.08f), base.darker (0.1f));

    fillRounded (g, rect (1.5f, 1.5f, w - 3.0f, juce::jmin (h - 3.0f, 0.4f * (h - 1.0f))), 4.0f, argb (0x08ffffff));
    outlineRounded (g, r, 5.0f, 0.8f, argb (palette.border).withAlpha ((juce::uint8) (down ? 0xe6 : 0x80)));

    // Status dot in the top-right corner, brighter while pressed.
    const auto s = juce::jmax (0.045f * (h - 1.0f), 1.4f);
    const juce::Point<float> centre (w - 4.5f - s, s + 4.5f);
    const auto alpha = down ? 0xd9 : 0x4c;
    // The alpha here is zero on purpose of use: both fills below set their own, the wider halo at
    // 40% of the dot's.
    const auto dot = argb (0x00aaaaaa);
    g.setColour (dot.withAlpha (0.4f * (float) alpha / 255.0f));
    g.fillEllipse (juce::Rectangle<float> (3.2f * s, 3.2f * s).withCentre (centre));
    g.setColour (dot.withAlpha ((juce::uint8) alpha));
    g.fillEllipse (juce::Rectangle<float> (2.0f * s, 2.0f * s).withCentre (centre));
}

void HalvaneLookAndFeel::drawSirenTriggerButton (juce::Graphics& g, juce::Button& button, bool highlighted, bool down)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    const auto r = rect (0.5f, 0.5f, w - 1.0f, h - 1.0f);
    // The browns are fixed, while the outline takes the theme's accent colour.
    auto base = down ? argb (0xff8b4513).brighter (0.2f) : argb (0xff5a3a1a);
    if (highlighted)
        base = base.brighter (0.1f);
    fillRounded (g, r, 5.0f, base);
    outlineRounded (g, r, 5.0f, 1.0f, argb (vxm::look::palette.accent).withAlpha ((juce::uint8) (down ? 0xb2 : 0x4c)));
}

void HalvaneLookAndFeel::drawKeyButton (juce::Graphics& g, juce::Button& button, bool highlighted, bool down)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    const auto caption = button.getButtonText();
    const bool toggled = button.getToggleState();

    // Told apart by component ID, as in drawPadLetterCaption(), which gives the same button green
    // text. The screen leaves 11% free above and below: a height of 40 gives one 31.2 high from y
    // = 4.4. The early return skips the lamp, the frame and the learn outline.
    if (button.getComponentID() == "preset_screen")
    {
        const auto screen = rect (0.0f, 0.11f * h, w, h - 0.22f * h);
        fillRounded (g, screen, 3.0f, argb (0xff020604));
        g.setColour (argb (0x12000000));
        for (float y = screen.getY() + 1.5f; y < screen.getBottom(); y += 2.0f)
            g.fillRect (1.0f, y, w - 2.0f, 1.0f);
        const auto edge = rect (0.5f, screen.getY() + 0.5f, w - 1.0f, screen.getHeight() - 1.0f);
        outlineRounded (g, edge, 3.0f, 0.8f, argb (down ? 0x6600aa22 : 0x3800aa22));
        outlineRounded (g, edge, 3.0f, 1.0f, argb (0x0d00ff44));
        return;
    }

    // The lamp colour: the caption's colour unless the button brings its own.
    const auto own = ownColour (button, juce::TextButton::buttonColourId);
    // A fully transparent button colour means a bare glyph without any body. drawKeyCaption()
    // makes the same test and then treats the panel as the caption's background.
    if (own.getAlpha() == 0)
        return;

    // Customised means different from the look and feel's default, so a button explicitly set to
    // that default still gets its caption's colour.
    const bool customised = own != findColour (juce::TextButton::buttonColourId);
    auto lamp = customised ? own : keyColour (caption);
    // A dark colour of the button's own would barely glow, so it is brightened first. The limit is
    // 0.35 * 255 = 89.25: a strongest channel of 89 is lifted, one of 90 is left alone.
    if (customised && juce::jmax (own.getRed(), own.getGreen(), own.getBlue()) < 0.35f * 255.0f)
        lamp = own.brighter (1.8f);
    // Comes last because a specific on colour outranks both choices above while the key is on.
    if (toggled && overridesColour (button, juce::TextButton::buttonOnColourId))
        lamp = ownColour (button, juce::TextButton::buttonOnColourId);

    // drawKeyCaption() works this out again from isMouseButtonDown(); the two have to agree, or a
    // held key would show an unlit caption on a lit lamp.
    const bool lit = toggled || (isMomentaryCaption (caption) && down);
    const bool transport = isTransportCaption (caption);
    const auto wi = juce::jmax (w - 8.0f, 0.0f), hi = juce::jmax (h - 8.0f, 0.0f);
    const auto inset = rect (4.0f, 4.0f, wi, hi);
    const auto centre = inset.getCentre();

    // Frame and bevel; a lit key looks pressed in.
    fillVertical (g, rect (0.0f, 0.0f, w, h), 2.0f, argb (lit ? 0xff1e1c1a : 0xff161412), argb (lit ? 0xff141210 : 0xff0e0c0a));
    // Edges of a key too small to hold them are skipped, since w - 4 and h - 4 can reach zero or
    // less.
    const auto bevel = [&g] (float x, float y, float bw, float bh, juce::uint32 c)
    {
        if (bw > 0.0f && bh > 0.0f)
        {
            g.setColour (argb (c));
            g.fillRect (x, y, bw, bh);
        }
    };
    // Dark above and light below reads as pressed in, the reverse as raised, so lit swaps the two.
    bevel (2.0f, 1.0f, w - 4.0f, 1.0f, lit ? 0xb2000000 : 0x0dffffff);
    bevel (1.0f, 2.0f, 1.0f, h - 4.0f, lit ? 0x80000000 : 0x08ffffff);
    bevel (2.0f, h - 1.0f, w - 4.0f, 1.0f, lit ? 0x0affffff : 0xb2000000);
    if (! lit)
        bevel (w - 1.0f, 2.0f, 1.0f, h - 4.0f, 0x99000000);

    fillRounded (g, rect (3.0f, 3.0f, wi + 2.0f, hi + 2.0f), 2.5f, argb (0xcc000000));

    if (lit && ! transport)
    {
        // These captions get a deeper lamp, with its centre brightened by 0.35 instead of 1.1.
        // drawKeyCaption() repeats the condition and both factors to choose ink that reads on that
        // centre, so they have to change together.
        const bool strong = caption.startsWith ("KILL") || caption == "SOLO";
        fillRadial (g, inset, 1.5f, centre, 0.65f * wi, lamp.brighter (strong ? 0.35f : 1.1f),
                    lamp.withMultipliedBrightness (strong ? 0.45f : 0.28f),
                    { { 0.55, lamp.withMultipliedBrightness (0.72f) } });
        scanLines (g, inset, 1.5f, 5.0f, argb (0x18000000));
        fillVerticalBetween (g, inset, 1.5f, 4.0f, argb (strong ? 0x08ffc864 : 0x14ffc864), 4.0f + hi / 2.0f, argb (0x00000000));
        if (! isOneOf (caption, { "KILL", "SOLO", "RADIO", "TRIGGER", "HOLD", "MAN", "BEND" }))
            fillRadial (g, rect (-4.0f, -4.0f, w + 8.0f, h + 8.0f), 6.0f, { w / 2.0f, h / 2.0f }, 1.1f * h,
                        lamp.withAlpha ((juce::uint8) 0x29), lamp.withAlpha ((juce::uint8) 0x00));
    }
    else if (lit)
    {
        // Transport keys light as a dark screen with a coloured glow.
        fillRounded (g, inset, 1.5f, argb (0xff161412));
        fillRadial (g, inset, 1.5f, centre, hi / 2.0f, lamp.withAlpha ((juce::uint8) 0x24), argb (0x00000000));
        scanLines (g, inset, 1.5f, 5.0f, argb (0x38000000));
        fillRadial (g, rect (0.0f, 0.0f, w, h), 2.0f, { w / 2.0f, h / 2.0f }, 1.1f * h,
                    lamp.withAlpha ((juce::uint8) 0x47), lamp.withAlpha ((juce::uint8) 0x00));
    }
    else
    {
        fillVertical (g, inset, 1.5f, argb (0xff221e18), argb (0xff181410));
        // An unlit key hints at its lamp colour with a thin rim. A key with the colour 0xffff9800
        // from its caption gets none, and the captions listed here go without a rim even when
        // customised.
        if ((customised || lamp != argb (0xffff9800))
            && ! caption.startsWith ("KILL") && ! isOneOf (caption, { "SOLO", "RADIO", "DELAY", "PHASER", "PHASE" }))
            outlineRounded (g, inset, 1.5f, 0.8f, lamp.withAlpha ((juce::uint8) 0x2e));
        scanLines (g, inset, 1.5f, 5.0f, argb (0x22000000));
    }

    // The hover film is for keys at rest; a pressed or lit key already looks different.
    if (highlighted && ! down && ! lit)
        fillRounded (g, inset, 1.5f, argb (0x0cffffff));

    // Drawn after the lamp and its halo, so the black outline stays crisp on top of them.
    outlineRounded (g, rect (0.5f, 0.5f, w - 1.0f, h - 1.0f), 2.0f, 1.0f, argb (0xff000000));

    if (shouldHighlightForLearn (&button, false))
        drawLearnOutline (g, w, h, LearnOutline::key);
}

//==============================================================================
// Captions

void HalvaneLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    juce::ignoreUnused (highlighted);
    const bool toggled = button.getToggleState();

    // LED, siren LED and rewind captions count as lit when toggled or held, exactly as their
    // bodies do in drawButtonBackground(). Captions that get no lit flag look at the button
    // themselves.
    switch (captionStyleFor (button))
    {
        case CaptionStyle::none:          return;
        case CaptionStyle::alert:         drawAlertCaption (g, button); return;
        case CaptionStyle::knobTitle:     drawKnobTitleCaption (g, button); return;
        case CaptionStyle::led:           drawLedCaption (g, button, toggled || down); return;
        case CaptionStyle::sirenLed:      drawSirenLedCaption (g, button, toggled || down); return;
        case CaptionStyle::sirenKey:
            drawSirenKeyCaption (g, button, down || ((button.isToggleable() || button.getClickingTogglesState()) && toggled));
            return;
        case CaptionStyle::plainDialog:   drawPlainDialogCaption (g, button); return;
        case CaptionStyle::header:        drawHeaderCaption (g, button); return;
        case CaptionStyle::transportIcon: drawTransportIcon (g, button); return;
        case CaptionStyle::rewind:        drawRewindCaption (g, button, toggled || down); return;
        case CaptionStyle::effect:        drawEffectCaption (g, button); return;
        case CaptionStyle::padLetter:     drawPadLetterCaption (g, button); return;
        case CaptionStyle::key:
            drawKeyCaption (g, button);
            // Follows the caption so that the outline lies on top of the text.
            if (shouldHighlightForLearn (&button, false))
                drawLearnOutline (g, (float) button.getWidth(), (float) button.getHeight(), LearnOutline::caption);
            return;
    }
}

void HalvaneLookAndFeel::drawAlertCaption (juce::Graphics& g, juce::Button& button)
{
    const auto h = (float) button.getHeight();
    // The text is 40% of the button's height within 12 to 15: a height of 28 gives 11.2 and is
    // raised to 12, while 34 gives 13.6.
    g.setFont (captionFont (clampHeight (0.4f * h, 12.0f, 15.0f), 0.06f));
    if (isPrimaryAlertCaption (button.getButtonText()))
        g.setColour (argb (0xff1c1206));
    else
    {
        // The secondary button's face: the panel under its shadow and faint fill.
        const auto face = argb (vxm::look::palette.panel).overlaidWith (argb (0x40000000)).overlaidWith (argb (0x0bffffff));
        // The ink is judged against the resting face only, so it does not change when the button
        // is highlighted or pressed.
        g.setColour (vxm::look::readableOn (argb (0xebe8dcc8), face, vxm::look::bodyContrast,
                                            argb (vxm::look::palette.text)));
    }
    drawCentred (g, button.getButtonText(), button.getLocalBounds().toFloat(), false);
}

void HalvaneLookAndFeel::drawKnobTitleCaption (juce::Graphics& g, juce::Button& button)
{
    const auto h = (float) button.getHeight();
    g.setFont (captionFont (clampHeight (0.4f * h, 9.0f, 13.0f), 0.02f));
    const auto& properties = button.getProperties();
    // A button may carry the colour lying behind its title as a property. The ink is then fitted
    // to that colour over the panel; without it the button's own text colour is used unchanged.
    if (properties.contains (captionFieldProperty))
    {
        using namespace vxm::look;
        // The value is read as 64 bits because an opaque colour does not fit a signed 32-bit
        // integer: 0xff202020 is 4280295456. Only then is it narrowed to the colour's 32 bits.
        const auto field = argb (palette.panel).overlaidWith (
            juce::Colour ((juce::uint32) (juce::int64) properties[captionFieldProperty]));
        // An absent dimmed property reads as false and gives the normal text colour.
        const auto base = argb ((bool) properties[captionDimmedProperty] ? palette.textdim : palette.text);
        g.setColour (liftedOn (base, field, captionContrast + 0.1, liftTowards (field)));
    }
    else
    {
        g.setColour (ownColour (button, juce::TextButton::textColourOffId));
    }
    drawCentred (g, button.getButtonText(), button.getLocalBounds().toFloat(), false);
}

void HalvaneLookAndFeel::drawLedCaption (juce::Graphics& g, juce::Button& button, bool lit)
{
    const auto h = (float) button.getHeight();
    const auto bounds = button.getLocalBounds().toFloat();
    g.setFont (captionFont (clampHeight (0.4f * h, 9.0f, 13.0f), 0.06f));

    if (lit)
    {
        // A lit lamp is bright, so its caption is plain black without a glow.
        g.setColour (argb (0xff000000));
        drawCentred (g, button.getButtonText(), bounds, false);
    }
    else
    {
        using namespace vxm::look;
        const auto c = buttonColour (button);
        auto ink = liftedOn (c, argb (ledFieldColour), captionContrast, argb (lightOnDarkText));
        // A faded key's lamp lets the panel through; its caption fades only as far as it reads there.
        const auto fade = fadeOf (button);
        // The background is rebuilt as the faded body leaves it: the unlit face at alpha fade over
        // the panel. The ink is fitted to that mixture and not to the solid lamp.
        if (fade < 1.0f)
            ink = fadedOn (ink, fade, argb (palette.panel).overlaidWith (argb (unlitLedFace).withAlpha (fade)),
                           captionContrast);
        // The glow fades by the full factor, while the ink has been held back for legibility. At a
        // fade of 1 the glow is unchanged.
        drawGlowText (g, button.getButtonText(), bounds, c.withMultipliedAlpha (fade), ink);
    }
}

void HalvaneLookAndFeel::drawSirenLedCaption (juce::Graphics& g, juce::Button& button, bool lit)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    const auto caption = button.getButtonText();
    const auto bounds = button.getLocalBounds().toFloat();

    // Long captions shrink to fit, down to a legible minimum.
    auto height = clampHeight (0.38f * h, 8.0f, 12.0f);
    // Measured at the wanted height; width grows in proportion to height, so one scaling is
    // enough. With w = 60 there are 44 pixels to fill: a caption 55 wide at height 10 shrinks to
    // 8.
    const auto width = captionFont (height, 0.06f).getStringWidthFloat (caption);
    // Buttons of 16 pixels or less skip the scaling, which would give a zero or negative height. A
    // caption that needs less than 6.5 stays at 6.5 and overflows.
    if (w - 16.0f > 0.0f && width > w - 16.0f)
        height = juce::jmax (height * (w - 16.0f) / width, 6.5f);
    g.setFont (captionFont (height, 0.06f));

    if (lit)
    {
        g.setColour (argb (0xff000000));
        drawCentred (g, caption, bounds, false);
    }
    else
    {
        const auto c = sirenLedColour (button);
        // The glow and any overflowing text are cut at the button's edge, as the body is in
        // drawSirenLedButton().
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (button.getLocalBounds());
        drawGlowText (g, caption, bounds, c, c);
    }
}

void HalvaneLookAndFeel::drawSirenKeyCaption (juce::Graphics& g, juce::Button& button, bool lit)
{
    const auto h = (float) button.getHeight();
    const auto caption = button.getButtonText();
    const bool toggled = button.getToggleState();

    Colour colour;
    // These captions keep one pale ink in every state, and only its strength changes when lit. The
    // test comes first so that the lit and toggled colours below do not apply to them.
    if (caption.startsWith ("SET S") || isOneOf (caption, { "S1", "S2", "S3", "S4" }))
        colour = argb (lit ? 0xffb8b4ac : 0xccb8b4ac);
    else if (lit)
        colour = argb (0xff888888).brighter (0.5f);
    else if (toggled)
        colour = argb (0xff888888).brighter (0.3f);
    else
        colour = argb (0xcc888888);

    g.setFont (captionFont (clampHeight (0.35f * h, 8.0f, 12.5f), 0.05f));
    // The lit caption moves down by 1.5 pixels along with the sinking body.
    const auto area = button.getLocalBounds().toFloat().translated (0.0f, lit ? 1.5f : 0.0f);
    g.setColour (argb (0x55000000));
    // The dark copy one pixel lower goes first, so the real caption covers it and leaves a drop
    // shadow.
    drawCentred (g, caption, area.translated (0.0f, 1.0f), true);
    g.setColour (colour);
    drawCentred (g, caption, area, true);
}

void HalvaneLookAndFeel::drawPlainDialogCaption (juce::Graphics& g, juce::Button& button)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    g.setColour (ownColour (button, button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId));

    // This caption is drawn as a triangle in the text colour set above. The margins are 22% of
    // each side, at least 6 and 4 pixels: a 60 by 30 button gets a triangle 33.6 wide and 16.8
    // high.
    if (button.getButtonText() == "PLAY")
    {
        const auto dx = juce::jmax (0.22f * w, 6.0f), dy = juce::jmax (0.22f * h, 4.0f);
        const auto box = rect (dx, dy, w - 2.0f * dx, h - 2.0f * dy);
        g.fillPath (triangle (box.getX(), box.getY(), box.getX(), box.getBottom(),
                              box.getRight(), box.getCentreY()));
        return;
    }

    g.setFont (captionFont (clampHeight (0.38f * h, 10.0f, 13.0f), 0.0f));
    drawCentred (g, button.getButtonText(), rect (4.0f, 4.0f, w - 8.0f, h - 8.0f), true);
}

void HalvaneLookAndFeel::drawHeaderCaption (juce::Graphics& g, juce::Button& button)
{
    const auto h = (float) button.getHeight();
    const auto caption = button.getButtonText();

    juce::uint32 tint = 0xf0e6d0;
    // The first match wins, so a caption holding both RADIO and REC is green. Parts of words count
    // too: "RECORD" matches REC. The tints carry no alpha, which is why the palette's green is
    // masked; the alpha is added below.
    if (caption.containsIgnoreCase ("RADIO"))         tint = 0x55dd55;
    else if (caption.containsIgnoreCase ("REC"))      tint = 0xff4040;
    else if (caption.containsIgnoreCase ("PLAYLIST")) tint = vxm::look::palette.green & 0x00ffffffu;
    else if (caption.containsIgnoreCase ("DECK"))     tint = 0xffb41f;

    Colour colour;
    // The tint is used only while the button is off. When on, the ink is dark except for KILL and
    // MUTE, which keep the theme's text colour; these tests are case-sensitive, unlike those for
    // the tint.
    if (! button.getToggleState())
        colour = argb (tint).withAlpha ((juce::uint8) 0xd9);
    else if (caption.contains ("RADIO ON"))
        colour = argb (0xff000000);
    else if (caption.contains ("KILL") || caption.contains ("MUTE"))
        colour = argb (vxm::look::palette.text);
    else
        colour = argb (0xff111111);

    g.setFont (captionFont (clampHeight (0.4f * h, 10.0f, 13.0f), 0.06f));
    g.setColour (colour);
    drawCentred (g, caption, button.getLocalBounds().toFloat(), true);
}

void HalvaneLookAndFeel::drawTransportIcon (juce::Graphics& g, juce::Button& button)
{
    const auto& palette = vxm::look::palette;
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    // The margins are 18% of the width and 20% of the height, at least 4 and 3 pixels. A 40 by 24
    // button leaves 25.6 by 14.4 for the icon; with less than 2 pixels either way, none is drawn.
    const auto dx = juce::jmax (0.18f * w, 4.0f), dy = juce::jmax (0.2f * h, 3.0f);
    const auto x = dx, y = dy, wb = w - 2.0f * dx, hb = h - 2.0f * dy;
    if (wb < 2.0f || hb < 2.0f)
        return;

    const auto caption = button.getButtonText();
    Colour colour = argb (0xffaaaaaa);
    // An icon is grey until its button is on. NEXT, PAUSE and captions not named here then take
    // the accent colour.
    if (button.getToggleState())
    {
        if (caption == "PLAY")         colour = argb (palette.green);
        else if (caption == "STOP")    colour = argb (0xffff3b5c);
        else if (caption == "RESTART") colour = argb (0xffe08040);
        else                           colour = argb (palette.accent);
    }
    g.setColour (colour);

    // The caption selects the shape, and one that matches none of these leaves the button without
    // an icon.
    if (caption == "PLAY")
    {
        g.fillPath (triangle (x, y, x, y + hb, x + wb, y + hb / 2.0f));
    }
    else if (caption == "RESTART")
    {
        // A bar 2 pixels wide, a gap of 2, then a triangle pointing left at the bar. NEXT is the
        // mirror image, which is why its triangle ends at wb - 4 and its bar starts at wb - 2.
        g.fillRect (x, y, 2.0f, hb);
        g.fillPath (triangle (x + wb, y, x + wb, y + hb, x + 4.0f, y + hb / 2.0f));
    }
    else if (caption == "NEXT")
    {
        g.fillPath (triangle (x, y, x, y + hb, x + wb - 4.0f, y + hb / 2.0f));
        g.fillRect (x + wb - 2.0f, y, 2.0f, hb);
    }
    else if (caption == "PAUSE")
    {
        // Two bars of 30% each leave a gap of 40% between them.
        g.fillRect (x, y, 0.3f * wb, hb);
        g.fillRect (x + 0.7f * wb, y, 0.3f * wb, hb);
    }
    else if (caption == "STOP")
    {
        g.fillRect (x + 1.0f, y, juce::jmax (wb - 2.0f, 0.0f), hb);
    }
}

void HalvaneLookAndFeel::drawRewindCaption (juce::Graphics& g, juce::Button& button, bool lit)
{
    const auto h = (float) button.getHeight();
    const auto bounds = button.getLocalBounds().toFloat();
    g.setFont (captionFont (clampHeight (0.4f * h, 9.0f, 13.0f), 0.06f));

    if (lit)
    {
        g.setColour (argb (0xff000000));
        drawCentred (g, button.getButtonText(), bounds, false);
    }
    else
    {
        // Off, the caption itself glows in the lamp's orange with a paler ink on top; lit, the
        // lamp glows and the text is black.
        drawGlowText (g, button.getButtonText(), bounds, argb (0xffe08040), argb (0xf2f4b077));
    }
}

void HalvaneLookAndFeel::drawEffectCaption (juce::Graphics& g, juce::Button& button)
{
    // The size is fixed at 13 whatever the button's height, and a caption that is too wide ends in
    // an ellipsis.
    g.setFont (captionFont (13.0f, 0.06f));
    // Unlit, the caption sits on the key's dark face in every theme.
    g.setColour (button.getToggleState() ? argb (0xff000000)
                                         : vxm::look::readableOn (argb (vxm::look::palette.text), argb (vxm::look::keyFieldColour),
                                                                  vxm::look::captionContrast, argb (vxm::look::lightOnDarkText)));
    drawCentred (g, button.getButtonText(), button.getLocalBounds().toFloat(), true);
}

void HalvaneLookAndFeel::drawPadLetterCaption (juce::Graphics& g, juce::Button& button)
{
    const auto h = (float) button.getHeight();
    g.setFont (captionFont (clampHeight (0.45f * h, 9.0f, 13.0f), 0.0f));

    // The preset screen is dark in every theme, so its greens are fixed; other letters follow the
    // palette.
    if (button.getComponentID() == "preset_screen")
        g.setColour (argb (button.getToggleState() ? 0xff88ffaa : 0xd93cb43c));
    else
        g.setColour (argb (vxm::look::palette.text));

    drawCentred (g, button.getButtonText(), button.getLocalBounds().toFloat(), false);
}

void HalvaneLookAndFeel::drawKeyCaption (juce::Graphics& g, juce::Button& button)
{
    const auto h = (float) button.getHeight();
    const auto caption = button.getButtonText();
    const auto bounds = button.getLocalBounds().toFloat();

    const auto& scaleProperty = button.getProperties()["fontScale"];
    // Only numbers are accepted; a missing property or a string leaves the scale at 1. The factor
    // is applied after the limits, so it can take the text outside 9 to 13: a height of 30 with a
    // scale of 1.5 gives 12 * 1.5 = 18.
    const auto scale = (scaleProperty.isDouble() || scaleProperty.isInt() || scaleProperty.isInt64())
                           ? (float) (double) scaleProperty : 1.0f;
    g.setFont (captionFont (clampHeight (0.4f * h, 9.0f, 13.0f) * scale, 0.06f));

    const auto c = keyColour (caption);
    const bool transport = isTransportCaption (caption);
    // Momentary keys light while held, even when they do not toggle.
    const bool lit = button.getToggleState() || (isMomentaryCaption (caption) && button.isMouseButtonDown());

    if (! lit)
    {
        // A text colour set for the button replaces the caption's colour, but only while the key
        // is unlit.
        auto colour = overridesColour (button, juce::TextButton::textColourOffId)
                          ? ownColour (button, juce::TextButton::textColourOffId) : c;
        const bool strong = isOneOf (caption, { "TRIGGER", "HOLD", "MAN", "BEND" });
        // The strong captions start at 0xe6, about 90%, and the others at 0x94, about 58%.
        // liftedOn() receives that translucent colour together with the background it has to read
        // on.
        const auto alpha = (juce::uint8) (strong ? 0xe6 : 0x94);
        // A key without a face (a bare glyph) lies on the panel, which the theme colours.
        const bool bare = ownColour (button, juce::TextButton::buttonColourId).getAlpha() == 0;
        const auto field = argb (bare ? vxm::look::palette.panel : vxm::look::keyFieldColour);
        // Bare glyphs are held to a contrast scaled by smallTextAllowance, and their fallback is
        // the theme's text colour because the panel may be light or dark.
        const auto ratio = vxm::look::captionContrast * (bare ? vxm::look::smallTextAllowance : 1.0);
        g.setColour (vxm::look::liftedOn (colour.withAlpha (alpha), field, ratio,
                                          bare ? argb (vxm::look::palette.text) : argb (vxm::look::lightOnDarkText)));
        drawCentred (g, caption, bounds, false);
    }
    else if (! transport)
    {
        const bool strongLamp = caption.startsWith ("KILL") || caption == "SOLO";
        // The same centre colour that drawKeyButton() gives a lamp coloured by its caption. The
        // ink is near-black where that reads on it and white otherwise.
        const auto lampCentre = c.brighter (strongLamp ? 0.35f : 1.1f);
        g.setColour (vxm::look::readableOn (argb (0xeb000000), lampCentre, vxm::look::captionContrast,
                                            juce::Colours::white));
        drawCentred (g, caption, bounds, false);
    }
    else
    {
        // A lit transport key keeps a dark screen, so its caption glows in colour where the other
        // lit keys use dark ink.
        drawGlowText (g, caption, bounds, c, c.brighter (0.5f).withAlpha ((juce::uint8) 0xf2));
    }
}

//==============================================================================
// Toggle buttons and tick boxes

void HalvaneLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto w = button.getWidth(), h = button.getHeight();
    // Sizes outside 3 to 4000 pixels in either direction are skipped altogether.
    if (w < 3 || h < 3 || w > 4000 || h > 4000)
        return;

    const auto& palette = vxm::look::palette;
    const bool on = button.getToggleState();

    g.setColour (argb (on ? palette.green : palette.textdim));
    // The dot is 8 pixels across and centred vertically: a height of 24 puts its top at 8.
    g.fillEllipse (4.0f, ((float) h - 8.0f) / 2.0f, 8.0f, 8.0f);

    g.setFont (juce::Font (12.0f));
    g.setColour (argb (on ? palette.text : palette.textdim));
    // The text starts 4 pixels after the dot and ends 2 before the right edge: a width of 100
    // leaves 82. Taking at least 19 keeps the text width at 1 or more.
    g.drawText (button.getButtonText(), rect (16.0f, 0.0f, (float) juce::jmax (w, 19) - 18.0f, (float) h),
                juce::Justification::centredLeft, true);
}

void HalvaneLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h,
                                      bool ticked, bool isEnabled, bool highlighted, bool)
{
    const auto& palette = vxm::look::palette;
    const auto t = rect (x + 1.0f, y + 1.0f, w - 2.0f, h - 2.0f);

    fillRounded (g, t, 3.0f, argb (palette.bg).darker (0.3f));

    // A ticked box has its accent outline whether or not it is highlighted or enabled;
    // highlighting only strengthens the border of an unticked one.
    if (ticked)
        outlineRounded (g, t, 3.0f, 1.5f, argb (palette.accent));
    else
        outlineRounded (g, t, 3.0f, 1.0f, argb (palette.border).withAlpha (highlighted ? 1.0f : 0.75f));

    if (ticked)
    {
        juce::Path tick;
        // The three points are fractions of the box, so the tick scales with it: down from the
        // left to a low point at 43% across, then up to the right.
        tick.startNewSubPath (t.getX() + 0.24f * t.getWidth(), t.getY() + 0.53f * t.getHeight());
        tick.lineTo (t.getX() + 0.43f * t.getWidth(), t.getY() + 0.72f * t.getHeight());
        tick.lineTo (t.getX() + 0.78f * t.getWidth(), t.getY() + 0.28f * t.getHeight());
        g.setColour (argb (isEnabled ? palette.accent : palette.textdim));
        // The stroke is 12% of the box's width and at least 1.7, so small ticks stay visible: a
        // width of 18 gives 2.16, while 14 would give 1.68 and is raised. Disabling the box dims
        // the tick alone.
        g.strokePath (tick, juce::PathStrokeType (juce::jmax (0.12f * t.getWidth(), 1.7f),
                                                  juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}
