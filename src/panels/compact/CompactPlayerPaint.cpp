/*
 * Paints the whole face of the compact player from state held in the component and the engine,
 * back to front: background and header, then the screen, meter, siren trace, volume bar and preset
 * box, then the optional section and playlist strip. A block whose area has no width or height is
 * left out. The drawing mostly just reads that state, but the screen painter also works out where
 * the seek bar lies and stores it in seekBarArea. Small colour helpers at the top keep captions
 * readable on a background chosen apart from the theme.
 */
#include "panels/compact/CompactPlayerComponent.h"

#include "look/Contrast.h"
#include "look/PanelDrawing.h"
#include "look/ThemePalette.h"
#include "panels/compact/CompactBackground.h"

namespace
{
// Replaces the alpha with a value in 0..255 rather than scaling the one the colour has. The cast
// picks JUCE's uint8 overload; the float one expects 0..1.
juce::Colour withAlpha (juce::Colour c, int a) { return c.withAlpha ((juce::uint8) a); }
juce::Font font (float h, bool bold) { return juce::Font (uiTypefaceName(), h, bold ? juce::Font::bold : juce::Font::plain); }
// Divides red, green and blue by 1 + by and keeps the alpha. With by at 0.72, k is about 0.581 and
// a channel of 200 becomes 116; with 0 the colour is unchanged.
juce::Colour darker (juce::Colour c, float by)
{
    const float k = 1.0f / (1.0f + by);
    return juce::Colour ((juce::uint8) (c.getRed() * k), (juce::uint8) (c.getGreen() * k), (juce::uint8) (c.getBlue() * k), c.getAlpha());
}
// A quick lightness figure in 0..1: the weights add up to 1 and go straight onto the stored
// channel values, with no gamma step. Alpha plays no part, so a faint ink counts as if it were
// solid.
float luminance (juce::Colour c)
{
    return 0.2126f * c.getFloatRed() + 0.7152f * c.getFloatGreen() + 0.0722f * c.getFloatBlue();
}

// Captions drawn straight on the background colour, which the performer picks
// apart from the theme: a theme ink too close to it gives way to one that reads.
juce::Colour onBackground (juce::Colour ink)
{
    const juce::Colour bg (vxm::compact::compactBackgroundColour);
    const float lb = luminance (bg);
    // Against a background of 0.1, an ink of 0.6 is kept (0.5 apart), while one of 0.45 (0.35
    // apart) is swapped.
    if (std::abs (luminance (ink) - lb) >= 0.4f)
        return ink;
    // A light background gets the dark brown ink and any other the cream one. The caller's alpha
    // survives only from 0xc0 up: 0x75 is raised to 0xc0, 0xe0 stays.
    return juce::Colour (lb > 0.5f ? 0xff2a2013 : 0xffe8dcc8).withAlpha ((juce::uint8) juce::jmax (ink.getAlpha(), (juce::uint8) 0xc0));
}
} // namespace

void CompactPlayerComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    g.fillAll (juce::Colour (vxm::compact::compactBackgroundColour));
    g.setColour (withAlpha (vxm::look::colourOf (vxm::look::palette.accent), 0x47));
    g.drawRect (getLocalBounds().toFloat(), 1.2f);

    // Capped at the component's height, so the header and its bottom border stay inside even when
    // the component is under 32 px tall.
    const int headerH = juce::jmin (h, 32);
    g.setColour (vxm::look::colourOf (vxm::look::palette.panel));
    g.fillRect (0, 0, w, headerH);
    if (w > 0)
    {
        g.setColour (vxm::look::colourOf (vxm::look::palette.border));
        g.fillRect (0, headerH - 1, w, 1);
    }

    if (logoImage.isValid() && ! logoEmblem.isEmpty())
    {
        // The emblem takes its height from the header and its width from the crop's own
        // proportions. A 32 px header gives 28 * 0.561, cut to 15 px, so a 100 x 50 crop is drawn
        // 30 x 15.
        const int eh = (int) ((float) (headerH - 4) * 0.561f);
        const int ew = (int) ((float) logoEmblem.getWidth() * (float) eh / (float) juce::jmax (logoEmblem.getHeight(), 1));
        const juce::Rectangle<int> emblemBox (w < 10 ? w : 10, (headerH - eh) / 2, ew, eh);
        g.drawImage (logoImage.getClippedImage (logoEmblem), emblemBox.toFloat(), juce::RectanglePlacement::centred);
        if (! logoWordmark.isEmpty())
        {
            // The wordmark stands a little taller than the emblem, 17 px beside 15, and is centred
            // by its own height, so the two share a middle line rather than a top edge.
            const int wh = (int) ((float) eh * 1.15f);
            const int ww = (int) ((float) logoWordmark.getWidth() * (float) wh / (float) juce::jmax (logoWordmark.getHeight(), 1));
            const juce::Rectangle<int> wordBox (emblemBox.getRight() + 6, (headerH - wh) / 2, ww, wh);
            g.drawImage (logoImage.getClippedImage (logoWordmark), wordBox.toFloat(), juce::RectanglePlacement::centred);
        }
    }

    // Must run even when the screen has no size, because that is when it empties seekBarArea.
    paintScreen (g);

    if (meterArea.getWidth() > 0 && meterArea.getHeight() > 0)
    {
        const auto m = meterArea;
        const juce::Rectangle<float> box ((float) m.getX() - 3.0f, (float) m.getY() - 2.0f, (float) m.getWidth() + 6.0f,
                                          (float) m.getHeight() + 4.0f);
        g.setColour (juce::Colour (0xff050605));
        g.fillRoundedRectangle (box, 3.0f);
        g.setColour (juce::Colour (0xff1a2a1a));
        g.drawRoundedRectangle (box.reduced (0.5f), 3.0f, 0.8f);
        // Two columns with 3 px between them; an odd pixel goes to the right one. A width of 24
        // gives 10, 3 and 11. At a width of 2 both columns come out as 0, and drawLedMeter returns
        // at once.
        const int cw = juce::jmin ((m.getWidth() - 3) / 2, m.getWidth());
        const int gap = juce::jmin (m.getWidth() - cw, 3);
        // Tiny letters: lifted on paper as far as body text, so their pixels still read.
        g.setColour (vxm::look::liftedOn (juce::Colour (0xff2a6a2a), juce::Colour (0xff050605), vxm::look::bodyContrast,
                                          juce::Colour (0xff66ff88)));
        g.setFont (font (6.5f, true));
        g.drawText ("L", m.getX(), m.getY() - 1, cw, 7, juce::Justification::centred, false);
        g.drawText ("R", m.getX() + cw + 3, m.getY() - 1, cw, 7, juce::Justification::centred, false);
        // The columns go over the letters: unlit top segments are nearly clear and let them show,
        // lit ones cover them.
        drawLedMeter (g, { m.getX(), m.getY(), cw, m.getHeight() }, meterLevel);
        drawLedMeter (g, { m.getX() + cw + gap, m.getY(), m.getWidth() - cw - gap, m.getHeight() }, meterLevel);
    }

    if (traceArea.getWidth() > 0 && traceArea.getHeight() > 0)
    {
        const auto t = traceArea.toFloat();
        const bool active = sirenTraceActive;
        g.setColour (juce::Colour (0xff020604));
        g.fillRoundedRectangle (t, 3.0f);
        g.setColour (juce::Colour (active ? 0x8000aa22 : 0x4700aa22));
        g.drawRoundedRectangle (t.reduced (0.5f), 3.0f, 0.8f);
        // While the trace is active the border gets stronger, but the centre line and the grid get
        // fainter, which leaves the curve standing out.
        g.setColour (juce::Colour (active ? 0x2400cc33 : 0x4700cc33));
        // The cast to int drops the fraction, so the 1 px line sits on a whole pixel row instead
        // of being smeared over two by anti-aliasing.
        g.fillRect (t.getX() + 2.0f, (float) (int) (t.getY() + t.getHeight() / 2.0f), juce::jmax (t.getWidth() - 4.0f, 0.0f), 1.0f);
        g.setColour (juce::Colour (active ? 0x1400aa22 : 0x2900aa22));
        for (int k = 1; k <= 3; ++k)
            g.fillRect ((float) (int) (t.getX() + (float) k * t.getWidth() / 4.0f), t.getY() + 3.0f, 1.0f,
                        juce::jmax (t.getHeight() - 6.0f, 0.0f));
        if (! active)
        {
            g.setColour (vxm::look::liftedOn (juce::Colour (0x2900aa22), juce::Colour (0xff020604),
                                              vxm::look::bodyContrast, juce::Colour (0xff00aa22)));
            g.setFont (font (7.0f, true).withExtraKerningFactor (0.2f));
            g.drawText ("SIREN", juce::Rectangle<float> (t.getX() + 5.0f, t.getY() + 5.0f, juce::jmax (t.getWidth() - 10.0f, 0.0f),
                                                         juce::jmax (t.getHeight() - 10.0f, 0.0f)),
                        juce::Justification::centredRight, false);
        }
        juce::Path path;
        for (size_t i = 0; i < sirenTrace.size(); ++i)
        {
            // Dividing by 419, one less than the 420 points, puts the first point on the left edge
            // and the last exactly on the right. The divisor has to follow the size of sirenTrace.
            const float x = t.getX() + (float) i / 419.0f * t.getWidth();
            // Positive samples go up. A full-scale sample reaches 0.52 of the height, just past
            // the edge, so the limit holds the curve 2 px inside: in a 40 px box, 20 - 20.8
            // becomes 2.
            const float y = juce::jlimit (t.getY() + 2.0f, t.getBottom() - 2.0f,
                                          t.getCentreY() - sirenTrace[i] * 0.52f * t.getHeight());
            if (i == 0)
                path.startNewSubPath (x, y);
            else
                path.lineTo (x, y);
        }
        g.setColour (active ? withAlpha (vxm::look::colourOf (vxm::look::palette.green), 0xe6) : juce::Colour (0x4c00aa22));
        g.strokePath (path, juce::PathStrokeType (1.0f));
    }

    if (volumeBarArea.getWidth() > 0 && volumeBarArea.getHeight() > 0)
    {
        // Read once, so the percentage, the fill and the knob agree within one paint even if the
        // volume changes meanwhile.
        const float v = juce::jlimit (0.0f, 1.0f, engine.masterVolume.load());
        const auto l = volumeLabelArea;
        g.setColour (onBackground (vxm::look::colourOf (vxm::look::palette.textdim)));
        g.setFont (font (8.5f, true).withExtraKerningFactor (0.1f));
        g.drawText ("VOL", l.getX(), l.getY(), juce::jmin (l.getWidth(), 26), l.getHeight(), juce::Justification::centredLeft, false);
        g.setColour (onBackground (withAlpha (vxm::look::colourOf (vxm::look::palette.text), 0xa6)));
        g.setFont (font (9.0f, true));
        // The percentage is cut, not rounded: 0.756 shows as 75%. It gets what is left of the
        // label after the 26 px kept for VOL.
        g.drawText (juce::String ((int) (100.0f * v)) + "%", l.withTrimmedLeft (juce::jmin (l.getWidth(), 26)),
                    juce::Justification::centredRight, false);

        const auto vb = volumeBarArea.toFloat();
        g.setColour (juce::Colour (0xff0c0a08));
        g.fillRoundedRectangle (vb, 3.0f);
        g.setColour (withAlpha (vxm::look::colourOf (vxm::look::palette.text), 0x29));
        g.drawRoundedRectangle (vb.reduced (0.5f), 3.0f, 1.4f);
        g.setColour (juce::Colour (0xff1e1a16));
        for (int k = 1; k <= 9; ++k)
            g.fillRect ((float) (int) (vb.getX() + (float) k * vb.getWidth() / 10.0f), vb.getY() + 2.0f, 1.0f,
                        juce::jmax (vb.getHeight() - 4.0f, 0.0f));
        const auto accent = vxm::look::colourOf (vxm::look::palette.accent);
        if (v > 0.001f)
        {
            // The fill starts 1 px in and ends 1 px short of the knob's centre: half volume on a
            // 200 px bar gives 98 px, ending at 99 under a knob centred on 100. The gradient's
            // span is held to at least 1 px so that its two ends never coincide.
            const float fw = juce::jmax (juce::jmax (v * vb.getWidth(), 0.0f) - 2.0f, 0.0f);
            g.setGradientFill (juce::ColourGradient (darker (accent, 0.72f), vb.getX() + 1.0f, 0.0f, darker (accent, 0.42f),
                                                     vb.getX() + 1.0f + juce::jmax (fw, 1.0f), 0.0f, false));
            g.fillRoundedRectangle (vb.getX() + 1.0f, vb.getY() + 1.5f, fw, juce::jmax (vb.getHeight() - 3.0f, 0.0f), 2.0f);
        }
        // The knob is centred on the value, so it reaches 4 px past the bar at either end of the
        // range, and 3 px above and below it. A repaint limited to volumeBarArea would clip it.
        const float kx = vb.getX() + v * vb.getWidth();
        g.setColour (juce::Colour (0xff1e1814));
        g.fillRoundedRectangle (kx - 4.0f, vb.getY() - 3.0f, 8.0f, vb.getHeight() + 6.0f, 2.5f);
        g.setColour (accent);
        g.fillRoundedRectangle (kx - 4.0f, vb.getY() - 3.0f, 8.0f, 4.0f, 2.0f);
        g.setColour (withAlpha (accent, 0xb2));
        g.fillRect ((float) (int) kx, vb.getY() + 3.0f, 1.0f, vb.getHeight() - 1.0f);
        g.setColour (juce::Colour (0xff3d3028));
        g.drawRoundedRectangle (kx - 3.5f, vb.getY() - 2.5f, 7.0f, vb.getHeight() + 5.0f, 2.5f, 0.7f);
    }

    if (presetBoxArea.getWidth() > 0 && presetBoxArea.getHeight() > 0)
    {
        const auto pb = presetBoxArea.toFloat();
        // A negative index means no preset is chosen; the box then shows the prompt in plain type
        // with a fainter border. A name too long for the box ends in an ellipsis.
        const bool chosen = eqPresetIndex >= 0;
        g.setColour (juce::Colour (presetScreenColour));
        g.fillRoundedRectangle (pb, 3.0f);
        g.setColour (juce::Colour (chosen ? 0x8c009922 : 0x40009922));
        g.drawRoundedRectangle (pb.reduced (0.5f), 3.0f, 0.8f);
        g.setColour (presetScreenText (chosen));
        g.setFont (font (9.0f, chosen));
        g.drawText (chosen ? eqPresetName : juce::String ("select preset"),
                    presetBoxArea.withTrimmedLeft (6).withWidth (juce::jmax (presetBoxArea.getWidth() - 12, 0)),
                    juce::Justification::centred, true);
    }

    if (sectionShown)
    {
        // Every row of this section is a fixed offset from sectionTop, so moving one means
        // checking its neighbours: the caption at 51 is 12 px high and ends 5 px above the rule at
        // 68.
        const int ay = sectionTop;
        if (w > 12)
        {
            g.setColour (vxm::look::colourOf (vxm::look::palette.border));
            g.fillRect (6, ay, w - 12, 1);
        }
        drawSectionTitle (g, "CROSSOVER  KILL", ay + 2);
        drawSectionRule (g, ay + 44);
        g.setColour (onBackground (withAlpha (vxm::look::colourOf (vxm::look::palette.text), 0x75)));
        g.setFont (font (7.5f, true).withExtraKerningFactor (0.1f));
        // The caption fills the left 56 px of a 120 px span centred in the component: at a width
        // of 360 it starts at x 120.
        g.drawText ("LINK PAIRS", (w - 120) / 2, ay + 51, 56, 12, juce::Justification::centredLeft, false);
        drawSectionRule (g, ay + 68);
        drawSectionTitle (g, "SAMPLE PADS", ay + 74);
        // The pads' screen face is the look's own; a loaded pad gets a lit rule beneath it.
        g.setColour (juce::Colour (0xff3cb43c));
        // padLoaded has eight entries and is indexed by button, so padButtons must not grow past
        // eight unless the array grows too. Child buttons paint after their parent, so the mark
        // shows only where a button leaves its bottom two pixels clear.
        for (int i = 0; i < padButtons.size(); ++i)
            if (padLoaded[(size_t) i])
            {
                const auto b = padButtons[i]->getBounds();
                g.fillRect (b.getX() + 4, b.getBottom() - 2, juce::jmax (b.getWidth() - 8, 0), 2);
            }
    }

    if (playlistShown)
    {
        const int by = playlistTop;
        g.setColour (vxm::look::colourOf (vxm::look::palette.panel));
        // Painted last, so this 240 px strip covers anything the section drew below playlistTop.
        g.fillRect (0, by, w, 240);
        if (w > 8)
        {
            g.setColour (vxm::look::colourOf (vxm::look::palette.border));
            g.fillRect (4, by, w - 8, 1);
        }
    }
}

