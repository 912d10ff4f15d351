/*
 * Draws rotary sliders through the look-and-feel into transparent images and checks single pixels
 * at computed radii and angles. Each test sets the fixture slider's id, colours, range and
 * properties, then calls draw(), which returns a KnobShot holding the image and the geometry the
 * probes are worked out from. The radii are multiples of the body radius that draw() computes
 * itself, so a change of proportions in the look has to be matched here. The ring and learn flags
 * are globals and the slider's settings last through a test, so loops write or clear what the next
 * case depends on.
 */
#include "look/LookTestSupport.h"

#include <cmath>

using vxm::test::near;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// A knob drawn straight through the look-and-feel onto a transparent image,
// with the geometry the probes need.
struct KnobShot
{
    // Centre and body radius are in image pixels, margin included; start and end are the rotary
    // travel in radians.
    juce::Image image;
    float cx, cy, r, start, end;

    // Angles run clockwise from twelve o'clock, as JUCE's rotary angles do: pi is straight below
    // the centre and 2 pi straight above it.
    juce::Colour at (float radius, float angle) const
    {
        const auto x = cx + radius * std::sin (angle), y = cy - radius * std::cos (angle);
        // floor, not a plain cast, keeps a coordinate such as -0.5 outside the image; a cast would
        // turn it into 0 and read an edge pixel. Outside the image getPixelAt gives transparent
        // black, which counts as no ink.
        return image.getPixelAt ((int) std::floor (x), (int) std::floor (y));
    }

    float angleOf (float pos) const { return start + pos * (end - start); }

    // Runs of ink along the circle at a radius over the travel, each a start
    // and end angle; ink is alpha above 0x80 (tick bodies, not their glow).
    std::vector<juce::Range<float>> runs (float radius) const
    {
        std::vector<juce::Range<float>> found;
        bool inRun = false;
        // The scan overshoots both ends by 0.1 rad so that a tick centred on start or end is taken
        // whole and its middle comes out right. For a 200 px knob the tick radius is 75.6 px, so a
        // step moves about 0.15 px and cannot jump over a pixel-wide gap.
        for (float a = start - 0.1f; a <= end + 0.1f; a += 0.002f)
        {
            const bool ink = at (radius, a).getAlpha() > 0x80;
            // Ink after a gap opens an empty range, which the next lines stretch to the latest
            // inked angle. A tick hit by a single sample therefore still counts, with length zero.
            if (ink && ! inRun)
                found.push_back ({ a, a });
            if (ink)
                found.back().setEnd (a);
            inRun = ink;
        }
        return found;
    }
};

// The alpha test matters because a transparent pixel also has zero red, green and blue, and would
// otherwise pass for dark track.
bool isDark (juce::Colour c)
{
    return c.getAlpha() > 0xf0 && c.getRed() < 0x20 && c.getGreen() < 0x20 && c.getBlue() < 0x20;
}

// Sum of the three channel differences, 0 for equal colours and 765 for black against white; alpha
// is ignored.
int channelDistance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}

class SliderDrawing : public vxm::test::LookTest
{
protected:
    // GoogleTest builds a new fixture for each test, so id, range, colours and properties start
    // afresh there, but carry over from case to case inside a test's loop.
    SliderDrawing()
    {
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (0.0, 1.0);
    }

