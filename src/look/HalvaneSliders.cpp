// Knobs and faders of HalvaneLookAndFeel.

#include "look/HalvaneLookAndFeel.h"
#include "look/RoundedShapes.h"

#include <cmath>
#include <initializer_list>

namespace
{
using juce::Colour;
using Rect = juce::Rectangle<float>;

// Opaque ARGB value; learnBlueAt swaps its alpha for the strength wanted at each use.
constexpr juce::uint32 learnBlue = 0xff00aaff;

using Stop = vxm::look::GradientStop;

// Positions run from 0 to 1 along the gradient. The end colours must already be set by the
// constructor, because this only adds stops between them.
void addStops (juce::ColourGradient& gradient, std::initializer_list<Stop> stops)
{
    for (const auto& s : stops)
        gradient.addColour (s.position, s.colour);
}

// A gradient between two points whose inner stops follow the list.
juce::ColourGradient linear (juce::Point<float> from, Colour c0, juce::Point<float> to, Colour c1,
                             std::initializer_list<Stop> stops = {})
{
    // The last argument makes the gradient linear rather than radial. c0 sits at position 0 and c1
    // at position 1.
    juce::ColourGradient gradient (c0, from, c1, to, false);
    addStops (gradient, stops);
    return gradient;
}

// Angles are in radians, clockwise from twelve o'clock, which matches JUCE's rotary angles and
// addCentredArc. Screen y grows downwards, hence the minus: angle 0 gives (cx, cy - radius) and a
// quarter turn gives (cx + radius, cy).
juce::Point<float> polar (float cx, float cy, float radius, float angle) noexcept
{
    return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
}

Rect circle (float cx, float cy, float radius) noexcept
{
    return { cx - radius, cy - radius, 2.0f * radius, 2.0f * radius };
}

// The from and to arguments are distances from the centre, not angles. The colour stays set on the
// context afterwards, so callers must set their own before drawing anything else.
void radialLine (juce::Graphics& g, float cx, float cy, float angle, float from, float to, float thickness, Colour c)
{
    g.setColour (c);
    g.drawLine ({ polar (cx, cy, from, angle), polar (cx, cy, to, angle) }, thickness);
}

using vxm::look::line;

using vxm::look::fillRounded;
using vxm::look::outlineRounded;

// The learn pulse's blue at a fraction of the pulse.
Colour learnBlueAt (float alpha)
{
    return Colour (learnBlue).withAlpha (alpha);
}

// Reads the clock on each call. Callers take one reading per paint and reuse it, so that the two
// outlines of a highlight stay in step.
float learnPulseNow()
{
    return HalvaneLookAndFeel::learnPulse (juce::Time::getMillisecondCounterHiRes());
}

// Zero must lie strictly inside the range: -1 to 1 is bipolar, while 0 to 1 and -1 to 0 are not. A
// true result therefore also means that maximum minus minimum is above zero, which drawTicks
// relies on when dividing.
bool isBipolar (const juce::Slider& s)
{
    return s.getMinimum() < 0.0 && s.getMaximum() > 0.0;
}

bool drawableSize (int width, int height) noexcept
{
    return width >= 3 && width <= 4000 && height >= 3 && height <= 4000;
}

//==============================================================================
// Knob parts

void drawKnobBody (juce::Graphics& g, float cx, float cy, float r)
{
    // Shadow halo, fading out just inside the body's edge and outwards.
    const auto halo = r + juce::jmax (0.11f * r, 4.0f);
    {
        // Radial gradient that is transparent at the centre and at the rim, and darkest 2 px
        // inside the body's edge. With r = 40, halo is 44.4 and the peak sits at 38 / 44.4 = 0.86.
        // The body painted next hides the inner part, leaving only the outward fade.
        juce::ColourGradient gradient (Colour (0x00000000), cx, cy, Colour (0x00000000), cx + halo, cy, true);
        // The limits keep the peak strictly between the two end stops, so it cannot land on either
        // of them.
        gradient.addColour (juce::jlimit (0.01, 0.99, (double) ((r - 2.0f) / halo)), Colour (0xf0000000));
        g.setGradientFill (gradient);
        g.fillEllipse (circle (cx, cy, halo));
    }

    g.setGradientFill (linear ({ cx - r, cy - r }, Colour (0xff464646), { cx + r, cy + r }, Colour (0xff323232),
                               { { 0.35, Colour (0xff222222) }, { 0.65, Colour (0xff181818) } }));
    g.fillEllipse (circle (cx, cy, r));

    // Knurled edge.
    const int n = (int) juce::jlimit (48.0f, 160.0f, 1.7f * r);
    // The number of ridges follows the radius so that their spacing stays similar: r = 40 gives
    // 68. Below about r = 28 it stays at 48, and above about 94 at 160, which bounds the cost of a
    // paint.
    for (int i = 0; i < n; ++i)
    {
        const auto angle = juce::MathConstants<float>::twoPi * (float) i / (float) n;
        // The grey runs from 26 to 44. The absolute sine of five times the angle peaks ten times
        // per turn, giving ten soft light bands around the rim.
        const auto grey = (juce::uint8) (int) (std::abs (std::sin (5.0f * angle)) * 18.0f + 26.0f);
        radialLine (g, cx, cy, angle, 0.905f * r, 0.992f * r, 0.6f, Colour (grey, grey, grey));
    }

    // Dark groove with a hairline highlight on it, placed between the knurling, which starts at
    // 0.905 r, and the face, which callers size at 0.82 r.
    g.setColour (Colour (0xff020604));
    g.drawEllipse (circle (cx, cy, 0.882f * r), 2.2f);
    g.setColour (Colour (0x405a5a5a));
    g.drawEllipse (circle (cx, cy, 0.882f * r), 0.4f);
}

void drawKnobFace (juce::Graphics& g, float cx, float cy, float face)
{
    // The clip below must end with this function, because the arc, ticks and highlights drawn
    // later lie outside the face.
    juce::Graphics::ScopedSaveState state (g);
    juce::Path outline;
    outline.addEllipse (circle (cx, cy, face));
    g.reduceClipRegion (outline);

    g.setColour (Colour (0xff1e1e1e));
    g.fillEllipse (circle (cx, cy, face));

    // One ring per 2 px of face radius, within 12 to 38 rings. A face of 32.8 gives 16.
    const int m = (int) juce::jlimit (12.0f, 38.0f, 0.5f * face);
    // Starts at 1 because ring 0 would have no radius. The last ring lies on the face's edge,
    // where the clip cuts off the outer half of its stroke.
    for (int i = 1; i <= m; ++i)
    {
        // The sine term gives 8 to 17 and the offset lifts that to 24 to 33, so neighbouring rings
        // differ slightly and read as turned metal.
        const auto grey = (juce::uint8) ((int) ((0.5f * std::sin (0.72f * (float) i) + 0.5f) * 9.0f + 8.0f) + 16);
        g.setColour (Colour (grey, grey, grey).withAlpha ((juce::uint8) 0x70));
        g.drawEllipse (circle (cx, cy, (float) i / (float) m * face), 0.42f);
    }

    // The highlight is centred up and to the left of the middle. Its gradient radius is 1.1 face,
    // but the stop at 0.6 ends the visible part at 0.66 face.
    const juce::Point<float> sheen (cx - 0.3f * face, cy - 0.32f * face);
    juce::ColourGradient gradient (Colour (0x0dffffff), sheen, Colour (0x00ffffff), sheen.translated (1.1f * face, 0.0f), true);
    gradient.addColour (0.6, Colour (0x00ffffff));
    g.setGradientFill (gradient);
    g.fillEllipse (circle (cx, cy, face));
}

// The angles use the same convention as polar, so arcs line up with ticks and pointer. The rounded
// ends reach half the width beyond from and to, which is why callers skip very short value arcs.
void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float from, float to, float width, Colour c)
{
    juce::Path arc;
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    g.setColour (c);
    g.strokePath (arc, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// A lit tick is painted with glow, innerGlow, body and core on top of one another; an unlit tick
// uses only unlit. Values are filled by position in tickColours, so the field order matters.
struct TickColours
{
    Colour glow, innerGlow, body, core, unlit;
};

TickColours tickColours (Colour k, Colour knobRing)
{
    // An exact ARGB match selects the fixed set for the standard ring colour. A custom, dimmed or
    // amber ring that differs from it gets the derived set below.
    if (k == knobRing)
        return { Colour (0x1c328c28), Colour (0x4c55b437), k, Colour (0x9ebeeba5), Colour (0xff2c461c) };

    // The casts choose the overload that takes alpha as 0 to 255. The float overload takes 0 to 1,
    // and a plain int would be ambiguous between them.
    return { k.withAlpha ((juce::uint8) 0x1c), k.withAlpha ((juce::uint8) 0x4c), k,
             k.brighter (0.6f).withAlpha ((juce::uint8) 0x9e),
             k.withMultipliedBrightness (0.34f).withMultipliedSaturation (0.9f).withAlpha ((juce::uint8) 0xe6) };
}

// Filled by position in drawRotarySlider, so reordering the fields means changing that call as
// well.
struct TickRing
{
    float cx, cy, r;
    float start, end;
    // Value as a fraction of the sweep, on the same scale as the tick positions t in drawTicks.
    float v;
    bool bipolar, dimmed;
    // Read only for a bipolar ring, to find where zero falls.
    double minimum, maximum;
    int count;
};

void drawTicks (juce::Graphics& g, const TickRing& ring, const TickColours& colours)
{
    if (ring.count <= 0)
        return;

    // Zero's place as a linear fraction of the range: -12 to 12 gives 0.5, and -60 to 12 gives 60
    // / 72 = 0.83.
    const auto zero = ring.bipolar ? (float) ((0.0 - ring.minimum) / (ring.maximum - ring.minimum)) : 0.0f;
    // The margin of 0.01 lets a tick that falls exactly on the value or on zero light up despite
    // float rounding. With zero at 0.5, v at 0.75 and 33 ticks, the span is 0.49 to 0.76 and ticks
    // 16 to 24 light.
    const auto lo = juce::jmin (ring.v, zero) - 0.01f, hi = juce::jmax (ring.v, zero) + 0.01f;
    const auto r = ring.r;

    for (int i = 0; i < ring.count; ++i)
    {
        // A single tick sits at the start of the sweep; without this case the division would be by
        // zero.
        const auto t = ring.count == 1 ? 0.0f : (float) i / (float) (ring.count - 1);
        const auto angle = ring.start + t * (ring.end - ring.start);
        // With 33 ticks, numbers 0, 4 and so on up to 32 are major, so both ends of the sweep get
        // a long tick. Other counts end on a major tick only if count - 1 is a multiple of 4.
        const bool major = i % 4 == 0;
        const auto outer = major ? 1.511f * r : 1.255f * r;
        const auto w = major ? juce::jmax (0.0383f * r, 1.6f) : juce::jmax (0.0213f * r, 1.0f);
        // A dimmed ring lights all its ticks, in the dim colour, so it doesn't show the value. A
        // unipolar ring at 0 still lights its first tick.
        const bool lit = ring.dimmed || (ring.bipolar ? (t >= lo && t <= hi) : t <= ring.v + 0.01f);

        const auto tick = [&] (float thickness, Colour c) { radialLine (g, ring.cx, ring.cy, angle, 1.149f * r, outer, thickness, c); };
        if (lit)
        {
            // Widest and faintest first, so that each narrower stroke stays visible on top of the
            // last.
            tick (0.106f * r + w, colours.glow);
            tick (0.043f * r + w, colours.innerGlow);
            tick (w, colours.body);
            tick (0.36f * w, colours.core);
        }
        else
        {
            tick (w, colours.unlit);
        }
    }

    // The zero marker is painted after the ticks and reaches 1.571 r, past the major ticks at
    // 1.511 r. It stands at the exact zero position, even when that falls between two ticks.
    if (ring.bipolar)
    {
        const auto angle = ring.start + zero * (ring.end - ring.start);
        const auto w0 = juce::jmax (0.045f * r, 1.8f);
        const auto marker = [&] (float thickness, Colour c) { radialLine (g, ring.cx, ring.cy, angle, 1.149f * r, 1.571f * r, thickness, c); };
        marker (0.05f * r + w0, colours.innerGlow);
        marker (w0, colours.body);
        marker (0.4f * w0, colours.core);
    }
}

//==============================================================================
// Fader cap, drawn in its own frame: "along" is the travel axis, "across" the other.

struct CapFrame
{
    bool vertical;
    // X and Y are the cap's top left corner on screen in both orientations. A is its length along
    // the travel and C its length across.
    float X, Y, A, C;

    // A rectangle given by its offsets and sizes across and along the cap.
    Rect rect (float across, float along, float acrossSize, float alongSize) const noexcept
    {
        // A horizontal cap swaps the offsets and the sizes together. With X = 100 and Y = 50, rect
        // (2, 5, 10, 3) becomes x 105, y 52, width 3 and height 10.
        return vertical ? Rect (X + across, Y + along, acrossSize, alongSize)
                        : Rect (X + along, Y + across, alongSize, acrossSize);
    }

    juce::Point<float> point (float across, float along) const noexcept
    {
        return vertical ? juce::Point<float> (X + across, Y + along) : juce::Point<float> (X + along, Y + across);
    }

    Rect box() const noexcept { return rect (0.0f, 0.0f, C, A); }

    // Each end is given as across first, then along, the same order as in point.
    void line (juce::Graphics& g, float a0, float l0, float a1, float l1, float thickness, Colour c) const
    {
        g.setColour (c);
        g.drawLine ({ point (a0, l0), point (a1, l1) }, thickness);
    }
};

juce::Path capOutline (const CapFrame& cap, float corner)
{
    juce::Path p;
    p.addRoundedRectangle (cap.box(), corner);
    return p;
}

// A finger dip at one end of the travel; fromEnd false is the start end.
void drawDip (juce::Graphics& g, const CapFrame& cap, bool fromEnd, float innerInset)
{
    // s is the margin left on each side of the dip; drawFaderCap uses the same 0.14 C for its side
    // shading and seams, so they line up.
    const auto A = cap.A, C = cap.C, s = 0.14f * C;
    const auto end = fromEnd ? A : 0.0f;
    // Points from the chosen end into the cap, so one set of formulas serves both dips. With A =
    // 20 the inner edges come out at 7 and 13, the borders of the centre band.
    const auto sign = fromEnd ? -1.0f : 1.0f;
    const auto inner = end + sign * 0.35f * A;

    juce::Path dip;
    dip.startNewSubPath (cap.point (s, end));
    dip.quadraticTo (cap.point (C / 2.0f, end + sign * 0.175f * A), cap.point (C - s, end));
    dip.lineTo (cap.point (C - s, inner));
    // The control point is pulled back towards the cap's end, so the inner edge bows that way. A
    // quadratic curve reaches half its control offset: an inset of 3 gives a bow of 1.5 px.
    dip.quadraticTo (cap.point (C / 2.0f, inner - sign * innerInset), cap.point (s, inner));
    dip.closeSubPath();

    g.setGradientFill (linear (cap.point (C / 2.0f, end), Colour (0x00000000), cap.point (C / 2.0f, inner),
                               Colour (0x61000000), { { 0.6, Colour (0x2e000000) } }));
    g.fillPath (dip);
}

// The thickness is measured along the travel; the inset is the gap at each side of the cap.
struct IndicatorSize
{
    float thickness, inset;
};

// Paints from back to front: shadow, base, dips and edge shading, centre band, indicator, seams,
// outline. k is the corner radius. Apart from the shadow, positions go through cap, so one routine
// serves both orientations.
void drawFaderCap (juce::Graphics& g, const CapFrame& cap, float k, float dipInset, IndicatorSize indicator)
{
    const auto A = cap.A, C = cap.C, X = cap.X, Y = cap.Y, s = 0.14f * C;

    // Drop shadow, always down and to the right on screen.
    fillRounded (g, cap.vertical ? Rect (X + 2.0f, Y + 4.0f, C - 4.0f, A) : Rect (X + 2.0f, Y + 4.0f, A - 4.0f, C),
                 k + 1.0f, Colour (0x80000000));

    g.setGradientFill (linear (cap.point (0.0f, A / 2.0f), Colour (0xff2e2e2e), cap.point (C, A / 2.0f), Colour (0xff282828),
                               { { 0.12, Colour (0xff1e1e1e) }, { 0.5, Colour (0xff181818) }, { 0.88, Colour (0xff1c1c1c) } }));
    g.fillRoundedRectangle (cap.box(), k);

    const auto outline = capOutline (cap, k);
    {
        // The strips below are square-cornered and would spill over the cap's rounded corners
        // without the clip.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (outline);

        drawDip (g, cap, false, dipInset);
        drawDip (g, cap, true, dipInset);

        g.setGradientFill (linear (cap.point (0.0f, 0.0f), Colour (0x8c505050), cap.point (s, 0.0f), Colour (0x00000000)));
        g.fillRect (cap.rect (0.0f, 0.0f, s, A));
        g.setGradientFill (linear (cap.point (C - s, 0.0f), Colour (0x00000000), cap.point (C, 0.0f), Colour (0x663c3c3c)));
        g.fillRect (cap.rect (C - s, 0.0f, s, A));

        // Faint lines along the travel, 3 px apart. A cap with C = 34 gets 12 of them, at 0 to 33.
        for (float u = 0.0f; u < C; u += 3.0f)
            cap.line (g, u, 0.0f, u, A, 0.3f, Colour (0x0affffff));

        g.setGradientFill (linear (cap.point (0.0f, 0.0f), Colour (0x59787878), cap.point (0.0f, 6.0f), Colour (0x00000000)));
        g.fillRect (cap.rect (0.0f, 0.0f, C, 6.0f));
        g.setGradientFill (linear (cap.point (0.0f, A - 6.0f), Colour (0x00000000), cap.point (0.0f, A), Colour (0x40646464)));
        g.fillRect (cap.rect (0.0f, A - 6.0f, C, 6.0f));
    }

    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (outline);
        // The band fills the space between the two dips, from 0.35 A to 0.65 A, and is lightest in
        // the middle, where the indicator goes.
        g.setGradientFill (linear (cap.point (0.0f, 0.35f * A), Colour (0xa6000000), cap.point (0.0f, 0.65f * A), Colour (0xa6000000),
                                   { { 0.25, Colour (0x59000000) }, { 0.5, Colour (0x3f0a0a0a) }, { 0.75, Colour (0x59000000) } }));
        g.fillRect (cap.rect (0.0f, 0.35f * A, C, 0.3f * A));
        cap.line (g, 0.0f, 0.35f * A, C, 0.35f * A, 1.5f, Colour (0xb3000000));
        cap.line (g, 0.0f, 0.65f * A, C, 0.65f * A, 1.5f, Colour (0xb3000000));
    }

    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (outline);
        const auto n = indicator.thickness, i = indicator.inset;
        // Centres the indicator along the travel. With A = 20 and a thickness of 2.5, it starts at
        // 8.75 and ends at 11.25. The dark strips of 2 px before and after it make it look raised.
        const auto L = (A - n) / 2.0f;
        g.setColour (Colour (0x66000000));
        g.fillRect (cap.rect (i, L - 2.0f, C - 2.0f * i, 2.0f));
        g.setGradientFill (linear (cap.point (i, L), Colour (0xffd0d0ce), cap.point (i, L + n), Colour (0xffc8c8c6),
                                   { { 0.35, Colour (0xfff4f4f2) }, { 0.65, Colour (0xffe8e8e6) } }));
        g.fillRoundedRectangle (cap.rect (i, L, C - 2.0f * i, n), n / 2.0f);
        g.setColour (Colour (0x59ffffff));
        g.fillRoundedRectangle (cap.rect (i, L, C - 2.0f * i, 0.45f * n), n / 2.0f);
        g.setColour (Colour (0x4d000000));
        g.fillRect (cap.rect (i, L + n, C - 2.0f * i, 2.0f));
    }

    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (outline);
        // Each seam is a dark line with a faint light one 0.8 px beside it, which reads as an
        // engraved edge.
        cap.line (g, s, 0.0f, s, A, 0.8f, Colour (0x8c000000));
        cap.line (g, s + 0.8f, 0.0f, s + 0.8f, A, 0.5f, Colour (0x0fffffff));
        cap.line (g, C - s, 0.0f, C - s, A, 0.8f, Colour (0x8c000000));
        cap.line (g, C - s + 0.8f, 0.0f, C - s + 0.8f, A, 0.5f, Colour (0x0dffffff));
    }

    // The corner radius shrinks by the same half pixel as the rectangle, which keeps the outline
    // concentric with the cap.
    outlineRounded (g, cap.rect (0.5f, 0.5f, C - 1.0f, A - 1.0f), k - 0.5f, 0.75f, Colour (0xe6000000));
    // Stops k short of both ends, so the highlight stays on the straight part of the side.
    cap.line (g, 0.5f, k, 0.5f, A - k, 0.6f, Colour (0x40a0a0a0));
}

