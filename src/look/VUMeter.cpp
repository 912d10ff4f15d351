/*
 * Shows two level bars with held peaks and a decibel scale between them. The owner writes levelL
 * and levelR, which are atomic; each timer tick reads them, moves the displayed levels and peaks
 * on by the time that has passed, and turns them into segment numbers. Only segments whose state
 * changed are repainted, so shownFor, segmentArea and paint must agree on the geometry, which
 * comes from layout and segmentCount. Everything but the two atomic levels belongs to the message
 * thread.
 */
#include "look/VUMeter.h"

#include "look/Contrast.h"
#include "look/PanelDrawing.h"
#include "look/ThemePalette.h"

#include <cmath>

namespace
{
// Linear level, equal to -80 dB; below it a falling value is set to zero instead of creeping
// towards it.
constexpr float silence = 0.0001f;

// One channel's displayed level and peak after dt seconds.
void followChannel (float x, float& display, float& peak, float& hold, float dt)
{
    // One bad level must not leave the meter stuck on NaN.
    if (std::isnan (x))
        x = 0.0f;

    // Rises are taken at once. Falls close a share of the gap that depends on dt, with a time
    // constant of 0.13 s: a tick of 1/60 s closes about 12%, and two half ticks do the same as one
    // whole.
    if (x > display)
        display = x;
    else
        display += (x - display) * (1.0f - std::exp (-dt / 0.13f));
    if (display < silence)
        display = 0.0f;

    // An equal level also renews the half-second hold, so a steady tone keeps its peak mark still.
    // Once the hold has run out, the peak decays with a time constant of 0.4 s.
    if (x >= peak)
    {
        peak = x;
        hold = 0.5f;
    }
    else if (hold > 0.0f)
    {
        hold -= dt;
    }
    else if (peak > silence)
    {
        peak += (0.0f - peak) * (1.0f - std::exp (-dt / 0.4f));
        if (peak < silence)
            peak = 0.0f;
    }
}

// f is the segment's place in the bar from 0 to 1. With 40 segments, i / 39 makes 0..28 green,
// 29..34 amber, 35..37 orange and 38..39 red.
juce::Colour segmentColour (float f)
{
    if (f > 0.95f) return juce::Colour (0xffdd3030);
    if (f > 0.88f) return juce::Colour (0xffd06028);
    if (f > 0.72f) return juce::Colour (0xffcc9020);
    return juce::Colour (0xff3cb43c);
}

juce::Colour peakColour (float f)
{
    const auto c = f > 0.95f ? juce::Colour (0xffcc2020)
                 : f > 0.72f ? juce::Colour (0xffeebb44)
                             : juce::Colour (vxm::look::palette.green);
    return c.withAlpha ((juce::uint8) 0xd9);
}
} // namespace

VUMeter::VUMeter()
    : clock ([] { return juce::Time::getMillisecondCounterHiRes(); })
{
    startTimer (1000 / 60);
}

VUMeter::~VUMeter()
{
    stopTimer();
}

void VUMeter::setClock (Clock c)
{
    // An empty function restores the default counter, so timerCallback can call clock without
    // testing it.
    clock = c ? std::move (c) : Clock ([] { return juce::Time::getMillisecondCounterHiRes(); });
}

void VUMeter::resized()
{
    // A new size repaints everything: what is shown is counted afresh.
    shown[0] = shownFor (displayL, peakL);
    shown[1] = shownFor (displayR, peakR);
}

