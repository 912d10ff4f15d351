/*
 * Pins the sizes, shapes and colours that the panel drawing routines produce. A drawing test
 * passes its routine to paintInto, which supplies a fresh image, saves the result and returns it,
 * and the test then samples single pixels or measures the extent of the ink. Expected values come
 * from the layout arithmetic and from the live palette. Despite its name, makeUiFont is tested
 * here as a function that returns a button width in pixels.
 */
#include "look/LookTestSupport.h"

#include "look/PanelDrawing.h"

using vxm::test::near;
using PanelDrawing = vxm::test::LookTest;
using StepArrow = vxm::test::LookTest;

namespace
{
using vxm::test::background;

// The default fill is transparent, so that whatever has alpha afterwards is ink and can be
// measured. Tests that compare blended colours pass an opaque fill instead.
template <typename Draw>
juce::Image paintInto (int w, int h, const juce::String& name, Draw&& draw, juce::Colour fill = juce::Colours::transparentBlack)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    {
        // The graphics context ends with this block, so its drawing is complete before the image
        // is saved and read.
        juce::Graphics g (image);
        g.fillAll (fill);
        draw (g);
    }
    vxm::test::saveImage (image, "panel-" + name);
    return image;
}

// Bounds of the solid ink (alpha above half), ignoring soft edges.
juce::Rectangle<int> solidInk (const juce::Image& image)
{
    juce::Rectangle<int> box;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0x80)
                box = box.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : box.getUnion ({ x, y, 1, 1 });
    return box;
}

struct Panel : juce::Component
{
    Panel (int w, int h) { setSize (w, h); }
};
} // namespace

TEST_F (PanelDrawing, ButtonWidthForACaption)
{
    const auto width = [] (const juce::String& text, float fontHeight)
    {
        return (int) juce::Font ("Helvetica Neue", fontHeight, juce::Font::bold).getStringWidthFloat (text) + 24;
    };

    // The expected width is the text width cut to whole pixels plus 24 of padding, so an empty
    // caption gives exactly 24. The font is 0.55 of the button height, held between 9 and 12: a
    // height of 20 gives 11 and needs no limit.
    EXPECT_EQ (makeUiFont ({}, 10), 24);
    EXPECT_EQ (makeUiFont ({}, 40), 24);
    EXPECT_EQ (makeUiFont ("AUDIO SETTINGS", 10), width ("AUDIO SETTINGS", 9.0f));    // 5.5 raised to 9
    EXPECT_EQ (makeUiFont ("AUDIO SETTINGS", 20), width ("AUDIO SETTINGS", 11.0f));
    EXPECT_EQ (makeUiFont ("AUDIO SETTINGS", 40), width ("AUDIO SETTINGS", 12.0f));   // 22 limited to 12
    EXPECT_LT (makeUiFont ("AUDIO SETTINGS", 10), makeUiFont ("AUDIO SETTINGS", 40));
}

TEST_F (PanelDrawing, RecessedField)
{
    // A knob's value label, 50 x 15 at (10, 20): the field is (14, 21.5, 42, 12), corner 4.2.
    const auto image = paintInto (80, 50, "recessed", [] (juce::Graphics& g)
                                  { drawPanelBackground (g, { 10.0f, 20.0f, 50.0f, 15.0f }, 4.0f, 1.5f); });
    // With the 0.1 px rim the field spans x 13.9 to 56.1 and y 21.4 to 33.6. Every pixel touched
    // counts, so columns 13 to 56 and rows 21 to 33 make 44 x 13.
    const auto ink = vxm::test::inkBounds (image);
    EXPECT_EQ (ink, juce::Rectangle<int> (13, 21, 44, 13));   // the rim reaches 0.1 px past the field

    // The centre of row 27 is y 27.5, which is 6 px into the 12 px field, so the gradient is
    // exactly halfway.
    const auto middle = image.getPixelAt (35, 27);
    EXPECT_TRUE (near (middle, juce::Colour (0xff0b0905).interpolatedWith (juce::Colour (0xff15110a), 0.5f), 3));

    // Too thin to draw.
    EXPECT_TRUE (vxm::test::inkBounds (paintInto (80, 50, "recessed-thin", [] (juce::Graphics& g)
                                       { drawPanelBackground (g, { 10.0f, 20.0f, 50.0f, 1.5f }, 0.0f, 0.0f); })).isEmpty());
    // The insets are zero here, so the field is as large as the area and the width of 1.9 alone
    // stops the drawing.
    EXPECT_TRUE (vxm::test::inkBounds (paintInto (80, 50, "recessed-narrow", [] (juce::Graphics& g)
                                       { drawPanelBackground (g, { 10.0f, 20.0f, 1.9f, 15.0f }, 0.0f, 0.0f); })).isEmpty());
    // Insets larger than the area leave nothing to fill, and nothing breaks.
    paintInto (80, 50, "recessed-overinset", [] (juce::Graphics& g)
               { drawPanelBackground (g, { 10.0f, 20.0f, 20.0f, 15.0f }, 30.0f, 30.0f); });
}