// Draws the screen's glass and frame, then shares its height out from the top among the status
// line, title, seek bar and bottom line.
void CompactPlayerComponent::paintScreen (juce::Graphics& g)
{
    if (screenArea.getWidth() <= 0 || screenArea.getHeight() <= 0)
    {
        // Emptied so that getSeekBarArea does not go on reporting a bar from an earlier, larger
        // layout.
        seekBarArea = {};
        return;
    }
    const auto s = screenArea.toFloat();
    const auto green = vxm::look::colourOf (vxm::look::palette.green);
    g.setColour (juce::Colour (0xff020604));
    g.fillRoundedRectangle (s, 5.0f);
    g.setColour (juce::Colour (0x1a000000));
    // Dark scan lines on every second pixel row: from a top of 40, y runs 41.5, 43.5 and so on,
    // and the cast puts the lines at 41, 43.
    for (float y = s.getY() + 1.5f; y < s.getBottom(); y += 2.0f)
        g.fillRect (s.getX() + 2.0f, (float) (int) y, juce::jmax (s.getWidth() - 4.0f, 0.0f), 1.0f);
    g.setColour (juce::Colour (radioActive ? 0x8c00aa22 : 0x4700aa22));
    g.drawRoundedRectangle (s.reduced (0.5f), 5.0f, 1.0f);
    // Comes before the text rows, which are therefore drawn over the drop caption where they meet.
    if (dropHighlight)
    {
        g.setColour (withAlpha (green, 0xe6));
        g.drawRoundedRectangle (s.reduced (1.0f), 5.0f, 2.0f);
        g.setColour (green);
        g.setFont (font (11.0f, true));
        g.drawText ("DROP TO LOAD", screenArea, juce::Justification::centred, false);
    }
    g.setColour (withAlpha (green, 0x0f));
    g.drawRoundedRectangle (s.reduced (2.0f), 4.0f, 1.0f);

    const int ix = screenArea.getX() + 10, iw = juce::jmax (screenArea.getWidth() - 20, 0);
    int y = screenArea.getY() + 7, rest = juce::jmax (screenArea.getHeight() - 14, 0);
    // Hands out rows from the top until the height runs out; later rows shrink to 0 but never go
    // negative. All rows and gaps need 64 px, or 78 with the padding. A 60 px screen has 46 to
    // share: the title still gets 18, the bar 7 of its 8, and the bottom line nothing.
    const auto take = [&rest, &y] (int want)
    {
        const int got = juce::jmin (rest, want);
        const int top = y;
        y += got;
        rest -= got;
        return std::pair<int, int> (top, got);
    };
    const auto line1 = take (13);
    take (3);
    const auto titleRow = take (18);
    take (5);
    const auto bar = take (8);
    take (5);
    const auto statusRow = take (12);

    if (radioActive)
    {
        const int bw = juce::jmin (iw, 32);
        g.setColour (juce::Colour (0xffcc2020));
        g.fillRoundedRectangle ((float) ix, (float) line1.first + 1.0f, (float) bw, (float) juce::jmax (line1.second - 2, 0), 2.5f);
        g.setColour (juce::Colours::white);
        g.setFont (font (8.5f, true));
        g.drawText ("LIVE", ix, line1.first, bw, line1.second, juce::Justification::centred, false);
        juce::String station;
        {
            // The name is copied under the radio's lock and drawn after it is released, so the
            // lock is not held while text is rendered.
            const juce::ScopedLock sl (engine.radio.lock);
            station = engine.radio.stationName;
        }
        // The name starts after the badge and a gap of up to 4 px. With 34 px of room the badge
        // takes 32 and the gap 2, which leaves the name a width of 0 rather than a negative one.
        const int sx = ix + bw + juce::jmin (iw - bw, 4);
        g.setColour (green);
        g.setFont (font (9.0f, false));
        g.drawText (station, sx, line1.first, juce::jmax (ix + iw - sx, 0), line1.second, juce::Justification::centredLeft, true);
    }
    else
    {
        const bool playing = deckPlaying();
        g.setColour (playing ? green : juce::Colour (0xff446644));
        g.setFont (font (9.0f, true));
        g.drawText (playing ? "PLAYING" : "STOPPED", ix, line1.first, iw, line1.second, juce::Justification::centredLeft, false);
    }
    g.setColour (juce::Colour (0xff55ff77));
    g.setFont (font (12.0f, true));
    g.drawText (timeText, ix, line1.first, iw, line1.second, juce::Justification::centredRight, false);

    const auto titleFont = font (13.0f, true);
    g.setFont (titleFont);
    g.setColour (green);
    const float textW = titleFont.getStringWidthFloat (titleText);
    if (titleText.isEmpty() || textW <= (float) iw)
    {
        g.drawText (titleText, ix, titleRow.first, iw, titleRow.second, juce::Justification::centredLeft, false);
    }
    else
    {
        // One cycle is the title plus a 50 px gap. For a 300 px title an offset of 360 wraps to
        // 10, with the copies at ix - 10 and ix + 340. Two copies are enough because this branch
        // runs only when the title is wider than the row, and the second stands where the first
        // began when the offset wraps.
        const float cycle = textW + 50.0f;
        const float offset = std::fmod (marqueeOffset, cycle);
        // Restores the clip at the end of this branch; otherwise the seek bar and the bottom line
        // would be cut to the title row.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (ix, titleRow.first, iw, titleRow.second);
        const int baseline = titleRow.first + titleRow.second - 3;
        g.drawSingleLineText (titleText, ix - (int) offset, baseline);
        g.drawSingleLineText (titleText, ix - (int) offset + (int) cycle, baseline);
    }

    // Stored on each paint from the row just laid out, so a change to the row heights above also
    // moves the area that getSeekBarArea reports.
    seekBarArea = { ix, bar.first, iw, bar.second };
    const auto sb = seekBarArea.toFloat();
    g.setColour (juce::Colour (0xff051005));
    g.fillRoundedRectangle (sb, 2.5f);
    g.setColour (juce::Colour (0xff0a280a));
    g.drawRoundedRectangle (sb.reduced (0.5f), 2.5f, 0.8f);
    if (progress > 0.001f)
    {
        const float fw = juce::jmax (progress * (float) iw, 0.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1a6a1a), sb.getX(), 0.0f, green, sb.getX() + juce::jmax (fw, 1.0f), 0.0f, false));
        g.fillRoundedRectangle (sb.withWidth (fw), 2.0f);
    }
    // Nothing here clamps progress, so it has to arrive within 0..1 or the dot leaves the bar. At
    // 0.25 on a 300 px bar it sits 75 px in; at 0 it is still drawn, half of it left of the bar.
    const float px = (float) ix + progress * (float) iw, py = sb.getCentreY();
    g.setColour (juce::Colour (0xff55ff77));
    g.fillEllipse (px - 4.0f, py - 4.0f, 8.0f, 8.0f);
    g.setColour (juce::Colour (0xff001200));
    g.drawEllipse (px - 3.5f, py - 3.5f, 7.0f, 7.0f, 0.8f);

    g.setColour (green);
    g.setFont (font (9.0f, false));
    g.drawText (statusLine, ix, statusRow.first, iw, statusRow.second, juce::Justification::centredLeft, true);
}

