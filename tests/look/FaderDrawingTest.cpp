/*
 * Draws sliders through the look and feel and checks the result pixel by pixel. Most tests call
 * draw, which paints one fader into an image with a margin around it, and then sample points given
 * in the slider's own coordinates, so negative ones lie in the margin. Others paint a real
 * component tree, to include the framework's positioning and clipping. The fixture's slider keeps
 * its ID, colours and range from one draw to the next within a test, and the learn flags are
 * global, so a test that raises one has to lower it again.
 */
#include "look/LookTestSupport.h"

#include <cmath>

using vxm::test::near;

namespace
{
using vxm::test::background;
const juce::Colour faderBase (0xff020604);

using vxm::test::brightness;

class FaderDrawing : public vxm::test::LookTest
{
protected:
    // Draws the fader over the slider's whole bounds, with a margin around it.
    vxm::test::Rendered draw (const juce::String& name, juce::Slider::SliderStyle style, int w, int h, float pos,
                              int margin = 8)
    {
        // The slider gets the same style and size that are passed to the drawing call below, so
        // code that asks the slider and code that uses the arguments see one geometry.
        slider.setSliderStyle (style);
        slider.setSize (w, h);
        vxm::test::Rendered r { juce::Image (juce::Image::ARGB, w + 2 * margin, h + 2 * margin, true), margin };
        {
            // The inner scope ends the graphics context before the image is saved or read, so that
            // all drawing has reached the pixels.
            juce::Graphics g (r.image);
            g.fillAll (background);
            g.setOrigin (margin, margin);
            laf.drawLinearSlider (g, 0, 0, w, h, pos, 0.0f, 0.0f, style, slider);
        }
        vxm::test::saveImage (r.image, "fader-" + name);
        return r;
    }

    // Columns in a row that the cap painted over the horizontal fader's base.
    static juce::Range<int> capColumns (const vxm::test::Rendered& r, int row, int w)
    {
        // If no cap pixel is found these start values survive and give an empty range at 100000,
        // which fails the comparisons in the test instead of passing by accident.
        int first = 100000, last = -100000;
        for (int x = -r.margin; x < w + r.margin; ++x)
        {
            const auto c = r.at (x, row);
            if (c != background && c != faderBase)
            {
                first = juce::jmin (first, x);
                last = juce::jmax (last, x);
            }
        }
        // The end of a range is exclusive, hence the + 1: a cap on columns 89 to 110 gives a
        // length of 22.
        return { first, last + 1 };
    }

    juce::Slider slider;
};
} // namespace

TEST_F (FaderDrawing, VerticalCapSitsAtTheValue)
{
    // Through the real slider, so the position is the one the framework asks for.
    juce::Component parent;
    parent.setSize (60, 320);
    parent.addAndMakeVisible (slider);
    slider.setSliderStyle (juce::Slider::LinearVertical);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange (0.0, 1.0);
    slider.setBounds (10, 10, 40, 300);

    for (const double value : { 0.0, 0.25, 0.8, 1.0 })
    {
        slider.setValue (value, juce::dontSendNotification);
        const auto image = parent.createComponentSnapshot (parent.getLocalBounds(), false);
        vxm::test::saveImage (image, "fader-vertical-" + juce::String (value));

        // The indicator line across the cap, 2.5 px thick and centred on the
        // value, is brightest in its upper half.
        int brightestRow = -1, best = -1;
        // Column 30 is the middle of the slider, 10 for its offset plus half of its 40 px width.
        // The strict comparison keeps the topmost of equally bright rows.
        for (int y = 0; y < image.getHeight(); ++y)
            if (brightness (image.getPixelAt (30, y)) > best)
            {
                best = brightness (image.getPixelAt (30, y));
                brightestRow = y;
            }
        EXPECT_GT (best, 3 * 0xd0) << value;
        // The slider reports the position in its own coordinates, so its offset of 10 in the
        // parent is added. With a centre at 160, rows 158 to 160 are accepted.
        const auto centre = 10.0f + slider.getPositionOfValue (value);
        EXPECT_GE ((float) brightestRow, std::floor (centre - 1.25f)) << value;
        EXPECT_LE ((float) brightestRow, centre) << value;
    }
    // The slider belongs to the fixture and outlives this local parent, so it is detached before
    // the parent goes.
    parent.removeChildComponent (&slider);
}

