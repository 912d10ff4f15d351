/*
 * Pins the EQ panel's geometry in parametric, graphic and collapsed form, and renders its faces to
 * images. Layout tests set a size, choose a face and compare component bounds with numbers worked
 * out from the width; a control that a face does not use is expected to have empty bounds. The
 * drawing test paints snapshots, saves them for viewing and samples a few pixels to tell that the
 * right parts appeared. Theme and panel are linked by order: a theme has to be set before the
 * panel that should show it is built.
 */
#include "panels/effects/EQPanelTestSupport.h"

#include <algorithm>

using namespace vxm::test;

namespace
{
// Images land beside the test executable, whatever the working directory is.
juce::File eqImageFolder()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory().getChildFile ("eq-panel-images");
}

// ASSERT needs a function that returns void, and a failure here leaves only this helper: the test
// is marked as failed but goes on to its next image.
void saveEqImage (const juce::Image& image, const juce::String& name)
{
    ASSERT_TRUE (writePng (image, eqImageFolder(), name).existsAsFile());
}

// Scale 1 over the full local bounds makes image pixels match panel coordinates, so component
// positions can be used directly to sample the picture.
juce::Image snapshot (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

// Counts pixels within the tolerance instead of asking for an exact match, because smoothed edges
// blend the colour with what lies behind it. Right and bottom edges are exclusive.
int pixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += near (image.getPixelAt (x, y), colour, tolerance) ? 1 : 0;
    return n;
}
} // namespace

TEST_F (EQPanelTest, ParametricLayoutAtInnerWidth800)
{
    // 812 less 6 on each side leaves 800, which gives eight columns of 100.
    panel->setSize (812, 240);
    expand();
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (i);
        const auto& b = panel->bands[(size_t) i];
        EXPECT_EQ (b.gainSlider.getWidth(), 60);
        EXPECT_EQ (b.gainSlider.getHeight(), 60);
        EXPECT_EQ (b.freqSlider.getWidth(), 60);
        // A 60 wide dial centred in a column of 100 has 20 on either side, and the panel's edge
        // adds 6: band 0 starts at 26, band 1 at 126.
        EXPECT_EQ (b.gainSlider.getX(), i * 100 + 20 + 6);
        EXPECT_EQ (b.freqSlider.getX(), b.gainSlider.getX());
        EXPECT_GT (b.freqSlider.getY(), b.gainValueLabel.getBottom());
        EXPECT_EQ (b.gainValueLabel.getBounds(), juce::Rectangle<int> (i * 100 + 7, b.gainSlider.getBottom() + 8, 98, 14));
        for (const juce::Component* c : { (const juce::Component*) &b.nameLabel, (const juce::Component*) &b.qSlider,
                                          (const juce::Component*) &b.qValueLabel, (const juce::Component*) &b.freqCaption,
                                          (const juce::Component*) &b.qCaption, (const juce::Component*) &b.onButton })
            EXPECT_TRUE (c->getBounds().isEmpty());
        EXPECT_EQ (b.gainSlider.getComponentID(), "dots");
    }
    // One trim knob serves two neighbouring bands and is centred on the line between them: 6 + 100
    // = 106, then every 200. The first one, 54 wide, starts at 79.
    const int centres[] = { 106, 306, 506, 706 };
    for (int k = 0; k < 4; ++k)
    {
        const auto t = panel->trimKnobs[(size_t) k]->getBounds();
        EXPECT_EQ (t.getWidth(), 54) << k;
        EXPECT_EQ (t.getX() + t.getWidth() / 2, centres[k]) << k;
        EXPECT_EQ (t.getHeight(), 60) << k;
    }
    for (const auto& s : panel->graphicSliders)
        EXPECT_TRUE (s->getBounds().isEmpty());

    // Header: power button, then the switch centred in what the bar leaves.
    EXPECT_EQ (panel->powerButton.getBounds(), juce::Rectangle<int> (6, 9, 40, 22));
    EXPECT_EQ (panel->presetButton.getBounds(), juce::Rectangle<int> (56, 7, 120, 26));
    EXPECT_EQ (panel->modeSwitch.getBounds(), juce::Rectangle<int> (403, 8, 72, 24));
    EXPECT_TRUE (panel->parametricButton.getBounds().isEmpty());
}

