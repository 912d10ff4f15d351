// Alerts, pop-up menus, combo boxes, labels, tooltips, window title bars and
// call-out boxes of HalvaneLookAndFeel.

#include "look/Contrast.h"
#include "look/HalvaneLookAndFeel.h"
#include "look/RoundedShapes.h"

namespace
{
using juce::Colour;
using Rect = juce::Rectangle<float>;

using vxm::look::rect;

// Replaces the alpha of a packed ARGB palette entry rather than scaling it, so whatever alpha the
// entry holds is dropped. The value runs from 0 to 255: 0x99 gives 60% and 0xcc gives 80%.
Colour withAlpha (juce::uint32 argb, int alpha)
{
    return Colour (argb).withAlpha ((juce::uint8) alpha);
}

juce::Font interfaceFont (float height, int style)
{
    return juce::Font ("Helvetica Neue", height, style);
}

using vxm::look::fillRounded;
using vxm::look::outlineRounded;

// A text colour that reads over the whole height of the menu's gradient,
// with some room: the thin strokes of small text never cover a whole pixel.
Colour onMenuBackground (Colour text)
{
    // The base colour and the 0.04 brightening repeat the gradient in drawPopupMenuBackground. The
    // three values must change together, or the contrast is tested against a background that is
    // not painted.
    const auto& p = vxm::look::palette;
    const auto base = Colour (p.bg).contrasting (0.08f);
    const auto ratio = vxm::look::bodyContrast * 1.2;
    const auto readable = vxm::look::readableOn (text, base, ratio, Colour (p.text));
    // The first pass tests the text on the gradient's bottom colour. This one takes that result
    // and tests it on the brighter top colour.
    return vxm::look::readableOn (readable, base.brighter (0.04f), ratio, Colour (p.text));
}

// Both getTooltipBounds, which measures, and drawTooltip, which paints, build their layout here.
// Sharing the font and the word wrap makes the painted lines break where the measured ones did.
juce::TextLayout layoutTooltip (const juce::String& text, Colour colour, float maxWidth)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centredLeft);
    s.setWordWrap (juce::AttributedString::byWord);
    s.append (text, HalvaneLookAndFeel::tooltipFont(), colour);

    juce::TextLayout layout;
    layout.createLayout (s, maxWidth);
    return layout;
}

// Every combo box style shares this arrow.
void fillComboArrow (juce::Graphics& g, int width, int height, Colour c)
{
    // The triangle hangs from the right edge and is centred on the height. In a 100 x 20 box its
    // corners are (86, 7), (93, 7) and (89.5, 13).
    const auto w = (float) width, mid = (float) height / 2.0f;
    juce::Path arrow;
    arrow.addTriangle (w - 14.0f, mid - 3.0f, w - 7.0f, mid - 3.0f, w - 10.5f, mid + 3.0f);
    g.setColour (c);
    g.fillPath (arrow);
}

void comboScanLines (juce::Graphics& g, float w, float h)
{
    // Equivalent to w <= 2, the point at which the line width w - 2 below stops being positive.
    if (w - 0.5f <= 1.5f)
        return;
    g.setColour (Colour (0x12000000));
    // One-pixel lines on every second row, darkening what is already painted, so the screen must
    // be filled first. With h = 19 they start at y = 2, 4 and so on up to 18.
    for (float y = 2.0f; y < h + 0.5f; y += 2.0f)
        g.fillRect (Rect (1.5f, y, w - 2.0f, 1.0f));
}
} // namespace

//==============================================================================
// Alerts

juce::AlertWindow* HalvaneLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                          const juce::String& button1, const juce::String& button2,
                                                          const juce::String& button3,
                                                          juce::MessageBoxIconType iconType, int numButtons,
                                                          juce::Component* associatedComponent)
{
    auto* alert = juce::LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3, iconType,
                                                           numButtons, associatedComponent);
    // The buttons exist once the base class has built the window, so they are tagged afterwards.
    // The look picks a button's style from its component ID at each paint. A button added to the
    // alert later does not get the ID from here.
    for (auto* child : alert->getChildren())
        if (dynamic_cast<juce::TextButton*> (child) != nullptr)
            child->setComponentID ("header");
    return alert;
}