TEST_F (PanelDrawing, MeterSegmentHighlight)
{
    const juce::Colour green (0xff3cb43c);
    const auto pixel = [&green] (float w, float h, int x, int y)
    {
        const auto image = paintInto (20, 20, "pill-" + juce::String (w) + "x" + juce::String (h),
                                      [&] (juce::Graphics& g) { drawPillButton (g, green, { 2.0f, 2.0f, w, h }); });
        return image.getPixelAt (x, y);
    };

    // The band lightens the top of segments at least 5 x 2.5; smaller ones show the gradient alone.
    const auto gradientTop = green.brighter (0.3f);
    EXPECT_TRUE (near (pixel (4.0f, 10.0f, 3, 3), gradientTop, 12));
    // Only the width differs between the two pills, 5 against 4, so the jump comes from the band.
    // Red is compared because it starts low, at 0x3c, and has the most room to rise when
    // lightened.
    EXPECT_GT (pixel (5.0f, 10.0f, 3, 3).getRed(), pixel (4.0f, 10.0f, 3, 3).getRed() + 20);
    EXPECT_TRUE (near (pixel (10.0f, 2.0f, 5, 2), gradientTop, 20));
    EXPECT_GT (pixel (10.0f, 2.5f, 5, 2).getRed(), pixel (10.0f, 2.0f, 5, 2).getRed() + 10);

    // The bottom darkens toward darker (0.2).
    EXPECT_TRUE (near (pixel (16.0f, 16.0f, 10, 17), green.darker (0.2f), 6));
}

TEST_F (PanelDrawing, SectionPanel)
{
    const auto& p = vxm::look::palette;
    SectionPanelStyle style;
    style.accentColour = juce::Colour (0xffefa403);

    // The style is captured by reference, so each change made to it below applies to the next
    // draw. The opaque fill means that an untouched pixel still equals background.
    const auto draw = [&style] (int w, int h, const juce::String& name)
    {
        Panel panel (w, h);
        return paintInto (w, h, name, [&] (juce::Graphics& g) { drawSectionPanel (g, panel, style); }, background);
    };

    const auto active = draw (200, 60, "section-active");
    EXPECT_TRUE (near (active.getPixelAt (100, 45), juce::Colour (p.panel)));
    EXPECT_TRUE (near (active.getPixelAt (100, 0), juce::Colour (p.border)));
    EXPECT_TRUE (near (active.getPixelAt (2, 30), style.accentColour.brighter (0.25f)));

    style.active = false;
    // Alpha 0x99 is 153 of 255, so the inactive strip is 60% accent over the panel colour.
    EXPECT_TRUE (near (draw (200, 60, "section-inactive").getPixelAt (2, 30),
                       juce::Colour (p.panel).overlaidWith (style.accentColour.withAlpha ((juce::uint8) 0x99))));

    // No strip on a bar 16 px high, nor when switched off.
    style.active = true;
    EXPECT_TRUE (near (draw (200, 16, "section-bar").getPixelAt (2, 8), juce::Colour (p.panel)));
    style.showHeaderStrip = false;
    EXPECT_TRUE (near (draw (200, 60, "section-nostrip").getPixelAt (2, 30), juce::Colour (p.panel)));

    // Too small to draw.
    EXPECT_EQ (draw (3, 60, "section-tiny").getPixelAt (1, 30), background);
}

TEST_F (PanelDrawing, SectionTitleBox)
{
    // The title box is max (120, w) - 80 wide from x 12: 40 px at 100, 220 at 300.
    SectionPanelStyle style;
    style.title = "A RATHER LONG SECTION TITLE FOR THE BOX";
    style.showHeaderStrip = false;

    // Where a titled frame differs from a bare one.
    const auto titleInk = [&style] (int w)
    {
        Panel panel (w, 40);
        // The copy differs only in its empty title, so the pixels that differ between the two
        // pictures are the title text, free of border and fill.
        auto bare = style;
        bare.title = {};
        const auto titled = paintInto (w, 40, "title-" + juce::String (w), [&] (juce::Graphics& g) { drawSectionPanel (g, panel, style); });
        const auto frame = paintInto (w, 40, "title-bare", [&] (juce::Graphics& g) { drawSectionPanel (g, panel, bare); });

        juce::Rectangle<int> box;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < w; ++x)
                if (titled.getPixelAt (x, y) != frame.getPixelAt (x, y))
                    box = box.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : box.getUnion ({ x, y, 1, 1 });
        return box;
    };

    for (const int w : { 100, 300 })
    {
        const auto box = titleInk (w);
        // At w = 100 the minimum of 120 applies and the box ends at 12 + 40 = 52; at w = 300 it
        // ends at 12 + 220 = 232.
        const auto end = 12 + juce::jmax (120, w) - 80;
        EXPECT_GE (box.getX(), 12) << w;
        EXPECT_LE (box.getRight(), end) << w;
        EXPECT_GT (box.getRight(), end - 20) << w;   // shortened to fill the box
        EXPECT_GE (box.getY(), 4) << w;
        EXPECT_LE (box.getBottom(), 26) << w;
    }
}