TEST_F (EQPanelTest, GraphicColumnsFollowTheWidth)
{
    // G is the width left for 31 columns. A column is G / 31 in whole pixels and a slider is two
    // less: 732 gives 23 and 21, and 320 gives the same 10 and 8 as 310, the rest staying unused.
    // At 60 the column is 1, which leaves no room for a slider.
    struct Case { int G; int column; int slider; };
    for (const auto c : { Case { 310, 10, 8 }, Case { 320, 10, 8 }, Case { 60, 1, 0 }, Case { 732, 23, 21 } })
    {
        SCOPED_TRACE (c.G);
        // 12 is the 6 pixel edge on both sides and 68 is the space beside the columns, 34 of it on
        // the left: 6 + 34 is the 40 where the first column starts.
        panel->setSize (c.G + 68 + 12, 240);
        expand (true);
        for (int j = 0; j < 31; ++j)
        {
            const auto s = panel->graphicSliders[(size_t) j]->getBounds();
            if (c.slider == 0)
            {
                EXPECT_TRUE (s.isEmpty());
                continue;
            }
            EXPECT_EQ (s.getX(), 40 + j * c.column + 1);
            EXPECT_EQ (s.getWidth(), c.slider);
            EXPECT_EQ (s.getY(), 6 + 28 + 4 + 18);
            // At height 240 this is 196 - 47 = 149, so a slider spans y 56 to 205 and its value
            // label starts at 206.
            EXPECT_EQ (s.getHeight(), (240 - 12 - 28 - 4) - 47);
            EXPECT_EQ (panel->graphicValueLabels[(size_t) j]->getBounds(),
                       juce::Rectangle<int> (40 + j * c.column, s.getBottom() + 1, c.column, 11));
        }
        // Every frequency label fits at full width; on narrow columns some
        // are left out rather than drawn over each other.
        const auto shown = panel->shownGraphicLabels();
        const auto count = std::count (shown.begin(), shown.end(), true);
        if (c.G == 732)
            EXPECT_EQ (count, 31);
        else if (c.slider > 0)
            EXPECT_TRUE (count > 5 && count < 31) << count;
        for (const auto& b : panel->bands)
            EXPECT_TRUE (b.gainSlider.getBounds().isEmpty());
        for (const auto& t : panel->trimKnobs)
            EXPECT_TRUE (t->getBounds().isEmpty());
    }
}

TEST_F (EQPanelTest, CollapsedLayoutKeepsOnlyThePowerButton)
{
    panel->setSize (812, 40);
    panel->expanded = false;
    // Setting the flag does not lay anything out, and the size was set before it, so the layout is
    // asked for by hand.
    panel->resized();
    EXPECT_FALSE (panel->powerButton.getBounds().isEmpty());
    EXPECT_TRUE (panel->modeSwitch.getBounds().isEmpty());
    EXPECT_FALSE (panel->parametricButton.isVisible());
    EXPECT_FALSE (panel->graphicButton.isVisible());
    for (const auto& b : panel->bands)
        EXPECT_TRUE (b.gainSlider.getBounds().isEmpty() && b.freqValueLabel.getBounds().isEmpty());
    for (const auto& s : panel->graphicSliders)
        EXPECT_TRUE (s->getBounds().isEmpty());
    for (const auto& t : panel->trimKnobs)
        EXPECT_TRUE (t->getBounds().isEmpty());

    // Too narrow to lay out: the previous layout stays.
    const auto before = panel->powerButton.getBounds();
    panel->setSize (19, 40);
    EXPECT_EQ (panel->powerButton.getBounds(), before);

    // Too low to paint: nothing drawn.
    panel->setSize (200, 3);
    // The image starts out cleared, so any ink found afterwards must come from paint().
    juce::Image image (juce::Image::ARGB, 200, 3, true);
    juce::Graphics g (image);
    panel->paint (g);
    EXPECT_EQ (inkBounds (image), juce::Rectangle<int>());
}

TEST_F (EQPanelTest, PresColourIsTakenOnceFromThePalette)
{
    panel->resized();
    // Band 6 takes its colour from the palette of the first theme in use. A change of theme and a
    // new panel must not alter it, while bands 0 and 7 have fixed colours.
    const auto pres = EQPanel::bandColour (6);
    HalvaneLookAndFeel::setTheme (UiTheme::creamWhite);
    EQPanel other (eq);
    other.setSize (812, 240);
    EXPECT_EQ (EQPanel::bandColour (6), pres);
    EXPECT_EQ (EQPanel::bandColour (0), juce::Colour (0xffcc2020));
    EXPECT_EQ (EQPanel::bandColour (7), juce::Colour (0xff3c7fb8));
}