    // The knob fills a size x size area, with a transparent margin around it.
    KnobShot draw (const juce::String& name, float pos, int size = 200, int margin = 0)
    {
        slider.setSize (size, size);
        const auto rotary = slider.getRotaryParameters();
        const auto half = (float) size * 0.5f;
        // The body radius the look is expected to use: for size 200 it is 63 px, or 86 px for a
        // compact knob. It depends on the component id, so a test must set the id before calling
        // draw().
        KnobShot shot { juce::Image (juce::Image::ARGB, size + 2 * margin, size + 2 * margin, true),
                        (float) margin + half, (float) margin + half, half * (isCompact() ? 0.86f : 0.63f),
                        rotary.startAngleRadians, rotary.endAngleRadians };
        {
            // The inner scope ends the Graphics before the image is saved and handed back, so no
            // drawing context is still open on it when pixels are read.
            juce::Graphics g (shot.image);
            // pos is the proportion of the travel and goes straight to the drawing call; the
            // slider's own value is not set. Its range still counts, since that decides where zero
            // lies.
            laf.drawRotarySlider (g, margin, margin, size, size, pos, shot.start, shot.end, slider);
        }
        vxm::test::saveImage (shot.image, "knob-" + name);
        return shot;
    }

    // Restates the look's rule for compact knobs so that draw() can predict the radius: "noring"
    // must match exactly, while "xover_trim_" is a prefix.
    bool isCompact() const
    {
        const auto id = slider.getComponentID();
        return id == "noring" || id.startsWith ("xover_trim_");
    }

    // The arc runs 6% of the radius outside the body, but at least 2 px: 66.78 px for r = 63, with
    // the 2 px floor taking over below a radius of about 33.
    float arcRadius (const KnobShot& s) const { return s.r + juce::jmax (0.06f * s.r, 2.0f); }

    juce::Slider slider;
};
} // namespace

TEST_F (SliderDrawing, ValueArcEndsAtTheValuesAngle)
{
    const auto ring = juce::Colour (0xff3080ff);
    slider.setColour (juce::Slider::thumbColourId, ring);

    // 0.95 is the tight case: over JUCE's default travel of 1.6 pi only 0.25 rad of track remains,
    // and the dark probe lands about 0.18 rad past the value, clear of the arc's cap.
    for (const float pos : { 0.3f, 0.6f, 0.95f })
    {
        const auto shot = draw ("arc-" + juce::String (pos), pos);
        // With A at 66.78 px, a cap of 1.5 px spans about 0.022 rad, which is what 1.5 / A adds to
        // the expected end below.
        const auto A = arcRadius (shot);

        // -100 stands for "nothing lit yet". If no pixel matches the ring colour both stay there,
        // and the two angle checks fail.
        float firstLit = -100.0f, lastLit = -100.0f;
        for (float a = shot.start; a <= shot.end; a += 0.002f)
            if (near (shot.at (A, a), ring, 0x18))
            {
                if (firstLit < -50.0f)
                    firstLit = a;
                lastLit = a;
            }

        EXPECT_NEAR (firstLit, shot.start, 0.01f) << pos;
        // The rounded cap reaches 1.5 px past the value's angle.
        EXPECT_NEAR (lastLit, shot.angleOf (pos) + 1.5f / A, 0.02f) << pos;
        // The rest of the travel shows the dark track.
        EXPECT_TRUE (isDark (shot.at (A, (shot.angleOf (pos) + shot.end) / 2.0f + 0.05f))) << pos;
    }
}

