/*
 * Paints menus, combo boxes, labels, alerts, tooltips and window chrome through the look-and-feel
 * and checks the result pixel by pixel. Most tests choose a theme, call one drawing method on a
 * transparent image through draw, then probe single pixels or measure the bounds of the ink;
 * others check fonts, sizes and placement without painting. Expected colours are read from the
 * current palette, so the theme must be set before they are built. The fixture restores the theme
 * after each test.
 */
#include "look/LookTestSupport.h"

#include "look/Contrast.h"

using vxm::test::inkBounds;
using vxm::test::LookTest;
using vxm::test::near;
using vxm::test::strongestInk;

namespace
{
// Returns a reference to the live palette, so each call sees the theme set last. A colour built
// from it earlier keeps its old value.
const auto& pal()
{
    return vxm::look::palette;
}

juce::Colour alphaOf (juce::uint32 argb, int alpha)
{
    // Replaces the alpha that argb carries. The cast picks the overload that takes 0 to 255 rather
    // than the one that takes a float from 0 to 1.
    return juce::Colour (argb).withAlpha ((juce::uint8) alpha);
}

// Draws into a transparent image, so colours drawn alone read back exactly.
juce::Image draw (int w, int h, const std::function<void (juce::Graphics&)>& paint)
{
    // The last argument clears the image, so a pixel that nothing was drawn on has alpha 0.
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    paint (g);
    return image;
}

// Even the faintest pixel counts as ink here, as inkBounds accepts any alpha above 0.
bool isBlank (const juce::Image& image)
{
    return inkBounds (image).isEmpty();
}

// Ink bounds of the pixels close to one colour.
juce::Rectangle<int> boundsOfColour (const juce::Image& image, juce::Colour colour, int tolerance = 12)
{
    // Stays empty when no pixel matches, which callers use to show that a colour is absent. The
    // comparison includes alpha, so a translucent pixel of the same hue doesn't match an opaque
    // colour.
    juce::Rectangle<int> bounds;
    bool any = false;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (near (image.getPixelAt (x, y), colour, tolerance))
            {
                const juce::Rectangle<int> px (x, y, 1, 1);
                bounds = any ? bounds.getUnion (px) : px;
                any = true;
            }
    return bounds;
}
} // namespace

//==============================================================================
// Pop-up menus

using MenuItemPaint = LookTest;

TEST_F (MenuItemPaint, HighlightOnlyForActiveItems)
{
    HalvaneLookAndFeel::setTheme (1);
    struct Case { bool active, highlighted, bar; };
    // The highlight needs both flags: a disabled item under the pointer stays as bare as one that
    // isn't pointed at.
    const Case cases[] { { true, true, true }, { true, false, false }, { false, true, false }, { false, false, false } };

    for (const auto& c : cases)
    {
        const auto image = draw (200, 24, [&] (juce::Graphics& g)
        {
            laf.drawPopupMenuItem (g, { 0, 0, 200, 24 }, false, c.active, c.highlighted, false, false, "Load", {},
                                   nullptr, nullptr);
        });

        // The bar at x 4..7, the tinted area further right (where no text reaches).
        EXPECT_EQ (near (image.getPixelAt (5, 12), juce::Colour (pal().accent)), c.bar)
            << c.active << c.highlighted;
        // 0x2e is 46 of 255, an 18 percent tint. Without a highlight the pixel is transparent and
        // the comparison must fail.
        EXPECT_EQ (near (image.getPixelAt (190, 12), alphaOf (pal().accent, 0x2e)), c.bar)
            << c.active << c.highlighted;
    }
}