void VUMeter::timerCallback()
{
    const auto now = clock();
    // The first tick has nothing to measure from and assumes 1/60 s. The clamp below makes a
    // two-second stall count as 0.1 s and a clock that steps back count as 1 ms.
    auto dt = lastTickMs > 0.0 ? (float) ((now - lastTickMs) / 1000.0) : 1.0f / 60.0f;
    lastTickMs = now;
    dt = juce::jlimit (0.001f, 0.1f, dt);

    // The levels are read but not reset, so a bar falls only once the owner writes a lower value.
    followChannel (levelL.load(), displayL, peakL, holdL, dt);
    followChannel (levelR.load(), displayR, peakR, holdR, dt);

    // Only segments that change are drawn again: a meter ticks 60 times a second.
    const Shown next[] { shownFor (displayL, peakL), shownFor (displayR, peakR) };
    for (int bar = 0; bar < 2; ++bar)
    {
        if (next[bar] != shown[bar])
            repaintChanges (bar, shown[bar], next[bar]);
        shown[bar] = next[bar];
    }
}

// Works out the bars and scale; valid stays false below 6 x 24 px. For 44 x 104 with 40 segments:
// iw = 40, ih = 100, sw = 24, bw = 7, q = 1.5 and ph = 2.5. With b = 102 the top segment then
// starts at 102 - 40 * 2.5 = 2, the top of the bar.
VUMeter::Layout VUMeter::layout() const noexcept
{
    Layout l;
    const int w = getWidth(), h = getHeight();
    if (w < 4 || h < 20)
        return l;
    l.iw = (float) juce::jmax (0, w - 4);
    l.ih = (float) juce::jmax (0, h - 4);
    if (l.iw < 2.0f || l.ih < 20.0f)
        return l;
    l.sw = juce::jlimit (24.0f, 30.0f, l.iw * 0.38f);
    l.bw = juce::jlimit (3.0f, 9.0f, (l.iw - l.sw) * 0.5f - 1.0f);
    l.sx = l.bw + 3.0f;
    l.n = segmentCount ((int) l.ih);
    l.q = juce::jmax (1.0f, (l.ih - (float) l.n) / (float) l.n);
    l.ph = l.q + 1.0f;
    l.b = l.ih + 2.0f;
    l.valid = true;
    return l;
}

VUMeter::Shown VUMeter::shownFor (float display, float peak) const noexcept
{
    Shown s;
    const int n = segmentCount (juce::jmax (0, getHeight() - 4));
    // Segment i is lit while the position is above i.
    s.lit = juce::jlimit (0, n, (int) std::ceil (segmentPosition (display, n)));
    if (peak > silence)
        s.peak = juce::jlimit (0, n - 1, (int) segmentPosition (peak, n));
    return s;
}

juce::Rectangle<int> VUMeter::segmentArea (int bar, int first, int last) const noexcept
{
    const auto l = layout();
    if (! l.valid || last < first)
        return {};
    first = juce::jlimit (0, l.n - 1, first);
    last = juce::jlimit (0, l.n - 1, last);
    const auto x0 = l.barX (bar);
    // Segments count from the bottom, so the last one gives the top edge. With ph = 2.5, q = 1.5
    // and b = 102, segments 3..5 span y from 87 to 93.5.
    const auto top = l.b - (float) (last + 1) * l.ph, bottom = l.b - (float) (first + 1) * l.ph + l.q;
    // The bar's whole width and a pixel more each way: a clip edge on the
    // bar's own edge would shade its anti-aliasing differently.
    return juce::Rectangle<float> (x0, top, l.bw, bottom - top)
        .getSmallestIntegerContainer()
        .expanded (1)
        .getIntersection (getLocalBounds());
}

void VUMeter::repaintChanges (int bar, Shown before, Shown after)
{
    // Going from 10 lit to 13, or back, changes segments 10, 11 and 12.
    if (before.lit != after.lit)
        repaint (segmentArea (bar, juce::jmin (before.lit, after.lit), juce::jmax (before.lit, after.lit) - 1));
    if (before.peak != after.peak)
    {
        if (before.peak >= 0)
            repaint (segmentArea (bar, before.peak, before.peak));
        if (after.peak >= 0)
            repaint (segmentArea (bar, after.peak, after.peak));
    }
}