void drawFaderLearnOutline (juce::Graphics& g, const juce::Slider& slider)
{
    // Uses the component's own size, so the highlight frames the whole slider rather than the
    // track area passed to drawLinearSlider.
    const auto w = (float) slider.getWidth(), h = (float) slider.getHeight();
    const auto p = learnPulseNow();
    outlineRounded (g, { 0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f) }, 3.0f, 2.5f,
                    learnBlueAt (0.55f * p));
    outlineRounded (g, { -2.5f, -2.5f, juce::jmax (0.0f, w + 5.0f), juce::jmax (0.0f, h + 5.0f) }, 5.0f, 1.5f,
                    learnBlueAt (0.2f * p));
}
} // namespace

//==============================================================================
void HalvaneLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                           float pos, float startAngle, float endAngle, juce::Slider& slider)
{
    // The paint order matters from here on: body, face, ring or ticks, pointer, learn highlight,
    // and last the veil of a disabled knob, which must cover what lies below it.
    if (! drawableSize (width, height))
        return;

    const auto& palette = vxm::look::palette;
    const auto& id = slider.getComponentID();
    // A compact knob has no value arc or ticks. It and the dots style exclude each other, since
    // both are chosen from the one component ID.
    const bool compact = id == "noring" || id.startsWith ("xover_trim_");
    const bool dots = id == "dots";

    const auto half = (float) juce::jmin (width, height) * 0.5f;
    if (half <= 4.0f)
        return;

    // The smaller factor leaves room for ticks: the zero marker reaches 1.571 r, and 1.571 x 0.63
    // is 0.99 of half the size. A compact body can be larger because it has only short end marks.
    const auto r = half * (compact ? 0.86f : 0.63f);
    const auto cx = (float) x + (float) width * 0.5f, cy = (float) y + (float) height * 0.5f;
    const auto face = 0.82f * r;
    const auto angle = startAngle + pos * (endAngle - startAngle);
    const bool dimmed = (bool) slider.getProperties().getWithDefault ("ringDimmed", false);
    const bool bipolar = isBipolar (slider);
    const Colour knobRing (palette.knobRing);

    auto ring = ownColour (slider, juce::Slider::thumbColourId);
    // A result of all zero bits counts as no colour set. A transparent colour with other bits set
    // is kept, and the arcs then replace its alpha.
    if (ring.getARGB() == 0)
        ring = knobRing;
    if (dimmed)
        ring = Colour (0xff1a2a10);
    // Amber replaces only the standard ring colour. Testing after the dimming step keeps custom
    // and dimmed rings as they are, provided they differ from that standard.
    if (vxm::look::knobRingAmber && ring == knobRing)
        ring = Colour (vxm::look::knobRingAmberColour);

    drawKnobBody (g, cx, cy, r);
    drawKnobFace (g, cx, cy, face);

    if (compact)
    {
        g.setColour (Colour (0x1affffff));
        g.drawEllipse (circle (cx, cy, 1.06f * r), 1.0f);
        // Short marks at the two ends of the sweep show the limits of travel in place of a ring.
        for (const auto a : { startAngle, endAngle })
            radialLine (g, cx, cy, a, 1.06f * r + 1.5f, 1.06f * r + juce::jmax (0.16f * r, 3.0f), 1.2f, Colour (0x66b08830));
    }
    else if (! dots)
    {
        const auto arcRadius = r + juce::jmax (0.06f * r, 2.0f);
        strokeArc (g, cx, cy, arcRadius, startAngle, endAngle, 4.0f, Colour (0xff0a0806));

        const auto mid = (startAngle + endAngle) / 2.0f;
        // Fills from the start to the value unless a case below changes it. The ID cases come
        // first, so they win even when the range is bipolar.
        float from = startAngle, to = angle;
        bool draw;
        if (id == "filtLP")
        {
            // Fills from the value to the end of the sweep, so the arc shrinks as pos rises and
            // disappears at 0.99.
            from = angle;
            to = endAngle;
            draw = pos < 0.99f;
        }
        else if (id == "filtHP")
        {
            draw = pos > 0.01f;
        }
        else if (bipolar)
        {
            // Fills from the middle of the sweep and orders the ends so that from is the smaller
            // angle in a rising sweep. A pos of 0.75 draws middle to value, and 0.25 draws value
            // to middle. Within 0.015 of the middle nothing is drawn.
            from = pos > 0.5f ? mid : angle;
            to = pos > 0.5f ? angle : mid;
            draw = std::abs (pos - 0.5f) > 0.015f;
        }
        else
        {
            draw = pos > 0.012f;
        }

        if (draw)
        {
            strokeArc (g, cx, cy, arcRadius, from, to, 6.0f, ring.withAlpha ((juce::uint8) 0x2e));
            strokeArc (g, cx, cy, arcRadius, from, to, 3.0f, ring.withAlpha ((juce::uint8) 0xf2));
        }
    }

    if (dots)
    {
        // Zero or a negative count draws no ticks and no zero marker, because drawTicks returns at
        // once.
        const int count = (int) slider.getProperties().getWithDefault ("numTicks", 33);
        drawTicks (g, { cx, cy, r, startAngle, endAngle, pos, bipolar, dimmed, slider.getMinimum(), slider.getMaximum(), count },
                   tickColours (ring, knobRing));
    }

    const auto length = 0.99f * face;
    // Four strokes on one line, from wide and faint to narrow and bright. The minimum widths keep
    // the pointer visible on small knobs, and the last stroke stops 1 px short at both ends.
    radialLine (g, cx, cy, angle, 0.0f, length, juce::jmax (0.128f * r, 3.0f), Colour (0x17fff8b9));
    radialLine (g, cx, cy, angle, 0.0f, length, juce::jmax (0.064f * r, 2.0f), Colour (0x33faeeb9));
    radialLine (g, cx, cy, angle, 0.0f, length, juce::jmax (0.04f * r, 1.6f), Colour (0xf7f4ecc8));
    radialLine (g, cx, cy, angle, 1.0f, length - 1.0f, juce::jmax (0.0138f * r, 1.0f), Colour (0x7afffff0));

    if (shouldHighlightForLearn (&slider, true))
    {
        const auto p = learnPulseNow();
        // The highlight hugs the body of a compact knob; otherwise it clears the major ticks,
        // which end at 1.511 r, by 4 px.
        const auto h = compact ? r + 1.5f : 1.511f * r + 4.0f;
        g.setColour (learnBlueAt ((compact ? 0.8f : 0.55f) * p));
        g.drawEllipse (circle (cx, cy, h), compact ? 2.0f : 2.5f);
        if (! compact)
        {
            g.setColour (learnBlueAt (0.18f * p));
            g.drawEllipse (circle (cx, cy, h + 3.0f), 1.5f);
        }
    }

    if (! slider.isEnabled())
    {
        // A half-transparent layer of the background colour fades the knob. Its radius of 1.611 r
        // reaches beyond the zero marker at 1.571 r.
        g.setColour (Colour (palette.bg).withAlpha ((juce::uint8) 0x8c));
        g.fillEllipse (circle (cx, cy, 1.611f * r));
    }
}