TEST_F (MenuItemPaint, TextColourFollowsState)
{
    HalvaneLookAndFeel::setTheme (5);
    struct Case { bool active, highlighted; juce::Colour expected; };
    // Built after the theme is set, so the colours belong to theme 5.
    const Case cases[] {
        { true, false, juce::Colour (pal().text) },
        { true, true, juce::Colour (pal().text).brighter (0.1f) },
        { false, false, alphaOf (pal().textdim, 0x99) } };

    for (const auto& c : cases)
    {
        // Drawn over nothing else where the text sits: x from 36.
        const auto image = draw (300, 24, [&] (juce::Graphics& g)
        {
            laf.drawPopupMenuItem (g, { 0, 0, 300, 24 }, false, c.active, c.highlighted, false, false, "MMMM", {},
                                   nullptr, nullptr);
        });
        // Starts at x 30 to cut off the accent bar. The tint of a highlighted item remains, but it
        // is fainter than the text, so strongestInk passes over it.
        const auto text = image.getClippedImage ({ 30, 0, 200, 24 });
        EXPECT_TRUE (near (strongestInk (text), c.expected, 4)) << c.active << c.highlighted;
    }
}

TEST_F (MenuItemPaint, TextTickArrowAndShortcutPositions)
{
    // A normal item: text from x + 36 (16 + the 20 px shift), tick at x + 16..27.
    const auto item = draw (240, 30, [&] (juce::Graphics& g)
    {
        // The item starts at x 10 and y 3 rather than at the origin, so a method that ignored the
        // area's position would miss the positions below.
        laf.drawPopupMenuItem (g, { 10, 3, 220, 24 }, false, true, false, true, false, "Hi", {}, nullptr, nullptr);
    });
    const auto tick = boundsOfColour (item, juce::Colour (pal().accent), 40);
    EXPECT_NEAR (tick.getX(), 10 + 16, 2);
    // getRight is exclusive: a tick whose last column is x + 27 ends at x + 28.
    EXPECT_NEAR (tick.getRight(), 10 + 28, 2);
    // The cut at x 40 leaves out the tick, which ends near 38. Positions in the clipped image
    // start from 0, so 40 is added back below.
    const auto text = boundsOfColour (item.getClippedImage ({ 40, 0, 200, 30 }), juce::Colour (pal().text), 40);
    EXPECT_NEAR (text.getX() + 40, 10 + 36, 2);

    // 30 px wide: no room for text, the sub-menu arrow sits at x + 12.
    const auto narrow = draw (60, 30, [&] (juce::Graphics& g)
    {
        laf.drawPopupMenuItem (g, { 10, 3, 30, 24 }, false, true, false, false, true, "Long text", {}, nullptr,
                               nullptr);
    });
    // The label is expected to draw nothing, so all the ink belongs to the arrow; a stray letter
    // would widen these bounds.
    const auto arrow = inkBounds (narrow);
    EXPECT_NEAR (arrow.getX(), 10 + 12, 1);
    EXPECT_NEAR (arrow.getRight(), 10 + 18, 1);
    EXPECT_NEAR (arrow.getCentreY(), 3 + 12, 1);

    // The shortcut ends at the right edge less 16, in textdim.
    const auto shortcut = draw (240, 30, [&] (juce::Graphics& g)
    {
        laf.drawPopupMenuItem (g, { 10, 3, 220, 24 }, false, true, false, false, false, {}, "Ctrl+K", nullptr,
                               nullptr);
    });
    // 10 + 220 - 16 puts the right end at x 214. The item has no text, so the shortcut is the sole
    // ink.
    EXPECT_NEAR (inkBounds (shortcut).getRight(), 10 + 220 - 16, 2);
    // In textdim where that reads on the menu, else the palette's text.
    const auto dim = juce::Colour (pal().textdim);
    // The menu's ground colour, the same base that the background test expects, since legibility
    // is judged against it.
    const auto base = juce::Colour (pal().bg).contrasting (0.08f);
    // The dim colour must clear the body contrast limit by a fifth; one that just meets the limit
    // gives way to the text colour.
    const bool dimReads = vxm::look::contrastRatio (dim, base) >= 1.2 * vxm::look::bodyContrast;
    EXPECT_TRUE (near (strongestInk (shortcut), dimReads ? dim : juce::Colour (pal().text), 16));
}