TEST_F (PanelDrawing, CollapseGlyph)
{
    SectionPanelStyle style;
    const auto glyph = [&style] (int w, int h, const juce::String& name)
    {
        Panel panel (w, h);
        const auto image = paintInto (w, h, name, [&] (juce::Graphics& g) { drawCollapseGlyph (g, panel, style); });
        // All ink, soft edges included, must stay in the 20 px column that starts 28 px from the
        // right edge. The shape checks below use only the solid part, which faint edge pixels
        // cannot widen.
        EXPECT_TRUE (juce::Rectangle<int> (w - 28, 0, 20, h).contains (vxm::test::inkBounds (image))) << name;
        return solidInk (image);
    };

    // Open: "-" in (w - 28, 6, 20, 20), wider than high.
    style.expanded = true;
    // On a panel 120 px high a centred glyph would sit near y 60, so finding it between 6 and 26
    // shows that the open state keeps it at the top.
    const auto minus = glyph (200, 120, "glyph-open");
    EXPECT_TRUE (juce::Rectangle<int> (172, 6, 20, 20).contains (minus));
    EXPECT_GT (minus.getWidth(), minus.getHeight());

    // Collapsed: "+" centred on the bar.
    style.expanded = false;
    const auto plus = glyph (200, 40, "glyph-collapsed");
    // Centring a 20 px square on a 40 px bar puts its top at (40 - 20) / 2 = 10.
    EXPECT_TRUE (juce::Rectangle<int> (172, 10, 20, 20).contains (plus));
    EXPECT_NEAR (plus.getCentreY(), 20, 3);
    EXPECT_NEAR (plus.getWidth(), plus.getHeight(), 2);
    EXPECT_NEAR (plus.getCentreX(), 182, 2);
}

TEST_F (StepArrow, TriangleAndColours)
{
    // A 20 x 20 up arrow: base (6, 12.6)-(14, 12.6), apex (10, 7.4).
    const auto up = vxm::StepArrowButton::arrowPath (20.0f, 20.0f, false).getBounds();
    EXPECT_FLOAT_EQ (up.getX(), 6.0f);
    EXPECT_FLOAT_EQ (up.getRight(), 14.0f);
    EXPECT_FLOAT_EQ (up.getY(), 7.4f);
    EXPECT_FLOAT_EQ (up.getBottom(), 12.6f);

    const auto paint = [] (vxm::StepArrowButton& b, bool highlighted, const juce::String& name)
    {
        b.setSize (20, 20);
        return paintInto (20, 20, name, [&] (juce::Graphics& g) { b.paintButton (g, highlighted, false); });
    };

    vxm::StepArrowButton upButton (false), downButton (true);
    EXPECT_TRUE (upButton.getButtonText().isEmpty());

    // Up: wide at the bottom; down: wide at the top.
    const auto brightness = [] (juce::Colour c) { return c.getRed() + c.getGreen() + c.getBlue(); };
    const auto upImage = paint (upButton, false, "arrow-up"), downImage = paint (downButton, false, "arrow-down");
    // At row 8 the up arrow is under 2 px wide around x 10, so (7, 8) is outside it while (10, 11)
    // is well inside. The down arrow is tested with the rows swapped, and the margin of 150 is on
    // the sum of three channels.
    EXPECT_GT (brightness (upImage.getPixelAt (10, 11)), brightness (upImage.getPixelAt (7, 8)) + 150);
    EXPECT_GT (brightness (downImage.getPixelAt (10, 8)), brightness (downImage.getPixelAt (7, 12)) + 150);
    EXPECT_LT (brightness (upImage.getPixelAt (10, 8)), brightness (upImage.getPixelAt (10, 11)));

    // Brighter under the mouse; green on the preset screen.
    const auto idle = upImage.getPixelAt (10, 11);
    const auto over = paint (upButton, true, "arrow-up-over").getPixelAt (10, 11);
    EXPECT_GT (over.getRed(), idle.getRed());
    // The ID stays on the button, so this check comes after the idle and mouse-over ones.
    upButton.setComponentID ("preset_screen");
    const auto screen = paint (upButton, false, "arrow-up-screen").getPixelAt (10, 11);
    EXPECT_GT (screen.getGreen(), screen.getRed() + 0x30);
}