void CompactPlayerComponent::drawLedMeter (juce::Graphics& g, juce::Rectangle<int> r, float level) const
{
    if (r.getWidth() <= 0 || r.getHeight() <= 0)
        return;
    // NaN would pass through jlimit, and turning it into an int is undefined, so any non-finite
    // level counts as silence, infinity included.
    const float clamped = std::isfinite (level) ? juce::jlimit (0.0f, 1.0f, level) : 0.0f;
    // Rounds to the nearest segment: 0.5 lights 12, 0.03 (0.72 of a segment) lights one, and 0.02
    // lights none.
    const int lit = (int) std::nearbyint (clamped * 24.0f);
    const int h = r.getHeight();
    for (int i = 0; i < 24; ++i)
    {
        // Segment 0 is at the bottom: 0 to 20 are green, 21 and 22 amber, 23 red. Unlit ones keep
        // their hue at a faint alpha.
        const juce::uint32 argb = i == 23 ? 0xffdd3030 : (i >= 21 ? 0xffcc9020 : 0xff3cb43c);
        auto c = juce::Colour (argb);
        if (i >= lit)
            c = c.withAlpha ((juce::uint8) 0x1a);
        // Each edge is worked out from the full height, so rounding does not add up down the
        // column. At 100 px the top segment starts at 0, the next at 4 and the next at 8, each 3
        // px high with a 1 px gap. On short meters the height is held at 1 px, so no segment
        // vanishes, though the gaps may.
        const int top = h * (23 - i) / 24;
        int sh = h * (24 - i) / 24 - top - 1;
        if (sh < 2)
            sh = 1;
        g.setColour (c);
        g.fillRect (r.getX(), r.getY() + top, r.getWidth(), sh);
    }
}

