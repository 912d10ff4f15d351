#pragma once

#include <juce_graphics/juce_graphics.h>

// Text contrast: keeps a colour where it reads on its background and moves it
// only as far as needed where it does not (a light theme under a fixed dark
// field, or the other way round).
namespace vxm::look
{
// Contrast ratios text must reach: body text and captions.
inline constexpr double bodyContrast = 4.5;
inline constexpr double captionContrast = 3.0;
// Small plain letters never cover a whole pixel: their ink is chosen this
// much above the ratio their drawn pixels must reach.
inline constexpr double smallTextAllowance = 1.25;

// Text on the fixed dark fields (keys, lamps, value read-outs) falls back to
// this (the dark themes' own text colour).
inline constexpr juce::uint32 lightOnDarkText = 0xffe8dcc8;

// The backgrounds of the fixed dark fields, at their lightest.
inline constexpr juce::uint32 keyFieldColour = 0xff221e18;
inline constexpr juce::uint32 ledFieldColour = 0xff1e1c1a;
inline constexpr juce::uint32 valueFieldColour = 0xff15110a;

// Relative luminance of an opaque colour (its alpha is ignored).
double relativeLuminance (juce::Colour) noexcept;

// The contrast ratio (1..21) of a colour drawn over an opaque background; a
// translucent colour counts as blended onto the background.
double contrastRatio (juce::Colour text, juce::Colour background) noexcept;

// The text colour unchanged when it reaches minRatio over the background,
// else the fallback (the palette's text on a panel, a fixed light colour on a
// dark field); when even that is too close, the fallback moved towards black
// or white until it reads (then opaque).
juce::Colour readableOn (juce::Colour text, juce::Colour background, double minRatio, juce::Colour fallback);
// For coloured captions and lamps, whose hue means something: the colour
// unchanged when it reaches minRatio, else blended towards the given colour
// just far enough (opaque), keeping as much of its hue as it can.
juce::Colour liftedOn (juce::Colour text, juce::Colour background, double minRatio, juce::Colour towards);

// How far a key's lamp colour stands off the dark key face at least, so the
// key visibly lights and its black caption reads on it.
inline constexpr double lampContrast = 2.0;

// What a colour is lifted towards on a background: the dark themes' light
// text on a dark one, black on a light one.
juce::Colour liftTowards (juce::Colour background) noexcept;

// Ink faded by alpha over its background (an inactive control's caption),
// but no further than it still reaches minRatio.
juce::Colour fadedOn (juce::Colour ink, float alpha, juce::Colour background, double minRatio);

// The small label of one position of a switch, from its fixed colour: both
// read (the other position's ink at least idleRatio), and the current
// position's stands out.
juce::Colour switchLabelOn (juce::Colour fixed, bool current, juce::Colour background,
                            double idleRatio = bodyContrast);
} // namespace vxm::look