//==============================================================================
void HalvaneLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                           float sliderPos, float, float, const juce::Slider::SliderStyle style,
                                           juce::Slider& slider)
{
    // Sizes outside 3 to 4000 and far negative origins draw nothing. Styles other than
    // LinearVertical are drawn as horizontal faders, which also need at least 8 by 4 px. These
    // early returns skip the learn outline too.
    if (! drawableSize (width, height) || x < -2000 || y < -2000)
        return;

    if (style == juce::Slider::LinearVertical)
        drawVerticalFader (g, (float) x, (float) y, (float) width, (float) height, sliderPos, slider);
    else if (width >= 8 && height >= 4)
        drawHorizontalFader (g, (float) x, (float) y, (float) width, (float) height, sliderPos, slider);
    else
        return;

    if (shouldHighlightForLearn (&slider, true))
        drawFaderLearnOutline (g, slider);
}

// v is the thumb's y coordinate in pixels, not a value. It falls as the thumb moves up, so the
// filled part runs from v down to bottom.
void HalvaneLookAndFeel::drawVerticalFader (juce::Graphics& g, float x, float y, float width, float height,
                                            float v, juce::Slider& slider)
{
    const auto& palette = vxm::look::palette;
    const Colour accent (palette.accent), border (palette.border);
    const auto cx = x + width / 2.0f, mid = y + height / 2.0f, bottom = y + height;
    const auto& id = slider.getComponentID();

    // Well.
    fillRounded (g, { x, y - 1.0f, width, height + 2.0f }, 3.0f, Colour (0xff0c0b09));
    line (g, x + 2.0f, y, x + width - 2.0f, y, 1.0f, Colour (0x40000000));
    line (g, x + 2.0f, bottom, x + width - 2.0f, bottom, 0.5f, Colour (0x1affffff));
    outlineRounded (g, { x + 0.5f, y - 0.5f, width - 1.0f, height + 1.0f }, 3.0f, 0.5f, border.withAlpha ((juce::uint8) 0x33));

    // Groove.
    fillRounded (g, { cx - 3.0f, y + 1.0f, 6.0f, juce::jmax (height - 2.0f, 1.0f) }, 2.5f, Colour (0xff030302));
    if (height >= 5.0f)
        line (g, cx - 2.5f, y + 2.0f, cx - 2.5f, bottom - 2.0f, 0.8f, Colour (0x40000000));
    line (g, cx + 2.5f, y + 2.0f, cx + 2.5f, bottom - 2.0f, 0.5f, Colour (0x14ffffff));
    fillRounded (g, { cx - 2.5f, y, 5.0f, height }, 2.5f, Colour (0xff010100));

    if (id == "padVolSlider" || id == "padVolSliderPlaying")
    {
        // The bar ends 2 px above the track's bottom. The ID ending in Playing changes only its
        // colour. On a unipolar slider the wider, translucent accent fill below is painted over
        // it.
        const auto barHeight = bottom - v - 2.0f;
        if (barHeight > 1.0f)
            fillRounded (g, { cx - 1.5f, v, 3.0f, barHeight }, 1.5f,
                         Colour (id == "padVolSliderPlaying" ? 0xffcc3333 : 0xff236131));
    }

    if (! isBipolar (slider))
    {
        if (bottom - v > 1.0f)
        {
            g.setGradientFill (juce::ColourGradient (accent.withAlpha ((juce::uint8) 0x59), cx, v,
                                                     accent.withAlpha ((juce::uint8) 0x8c), cx, bottom, false));
            g.fillRoundedRectangle (cx - 2.5f, v, 5.0f, bottom - v, 2.5f);
        }
        line (g, cx - 8.0f, mid, cx - 3.0f, mid, 1.0f, accent.withAlpha ((juce::uint8) 0x66));
        line (g, cx + 3.0f, mid, cx + 8.0f, mid, 1.0f, accent.withAlpha ((juce::uint8) 0x66));
    }
    else
    {
        // Negative when the thumb is above the middle, hence the minimum and absolute value below:
        // mid = 50 and v = 20 give a bar at y 20, 30 px high.
        const auto d = v - mid;
        if (std::abs (d) > 2.0f)
        {
            g.setGradientFill (juce::ColourGradient (Colour (0x33888888), cx, mid, Colour (0x80888888), cx, v, false));
            g.fillRoundedRectangle (cx - 2.0f, juce::jmin (mid, v), 4.0f, std::abs (d), 1.0f);
        }
        // The centre marks fade as the thumb moves away: alpha is 0.8 at the middle and 0.8 - 0.5
        // = 0.3 at half the height, which is also the lower limit.
        const auto marks = Colour (0xff888888).withAlpha (juce::jlimit (0.3f, 0.8f, 0.8f - std::abs (d) / height));
        line (g, cx - 9.0f, mid, cx - 3.0f, mid, 1.5f, marks);
        line (g, cx + 3.0f, mid, cx + 9.0f, mid, 1.5f, marks);
        g.setColour (marks);
        g.fillEllipse (circle (cx, mid, 1.5f));
    }

    for (const auto quarter : { y + height / 4.0f, y + 3.0f * height / 4.0f })
    {
        line (g, cx - 5.0f, quarter, cx - 3.0f, quarter, 0.5f, border.withAlpha ((juce::uint8) 0x4c));
        line (g, cx + 3.0f, quarter, cx + 5.0f, quarter, 0.5f, border.withAlpha ((juce::uint8) 0x4c));
    }

    // A track 40 px wide gives C = 34 and A = 34 x 4 / 7 = 19.4. On narrow tracks A stays at 12,
    // so the cap remains easy to see.
    const auto C = juce::jlimit (4.0f, 34.0f, width - 2.0f);
    const auto A = juce::jlimit (12.0f, 22.0f, C * 4.0f / 7.0f);
    // Centred on v without being held inside the track, unlike the horizontal cap.
    const CapFrame cap { true, cx - C / 2.0f, v - A / 2.0f, A, C };
    const IndicatorSize indicator { C > 45.0f ? 3.5f : (C > 30.0f ? 2.5f : 2.0f), C > 45.0f ? 3.0f : 2.0f };
    drawFaderCap (g, cap, juce::jmin (0.28f * A, 4.0f), 0.15f * A, indicator);
}