TEST_F (MenuItemPaint, SeparatorIsOneThinLine)
{
    const auto image = draw (200, 10, [&] (juce::Graphics& g)
    {
        // The other flags, the text and the shortcut are all set, to show that a separator ignores
        // them.
        laf.drawPopupMenuItem (g, { 0, 0, 200, 10 }, true, true, true, true, true, "ignored", "K", nullptr, nullptr);
    });
    // Inset by 10 px at both sides of the 200 px width, one pixel high, at half the height of 10.
    EXPECT_EQ (inkBounds (image), juce::Rectangle<int> (10, 5, 180, 1));
    EXPECT_TRUE (near (image.getPixelAt (100, 5), alphaOf (pal().border, 0xcc)));
}

TEST_F (MenuItemPaint, IdealSizes)
{
    struct Case { const char* text; bool separator; int standard, width, height; };
    // Measured with the menu's own font, so the expected width follows the font and just the 72 px
    // of extra room is fixed.
    const auto textWidth = laf.getPopupMenuFont().getStringWidth ("Open Session...");
    // A standard height of 0 means none was given: a separator then gets 10 and a text item 18.
    // Otherwise 25 gives a separator 12, and 24 is used as it is for text.
    const Case cases[] {
        { "", true, 0, 50, 10 },
        { "", true, 25, 50, 12 },
        { "Open Session...", false, 0, textWidth + 72, 18 },
        { "Open Session...", false, 24, textWidth + 72, 24 } };

    for (const auto& c : cases)
    {
        int w = 0, h = 0;
        laf.getIdealPopupMenuItemSize (c.text, c.separator, c.standard, w, h);
        EXPECT_EQ (w, c.width) << c.separator << c.standard;
        EXPECT_EQ (h, c.height) << c.separator << c.standard;
    }
}

TEST_F (MenuItemPaint, BackgroundGradientAndOutline)
{
    HalvaneLookAndFeel::setTheme (3);
    const auto base = juce::Colour (pal().bg).contrasting (0.08f);
    const auto image = draw (100, 200, [&] (juce::Graphics& g) { laf.drawPopupMenuBackground (g, 100, 200); });

    // The gradient runs from slightly brighter at the top to the plain base at the bottom; the
    // probes sit one pixel in to avoid the outline.
    EXPECT_TRUE (near (image.getPixelAt (50, 1), base.brighter (0.04f)));
    EXPECT_TRUE (near (image.getPixelAt (50, 198), base));
    // The neighbouring pixel in the same row supplies the ground under the outline, so the
    // gradient's value at that height cancels out.
    EXPECT_TRUE (near (image.getPixelAt (0, 100), image.getPixelAt (1, 100).overlaidWith (alphaOf (pal().accent, 0x66)), 3));
}

//==============================================================================
// Combo boxes and labels

using ComboPaint = LookTest;