// The runs of textLayout are recoloured in place, and the layout belongs to the caller. The next
// paint therefore starts from the colours this one left and tests them again on the panel then in
// use.
void HalvaneLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                       const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    const auto& p = vxm::look::palette;
    const auto w = (float) alert.getWidth(), h = (float) alert.getHeight();

    fillRounded (g, rect (0.0f, 0.0f, w, h), 6.0f, Colour (p.panel));
    // A 1.5 px stroke is centred on its path, so an inset of 0.75 keeps all of it inside the
    // window.
    outlineRounded (g, rect (0.75f, 0.75f, w - 1.5f, h - 1.5f), 6.0f, 1.5f, Colour (0x8c888888));
    // The layout carries the alert's text colour, which a theme change leaves
    // at the framework's light default: on a light panel it takes the palette's.
    for (auto& line : textLayout)
        for (auto* run : line.runs)
            run->colour = vxm::look::readableOn (run->colour, Colour (p.panel), vxm::look::bodyContrast, Colour (p.text));

    g.setColour (Colour (p.text));
    textLayout.draw (g, textArea.toFloat());
}

juce::Font HalvaneLookAndFeel::getAlertWindowTitleFont()   { return interfaceFont (17.0f, juce::Font::bold); }
juce::Font HalvaneLookAndFeel::getAlertWindowMessageFont() { return interfaceFont (13.5f, juce::Font::plain); }
juce::Font HalvaneLookAndFeel::getAlertWindowFont()        { return interfaceFont (13.5f, juce::Font::plain); }

//==============================================================================
// Pop-up menus

void HalvaneLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto& p = vxm::look::palette;
    // contrasting() mixes in a little white on a dark colour and a little black on a light one, so
    // the menu stands apart from the window background in both kinds of theme.
    const auto base = Colour (p.bg).contrasting (0.08f);

    g.setGradientFill (juce::ColourGradient (base.brighter (0.04f), 0.0f, 0.0f, base, 0.0f, (float) height, false));
    g.fillRect (0, 0, width, height);
    g.setColour (withAlpha (p.accent, 0x66));
    g.drawRect (0, 0, width, height, 1);
}