void HalvaneLookAndFeel::drawHorizontalFader (juce::Graphics& g, float x, float y, float width, float height,
                                              float sliderPos, juce::Slider& slider)
{
    const auto& palette = vxm::look::palette;
    const Colour accent (palette.accent);
    const auto cy = y + height / 2.0f;

    auto fill = ownColour (slider, juce::Slider::thumbColourId);
    // A transparent colour, or one with the accent's red, green and blue at whatever alpha, is
    // replaced by the accent itself.
    if (fill.getAlpha() == 0 || (fill.getRed() == accent.getRed() && fill.getGreen() == accent.getGreen()
                                 && fill.getBlue() == accent.getBlue()))
        fill = accent;

    fillRounded (g, { x, y, width, height }, 3.0f, Colour (0xff020604));
    line (g, x + 3.0f, y + 1.0f, x + width - 3.0f, y + 1.0f, 0.5f, Colour (0x18000000));

    const auto th = juce::jmax (0.16f * height, 2.0f);
    // The groove is inset by 6 px at each side. The minimum of 1 covers widths of 8 to 12, where
    // the subtraction would leave nothing or less.
    const auto tx = x + 6.0f, tw = juce::jmax (width - 12.0f, 1.0f), ty = cy - th / 2.0f;
    fillRounded (g, { tx, ty, tw, th }, th / 2.0f, Colour (0xff0c0b09));
    fillRounded (g, { tx + 0.5f, ty + 0.5f, tw - 1.0f, th - 0.5f }, 0.4f * th, Colour (0xff030201));

    // sliderPos is an x coordinate in pixels, so f is the filled length in the groove. At 2 px or
    // less no fill is drawn.
    const auto f = sliderPos - tx;
    if (f > 2.0f)
    {
        fillRounded (g, { tx, ty - 2.0f, f, th + 4.0f }, th / 2.0f, fill.withAlpha ((juce::uint8) 0x1f));
        g.setGradientFill (juce::ColourGradient (fill.withAlpha ((juce::uint8) 0x8c), tx, cy,
                                                 fill.withAlpha ((juce::uint8) 0xe6), sliderPos, cy, false));
        g.fillRoundedRectangle (tx, ty, f, th, th / 2.0f);
        line (g, tx + 2.0f, ty + 0.6f, sliderPos - 1.0f, ty + 0.6f, 0.8f, fill.brighter (0.6f).withAlpha ((juce::uint8) 0x66));
    }

    for (const auto s : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
    {
        // The exact float comparison is sound because s comes straight from the literals in the
        // list and 0.5 has an exact binary form.
        const bool centre = s == 0.5f;
        const auto e = centre ? 4.0f : 2.5f;
        const Colour c (centre ? 0x50ffffff : 0x22ffffff);
        const auto mx = tx + s * tw;
        line (g, mx, ty - e, mx, ty, 0.6f, c);
        line (g, mx, ty + th, mx, ty + th + e, 0.6f, c);
    }

    // At a height of 24, a0 is 15.6. The cap is then 15.6 long, or 23.4 for xoverFader, which gets
    // a longer grip.
    const auto a0 = juce::jmax (0.65f * height, 12.0f);
    const auto A = slider.getComponentID() == "xoverFader" ? juce::jlimit (20.0f, 32.0f, 1.5f * a0)
                                                           : juce::jlimit (10.0f, 22.0f, a0);
    // Leaves 2 px above and below the cap where the track allows: height 24 gives 20. The minimum
    // of 18 wins on low tracks, so at height 16 the cap sticks out 1 px on each side.
    const auto C = juce::jmax (juce::jmin (1.75f * A, height - 4.0f), 18.0f);
    // Holds the cap inside a track that is at least as long as the cap. With x = 0, width 200, A =
    // 20 and sliderPos 195, the left edge moves from 185 back to 180, so near the ends the cap is
    // no longer centred on sliderPos.
    auto X = juce::jmin (sliderPos - A / 2.0f, x + width - A);
    if (sliderPos - A / 2.0f < x)
        X = x;

    const CapFrame cap { false, X, cy - C / 2.0f, A, C };
    const IndicatorSize indicator { A > 60.0f ? 5.0f : (A > 45.0f ? 3.5f : 2.5f), C > 60.0f ? 3.0f : 2.0f };
    drawFaderCap (g, cap, juce::jmin (0.18f * A, 4.0f), A > 16.0f ? 0.15f * A : 4.0f, indicator);
}