TEST_F (ComboPaint, ScreenStylesIgnoreTheBoxColours)
{
    HalvaneLookAndFeel::setTheme (2);
    // A loud colour that the screen styles must not show anywhere, though the box asks for it for
    // both arrow and background.
    const juce::Colour magenta (0xffff00ff);

    for (const juce::String id : { "preset_screen", "line_screen" })
    {
        juce::ComboBox box;
        box.setComponentID (id);
        box.setColour (juce::ComboBox::arrowColourId, magenta);
        box.setColour (juce::ComboBox::backgroundColourId, magenta);

        const auto up = draw (120, 24, [&] (juce::Graphics& g) { laf.drawComboBox (g, 120, 24, false, 0, 0, 0, 0, box); });
        const auto down = draw (120, 24, [&] (juce::Graphics& g) { laf.drawComboBox (g, 120, 24, true, 0, 0, 0, 0, box); });

        EXPECT_TRUE (boundsOfColour (up, magenta, 40).isEmpty()) << id;
        // The plain box's body colour must be absent too, which shows that the id chose another
        // style and not just another arrow.
        EXPECT_TRUE (boundsOfColour (up, juce::Colour (pal().panel2), 2).isEmpty()) << id;

        // Only the frame changes with the press, and it gets more opaque.
        const juce::Colour body (id == "preset_screen" ? 0xff020604u : 0xff050505u);
        // Probed near the top and well left of the arrow, where just the body is drawn.
        EXPECT_TRUE (near (up.getPixelAt (60, 3), body, 4)) << id;
        EXPECT_EQ (up.getPixelAt (60, 3), down.getPixelAt (60, 3)) << id;
        const auto frameUp = up.getPixelAt (40, 1), frameDown = down.getPixelAt (40, 1);
        // Red and green are added up so that one test serves both frame colours.
        EXPECT_GT (frameDown.getGreen() + frameDown.getRed(), frameUp.getGreen() + frameUp.getRed()) << id;

        // The arrow's own colour, drawn over the body at (width - 10.5, height / 2).
        const juce::Colour arrow = id == "preset_screen" ? alphaOf (pal().green, 0xb2) : juce::Colour (0xbfaaaaaa);
        // For a width of 120 and a height of 24 the arrow centres on (109.5, 12), so this pixel
        // lies inside it. Its colour is translucent and has to be blended over the body first.
        EXPECT_TRUE (near (up.getPixelAt (109, 11), body.overlaidWith (arrow), 6)) << id;
    }
}

TEST_F (ComboPaint, PlainBoxTakesItsOwnArrowColourOnly)
{
    HalvaneLookAndFeel::setTheme (1);
    juce::Component parent;
    juce::ComboBox box;
    parent.addAndMakeVisible (box);
    // Set on the parent alone: a colour lookup that climbs the component tree would turn the arrow
    // magenta.
    parent.setColour (juce::ComboBox::arrowColourId, juce::Colours::magenta);

    // Paints afresh on each call, so it reflects the colours the box has at that moment.
    auto arrowPixel = [&]
    {
        return draw (120, 24, [&] (juce::Graphics& g) { laf.drawComboBox (g, 120, 24, false, 0, 0, 0, 0, box); })
            .getPixelAt (109, 11);
    };

    EXPECT_TRUE (near (arrowPixel(), juce::Colour (pal().accent), 6)) << "the parent's colour is not inherited";
    box.setColour (juce::ComboBox::arrowColourId, juce::Colours::cyan);
    EXPECT_TRUE (near (arrowPixel(), juce::Colours::cyan, 6));

    // Pressed, the body darkens.
    const auto up = draw (120, 24, [&] (juce::Graphics& g) { laf.drawComboBox (g, 120, 24, false, 0, 0, 0, 0, box); });
    const auto down = draw (120, 24, [&] (juce::Graphics& g) { laf.drawComboBox (g, 120, 24, true, 0, 0, 0, 0, box); });
    const auto gradientAt = [] (juce::Colour base, float y)
    {
        // A vertical gradient between the centres of the first and last rows, 0.5 and 23.5. Row 12
        // has its centre at 12.5, so its share is 12 / 23, about 0.52.
        return base.brighter (0.06f).interpolatedWith (base.darker (0.06f), (y - 0.5f) / 23.0f);
    };
    EXPECT_TRUE (near (up.getPixelAt (40, 12), gradientAt (juce::Colour (pal().panel2), 12.5f)));
    // Pressing darkens the base before the gradient is made from it, so both ends shift together.
    EXPECT_TRUE (near (down.getPixelAt (40, 12), gradientAt (juce::Colour (pal().panel2).darker (0.2f), 12.5f)));
}

TEST_F (ComboPaint, OutOfRangeSizesDrawNothing)
{
    juce::ComboBox box;
    // One side at a time is out of range, with the other at a valid 20, so each limit is tested on
    // its own.
    const juce::Point<int> sizes[] { { 4, 20 }, { 20, 4 }, { 4001, 20 }, { 20, 4001 } };
    for (const auto s : sizes)
    {
        const auto image = draw (s.x, s.y, [&] (juce::Graphics& g)
        {
            laf.drawComboBox (g, s.x, s.y, false, 0, 0, 0, 0, box);
        });
        EXPECT_TRUE (isBlank (image)) << s.x << "x" << s.y;
    }
    // 5 by 5 does draw, which places the lower limit between 4 and 5.
    EXPECT_FALSE (isBlank (draw (5, 5, [&] (juce::Graphics& g) { laf.drawComboBox (g, 5, 5, false, 0, 0, 0, 0, box); })));
}