TEST_F (FaderDrawing, HorizontalCapSizeAndLimits)
{
    struct Case
    {
        const char* id;
        int w, h;
        float pos;
        // The cap starts at the position less half its length, held within the width. At 100 a 22
        // px cap starts at 89 and a 32 px one at 84; at 5 it would start at -6 and is held at 0;
        // at 200 it would start at 189 and is held at 200 - 22 = 178.
        int capStart, capLength, capTop;
    };
    // A 40 px fader: cap 22 along (26 capped), 36 across; the crossover's 32 along.
    const Case cases[] {
        { "", 200, 40, 100.0f, 89, 22, 2 },
        { "xoverFader", 200, 40, 100.0f, 84, 32, 2 },
        { "", 200, 40, 0.0f, 0, 22, 2 },       // never leaves the area on the left
        { "", 200, 40, 200.0f, 178, 22, 2 },   // nor on the right
        { "", 200, 40, 5.0f, 0, 22, 2 },
        { "", 200, 20, 100.5f, 94, 13, 1 },    // 13 along, 18 across at least
    };

    for (const auto& c : cases)
    {
        slider.setComponentID (c.id);
        // The margin of 12 is part of the scan, so a cap reaching over either end would show up as
        // a wrong start or length.
        const auto r = draw (juce::String ("horizontal-") + c.id + "-" + juce::String (c.h) + "-" + juce::String (c.pos),
                             juce::Slider::LinearHorizontal, c.w, c.h, c.pos, 12);
        // A row just inside the cap's top edge, clear of the track and its marks.
        const auto columns = capColumns (r, c.capTop + 2, c.w);
        EXPECT_EQ (columns.getStart(), c.capStart) << c.id << " " << c.h << " " << c.pos;
        EXPECT_EQ (columns.getLength(), c.capLength) << c.id << " " << c.h << " " << c.pos;
    }
}

TEST_F (FaderDrawing, HorizontalFillColour)
{
    // With the thumb at 150, the sample at x = 40 on the middle row lies well inside the filled
    // part and clear of the cap.
    const auto fillAt = [this] (const juce::String& name) { return draw (name, juce::Slider::LinearHorizontal, 200, 40, 150.0f).at (40, 20); };

    const juce::Colour accent (vxm::look::palette.accent);
    const auto unset = fillAt ("fill-unset");
    // The default accent is a warm colour, so the fill must be clearly redder than blue. The blue
    // thumb colour set next has to reverse that.
    EXPECT_GT (unset.getRed(), unset.getBlue() + 0x40);

    slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xff3080ff));
    const auto own = fillAt ("fill-own");
    EXPECT_GT (own.getBlue(), own.getRed() + 0x40);

    // A transparent or accent-coloured thumb (any alpha) shows the accent.
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (0x00000000));
    EXPECT_EQ (fillAt ("fill-transparent"), unset);
    slider.setColour (juce::Slider::thumbColourId, accent.withAlpha ((juce::uint8) 0x40));
    EXPECT_EQ (fillAt ("fill-accent-alpha"), unset);

    // Nothing left of the track's start is filled.
    const auto empty = draw ("fill-empty", juce::Slider::LinearHorizontal, 200, 40, 7.0f).at (40, 20);
    EXPECT_LT (brightness (empty), 0x30);
}

TEST_F (FaderDrawing, PadBarsAndLevelFill)
{
    // 40 wide: the pad bar spans x 18.5 to 21.5, the accent fill 17.5 to 22.5.
    const auto column = [this] (const char* id, float pos, int x, int y)
    {
        // The component ID alone selects the pad variant; size and position stay the same, so
        // differences between the samples come from the ID.
        slider.setComponentID (id);
        return draw (juce::String ("pad-") + id + "-" + juce::String (pos), juce::Slider::LinearVertical, 40, 200, pos).at (x, y);
    };

    // With the thumb at 60, row 150 is in the filled part below it. Column 19 is covered by both
    // the fill and the pad bar, column 17 by the edge of the fill alone.
    const auto plainInner = column ("", 60.0f, 19, 150), plainOuter = column ("", 60.0f, 17, 150);
    const auto idle = column ("padVolSlider", 60.0f, 19, 150);
    const auto playing = column ("padVolSliderPlaying", 60.0f, 19, 150);

    // The colours are compared with the plain fader at the same pixel, not with fixed values: the
    // idle bar must shift it towards green, the playing bar towards red. Outside the bar nothing
    // may change.
    EXPECT_GT (idle.getGreen() - idle.getRed(), plainInner.getGreen() - plainInner.getRed() + 0x10);
    EXPECT_GT (playing.getRed() - playing.getGreen(), plainInner.getRed() - plainInner.getGreen() + 0x10);
    EXPECT_EQ (column ("padVolSlider", 60.0f, 17, 150), plainOuter);
}