TEST_F (SliderDrawing, ArcSpanByKindOfKnob)
{
    const auto ring = juce::Colour (0xff3080ff);
    slider.setColour (juce::Slider::thumbColourId, ring);

    struct Case
    {
        const char* id;
        double minimum;
        float pos;
        float probe;     // where to look, in travel proportion
        bool lit;
    };
    // Positions and probes are proportions of the travel, and a minimum of -1 puts zero at 0.5.
    // Where an arc is expected to be left out, the probe sits inside the stretch it would have
    // covered: at position 0.012 the probe is 0.005, so a dark pixel means no arc, not merely a
    // short one. The pair 0.51 and 0.52 brackets the edge of the bipolar dead zone.
    const Case cases[] {
        { "", 0.0, 0.5f, 0.25f, true },
        { "", 0.0, 0.012f, 0.005f, false },       // too little to show
        { "filtLP", 0.0, 0.5f, 0.75f, true },     // pointer to the end
        { "filtLP", 0.0, 0.5f, 0.25f, false },
        { "filtLP", 0.0, 1.0f, 0.5f, false },     // only the track
        { "filtHP", 0.0, 0.5f, 0.25f, true },
        { "filtHP", 0.0, 0.5f, 0.75f, false },
        { "filtHP", 0.0, 0.0f, 0.5f, false },
        { "", -1.0, 0.52f, 0.51f, true },         // bipolar: middle to pointer
        { "", -1.0, 0.52f, 0.45f, false },
        { "", -1.0, 0.51f, 0.505f, false },       // within the dead zone
        { "", -1.0, 0.3f, 0.4f, true },           // pointer to middle
        { "", -1.0, 0.3f, 0.2f, false },
    };

    for (const auto& c : cases)
    {
        slider.setComponentID (c.id);
        slider.setRange (c.minimum, 1.0);
        const auto shot = draw (juce::String ("span-") + c.id + juce::String (c.minimum) + "-" + juce::String (c.pos), c.pos);
        const auto pixel = shot.at (arcRadius (shot), shot.angleOf (c.probe));
        if (c.lit)
            EXPECT_TRUE (near (pixel, ring, 0x18)) << c.id << " " << c.minimum << " " << c.pos;
        else
            EXPECT_TRUE (isDark (pixel)) << c.id << " " << c.minimum << " " << c.pos << " " << pixel.toDisplayString (true);
    }
}

TEST_F (SliderDrawing, RingColour)
{
    const juce::Colour knobRing (vxm::look::palette.knobRing), amber (vxm::look::knobRingAmberColour);

    struct Case
    {
        juce::uint32 thumb;
        bool dimmed, amberFlag;
        juce::Colour expected;
    };
    // Order of precedence: dimming beats everything, then a thumb colour of its own, and amber
    // replaces the ring only where the thumb is cleared or equal to knobRing.
    const Case cases[] {
        { 0xff3080ff, false, false, juce::Colour (0xff3080ff) },
        { 0x00000000, false, false, knobRing },   // a cleared thumb colour falls back to knobRing
        { 0x00000000, false, true, amber },
        { knobRing.getARGB(), false, true, amber },
        { 0xff3080ff, false, true, juce::Colour (0xff3080ff) },
        { 0xff3080ff, true, false, juce::Colour (0xff1a2a10) },
        { knobRing.getARGB(), true, true, juce::Colour (0xff1a2a10) },
    };

    for (const auto& c : cases)
    {
        slider.setColour (juce::Slider::thumbColourId, juce::Colour (c.thumb));
        slider.getProperties().set ("ringDimmed", c.dimmed);
        // A global flag, written for each case, false included, so that an amber case does not
        // tint the one after it.
        vxm::look::knobRingAmber = c.amberFlag;
        const auto shot = draw ("ring-" + juce::String::toHexString ((int) c.thumb) + (c.dimmed ? "-dimmed" : "")
                                    + (c.amberFlag ? "-amber" : ""), 1.0f);
        // At position 1 the arc covers the whole travel, so its top, at 2 pi, is lit in whatever
        // colour the case selects.
        EXPECT_TRUE (near (shot.at (arcRadius (shot), 2.0f * pi), c.expected, 0x10))
            << juce::String::toHexString ((int) c.thumb) << " dimmed " << c.dimmed << " amber " << c.amberFlag;
    }
}