using ComboLabelPaint = LookTest;

TEST_F (ComboLabelPaint, ValueLabelsUseFixedFontAndTextColour)
{
    HalvaneLookAndFeel::setTheme (3);
    const juce::Colour magenta (0xffff00ff);

    // A text box below the track makes the slider create a label as its child. The slider owns
    // that label, so the pointer found here must not outlive it.
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxBelow);
    slider.setBounds (0, 0, 200, 60);
    juce::Label* sliderLabel = nullptr;
    for (auto* child : slider.getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (child))
            sliderLabel = l;
    ASSERT_NE (sliderLabel, nullptr);

    juce::Label valueLabel ({}, "-12.0 dB"), plainLabel ({}, "-12.0 dB");
    valueLabel.setComponentID ("valueLabel");

    // All three get the same large italic font and magenta text, so a difference in the result can
    // come just from what kind of label it is.
    for (auto* label : { sliderLabel, &valueLabel, &plainLabel })
    {
        // Without a notification, so the slider doesn't react to its label being changed.
        label->setText ("-12.0 dB", juce::dontSendNotification);
        label->setFont (juce::Font ("Georgia", 30.0f, juce::Font::italic));
        label->setColour (juce::Label::textColourId, magenta);
        // With background and outline transparent, the text is the sole ink to be measured.
        label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
        label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
        label->setBounds (0, 0, 120, 40);

        const auto image = draw (120, 40, [&] (juce::Graphics& g) { laf.drawLabel (g, *label); });
        const bool value = label != &plainLabel;
        EXPECT_EQ (HalvaneLookAndFeel::isValueLabel (*label), value);
        EXPECT_TRUE (near (strongestInk (image), value ? juce::Colour (pal().text) : magenta, 4)) << value;
        // 11-point glyphs stand about 8 px high; the 30-point face about 22.
        EXPECT_EQ (inkBounds (image).getHeight() < 12, value);
    }

    // Disabled: plainly dimmer than the live text, yet still readable on its field.
    valueLabel.setEnabled (false);
    // The strongest ink is made opaque so that its colour channels are what gets compared with the
    // field.
    const auto dim = strongestInk (draw (120, 40, [&] (juce::Graphics& g) { laf.drawLabel (g, valueLabel); }))
                         .withAlpha (1.0f);
    const juce::Colour field (vxm::look::valueFieldColour);
    // Together with the next check this sets a band: at most 80 percent of the live text's
    // contrast, but no less than the body limit.
    EXPECT_LT (vxm::look::contrastRatio (dim, field), vxm::look::contrastRatio (juce::Colour (pal().text), field) * 0.8);
    EXPECT_GE (vxm::look::contrastRatio (dim, field), vxm::look::bodyContrast);
}

//==============================================================================
// Alerts

using AlertPaint = LookTest;

TEST_F (AlertPaint, ButtonsBecomeHeaderButtons)
{
    // The caller owns the window that is returned, and the pointer deletes it with its buttons.
    std::unique_ptr<juce::AlertWindow> alert (laf.createAlertWindow ("Save?", "Save the session?", "Save",
                                                                    "Don't Save", "Cancel",
                                                                    juce::MessageBoxIconType::QuestionIcon, 3,
                                                                    nullptr));
    // Counted so that the loop can't pass by finding no buttons at all.
    int buttons = 0;
    for (auto* child : alert->getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child))
        {
            ++buttons;
            EXPECT_EQ (b->getComponentID(), "header") << b->getButtonText();
        }
    EXPECT_EQ (buttons, 3);

    // Children added later keep their ids.
    alert->addTextEditor ("name", "Session 1");
    auto* editor = alert->getTextEditor ("name");
    // Guards the dereference on the next line.
    ASSERT_NE (editor, nullptr);
    EXPECT_NE (editor->getComponentID(), "header");
}