TEST_F (FaderDrawing, BipolarCentreMarks)
{
    // Odd height puts the centre on a pixel's middle; (14, 100) is on the left
    // mark, which fades as the thumb moves away (the cap hides it near the centre).
    slider.setRange (-1.0, 1.0);
    const auto well = juce::Colour (0xff0c0b09);

    struct Case { float pos; float alpha; int filledRow, emptyRow; };
    // The mark's opacity is 0.8 less the thumb's distance from the centre, 100.5, divided by the
    // height. At 140.5 that is 0.8 - 40 / 201, about 0.6; at 0 it is 0.8 - 100.5 / 201 = 0.3.
    const Case cases[] { { 140.5f, 0.8f - 40.0f / 201.0f, 120, 80 },
                         { 60.5f, 0.8f - 40.0f / 201.0f, 80, 120 },
                         { 200.0f, 0.8f - 99.5f / 201.0f, 150, 60 },
                         { 0.0f, 0.3f, 50, 150 } };

    for (const auto& c : cases)
    {
        const auto r = draw ("bipolar-" + juce::String (c.pos), juce::Slider::LinearVertical, 40, 201, c.pos);
        EXPECT_TRUE (near (r.at (14, 100), well.overlaidWith (juce::Colour (0xff888888).withAlpha (c.alpha)), 2)) << c.pos;
        // The fill grows from the centre towards the thumb, and only there.
        EXPECT_GT (brightness (r.at (19, c.filledRow)), 0x60) << c.pos;
        EXPECT_LT (brightness (r.at (19, c.emptyRow)), 0x10) << c.pos;
    }
}

TEST_F (FaderDrawing, LearnOutlineOnTheSlidersOwnBounds)
{
    const auto edge = [this] (const juce::String& name, juce::Slider::SliderStyle style)
    {
        const auto r = draw (name, style, 40, 120, 60.0f);
        // One sample lies on the slider's left edge and one 3 px outside it, so both the outline
        // and its glow beyond the bounds are covered.
        return std::pair<juce::Colour, juce::Colour> (r.at (0, 80), r.at (-3, 80));
    };

    for (const auto style : { juce::Slider::LinearVertical, juce::Slider::LinearHorizontal })
    {
        const auto quiet = edge ("learn-off", style);
        LearnOverlayState::midiLearnActive = true;
        const auto learning = edge ("learn-midi", style);
        EXPECT_GT (learning.first.getBlue(), quiet.first.getBlue() + 4) << style;
        EXPECT_GT (learning.second.getBlue(), quiet.second.getBlue()) << style;
        // Lowered again before the key-assign check, which must see its own flag alone: that mode
        // has to leave both samples exactly as in the quiet drawing.
        LearnOverlayState::midiLearnActive = false;

        LearnOverlayState::keyAssignActive = true;
        EXPECT_EQ (edge ("learn-key", style), quiet) << style;
        LearnOverlayState::keyAssignActive = false;
    }
}