TEST_F (SliderDrawing, StyleComesFromTheIdNotTheName)
{
    struct Case
    {
        const char* id;
        const char* name;
        bool compact, arc, ticks;
    };
    // The near misses fix how ids are matched: "noringX" is not compact, "Dots" has no ticks
    // because case counts, and the bare prefix "xover_trim_" is enough. "dots" as a name changes
    // nothing.
    const Case cases[] {
        { "", "", false, true, false },
        { "", "dots", false, true, false },
        { "dots", "", false, false, true },
        { "noring", "", true, false, false },
        { "noringX", "", false, true, false },
        { "xover_trim_low", "", true, false, false },
        { "xover_trim_", "", true, false, false },
        { "Dots", "", false, true, false },
    };

    slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xff3080ff));
    for (const auto& c : cases)
    {
        slider.setComponentID (c.id);
        slider.setName (c.name);
        const auto shot = draw (juce::String ("style-") + c.id + "-" + c.name, 1.0f);
        const float half = 100.0f;

        // The compact body reaches 0.86 of half the size; at the bottom no ring or tick is drawn.
        EXPECT_EQ (shot.at (0.8f * half, pi).getAlpha() == 0xff, c.compact) << c.id << "/" << c.name;
        // Probes where a plain knob would have its arc, whatever the case. For a compact knob that
        // point, 66.78 px out, lies inside the 86 px body, so the ring colour must not appear
        // there.
        const auto plainR = 0.63f * half;
        EXPECT_EQ (near (shot.at (plainR + juce::jmax (0.06f * plainR, 2.0f), 2.0f * pi), juce::Colour (0xff3080ff), 0x18), c.arc)
            << c.id << "/" << c.name;
        EXPECT_EQ (! shot.runs (1.2f * shot.r).empty(), c.ticks) << c.id << "/" << c.name;
    }
}

TEST_F (SliderDrawing, TickRingCountsAndLights)
{
    slider.setComponentID ("dots");
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (vxm::look::palette.knobRing));

    struct Case
    {
        int numTicks;       // 0 leaves the property unset
        double minimum;
        float pos;
        size_t expectedTicks, expectedLit;
    };
    // With 33 ticks there are 32 steps, so position 0.5 is tick 16 and ticks 0 to 16 make 17 lit.
    // In the bipolar cases zero is tick 16: position 0.75 is tick 24, and 16 to 24 make 9;
    // position 0.25 is tick 8, which gives 9 on the other side.
    const Case cases[] {
        { 0, 0.0, 0.5f, 33, 17 },       // default 33; lit up to the value
        { 0, 0.0, 0.0f, 33, 1 },
        { 9, 0.0, 1.0f, 9, 9 },
        { 1, 0.0, 0.0f, 1, 1 },         // one tick, at the start, lit
        { 0, -1.0, 0.5f, 33, 1 },       // bipolar at its centre: just the zero tick
        { 0, -1.0, 0.75f, 33, 9 },      // from zero to the value
        { 0, -1.0, 0.25f, 33, 9 },
    };

    for (const auto& c : cases)
    {
        // The default needs the property removed, not set to 0, because 0 is a valid setting that
        // means no ticks.
        if (c.numTicks > 0)
            slider.getProperties().set ("numTicks", c.numTicks);
        else
            slider.getProperties().remove ("numTicks");
        slider.setRange (c.minimum, 1.0);

        const auto shot = draw ("ticks-" + juce::String (c.numTicks) + "-" + juce::String (c.minimum) + "-" + juce::String (c.pos), c.pos);
        const auto found = shot.runs (1.2f * shot.r);
        // ASSERT rather than EXPECT, because the single-tick check below takes found.front(),
        // which needs at least one run.
        ASSERT_EQ (found.size(), c.expectedTicks) << c.numTicks << " " << c.minimum << " " << c.pos;

        size_t lit = 0;
        // Samples the middle of each tick, away from its blended edges. The unlit shade has a
        // green of about 0x46, well under the 0x90 limit.
        for (const auto& run : found)
            if (shot.at (1.2f * shot.r, run.getStart() + run.getLength() / 2.0f).getGreen() > 0x90)
                ++lit;
        EXPECT_EQ (lit, c.expectedLit) << c.numTicks << " " << c.minimum << " " << c.pos;

        if (c.numTicks == 1)
            EXPECT_NEAR (found.front().getStart() + found.front().getLength() / 2.0f, shot.start, 0.02f);
    }
}

