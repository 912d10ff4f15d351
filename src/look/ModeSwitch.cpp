/*
 * Draws a two-position switch with captions, a slot, a sliding lever and a lamp at either end.
 * drawModeSwitch takes its measures from modeSwitchGeometry and paints from back to front, so the
 * order of its steps matters: each shadow comes before the shape that casts it, and shading comes
 * after the fill it darkens. No state is kept; the selection passed in decides the lever's place,
 * the brighter caption, the tinted half and the lit lamp.
 */
#include "look/ModeSwitch.h"

#include <cmath>

namespace vxm
{
namespace
{
juce::Rectangle<float> circle (float cx, float cy, float r)
{
    return { cx - r, cy - r, 2.0f * r, 2.0f * r };
}

juce::Colour argb (juce::uint32 c)
{
    return juce::Colour (c);
}
} // namespace

// Sizes follow from the height, and the slot takes the width left between the lamps. For 100 x 40:
// capH 12, avail 28, bodyH 20.16, knobR 7.58 and side about 14.7, so the slot runs from 16.2 to
// 83.8 and the lever sits at 26.8 or 73.2. The lower limits keep tiny sizes drawable, at the price
// that the switch can then be larger than the area given.
ModeSwitchGeometry modeSwitchGeometry (bool syncSelected, float width, float height) noexcept
{
    ModeSwitchGeometry m {};
    m.capH = juce::jmin (0.3f * height, 12.0f);
    m.avail = juce::jmax (height - m.capH, 12.0f);
    m.bodyH = 0.72f * m.avail;
    m.r = m.bodyH / 2.0f;
    m.knobR = juce::jmax (m.r - 2.5f, 3.0f);
    m.led = juce::jmax (0.12f * m.bodyH, 2.0f);
    m.gap = 0.34f * m.bodyH;
    m.side = 2.0f * m.led + m.gap + 3.0f;
    m.slotW = juce::jmax (width - 2.0f * m.side - 3.0f, 14.0f);
    m.bodyX = m.side + 1.5f;
    m.bodyY = (m.avail - m.bodyH) / 2.0f + m.capH;
    m.bodyRight = m.bodyX + m.slotW;
    m.cy = m.bodyY + m.r;
    m.leverX = syncSelected ? m.bodyRight - m.knobR - 3.0f : m.bodyX + m.knobR + 3.0f;
    return m;
}

void drawSwitchLed (juce::Graphics& g, bool lit, float cx, float cy, float r)
{
    if (lit)
    {
        // Two halos lie under the lens, the wide one first. Each gradient turns fully transparent
        // at its circle's edge, so no rim shows. A lit lamp therefore paints out to 2.6 times r,
        // which a caller has to leave room for.
        g.setGradientFill (juce::ColourGradient (argb (0x3ddc5005), cx, cy, argb (0x00dc5005), cx + 2.6f * r, cy, true));
        g.fillEllipse (circle (cx, cy, 2.6f * r));
        g.setGradientFill (juce::ColourGradient (argb (0x85ff6408), cx, cy, argb (0x00ff6408), cx + 1.7f * r, cy, true));
        g.fillEllipse (circle (cx, cy, 1.7f * r));
    }

    const auto highlight = argb (lit ? 0xffffa032 : 0xff1e1c18);
    const auto middle = argb (lit ? 0xffdc5005 : 0xff141210);
    const auto edge = argb (lit ? 0xff5a1600 : 0xff0a0908);
    // The highlight lies up and to the left of the centre. The gradient is about 1.77 r long and
    // the farthest point of the lens 1.42 r away, so the rim reaches some 80% of the way to the
    // edge colour.
    juce::ColourGradient lens (highlight, cx - 0.3f * r, cy - 0.3f * r, edge, cx + 0.95f * r, cy + 0.95f * r, true);
    lens.addColour (0.5, middle);
    g.setGradientFill (lens);
    g.fillEllipse (circle (cx, cy, r));

    g.setColour (argb (0xd9000000));
    g.drawEllipse (circle (cx, cy, r), 0.5f);

    if (lit)
    {
        g.setColour (argb (0x61ffd278));
        g.fillEllipse (cx - 0.58f * r, cy - 0.6f * r, 0.6f * r, 0.6f * r);
    }
}

void drawModeSwitch (juce::Graphics& g, bool syncSelected, float width, float height)
{
    const auto m = modeSwitchGeometry (syncSelected, width, height);

    // Captions.
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), juce::jmax (0.82f * m.capH, 7.0f), juce::Font::bold));
    // Both halves are cut to whole pixels: a width of 75 gives two captions of 37.
    const int iw = (int) (0.5f * width), ih = (int) m.capH;
    g.setColour (argb (syncSelected ? 0x59a09682 : 0xffffffff));
    g.drawText ("MS", juce::Rectangle<int> (0, 0, iw, ih), juce::Justification::centred, false);
    g.setColour (argb (syncSelected ? 0xffffffff : 0x59a09682));
    g.drawText ("SYNC", juce::Rectangle<int> (iw, 0, iw, ih), juce::Justification::centred, false);

    // Slot with its drop shadow.
    g.setColour (argb (0x8c000000));
    // Lower by 2 and wider by 1 on each side than the slot, so a dark edge stays visible once the
    // slot covers the rest.
    g.fillRoundedRectangle (m.bodyX - 1.0f, m.bodyY + 2.0f, m.slotW + 2.0f, m.bodyH, m.r + 1.0f);

    const juce::Rectangle<float> slot (m.bodyX, m.bodyY, m.slotW, m.bodyH);
    juce::ColourGradient body (argb (0xff141210), 0.0f, m.bodyY, argb (0xff181614), 0.0f, m.bodyY + m.bodyH, false);
    body.addColour (0.45, argb (0xff0c0b09));
    g.setGradientFill (body);
    g.fillRoundedRectangle (slot, m.r);

    {
        juce::Graphics::ScopedSaveState save (g);
        juce::Path clip;
        clip.addRoundedRectangle (slot, m.r);
        // The shading below is filled as plain rectangles, which would spill over the slot's round
        // ends without this clip.
        g.reduceClipRegion (clip);

        g.setGradientFill (juce::ColourGradient (argb (0xb3000000), 0.0f, m.bodyY, argb (0x00000000), 0.0f,
                                                 m.bodyY + 0.45f * m.bodyH, false));
        g.fillRect (slot);

        const float half = m.slotW / 2.0f, mid = m.bodyX + half;
        // The tint is strongest at the end where the lever rests and fades out at the middle, so
        // the halves meet without a seam.
        if (syncSelected)
        {
            g.setGradientFill (juce::ColourGradient (argb (0x2e782803), m.bodyRight, 0.0f, argb (0x00782803), mid, 0.0f, false));
            g.fillRect (mid, m.bodyY, half, m.bodyH);
        }
        else
        {
            g.setGradientFill (juce::ColourGradient (argb (0x2e782803), m.bodyX, 0.0f, argb (0x00782803), mid, 0.0f, false));
            g.fillRect (m.bodyX, m.bodyY, half, m.bodyH);
        }
    }

    g.setColour (argb (0xff000000));
    // Inset by half the line's width, with the radius cut to match, so the stroke stays inside the
    // slot.
    g.drawRoundedRectangle (m.bodyX + 0.5f, m.bodyY + 0.5f, m.slotW - 1.0f, m.bodyH - 1.0f, m.r - 0.5f, 1.0f);

    g.setColour (argb (0x09ffffff));
    g.drawLine (m.bodyX + m.r, m.bodyY + 0.75f, m.bodyRight - m.r, m.bodyY + 0.75f, 0.6f);

    // Lever.
    const float x = m.leverX, cy = m.cy, k = m.knobR;
    g.setColour (argb (0x66000000));
    g.fillEllipse (circle (x, cy + 1.5f, k + 1.0f));

    // A radial gradient reaches as far as its two points are apart, here about 0.375 k. With k at
    // 7.58 the colours change within 2.8 pixels of the highlight, and the rest of the lever has
    // the outer colour.
    juce::ColourGradient metal (argb (0xfff0eeea), x - 0.25f * k, cy - 0.28f * k, argb (0xffaeacaa), x, cy, true);
    metal.addColour (0.45, argb (0xffdddbd6));
    metal.addColour (0.78, argb (0xffc8c6c0));
    g.setGradientFill (metal);
    g.fillEllipse (circle (x, cy, k));

    {
        juce::Graphics::ScopedSaveState save (g);
        juce::Path clip;
        clip.addEllipse (circle (x, cy, k));
        g.reduceClipRegion (clip);

        juce::ColourGradient shine (argb (0x8cffffff), x - 0.3f * k, cy - 0.32f * k, argb (0x00ffffff), x - 0.1f * k,
                                    cy - 0.1f * k, true);
        shine.addColour (0.4, argb (0x1effffff));
        g.setGradientFill (shine);
        g.fillEllipse (circle (x, cy, k));

        // Transparent down to 0.4 k below the centre, then darker to the bottom edge; the clip
        // keeps the rectangle inside the lever.
        g.setGradientFill (juce::ColourGradient (argb (0x00000000), 0.0f, cy + 0.4f * k, argb (0x24000000), 0.0f, cy + k, false));
        g.fillRect (x - k, cy, 2.0f * k, k);
    }

    g.setColour (argb (0x59000000));
    g.drawEllipse (circle (x, cy, k), 1.0f);

    juce::Path rim;
    // Angles run clockwise from the top, so this arc goes from just past the bottom, up the left
    // side, to just short of the top.
    rim.addCentredArc (x, cy, k - 0.5f, k - 0.5f, 0.0f, 1.1f * juce::MathConstants<float>::pi,
                       1.9f * juce::MathConstants<float>::pi, true);
    g.setColour (argb (0x4dffffff));
    g.strokePath (rim, juce::PathStrokeType (0.6f));

    // The centre lies gap + led outside the slot, which leaves exactly gap between lamp and slot.
    // The opposite flags keep one lamp lit at a time.
    drawSwitchLed (g, ! syncSelected, m.bodyX - m.gap - m.led, cy, m.led);
    drawSwitchLed (g, syncSelected, m.bodyRight + m.gap + m.led, cy, m.led);
}
} // namespace vxm