float VUMeter::segmentPosition (float v, int n) noexcept
{
    // Written as a negated test so that NaN gives 0 as well.
    if (! (v >= 0.00004f))
        return 0.0f;
    const auto db = juce::jmax (-100.0f, 20.0f * std::log10 (v));
    if (db < -48.0f)
        return 0.0f;
    // The 54 dB from -48 to +6 spread evenly over n: on 40 segments 0 dB reaches 35.6, level 0.5
    // about 31.1, and +6 dB or more the full 40.
    return juce::jmax (0.0f, (juce::jmin (db, 6.0f) + 48.0f) * (float) n / 54.0f);
}

int VUMeter::segmentCount (int innerHeight) const noexcept
{
    // A pitch of 5 at inner height 100 gives 20 segments. The lower limit of 4 also keeps the
    // divisions by n - 1 in paint away from zero.
    if (segmentPitch > 0.5f)
        return juce::jlimit (4, 40, (int) ((float) innerHeight / segmentPitch));
    return 40;
}

void VUMeter::paint (juce::Graphics& g)
{
    const auto l = layout();
    if (! l.valid)
        return;
    const auto ih = l.ih, sw = l.sw, bw = l.bw, sx = l.sx, q = l.q, ph = l.ph, b = l.b;
    const int n = l.n;

    const auto drawBar = [&] (float x0, float display, float peak)
    {
        if (! g.clipRegionIntersects (juce::Rectangle<float> (x0, 2.0f, bw, ih).getSmallestIntegerContainer()))
            return;
        g.setColour (juce::Colour (0xff020604));
        g.fillRoundedRectangle (x0, 2.0f, bw, ih, 2.0f);

        const auto lit = segmentPosition (display, n);
        for (int i = 0; i < n; ++i)
        {
            const juce::Rectangle<float> segment (x0 + 1.0f, b - (float) (i + 1) * ph, bw - 2.0f, q);
            if (lit > (float) i)
            {
                drawPillButton (g, segmentColour ((float) i / (float) (n - 1)), segment);
            }
            else
            {
                g.setColour (juce::Colour (0xff12100b));
                g.fillRect (segment);
            }
        }

        if (peak > silence)
        {
            const int k = juce::jlimit (0, n - 1, (int) segmentPosition (peak, n));
            g.setColour (peakColour ((float) k / (float) (n - 1)));
            g.fillRect (x0 + 1.0f, b - (float) (k + 1) * ph, bw - 2.0f, q);
        }
    };

    drawBar (l.barX (0), displayL, peakL);
    drawBar (l.barX (1), displayR, peakR);

    // The scale never moves: a tick's repaint of a bar leaves it alone.
    const juce::Rectangle<int> scaleArea ((int) sx, 0, (int) std::ceil (sw), getHeight());
    if (! g.clipRegionIntersects (scaleArea))
        return;

    const juce::Font font (juce::Font::getDefaultMonospacedFontName(), 8.0f, juce::Font::bold);
    g.setFont (font);
    // The scale sits on its panel: a light theme's panel takes the theme's text.
    const auto scaleInk = vxm::look::readableOn (juce::Colour (0xd1aaaaaa), juce::Colour (vxm::look::palette.panel),
                                                 vxm::look::captionContrast + 0.1, juce::Colour (vxm::look::palette.text));
    static constexpr int marks[] { 0, -6, -12, -18, -24, -36, -48 };
    for (const int mark : marks)
    {
        // Marks use the same 54 dB mapping as segmentPosition, so each label lines up with the
        // level it names.
        const auto position = (float) (mark + 48) * (float) n / 54.0f;
        const auto y = (int) (b - position * ph - q / 2.0f);

        g.setColour (juce::Colour (0x8cbbbbbb));
        g.fillRect (sx, (float) y, 2.5f, 1.0f);
        g.fillRect (sx + sw - 2.5f, (float) y, 2.5f, 1.0f);

        g.setColour (scaleInk);
        g.drawText (juce::String (mark), juce::Rectangle<int> ((int) sx - 3, y - 5, (int) sw + 6, 11),
                    juce::Justification::centred, false);
    }
}
