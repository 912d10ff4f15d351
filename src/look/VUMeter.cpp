#include "look/VUMeter.h"

#include "look/Contrast.h"
#include "look/PanelDrawing.h"
#include "look/ThemePalette.h"

#include <cmath>

namespace
{
constexpr float silence = 0.0001f;

// One channel's displayed level and peak after dt seconds.
void followChannel (float x, float& display, float& peak, float& hold, float dt)
{
    // One bad level must not leave the meter stuck on NaN.
    if (std::isnan (x))
        x = 0.0f;

    if (x > display)
        display = x;
    else
        display += (x - display) * (1.0f - std::exp (-dt / 0.13f));
    if (display < silence)
        display = 0.0f;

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
    clock = c ? std::move (c) : Clock ([] { return juce::Time::getMillisecondCounterHiRes(); });
}

void VUMeter::resized() {}

void VUMeter::timerCallback()
{
    const auto now = clock();
    auto dt = lastTickMs > 0.0 ? (float) ((now - lastTickMs) / 1000.0) : 1.0f / 60.0f;
    lastTickMs = now;
    dt = juce::jlimit (0.001f, 0.1f, dt);

    const float before[] { displayL, displayR, peakL, peakR };
    followChannel (levelL.load(), displayL, peakL, holdL, dt);
    followChannel (levelR.load(), displayR, peakR, holdR, dt);
    const float after[] { displayL, displayR, peakL, peakR };

    for (size_t i = 0; i < std::size (before); ++i)
        if (std::abs (after[i] - before[i]) > 0.0005f)
        {
            repaint();
            return;
        }
}

float VUMeter::segmentPosition (float v, int n) noexcept
{
    if (! (v >= 0.00004f))
        return 0.0f;
    const auto db = juce::jmax (-100.0f, 20.0f * std::log10 (v));
    if (db < -48.0f)
        return 0.0f;
    return juce::jmax (0.0f, (juce::jmin (db, 6.0f) + 48.0f) * (float) n / 54.0f);
}

int VUMeter::segmentCount (int innerHeight) const noexcept
{
    if (segmentPitch > 0.5f)
        return juce::jlimit (4, 40, (int) ((float) innerHeight / segmentPitch));
    return 40;
}

void VUMeter::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (w < 4 || h < 20)
        return;

    const auto iw = (float) juce::jmax (0, w - 4), ih = (float) juce::jmax (0, h - 4);
    if (iw < 2.0f || ih < 20.0f)
        return;

    const auto sw = juce::jlimit (24.0f, 30.0f, iw * 0.38f);
    const auto bw = juce::jlimit (3.0f, 9.0f, (iw - sw) * 0.5f - 1.0f);
    const auto sx = bw + 3.0f;

    const int n = segmentCount ((int) ih);
    const auto q = juce::jmax (1.0f, (ih - (float) n) / (float) n);
    const auto ph = q + 1.0f;
    const auto b = ih + 2.0f;

    const auto drawBar = [&] (float x0, float display, float peak)
    {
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

    drawBar (2.0f, displayL, peakL);
    drawBar (iw + 2.0f - bw, displayR, peakR);

    g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 8.0f, juce::Font::bold));
    // The scale sits on its panel: a light theme's panel takes the theme's text.
    const auto scaleInk = vxm::look::readableOn (juce::Colour (0xd1aaaaaa), juce::Colour (vxm::look::palette.panel),
                                                 vxm::look::captionContrast + 0.1, juce::Colour (vxm::look::palette.text));
    static constexpr int marks[] { 0, -6, -12, -18, -24, -36, -48 };
    for (const int mark : marks)
    {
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