TEST_F (SliderDrawing, TickRingEdges)
{
    slider.setComponentID ("dots");
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (vxm::look::palette.knobRing));

    // No ticks, but the pointer still shows.
    slider.getProperties().set ("numTicks", 0);
    // This shot also supplies the radius for the negative-count check below, which draws at the
    // same size and style.
    auto none = draw ("ticks-none", 0.5f);
    EXPECT_TRUE (none.runs (1.2f * none.r).empty());
    EXPECT_GT (none.at (0.5f * none.r, 2.0f * pi).getRed(), 0xc0);
    slider.getProperties().set ("numTicks", -3);
    EXPECT_TRUE (draw ("ticks-negative", 0.5f).runs (1.2f * none.r).empty());
    slider.getProperties().remove ("numTicks");

    // A bipolar ring marks its zero beyond the major ticks.
    slider.setRange (-1.0, 3.0);
    // With a range of -1 to 3, zero lies a quarter of the way along. The value is drawn at 0.5, so
    // the marker must follow zero and not the pointer or the middle of the travel.
    const auto bipolar = draw ("ticks-zero-marker", 0.5f);
    const auto zeroAngle = bipolar.angleOf (0.25f);
    EXPECT_GT (bipolar.at (1.54f * bipolar.r, zeroAngle).getAlpha(), 0x80);
    EXPECT_EQ (bipolar.at (1.54f * bipolar.r, bipolar.angleOf (0.5f)).getAlpha(), 0);

    // A dimmed ring lights every tick: the ring looks the same at any value.
    slider.setRange (0.0, 1.0);
    slider.getProperties().set ("ringDimmed", true);
    const auto low = draw ("ticks-dimmed-low", 0.0f), high = draw ("ticks-dimmed-high", 1.0f);
    // Exact equality is possible because this circle lies outside the body, where the pointer's
    // two positions do not show.
    for (float a = low.start; a <= low.end; a += 0.01f)
        ASSERT_EQ (low.at (1.2f * low.r, a), high.at (1.2f * high.r, a)) << a;
}

TEST_F (SliderDrawing, TickColours)
{
    // Large enough that a minor tick's centre pixel lies wholly on its body.
    slider.setComponentID ("dots");
    // The slider is drawn at 0.5, so of ticks 0 to 32 those up to 16 are lit: tick 5 gives a lit
    // sample and tick 30 an unlit one.
    const auto probe = [this] (const juce::String& name, int tick)
    {
        const auto shot = draw (name, 0.5f, 600);
        return shot.at (1.2f * shot.r, shot.angleOf ((float) tick / 32.0f));
    };

    const juce::Colour knobRing (vxm::look::palette.knobRing);
    slider.setColour (juce::Slider::thumbColourId, knobRing);
    EXPECT_TRUE (near (probe ("tick-colour-ring", 30), juce::Colour (0xff2c461c)));
    EXPECT_LT (channelDistance (probe ("tick-colour-ring", 5), knobRing), channelDistance (probe ("tick-colour-ring", 5), juce::Colour (0xff2c461c)));

    // Any other ring colour derives its unlit shade from itself.
    for (const bool amber : { false, true })
    {
        vxm::look::knobRingAmber = amber;
        const auto k = amber ? juce::Colour (vxm::look::knobRingAmberColour) : juce::Colour (0xff3080ff);
        // The amber pass leaves the thumb at knobRing, since amber replaces that colour but not
        // one of the slider's own.
        slider.setColour (juce::Slider::thumbColourId, amber ? knobRing : k);
        const auto unlit = k.withMultipliedBrightness (0.34f).withMultipliedSaturation (0.9f).withAlpha ((juce::uint8) 0xe6);
        EXPECT_TRUE (near (probe ("tick-colour-derived-" + juce::String ((int) amber), 30), unlit)) << amber;
    }
}