TEST_F (AlertPaint, FontsAndBox)
{
    struct Case { juce::Font font; float height; bool bold; };
    const Case cases[] {
        { laf.getAlertWindowTitleFont(), 17.0f, true },
        { laf.getAlertWindowMessageFont(), 13.5f, false },
        { laf.getAlertWindowFont(), 13.5f, false },
        { laf.getPopupMenuFont(), 14.0f, false },
        { HalvaneLookAndFeel::tooltipFont(), 12.5f, false } };
    for (const auto& c : cases)
    {
        // This is the name asked for, not the face it resolves to.
        EXPECT_EQ (c.font.getTypefaceName(), "Helvetica Neue");
        EXPECT_FLOAT_EQ (c.font.getHeight(), c.height);
        EXPECT_EQ (c.font.isBold(), c.bold) << c.height;
    }
    juce::ComboBox box;
    EXPECT_FLOAT_EQ (laf.getComboBoxFont (box).getHeight(), 11.0f);
    EXPECT_TRUE (laf.getComboBoxFont (box).isBold());

    HalvaneLookAndFeel::setTheme (1);
    juce::AlertWindow alert ("T", "M", juce::MessageBoxIconType::WarningIcon);
    alert.setSize (200, 100);
    // An empty layout keeps text away from the probed pixels.
    juce::TextLayout empty;
    const auto image = draw (200, 100, [&] (juce::Graphics& g) { laf.drawAlertBox (g, alert, { 10, 10, 180, 40 }, empty); });
    EXPECT_EQ (image.getPixelAt (100, 50), juce::Colour (pal().panel));
    // The outline is 55 percent grey (0x8c is 140 of 255), so the expected colour is blended over
    // the panel.
    EXPECT_TRUE (near (image.getPixelAt (100, 0), juce::Colour (pal().panel).overlaidWith (juce::Colour (0x8c888888)), 6));
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "rounded corner";
    // No icon: the icon's corner of the box is plain panel.
    EXPECT_EQ (image.getPixelAt (30, 30), juce::Colour (pal().panel));
}

//==============================================================================
// Tooltips

using TooltipPaint = LookTest;

TEST_F (TooltipPaint, OpensAwayFromThePointer)
{
    const juce::Rectangle<int> screen (0, 0, 1000, 800);
    const juce::String tip ("Filter sweep");

    // The pointer is in the right and lower halves of the screen, so the tip goes to its left and
    // above it, 12 and 8 px away.
    const auto rightHalf = laf.getTooltipBounds (tip, { 700, 600 }, screen);
    EXPECT_EQ (rightHalf.getRight(), 700 - 12);
    EXPECT_EQ (rightHalf.getBottom(), 600 - 8);

    const auto leftHalf = laf.getTooltipBounds (tip, { 100, 100 }, screen);
    // In the left and upper halves the tip opens to the right and below instead, by 18 and 10 px:
    // 100 + 18 = 118 and 100 + 10 = 110.
    EXPECT_EQ (leftHalf.getPosition(), juce::Point<int> (118, 110));
    EXPECT_EQ (leftHalf.getWidth(), rightHalf.getWidth());

    // Long tips wrap at 320 px and still stay on the screen.
    const juce::String longTip = juce::String::repeatedString ("Hold to spin the record back. ", 8);
    // A pointer close to the top right corner, where a wide tip placed carelessly would leave the
    // screen.
    const auto wrapped = laf.getTooltipBounds (longTip, { 990, 5 }, screen);
    // 320 px of text plus 23 px of room around it.
    EXPECT_LE (wrapped.getWidth(), 320 + 23);
    EXPECT_GT (wrapped.getHeight(), 60);
    EXPECT_TRUE (screen.contains (wrapped));
}