// Paints one row from back to front: highlight, tick, caption, submenu arrow, shortcut. The order
// matters for colour too, as some steps draw with the colour an earlier one set. The item's icon
// and its own text colour are not used, so the caption's colour comes from the palette alone.
void HalvaneLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                            const juce::String& text, const juce::String& shortcutKeyText,
                                            const juce::Drawable*, const Colour*)
{
    const auto& p = vxm::look::palette;
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = juce::jmax (0, area.getHeight());
    // Leaves one pixel free above and below the highlight, so neighbouring rows do not touch. The
    // clamp keeps the height from going negative on a row under 2 px.
    const int h2 = juce::jmax (h - 2, 0);
    const auto fx = (float) x, fy = (float) y;

    if (isSeparator)
    {
        g.setColour (withAlpha (p.border, 0xcc));
        // A one-pixel line at mid-height, 10 px in from both sides: a row 200 wide gets a line of
        // 180.
        g.fillRect (rect (fx + 10.0f, fy + 0.5f * (float) h, (float) (w - 20), 1.0f));
        return;
    }

    // A disabled item under the pointer gets no highlight, which shows that it cannot be chosen.
    if (isActive && isHighlighted)
    {
        fillRounded (g, rect (fx + 4.0f, fy + 1.0f, (float) (w - 8), (float) h2), 4.0f, withAlpha (p.accent, 0x2e));
        g.setColour (Colour (p.accent));
        g.fillRect (rect (fx + 4.0f, fy + 1.0f, 3.0f, (float) h2));
    }

    // The inactive state is tested first, so a disabled item stays dim even while highlighted.
    const auto textColour = ! isActive ? withAlpha (p.textdim, 0x99)
                                       : (isHighlighted ? Colour (p.text).brighter (0.1f) : Colour (p.text));
    const auto font = getPopupMenuFont();
    g.setFont (font);

    if (isTicked)
    {
        // Middle of the highlight area. A row 24 high has h2 = 22, which puts it at y + 12. The
        // tick spans x + 16 to x + 27 and so stays left of the caption, which normally starts at x
        // + 36.
        const auto m = (float) (y + 1 + h2 / 2);
        juce::Path tick;
        tick.startNewSubPath (fx + 16.0f, m);
        tick.lineTo (fx + 20.0f, m + 4.0f);
        tick.lineTo (fx + 27.0f, m - 5.0f);
        g.setColour (Colour (p.accent));
        g.strokePath (tick, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // The text area has 16 px margins, and its first 20 px are kept for the tick whether or not
    // there is one, so all captions line up. In a row 200 wide, textSpace is 168 and the caption
    // runs from x + 36 to x + 184. On very narrow rows the clamps keep both widths from going
    // negative.
    const int textSpace = juce::jmax (w - 32, 0);
    const int shift = juce::jmin (textSpace, 20);
    // Set after the tick, which uses the accent colour. The submenu arrow below sets no colour of
    // its own and is stroked in this one, so it dims together with a disabled caption.
    g.setColour (textColour);
    g.drawText (text, juce::Rectangle<int> (x + 16 + shift, y + 1, textSpace - shift, h2),
                juce::Justification::centredLeft, true);

    if (hasSubMenu)
    {
        const int inner = juce::jmax (w - 24, 0);
        // In a row 200 wide, inner is 176, so the arrow starts at x + 178 and its tip reaches x +
        // 183, just inside the end of the caption's area.
        const auto ax = (float) (x + inner - juce::jmin (inner, 10) + 12);
        const auto ay = (float) (y + h / 2);
        juce::Path arrow;
        arrow.startNewSubPath (ax, ay - 4.0f);
        arrow.lineTo (ax + 5.0f, ay);
        arrow.lineTo (ax, ay + 4.0f);
        g.strokePath (arrow, juce::PathStrokeType (1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    if (shortcutKeyText.isNotEmpty())
    {
        // Comes after the arrow because it changes the current colour. The dim palette colour may
        // be too weak on the menu's gradient, so it goes through the contrast test first.
        g.setColour (onMenuBackground (Colour (p.textdim)));
        g.setFont (font.withHeight (12.0f));
        g.drawText (shortcutKeyText, juce::Rectangle<int> (x + 16, y, textSpace, h),
                    juce::Justification::centredRight, true);
    }
}

void HalvaneLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                     const juce::String& sectionName)
{
    // The framework's header colour is light whatever the theme; the menu's
    // background follows the palette.
    g.setFont (getPopupMenuFont().boldened());
    g.setColour (onMenuBackground (findColour (juce::PopupMenu::headerTextColourId)));
    // The text sits at the bottom of the upper 80% of the row, which leaves a gap before the first
    // item: a header 30 high has its text box end at 24.
    g.drawFittedText (sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16,
                      (int) ((float) area.getHeight() * 0.8f), juce::Justification::bottomLeft, 1);
}

juce::Font HalvaneLookAndFeel::getPopupMenuFont()
{
    // getIdealPopupMenuItemSize measures with this font and drawPopupMenuItem paints with it. If
    // the two used different fonts, captions could be cut short.
    return interfaceFont (14.0f, juce::Font::plain);
}

void HalvaneLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                    int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        // Separators take half a normal row, such as 11 for a standard height of 22, or 10 when no
        // standard height is given.
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 10;
        return;
    }

    const auto font = getPopupMenuFont();
    // Without a standard height the row follows the font: 1.3 x 14 = 18.2, rounded to 18.
    idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight : juce::roundToInt (1.3f * font.getHeight());
    // The 72 px cover the 36 before the caption and 36 after it for the submenu arrow and margin.
    // A caption 100 wide gives a row of 172: the text ends at 136 and the arrow starts at 150.
    // Keep this in step with the offsets in drawPopupMenuItem.
    idealWidth = font.getStringWidth (text) + 72;
}

//==============================================================================
// Combo boxes

void HalvaneLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int,
                                       int, juce::ComboBox& box)
{
    // Boxes too small for the frame and arrow, or implausibly large, are not painted at all.
    if (width < 5 || height < 5 || width > 4000 || height > 4000)
        return;

    const auto& p = vxm::look::palette;
    // One pixel less than the box, because the body starts at 0.5: a box 100 wide is filled from
    // 0.5 to 99.5 and stays within its bounds.
    const auto w = (float) juce::jmax (width - 1, 0), h = (float) juce::jmax (height - 1, 0);
    const auto& id = box.getComponentID();
    const auto frame = rect (1.0f, 1.0f, w - 1.0f, h - 1.0f);

    if (id == "preset_screen")
    {
        fillRounded (g, rect (0.5f, 0.5f, w, h), 3.0f, Colour (0xff020604));
        comboScanLines (g, w, h);
        outlineRounded (g, frame, 3.0f, 0.8f, Colour (isButtonDown ? 0x6600aa22u : 0x3800aa22u));
        outlineRounded (g, frame, 3.0f, 1.0f, Colour (0x0d00ff44));
        fillComboArrow (g, width, height, withAlpha (p.green, 0xb2));
        return;
    }

    if (id == "line_screen")
    {
        // A faded box keeps its dark screen, so what it shows still reads there.
        const auto fade = fadeOf (box);
        fillRounded (g, rect (0.5f, 0.5f, w, h), 3.0f, Colour (0xff050505));
        comboScanLines (g, w, h);
        // The border's alpha rises while the box is pressed, and the fade then scales it: 0x8c is
        // 55%, so a fade of 0.5 leaves about 27%.
        outlineRounded (g, frame, 3.0f, 0.8f,
                        withAlpha (p.border, isButtonDown ? 0xd9 : 0x8c).withMultipliedAlpha (fade));
        fillComboArrow (g, width, height, Colour (0xbfaaaaaa).withMultipliedAlpha (fade));
        return;
    }

    const auto base = isButtonDown ? Colour (p.panel2).darker (0.2f) : Colour (p.panel2);
    g.setGradientFill (juce::ColourGradient (base.brighter (0.06f), 0.0f, 0.5f, base.darker (0.06f), 0.0f, h + 0.5f,
                                             false));
    g.fillRoundedRectangle (rect (0.5f, 0.5f, w, h), 4.0f);
    outlineRounded (g, rect (0.5f, 0.5f, w, h), 4.0f, 0.8f, withAlpha (p.border, 0x99));
    // With false the colour is looked up on the box itself and then in its look-and-feel, skipping
    // the parents, so a colour set on a surrounding panel does not reach the arrow.
    fillComboArrow (g, width, height, box.findColour (juce::ComboBox::arrowColourId, false));
}

void HalvaneLookAndFeel::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box,
                                                              juce::Label& label)
{
    // The two IDs here must match those in screenOf. Its result is dereferenced below without a
    // check, which holds because the box is a combo box and any other ID has already returned.
    const auto& id = box.getComponentID();
    if (id != "preset_screen" && id != "line_screen")
    {
        juce::LookAndFeel_V4::drawComboBoxTextWhenNothingSelected (g, box, label);
        return;
    }

    // The screen is dark in every theme: the theme's text colour would vanish on it.
    const auto screen = *screenOf (box);
    // The placeholder is the box's own text colour at 60%, so it looks weaker than a chosen item.
    // The fallback ink has the same alpha.
    const auto own = box.findColour (juce::ComboBox::textColourId).withMultipliedAlpha (0.6f);
    auto ink = vxm::look::readableOn (own, screen, vxm::look::captionContrast,
                                      Colour (vxm::look::lightOnDarkText).withAlpha (0.6f));
    // The contrast passed here is the floor for the fade, set just above the normal caption limit,
    // so a strongly faded box still shows a legible placeholder.
    if (const auto fade = fadeOf (box); fade < 1.0f)
        ink = vxm::look::fadedOn (ink, fade, screen, vxm::look::captionContrast + 0.1);
    g.setColour (ink);
    g.setFont (getLabelFont (label));
    const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
    g.drawFittedText (box.getTextWhenNothingSelected(), area, label.getJustificationType(),
                      juce::jmax (1, (int) ((float) area.getHeight() / getLabelFont (label).getHeight())),
                      label.getMinimumHorizontalScale());
}

