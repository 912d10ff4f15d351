/*
 * Measures contrast from relative luminance and moves colours until they reach a wanted ratio.
 * liftedOn and readableOn return a text colour that already passes untouched; otherwise they blend
 * in twentieths towards a target and take the first step that reads. fadedOn and switchLabelOn
 * only prepare the colours and the ratio for liftedOn.
 */
#include "look/Contrast.h"

#include <cmath>

namespace vxm::look
{
namespace
{
double linear (juce::uint8 channel) noexcept
{
    // Undoes the sRGB curve, because the luminance weights apply to linear light: channel value
    // 128 gives about 0.216, not 0.5.
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
}
} // namespace

double relativeLuminance (juce::Colour c) noexcept
{
    return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
}

double contrastRatio (juce::Colour text, juce::Colour background) noexcept
{
    const auto bg = background.withAlpha ((juce::uint8) 0xff);
    const auto a = relativeLuminance (bg.overlaidWith (text));
    const auto b = relativeLuminance (bg);
    // Black on white gives 1.05 / 0.05 = 21, equal colours give 1.
    return (juce::jmax (a, b) + 0.05) / (juce::jmin (a, b) + 0.05);
}

juce::Colour liftedOn (juce::Colour text, juce::Colour background, double minRatio, juce::Colour towards)
{
    if (contrastRatio (text, background) >= minRatio)
        return text;

    const auto bg = background.withAlpha ((juce::uint8) 0xff);
    const auto start = bg.overlaidWith (text);
    const auto target = bg.overlaidWith (towards);
    for (int step = 1; step <= 20; ++step)
    {
        const auto c = start.interpolatedWith (target, (float) step / 20.0f);
        if (contrastRatio (c, bg) >= minRatio)
            return c;
    }
    // Even the full target falls short, so readableOn carries on from it towards black or white.
    return readableOn (target, bg, minRatio, target);
}

juce::Colour readableOn (juce::Colour text, juce::Colour background, double minRatio, juce::Colour fallback)
{
    if (contrastRatio (text, background) >= minRatio)
        return text;
    if (contrastRatio (fallback, background) >= minRatio)
        return fallback;

    // Even the fallback is too close (a custom palette can be anything): on
    // from it towards black or white, as far as it takes.
    const auto bg = background.withAlpha ((juce::uint8) 0xff);
    const auto start = bg.overlaidWith (fallback);
    // Black and white contrast equally at a luminance of about 0.179, so the side chosen here
    // reaches at least about 4.56 on any background.
    const auto extreme = relativeLuminance (bg) < 0.18 ? juce::Colours::white : juce::Colours::black;
    for (int step = 1; step <= 20; ++step)
    {
        const auto c = start.interpolatedWith (extreme, (float) step / 20.0f);
        if (contrastRatio (c, bg) >= minRatio)
            return c;
    }
    return extreme;
}

juce::Colour liftTowards (juce::Colour background) noexcept
{
    return relativeLuminance (background.withAlpha ((juce::uint8) 0xff)) < 0.18 ? juce::Colour (lightOnDarkText)
                                                                                 : juce::Colours::black;
}

juce::Colour fadedOn (juce::Colour ink, float alpha, juce::Colour background, double minRatio)
{
    const auto bg = background.withAlpha ((juce::uint8) 0xff);
    // Ink that fades too far is blended back towards its unfaded look.
    return liftedOn (bg.overlaidWith (ink.withMultipliedAlpha (alpha)), bg, minRatio, bg.overlaidWith (ink));
}

// With the default idleRatio of 4.5 the current position aims for 4.5 * 1.25 = 5.625.
juce::Colour switchLabelOn (juce::Colour fixed, bool current, juce::Colour background, double idleRatio)
{
    // The letters are small: even the other position's reach body contrast on paper.
    return liftedOn (fixed, background, current ? idleRatio * smallTextAllowance : idleRatio,
                     liftTowards (background));
}
} // namespace vxm::look