void CompactPlayerComponent::drawSectionTitle (juce::Graphics& g, const juce::String& text, int y) const
{
    g.setColour (withAlpha (vxm::look::colourOf (vxm::look::palette.accent), 0xd9));
    g.fillRect (12.0f, (float) y + 1.5f, 2.5f, 8.0f);
    // The caption goes through onBackground because it lies straight on the chosen background
    // colour; the accent mark beside it keeps the theme's colour.
    g.setColour (onBackground (withAlpha (vxm::look::colourOf (vxm::look::palette.text), 0xe0)));
    g.setFont (font (9.0f, true).withExtraKerningFactor (0.14f));
    g.drawText (text, 19, y, 193, 11, juce::Justification::centredLeft, false);
}

void CompactPlayerComponent::drawSectionRule (juce::Graphics& g, int y) const
{
    const int w = getWidth();
    // Keeps the rule's width above 0 and the two ends of the gradient apart.
    if (w <= 20)
        return;
    const auto accent = vxm::look::colourOf (vxm::look::palette.accent);
    // Both ends are the accent at zero alpha, so the line fades in and out without changing hue.
    // At a width of 360 it runs from 10 to 350 and is strongest at 180.
    juce::ColourGradient grad (withAlpha (accent, 0), 10.0f, (float) y, withAlpha (accent, 0), (float) w - 10.0f, (float) y, false);
    grad.addColour (0.5, withAlpha (accent, 0x38));
    g.setGradientFill (grad);
    g.fillRect (10, y, w - 20, 1);
}