std::optional<juce::Colour> HalvaneLookAndFeel::screenOf (const juce::Component& box)
{
    // Accepts any component, since labelGround and drawLabel pass in whatever parent a label has.
    // The ID alone is not enough: something other than a combo box yields no screen even if it
    // carries one of these IDs.
    const auto& id = box.getComponentID();
    if (dynamic_cast<const juce::ComboBox*> (&box) == nullptr || (id != "preset_screen" && id != "line_screen"))
        return std::nullopt;
    // The same two colours are filled in drawComboBox. Change them in both places, or text is
    // matched to a screen that is not there.
    return Colour (id == "preset_screen" ? 0xff020604u : 0xff050505u);
}

juce::Font HalvaneLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return interfaceFont (11.0f, juce::Font::bold);
}

//==============================================================================
// Labels

bool HalvaneLookAndFeel::isValueLabel (const juce::Label& label)
{
    // A slider's text box is a label whose direct parent is the slider, so it is recognised
    // without needing an ID.
    return label.getComponentID() == "valueLabel"
        || dynamic_cast<const juce::Slider*> (label.getParentComponent()) != nullptr;
}

// The first matching case decides: a "valueLabel", a slider's text box, a caption on a field, text
// on the panel, and last a plain label, which keeps its own colour. The cases that share a ground
// with labelGround must be tested in the same order there.
juce::Colour HalvaneLookAndFeel::labelTextColour (const juce::Label& label)
{
    using namespace vxm::look;

    // A knob's read-out sits on its fixed dark field; other value read-outs
    // on the panel.
    if (label.getComponentID() == "valueLabel")
        return readableOn (Colour (palette.text), Colour (valueFieldColour), bodyContrast, Colour (lightOnDarkText));
    if (isValueLabel (label))
        return Colour (palette.text);

    const auto own = label.findColour (juce::Label::textColourId);
    if (label.getProperties().contains (captionFieldProperty))
    {
        // labelGround has a value here: it tests the same property, and the "valueLabel" case that
        // comes before it has already returned above.
        const auto ground = *labelGround (label);
        if (label.getProperties()[captionHueProperty])
            return liftedOn (own, ground, captionContrast * smallTextAllowance, liftTowards (ground));
        return readableOn (own, ground, captionContrast, liftTowards (ground));
    }
    if (! label.getProperties()[onPanelProperty])
        return own;
    // Thin letters read at about three quarters of their ink's contrast.
    if (label.getProperties()[captionHueProperty])
        return liftedOn (own, Colour (palette.panel), bodyContrast, liftTowards (Colour (palette.panel)));

    // A fixed colour on a themed panel: the palette's text where it would vanish.
    auto colour = readableOn (own, Colour (palette.panel), captionContrast, Colour (palette.text));
    // The colour is tested on the panel first, and the outcome is then tested on the window
    // background as well.
    return readableOn (colour, Colour (palette.bg), captionContrast, Colour (palette.text));
}