TEST_F (TooltipPaint, BodyMarkerAndText)
{
    HalvaneLookAndFeel::setTheme (3);
    const auto image = draw (160, 30, [&] (juce::Graphics& g) { laf.drawTooltip (g, "Tip", 160, 30); });

    // Far to the right of the short text, so just the body is seen here.
    EXPECT_EQ (image.getPixelAt (150, 15), juce::Colour (pal().panel));
    // The marker is compared with a fixed colour, not one from the palette.
    EXPECT_TRUE (near (image.getPixelAt (3, 15), juce::Colour (0xffef8c20)));
    const auto text = boundsOfColour (image, juce::Colour (pal().text), 40);
    EXPECT_FALSE (text.isEmpty());
    // The text must start clear of the marker, in columns 11 to 13.
    EXPECT_GE (text.getX(), 11);
    EXPECT_LT (text.getX(), 14);
}

//==============================================================================
// Window chrome and call-out boxes

using ChromePaint = LookTest;

TEST_F (ChromePaint, TitleFontAndCloseButtonPlace)
{
    // The size isn't a fixed share of the bar: 16.5 is 55 percent of 30, but 20 is half of 40.
    EXPECT_FLOAT_EQ (HalvaneLookAndFeel::windowTitleFont (40).getHeight(), 20.0f);
    EXPECT_FLOAT_EQ (HalvaneLookAndFeel::windowTitleFont (30).getHeight(), 16.5f);
    EXPECT_TRUE (HalvaneLookAndFeel::windowTitleFont (30).isBold());

    struct Case { int x, y, w, h; bool left; juce::Rectangle<int> expected; };
    // The rectangles fit a side of the bar's height less 12, up to 18, centred vertically and 12
    // px from the edge. For the third row that gives x = 5 + 600 - 12 - 18 = 575 and y = 2 + (40 -
    // 18) / 2 = 13; a 20 px bar leaves a side of 8.
    const Case cases[] {
        { 0, 0, 800, 30, false, { 770, 6, 18, 18 } },
        { 0, 0, 800, 30, true, { 12, 6, 18, 18 } },
        { 5, 2, 600, 40, false, { 575, 13, 18, 18 } },
        { 0, 0, 300, 20, false, { 280, 6, 8, 8 } } };

    juce::DocumentWindow window ("W", juce::Colours::black, 0, false);
    for (const auto& c : cases)
    {
        std::unique_ptr<juce::Button> minimise (laf.createDocumentWindowButton (juce::DocumentWindow::minimiseButton));
        std::unique_ptr<juce::Button> close (laf.createDocumentWindowButton (juce::DocumentWindow::closeButton));
        // An unlikely rectangle, so a change of any kind would be noticed. The missing maximise
        // button is passed as null.
        minimise->setBounds (1, 2, 3, 4);
        laf.positionDocumentWindowButtons (window, c.x, c.y, c.w, c.h, minimise.get(), nullptr, close.get(), c.left);
        EXPECT_EQ (close->getBounds(), c.expected) << c.h << c.left;
        EXPECT_EQ (minimise->getBounds(), juce::Rectangle<int> (1, 2, 3, 4)) << "left where it was";
    }
}

TEST_F (ChromePaint, ButtonShapesAndColours)
{
    HalvaneLookAndFeel::setTheme (1);
    struct Case { int type; juce::Point<int> inked, clear; };
    // Each shape has ink at its centre. The second point is one it must leave clear; (-1, -1) lies
    // outside the image and means there is none to check.
    const Case cases[] {
        { juce::DocumentWindow::minimiseButton, { 10, 10 }, { 10, 3 } },
        { juce::DocumentWindow::closeButton, { 10, 10 }, { 10, 3 } },
        { juce::DocumentWindow::maximiseButton, { 10, 10 }, { -1, -1 } } };

    for (const auto& c : cases)
    {
        std::unique_ptr<juce::Button> button (laf.createDocumentWindowButton (c.type));
        ASSERT_NE (dynamic_cast<juce::ShapeButton*> (button.get()), nullptr);
        EXPECT_TRUE (button->getName().isEmpty());
        button->setSize (20, 20);
        // Goes through the button's own painting, so the shape is checked as scaled to its 20 by
        // 20 size.
        const auto image = button->createComponentSnapshot (button->getLocalBounds());
        EXPECT_TRUE (near (image.getPixelAt (c.inked.x, c.inked.y), juce::Colour (pal().textdim), 8)) << c.type;
        if (image.getBounds().contains (c.clear))
            EXPECT_EQ (image.getPixelAt (c.clear.x, c.clear.y).getAlpha(), 0) << c.type;
    }
}