TEST_F (FaderDrawing, OutOfRangeGeometryDrawsNothing)
{
    // Several cases sit on either side of a limit: a vertical fader needs 3 px each way, a
    // horizontal one 8 along and 4 across.
    struct Case { juce::Slider::SliderStyle style; int x, y, w, h; bool drawn; };
    const Case cases[] {
        { juce::Slider::LinearVertical, 0, 0, 2, 60, false },
        { juce::Slider::LinearVertical, 0, 0, 3, 3, true },
        { juce::Slider::LinearVertical, -2001, 0, 20, 60, false },
        { juce::Slider::LinearVertical, 0, 0, 20, 4001, false },
        { juce::Slider::LinearHorizontal, 0, 0, 7, 30, false },
        { juce::Slider::LinearHorizontal, 0, 0, 30, 3, false },
        { juce::Slider::LinearHorizontal, 0, 0, 8, 4, true },
        { juce::Slider::LinearBar, 0, 0, 60, 20, true },      // any other style is a horizontal fader
    };

    for (const auto& c : cases)
    {
        // The component is kept at 1 px or more, while the drawing call below receives the case's
        // geometry unchanged.
        slider.setSize (juce::jmax (1, c.w), juce::jmax (1, c.h));
        // The image starts fully transparent, so any ink found afterwards was put there by the
        // fader.
        juce::Image image (juce::Image::ARGB, 64, 64, true);
        {
            juce::Graphics g (image);
            laf.drawLinearSlider (g, c.x, c.y, c.w, c.h, 1.0f, 0.0f, 0.0f, c.style, slider);
        }
        EXPECT_EQ (! vxm::test::inkBounds (image).isEmpty(), c.drawn) << c.style << " " << c.x << " " << c.w << " x " << c.h;
    }
}

//==============================================================================
// Knobs and faders as real components, from tiny to large, in every state.

TEST_F (FaderDrawing, SlidersPaintAtAnySizeWithinTheirBounds)
{
    struct Kind { juce::Slider::SliderStyle style; const char* id; double minimum; };
    const Kind kinds[] { { juce::Slider::RotaryHorizontalVerticalDrag, "", 0.0 },
                         { juce::Slider::RotaryHorizontalVerticalDrag, "dots", -1.0 },
                         { juce::Slider::RotaryHorizontalVerticalDrag, "xover_trim_mid", 0.0 },
                         { juce::Slider::LinearVertical, "padVolSliderPlaying", 0.0 },
                         { juce::Slider::LinearVertical, "", -1.0 },
                         { juce::Slider::LinearHorizontal, "xoverFader", 0.0 } };
    const juce::Point<int> sizes[] { { 3, 3 }, { 9, 9 }, { 24, 16 }, { 60, 90 }, { 400, 400 }, { 900, 120 } };

    juce::Component parent;
    const int margin = 10;

    for (const auto& kind : kinds)
        for (const auto size : sizes)
        {
            juce::Slider s (kind.style, juce::Slider::NoTextBox);
            s.setComponentID (kind.id);
            // A minimum of -1 makes the control bipolar, so those variants go through the same
            // sizes.
            s.setRange (kind.minimum, 1.0);
            s.setValue (0.7, juce::dontSendNotification);
            parent.setSize (size.x + 2 * margin, size.y + 2 * margin);
            parent.addAndMakeVisible (s);
            s.setBounds (margin, margin, size.x, size.y);

            for (const bool learn : { false, true })
            {
                LearnOverlayState::midiLearnActive = learn;
                // The two passes cover two states at once: first enabled without learn mode, then
                // disabled with it.
                s.setEnabled (! learn);

                juce::Image image (juce::Image::ARGB, parent.getWidth(), parent.getHeight(), true);
                {
                    juce::Graphics g (image);
                    g.fillAll (background);
                    // Painting through the parent clips the slider to its bounds, unlike the
                    // direct calls above, where the learn glow reaches into the margin.
                    parent.paintEntireComponent (g, false);
                }
                const auto name = juce::String ("any-size-") + juce::String ((int) kind.style) + kind.id + "-"
                                  + juce::String (size.x) + "x" + juce::String (size.y) + (learn ? "-learn" : "");
                if (size.x >= 100 || size.y >= 100)
                    vxm::test::saveImage (image, name);

                bool outside = false, inside = false;
                for (int y = 0; y < image.getHeight(); ++y)
                    for (int x = 0; x < image.getWidth(); ++x)
                    {
                        const bool changed = image.getPixelAt (x, y) != background;
                        if (s.getBounds().contains (x, y))
                            inside = inside || changed;
                        else
                            outside = outside || changed;
                    }
                EXPECT_FALSE (outside) << name;
                // Ink is demanded only from 60 x 60 upwards, since the smallest sizes may fall
                // below the drawing limits. Smaller ones just have to leave the surroundings
                // untouched.
                if (size.x >= 60 && size.y >= 60)
                    EXPECT_TRUE (inside) << name;
            }
            parent.removeChildComponent (&s);
        }
    // The last pass leaves the flag raised, and it is global, so later tests would otherwise draw
    // in learn mode.
    LearnOverlayState::midiLearnActive = false;
}