// Gives an empty result when the ground is unknown, for instance for a plain label on an ordinary
// component. drawLabel then fades by alpha alone, having nothing to measure contrast against.
std::optional<juce::Colour> HalvaneLookAndFeel::labelGround (const juce::Label& label)
{
    using namespace vxm::look;
    const auto& properties = label.getProperties();
    if (label.getComponentID() == "valueLabel")
        return Colour (valueFieldColour);
    // An opaque ARGB value does not fit a signed 32-bit int. Going through int64 keeps its bits
    // however it was stored: 4280295456 and -14671840 both become 0xff202020. A translucent field
    // is mixed with the panel to get the colour really seen.
    if (properties.contains (captionFieldProperty))
        return Colour (palette.panel).overlaidWith (Colour ((juce::uint32) (juce::int64) properties[captionFieldProperty]));
    if (properties[onPanelProperty])
        return Colour (palette.panel);
    if (auto* box = label.getParentComponent())
        return screenOf (*box);
    return std::nullopt;
}

void HalvaneLookAndFeel::setFade (juce::Component& c, float fade)
{
    // Skips the repaint when nothing visible changes, so this can be called often. The comparison
    // is with the stored value, so slow changes are not lost: they add up until they reach the
    // threshold. A control without the property counts as 1.
    if (std::abs (fadeOf (c) - fade) < 0.001f)
        return;
    c.getProperties().set (fadeProperty, fade);
    c.repaint();
}

float HalvaneLookAndFeel::fadeOf (const juce::Component& c)
{
    return (float) (double) c.getProperties().getWithDefault (fadeProperty, 1.0);
}