// The three faces on screen, in a dark and in the light theme. The images go
// to the build tree for a person to look at; the checks make sure each face
// drew its own parts.
TEST_F (EQPanelTest, FacesAreDrawnInDarkAndLightThemes)
{
    for (const int theme : { (int) UiTheme::defaultDark, (int) UiTheme::creamWhite })
    {
        // As in the program, the theme is chosen before the panel is built.
        HalvaneLookAndFeel::setTheme (theme);
        panel = std::make_unique<EQPanel> (eq);
        const auto suffix = theme == UiTheme::creamWhite ? "-cream" : "-dark";
        SCOPED_TRACE (suffix);

        panel->setSize (812, 40);
        panel->expanded = false;
        // Chosen explicitly, so both passes start from the same mode although each one ends in
        // graphic mode.
        panel->parametricClicked();
        panel->bands[0].gainSlider.setValue (3.0, juce::sendNotificationSync);
        panel->bands[5].gainSlider.setValue (-2.5, juce::sendNotificationSync);
        auto collapsed = snapshot (*panel);
        saveEqImage (collapsed, juce::String ("eq-collapsed") + suffix);
        EXPECT_FALSE (inkBounds (collapsed).isEmpty());

        panel->setSize (812, 250);
        expand();
        panel->bands[2].freqSlider.setValue (150.0, juce::sendNotificationSync);
        panel->trimKnobs[1]->slider.setValue (-4.5, juce::sendNotificationSync);
        auto parametric = snapshot (*panel);
        saveEqImage (parametric, juce::String ("eq-parametric") + suffix);
        // The SUB group's outline and plate in its colour.
        EXPECT_GT (pixelsNear (parametric, { 0, 40, 812, 30 }, juce::Colour (0xffcc2020), 40), 10);

        expand (true);
        // A wave of 12 dB height spreads the sliders over both signs. The first three get 0, 4.67
        // and 8.61, values the summary check below relies on.
        for (int j = 0; j < 31; ++j)
            panel->graphicSliders[(size_t) j]->setValue (12.0 * std::sin (j * 0.4), juce::sendNotificationSync);
        auto graphic = snapshot (*panel);
        saveEqImage (graphic, juce::String ("eq-graphic") + suffix);
        // The 0 dB bar runs across the columns.
        const auto& s0 = *panel->graphicSliders[0];
        // 0 dB lies halfway up a slider. One row above and below is counted as well, so a shift of
        // one pixel by rounding does no harm.
        const int zeroY = s0.getY() + s0.getHeight() / 2;
        int bluish = 0;
        for (int x = s0.getX(); x < panel->graphicSliders[30]->getRight(); ++x)
            for (int y = zeroY - 1; y <= zeroY + 1; ++y)
            {
                const auto c = graphic.getPixelAt (x, y);
                // Blue has to beat red by more than 20, which leaves out greys and holds for
                // either theme without naming an exact colour.
                bluish += c.getBlue() > c.getRed() + 20 ? 1 : 0;
            }
        EXPECT_GT (bluish, 40);

        // A narrow graphic face as in a small window.
        panel->setSize (390, 200);
        saveEqImage (snapshot (*panel), juce::String ("eq-graphic-narrow") + suffix);

        // Closed in graphic mode, the row sums up the graphic bands, wide and narrow.
        panel->expanded = false;
        for (const int width : { 812, 560 })
        {
            panel->setSize (width, 40);
            auto closed = snapshot (*panel);
            saveEqImage (closed, juce::String ("eq-collapsed-graphic-") + juce::String (width) + suffix);
            EXPECT_FALSE (inkBounds (closed).isEmpty());
        }
        // The band at 0 dB is left out, so the text starts with the second slider: 4.67 is shown
        // as +4.7 and 8.61 as +8.6.
        EXPECT_TRUE (panel->collapsedSummary().startsWith ("25 +4.7   31 +8.6")) << panel->collapsedSummary();

        juce::Image sw (juce::Image::ARGB, 144, 48, true);
        {
            EQPanel::EQModeSwitch big;
            big.setSize (144, 48);
            big.isGraphic = true;
            juce::Graphics g (sw);
            g.fillAll (juce::Colour (vxm::look::palette.panel));
            big.paint (g);
        }
        saveEqImage (sw, juce::String ("eq-switch-graphic") + suffix);

    }
}