TEST_F (SliderDrawing, LearnRingAndDisabledVeil)
{
    for (const bool compact : { false, true })
    {
        slider.setComponentID (compact ? "noring" : "");
        const float r = 100.0f * (compact ? 0.86f : 0.63f);
        // The learn ring's radius differs by style: 87.5 px for a compact knob and about 99.2 px
        // for a plain one, at size 200.
        const float ring = compact ? r + 1.5f : 1.511f * r + 4.0f;
        const auto quiet = draw ("learn-off", 0.5f, 200, 10).at (ring, pi);

        // Bluer than without learn, however low the pulse is right now.
        LearnOverlayState::midiLearnActive = true;
        const auto midi = draw ("learn-midi", 0.5f, 200, 10).at (ring, pi);
        EXPECT_GT (midi.getBlue(), quiet.getBlue() + 4) << compact;
        EXPECT_LE (midi.getRed(), quiet.getRed() + 1) << compact;

        // Knobs pulse only for MIDI learn.
        LearnOverlayState::midiLearnActive = false;
        LearnOverlayState::keyAssignActive = true;
        EXPECT_EQ (draw ("learn-key", 0.5f, 200, 10).at (ring, pi), quiet) << compact;
        // Cleared before the next pass, whose first shot is the reference without any learn state.
        LearnOverlayState::keyAssignActive = false;
    }

    // The veil covers everything, the learn ring included, in bg at 0x8c.
    slider.setComponentID ("");
    const float r = 63.0f;
    const juce::Colour veil = juce::Colour (vxm::look::palette.bg).withAlpha ((juce::uint8) 0x8c);
    juce::Component parent;
    parent.addAndMakeVisible (slider);

    // A JUCE component counts as disabled when a parent is, so the veil must appear although the
    // slider's own flag is still on.
    parent.setEnabled (false);
    EXPECT_TRUE (near (draw ("disabled-parent", 0.5f, 200, 10).at (1.4f * r, pi), veil));
    parent.setEnabled (true);
    slider.setEnabled (false);
    LearnOverlayState::midiLearnActive = true;
    const auto disabled = draw ("disabled-learn", 0.5f, 200, 10);
    EXPECT_TRUE (near (disabled.at (1.4f * r, pi), veil));
    const auto underVeil = disabled.at (1.511f * r + 4.0f, pi);
    EXPECT_GT (underVeil.getBlue(), veil.getBlue() + 2);
    // 1.65 r is about 104 px, beyond the slider's 100 px half size. The 10 px margin makes this a
    // real pixel of the image, so its transparency means something.
    EXPECT_EQ (disabled.at (1.65f * r, pi).getAlpha(), 0);   // the veil ends at 1.611 r
    // The parent is local to the test while the slider belongs to the fixture and outlives it, so
    // they are separated first.
    parent.removeChildComponent (&slider);
}

TEST_F (SliderDrawing, OutOfRangeGeometryDrawsNothing)
{
    struct Case { int w, h; bool drawn; };
    // The smaller side decides at the low end: 8 draws nothing even when the other side is 40, and
    // 9 does draw. At the top end a width of 4000 is accepted and 4001 is not.
    const Case cases[] { { 2, 50, false }, { 50, 2, false }, { 4001, 50, false }, { 8, 8, false },
                         { 9, 9, true }, { 8, 40, false }, { 4000, 12, true } };

    for (const auto& c : cases)
    {
        // Sizes and draws by hand because draw() makes square areas only.
        slider.setSize (c.w, c.h);
        juce::Image image (juce::Image::ARGB, c.w, c.h, true);
        {
            juce::Graphics g (image);
            laf.drawRotarySlider (g, 0, 0, c.w, c.h, 0.5f, 1.2f * pi, 2.8f * pi, slider);
        }
        EXPECT_EQ (! vxm::test::inkBounds (image).isEmpty(), c.drawn) << c.w << " x " << c.h;
    }
}