// Paints the background, then the text, then the outline. The text is left out during editing,
// when the label's editor shows it instead.
void HalvaneLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    if (! label.isBeingEdited())
    {
        const auto alpha = label.isEnabled() ? 1.0f : 0.5f;
        const bool value = isValueLabel (label);
        // Read-outs ignore the label's own font. Fixed-width digits keep a changing value from
        // shifting about.
        const auto font = value ? juce::Font (juce::Font::getDefaultMonospacedFontName(), 11.0f, juce::Font::bold)
                                : getLabelFont (label);
        // The colour is settled at full strength first and faded afterwards. The fades multiply: a
        // disabled label (0.5) with its own fade of 0.8 in a screen box at 0.5 ends at 0.2.
        auto colour = labelTextColour (label);
        // The item a faded screen box shows fades with it.
        auto fade = alpha * fadeOf (label);
        if (auto* box = label.getParentComponent(); box != nullptr && screenOf (*box))
            fade *= fadeOf (*box);
        // On a known ground the fade is limited by a contrast floor, which is higher for read-outs
        // than for captions. This covers the dimming of disabled labels too. Elsewhere, and at
        // full strength, the alpha is simply scaled.
        if (const auto ground = labelGround (label); ground && fade < 1.0f)
            colour = vxm::look::fadedOn (colour, fade, *ground, (value ? vxm::look::bodyContrast : vxm::look::captionContrast) + 0.1);
        else
            colour = colour.withMultipliedAlpha (fade);

        g.setColour (colour);
        g.setFont (font);

        const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        // Allows as many lines as fit the height, and at least one: an area 30 high with a 12 px
        // font gets two.
        g.drawFittedText (label.getText(), area, label.getJustificationType(),
                          juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());

        // This colour is for the rectangle drawn at the end. The outline dims when the label is
        // disabled but does not follow the fade.
        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds());
}

//==============================================================================
// Tooltips

juce::Font HalvaneLookAndFeel::tooltipFont()
{
    return interfaceFont (12.5f, juce::Font::plain);
}

juce::Rectangle<int> HalvaneLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                           juce::Rectangle<int> parentArea)
{
    // The text colour does not affect the size, so any will do for measuring. Lines wrap at 320
    // px.
    const auto layout = layoutTooltip (tipText, juce::Colours::black, 320.0f);
    const auto tw = (int) layout.getWidth(), th = (int) layout.getHeight();

    // Opens away from the nearer edges, so it never covers the pointer.
    const int x = parentArea.getCentreX() < screenPos.x ? screenPos.x - tw - 35 : screenPos.x + 18;
    // With the pointer at y = 900 on a 1080 high area the tip opens upwards. It is th + 15 high
    // and starts th + 23 above the pointer, so it ends 8 px short of it. To the left the gap is 12
    // px by the same sum.
    const int y = parentArea.getCentreY() < screenPos.y ? screenPos.y - th - 23 : screenPos.y + 10;
    return juce::Rectangle<int> (x, y, tw + 23, th + 15).constrainedWithin (parentArea);
}

void HalvaneLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto& p = vxm::look::palette;
    const auto w = (float) width, h = (float) height;

    fillRounded (g, rect (0.0f, 0.0f, w, h), 5.0f, Colour (p.panel));
    outlineRounded (g, rect (0.75f, 0.75f, w - 1.5f, h - 1.5f), 5.0f, 1.0f, Colour (0x80888888));
    fillRounded (g, rect (2.5f, 3.5f, 2.5f, h - 7.0f), 1.0f, Colour (0xffef8c20));

    // The width w - 22 is tied to the tw + 23 in getTooltipBounds. A layout 100.7 wide is cut to
    // 100 and gives a tip of 123, leaving 101 for the text. That spare pixel stops the last word
    // from wrapping onto a new line.
    layoutTooltip (text, Colour (p.text), w - 22.0f).draw (g, rect (11.0f, 7.0f, w - 22.0f, h - 14.0f));
}

//==============================================================================
// Window chrome

juce::Font HalvaneLookAndFeel::windowTitleFont (int titleBarHeight)
{
    // Grows with the bar up to a limit: a bar 30 high gives 16.5, and from 37 upwards the size
    // stays at 20.
    return interfaceFont (juce::jmin (0.55f * (float) titleBarHeight, 20.0f), juce::Font::bold);
}

void HalvaneLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int width,
                                                     int height, int titleSpaceX, int titleSpaceW,
                                                     const juce::Image*, bool drawTitleTextOnLeft)
{
    const auto& p = vxm::look::palette;
    const auto w = (float) width, h = (float) height;

    g.setGradientFill (juce::ColourGradient (Colour (p.panel).brighter (0.05f), 0.0f, 0.0f, Colour (p.bg), 0.0f, h,
                                             false));
    g.fillRect (rect (0.0f, 0.0f, w, h));
    g.setColour (withAlpha (p.border, 0xb2));
    g.fillRect (rect (0.0f, h - 1.0f, w, 1.0f));

    const auto title = window.getName().toUpperCase();
    const auto font = windowTitleFont (height);
    g.setFont (font);
    g.setColour (withAlpha (p.text, 0xf2));

    if (drawTitleTextOnLeft)
    {
        g.drawText (title, juce::Rectangle<int> (titleSpaceX + 4, 0, titleSpaceW, height),
                    juce::Justification::centredLeft, true);
        return;
    }

    // Letter-spaced and centred on the whole bar.
    constexpr float spacing = 2.2f;
    juce::Array<float> widths;
    float total = 0.0f;
    for (auto c = title.getCharPointer(); ! c.isEmpty(); ++c)
    {
        // This pass only measures, because the start position depends on the full width. The loop
        // below walks the same string, so its index matches these widths.
        const auto wc = font.getStringWidthFloat (juce::String::charToString (*c));
        widths.add (wc);
        total += wc + spacing;
    }

    // The total counts a gap after the last letter too, which is taken off again here. Three
    // letters 10 wide give 36.6 - 2.2 = 34.4, so on a bar 400 wide the title starts at 182.8.
    auto x = w / 2.0f - (total - spacing) / 2.0f;
    const auto y = h / 2.0f - font.getHeight() / 2.0f;
    int i = 0;
    for (auto c = title.getCharPointer(); ! c.isEmpty(); ++c, ++i)
    {
        const auto wc = widths[i];
        g.drawText (juce::String::charToString (*c), Rect (x, y, wc, font.getHeight()), juce::Justification::centred,
                    false);
        x += wc + spacing;
    }
}

juce::Button* HalvaneLookAndFeel::createDocumentWindowButton (int buttonType)
{
    // The colours are read once and handed to the button, so a button that already exists keeps
    // them when the theme changes. The caller takes ownership of the returned button.
    const auto& p = vxm::look::palette;
    juce::Path shape;

    if (buttonType == juce::DocumentWindow::minimiseButton)
    {
        shape.addLineSegment ({ 0.0f, 0.5f, 1.0f, 0.5f }, 0.16f);
    }
    else if (buttonType == juce::DocumentWindow::closeButton)
    {
        shape.addLineSegment ({ 0.0f, 0.0f, 1.0f, 1.0f }, 0.16f);
        shape.addLineSegment ({ 1.0f, 0.0f, 0.0f, 1.0f }, 0.16f);
    }
    else
    {
        shape.addLineSegment ({ 0.0f, 0.05f, 1.0f, 0.05f }, 0.096f);
        shape.addRectangle (0.0f, 0.0f, 1.0f, 1.0f);
    }

    auto* button = new juce::ShapeButton ({}, Colour (p.textdim), Colour (p.accent), Colour (p.accent).brighter (0.3f));
    // The shapes are laid out in a unit square and scaled to the button's bounds. Keeping the
    // proportions (the second flag) matters for the minimise bar, which would otherwise be
    // stretched into a block.
    button->setShape (shape, false, true, false);
    return button;
}

void HalvaneLookAndFeel::positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY,
                                                        int titleBarW, int titleBarH, juce::Button*, juce::Button*,
                                                        juce::Button* closeButton, bool positionTitleBarButtonsOnLeft)
{
    if (closeButton == nullptr)
        return;

    // The button is a square 12 px smaller than the bar, based on at most 30. A bar 40 high gives
    // s = 30 and a size of 18, placed 11 px down; either side keeps a 12 px margin. A bar of 12 px
    // or less leaves no visible button.
    const int s = juce::jmin (titleBarH, 30);
    const int size = s - 12;
    const int x = positionTitleBarButtonsOnLeft ? titleBarX + 12 : titleBarX + titleBarW - s;
    closeButton->setBounds (x, titleBarY + (titleBarH - size) / 2, size, size);
}

//==============================================================================
// Call-out boxes

void HalvaneLookAndFeel::drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics& g, const juce::Path& outline,
                                                   juce::Image&)
{
    // Painted afresh from the palette each time, without the cached image JUCE offers, so a new
    // theme shows at the next repaint. The outline is stroked after the fill, which would
    // otherwise cover its inner half.
    g.setColour (Colour (vxm::look::palette.panel));
    g.fillPath (outline);
    g.setColour (Colour (0x8c888888));
    g.strokePath (outline, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
