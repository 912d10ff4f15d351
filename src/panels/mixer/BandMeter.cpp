/*
 * A timer tick turns the raw input in target into a displayed level and a held peak, and paint
 * draws both as a row of segments on a dB scale. The owner writes target, killed and soloed from
 * outside. A tick repaints when level or peak moved visibly, so whoever changes a flag must ask
 * for the repaint itself.
 */
#include "panels/mixer/BandMeter.h"

#include "look/PanelDrawing.h"

#include <cmath>

BandMeter::BandMeter()
{
    startTimer (16);
}

BandMeter::~BandMeter()
{
    stopTimer();
}

float BandMeter::scaleFraction (float v) noexcept
{
    // The negated test also catches NaN, which fails every comparison. A level of 1.0 is 0 dB and
    // gives 48 / 54 = 0.89; +6 dB and above give 1.
    if (! (v >= 0.00004f))
        return 0.0f;
    const float d = juce::jmax (20.0f * std::log10 (v), -100.0f);
    if (d < -48.0f)
        return 0.0f;
    return (juce::jmin (d, 6.0f) + 48.0f) / 54.0f;
}

int BandMeter::segmentCount (float iw) noexcept
{
    // Aims at a pitch of 8 px: iw = 97 gives 12 segments. The minimum of 8 also keeps paint's
    // division by n - 1 away from zero.
    return juce::jmax ((int) ((iw + 1.0f) * 0.125f + 0.5f), 8);
}

void BandMeter::timerCallback()
{
    const double now = clockMs ? clockMs() : juce::Time::getMillisecondCounterHiRes();
    double dt = lastTickMs > 0.0 ? (now - lastTickMs) / 1000.0 : 1.0 / 60.0;
    lastTickMs = now;
    // The limit keeps a stalled message thread from making the level drop in one jump.
    dt = juce::jlimit (0.001, 0.1, dt);
    const float t = (float) dt;

    const float oldLevel = level, oldPeak = peak;
    // A level that is no number shows as silence.
    const float in = std::isfinite (target) ? juce::jmax (0.0f, target) : 0.0f;

    // Rises at once and falls exponentially: a 16 ms tick closes about 12% of the gap to a lower
    // input.
    float newLevel = in > level ? in : level + (in - level) * (1.0f - std::exp (-t / 0.13f));
    if (newLevel < 0.0001f)
        newLevel = 0.0f;
    level = newLevel;

    if (in >= oldPeak)
    {
        // An input equal to the peak restarts the half-second hold too.
        peak = in;
        peakHoldLeft = 0.5f;
    }
    else if (peakHoldLeft > 0.0f)
    {
        peakHoldLeft -= t;
    }
    else if (peak > 0.0001f)
    {
        peak -= peak * (1.0f - std::exp (-t / 0.4f));
        if (peak < 0.0001f)
            peak = 0.0f;
    }

    if (std::abs (level - oldLevel) > 0.0005f || std::abs (peak - oldPeak) > 0.0005f)
    {
        ++selfRepaints;
        repaint();
    }
}

void BandMeter::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    if (w < 4.0f || h < 4.0f)
        return;

    if (killed || soloed)
    {
        g.setColour (juce::Colour (killed ? 0x40cc2020u : 0x4cff9800u));
        g.fillRoundedRectangle (-2.0f, -2.0f, w + 4.0f, h + 4.0f, 4.0f);
    }

    g.setColour (juce::Colour (0xff000000));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);
    g.setColour (juce::Colour (0x992a2520));
    g.drawLine (2.0f, 0.5f, w - 2.0f, 0.5f, 0.5f);
    g.setColour (juce::Colour (0xcc000000));
    g.drawLine (2.0f, h - 0.5f, w - 2.0f, h - 0.5f, 0.5f);

    const float iw = juce::jmax (w - 3.0f, 0.0f), ih = juce::jmax (h - 3.0f, 0.0f);
    const juce::Rectangle<float> well (1.5f, 1.5f, iw, ih);
    g.setColour (juce::Colour (0xff020604));
    g.fillRoundedRectangle (well, 1.5f);
    g.setColour (juce::Colour (soloed ? 0x2eff9800u : killed ? 0x2ecc2020u : 0x2eef8c20u));
    g.drawRoundedRectangle (well, 1.5f, 0.5f);

    const int n = segmentCount (iw);
    const float sw = (iw - (float) (n - 1)) / (float) n;
    const float drawnW = juce::jmax (sw, 1.0f), segH = juce::jmax (ih - 1.0f, 1.0f);
    auto segment = [&] (int s) { return juce::Rectangle<float> (1.5f + (float) s * (sw + 1.0f), 2.0f, drawnW, segH); };

    // A partly covered segment lights whole: level 1.0 with 12 segments gives 10.67, so 11 light.
    const float lit = scaleFraction (level) * (float) n;
    for (int s = 0; s < n; ++s)
    {
        if (lit > (float) s)
        {
            const float f = (float) s / (float) (n - 1);
            const juce::uint32 c = f > 0.95f ? 0xffdd3030 : f > 0.88f ? 0xffd06028 : f > 0.72f ? 0xffcc9020 : 0xff3cb43c;
            drawPillButton (g, juce::Colour (c), segment (s));
        }
        else
        {
            g.setColour (juce::Colour (0xff12100b));
            g.fillRect (segment (s));
        }
    }

    if (peak > 0.02f)
    {
        // A fraction of 1 would index one past the last segment, hence the limit.
        const int p = juce::jlimit (0, n - 1, (int) (scaleFraction (peak) * (float) n));
        const float f = (float) p / (float) (n - 1);
        g.setColour (juce::Colour (f > 0.95f ? 0xf2ff6060u : f > 0.7f ? 0xf2ff9800u : 0xf288ff88u));
        g.fillRect (segment (p));
    }
}