TEST_F (ChromePaint, TitleBarCentredOrLeft)
{
    HalvaneLookAndFeel::setTheme (2);
    juce::DocumentWindow window ("Vexmoor", juce::Colours::black, 0, false);

    auto paint = [&] (bool left)
    {
        // The title may use x 60 to 340, whose middle, 200, is also the middle of the bar.
        return draw (400, 30, [&] (juce::Graphics& g) { laf.drawDocumentWindowTitleBar (window, g, 400, 30, 60, 280, nullptr, left); });
    };

    const auto centred = paint (false);
    EXPECT_TRUE (near (centred.getPixelAt (5, 0), juce::Colour (pal().panel).brighter (0.05f), 4));
    // The bottom row holds a translucent line over the lower end of the gradient.
    EXPECT_TRUE (near (centred.getPixelAt (5, 29), juce::Colour (pal().bg).overlaidWith (alphaOf (pal().border, 0xb2)), 4));

    // The upper-case title ink, in text at alpha 0xf2 over the bar.
    const auto titleInk = [] (const juce::Image& image)
    {
        // Leaves out the last two rows, so the line at the bottom can't be taken for title ink.
        return boundsOfColour (image.getClippedImage ({ 0, 0, 400, 28 }), juce::Colour (pal().text), 40);
    };
    const auto middle = titleInk (centred);
    EXPECT_NEAR (middle.getCentreX(), 200, 2);
    // "VEXMOOR" letter-spaced: wider than the plain string.
    const auto font = HalvaneLookAndFeel::windowTitleFont (30);
    // Seven letters have six gaps of 2.2 px, 13.2 in all; 4 px are allowed for the blank margins
    // beside the outer letters.
    EXPECT_GT (middle.getWidth(), font.getStringWidthFloat ("VEXMOOR") + 6 * 2.2f - 4);

    const auto onLeft = titleInk (paint (true));
    // On the left the title starts 4 px into its space: 60 + 4.
    EXPECT_NEAR (onLeft.getX(), 64, 2);
}

TEST_F (ChromePaint, CallOutBackground)
{
    HalvaneLookAndFeel::setTheme (3);
    juce::Component parent, content;
    parent.setSize (300, 300);
    content.setSize (50, 50);
    // Declared after the content and the parent it refers to, so it is destroyed before them.
    juce::CallOutBox box (content, { 0, 0, 10, 10 }, &parent);
    juce::Path outline;
    outline.addRoundedRectangle (10.0f, 10.0f, 80.0f, 60.0f, 4.0f);
    juce::Image cached;
    const auto image = draw (100, 80, [&] (juce::Graphics& g) { laf.drawCallOutBoxBackground (box, g, outline, cached); });

    EXPECT_EQ (image.getPixelAt (50, 40), juce::Colour (pal().panel));
    // The top edge of the path lies on the boundary between two pixel rows, so the outline may
    // cover this one partly; the tolerance is wide for that reason.
    EXPECT_TRUE (near (image.getPixelAt (50, 10), juce::Colour (pal().panel).overlaidWith (juce::Colour (0x8c888888)), 30));
    // Well outside the path, which starts at 10, but close enough for a soft shadow to reach.
    EXPECT_EQ (image.getPixelAt (3, 3).getAlpha(), 0) << "no shadow";
}
