/*
 * Builds an editor in which every control works on the shared palettes in vxm::look instead of a
 * copy of its own. The constructor turns two tables into swatches and buttons, resized() places
 * them by the group starts recorded there, and paint() draws the headings that resized() left
 * behind. Edits come in by two paths: change messages from a colour selector in a call-out, and
 * theme buttons through startFromTheme(). Both end by calling onChange and repainting, and
 * swatches read the live palette while painting, so the repaint is what shows the new colour.
 */
#include "look/DrawStylePanel.h"

#include "look/HalvaneLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
using juce::Colour;
using Rect = juce::Rectangle<float>;

struct ColourRow
{
    const char* group;
    const char* label;
    const char* key;
};

// Rows of one group must stay adjacent: the constructor opens a new group wherever the name
// differs from the row before, so a row placed elsewhere would produce a second heading with the
// same name.
constexpr ColourRow colourTable[] {
    { "CORE", "BACKGROUND", "bg" },       { "CORE", "PANEL", "panel" },
    { "CORE", "PANEL 2", "panel2" },      { "CORE", "BORDER", "border" },
    { "TEXT", "TEXT", "text" },           { "TEXT", "TEXT DIM", "textdim" },
    { "ACCENTS", "ACCENT", "accent" },    { "ACCENTS", "ACCENT 2", "accent2" },
    { "ACCENTS", "GREEN", "green" },      { "ACCENTS", "RED", "red" },
    { "KNOBS", "KNOB BASE", "knobBase" }, { "KNOBS", "KNOB RIM", "knobRim" },
    { "KNOBS", "KNOB RING", "knobRing" } };

struct StartingTheme
{
    const char* label;
    int themeId;
};

constexpr StartingTheme startingThemes[] {
    { "BLACK", 0 }, { "STUDIO", 1 }, { "CARBON", 2 }, { "SUNSET", 3 }, { "WALNUT", 4 }, { "CREAM", 5 } };

// Negative sizes become zero, so insets taken from a very small component give an empty rectangle.
Rect rect (float x, float y, float w, float h)
{
    return { x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h) };
}

// Number of rows of three needed for count items, rounded up: 4 gives 2, 3 gives 1 and 0 gives 0.
int ceilThird (int count)
{
    return (count + 2) / 3;
}

// Perceived brightness, 0..1.
float perceivedBrightness (Colour c)
{
    const auto r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
    return std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
}
} // namespace

//==============================================================================
DrawStylePanel::Swatch::Swatch (const juce::String& labelText, int paletteIndex)
    : label (labelText), index (paletteIndex)
{
}

DrawStylePanel::Swatch::~Swatch() = default;

void DrawStylePanel::Swatch::mouseUp (const juce::MouseEvent&)
{
    if (onClick)
        onClick (index);
}

void DrawStylePanel::Swatch::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto colour = paletteColour (index);
    // The caption takes the bottom 14 pixels and the colour field the rest. At a height of 28 both
    // get 14; at 14 or less the caption takes everything and the field is empty.
    const auto lh = juce::jmin (14.0f, h), fh = h - lh;
    const auto field = rect (1.0f, 1.0f, w - 2.0f, fh - 2.0f);

    g.setColour (colour);
    g.fillRoundedRectangle (field, 5.0f);
    g.setColour (Colour (0x66000000));
    g.drawRoundedRectangle (rect (1.5f, 1.5f, w - 3.0f, fh - 3.0f), 5.0f, 1.0f);

    // Black on bright colours, white on dark ones: pure green scores sqrt(0.691) = 0.83 and gets
    // black, pure blue sqrt(0.068) = 0.26 and gets white.
    g.setColour (perceivedBrightness (colour) > 0.5f ? Colour (0xff000000) : Colour (0xffffffff));
    g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 10.5f, juce::Font::plain));
    g.drawText ("#" + colour.toDisplayString (false).toUpperCase(), field, juce::Justification::centred, false);

    g.setColour (Colour (vxm::look::palette.text));
    g.setFont (juce::Font (10.0f, juce::Font::bold));
    g.drawText (label, rect (0.0f, fh, w, lh), juce::Justification::centred, false);
}

//==============================================================================
DrawStylePanel::DrawStylePanel (std::function<void()> changed, std::function<void()> done)
    : onChange (std::move (changed)), onDone (std::move (done))
{
    juce::String previousGroup;
    for (const auto& row : colourTable)
    {
        // Recorded before the swatch is added, so the size is the index of the group's first
        // swatch: CORE 0, TEXT 4, ACCENTS 6, KNOBS 10.
        if (swatches.empty() || previousGroup != row.group)
            groups.push_back ({ row.group, (int) swatches.size() });
        previousGroup = row.group;

        // The palette index is looked up by key, so the table may be ordered for display without
        // following the palette's order.
        auto swatch = std::make_unique<Swatch> (row.label, ThemePalette::indexOfKey (row.key));
        swatch->onClick = [this] (int index) { openColourSelector (index); };
        addAndMakeVisible (*swatch);
        swatches.push_back (std::move (swatch));
    }

    for (const auto& theme : startingThemes)
    {
        auto button = std::make_unique<juce::TextButton> (theme.label);
        button->setButtonText (theme.label);
        button->setColour (juce::TextButton::textColourOffId, Colour (vxm::look::palette.text));
        button->onClick = [this, id = theme.themeId] { startFromTheme (id); };
        addAndMakeVisible (*button);
        presetButtons.push_back (std::move (button));
    }

    resetButton.onClick = [this] { startFromTheme (UiTheme::defaultDark); };
    addAndMakeVisible (resetButton);
    doneButton.onClick = [this]
    {
        if (onDone)
            onDone();
    };
    addAndMakeVisible (doneButton);
}

DrawStylePanel::~DrawStylePanel()
{
    // Pointers to selectors already deleted read as null and are skipped. For the others the
    // listener goes first, because dismiss() only requests the closing and the selector would
    // otherwise still hold a pointer to this panel.
    for (auto& selector : openSelectors)
    {
        if (auto* s = selector.getComponent())
        {
            s->removeChangeListener (this);
            if (auto* box = s->findParentComponentOfClass<juce::CallOutBox>())
                box->dismiss();
        }
    }
}

juce::Colour DrawStylePanel::paletteColour (int index)
{
    if (index < 0 || index >= ThemePalette::numColours)
        return Colour (0xff000000);
    return Colour (vxm::look::palette[index]);
}

//==============================================================================
void DrawStylePanel::openColourSelector (int index)
{
    juce::Rectangle<int> area;
    for (const auto& swatch : swatches)
        if (swatch->index == index)
        {
            area = swatch->getScreenBounds();
            break;
        }

    auto selector = std::make_unique<juce::ColourSelector> (juce::ColourSelector::showColourAtTop
                                                                | juce::ColourSelector::showSliders
                                                                | juce::ColourSelector::showColourspace,
                                                            4, 7);
    // The ID carries the palette index to changeListenerCallback(), which is given nothing but the
    // source.
    selector->setComponentID (juce::String (index));
    // The starting colour is set silently and before the panel listens, so merely opening a
    // selector does not count as an edit.
    selector->setCurrentColour (paletteColour (index), juce::dontSendNotification);
    selector->setSize (256, 320);
    selector->addChangeListener (this);

    // Forget selectors whose call-outs have closed.
    openSelectors.erase (std::remove_if (openSelectors.begin(), openSelectors.end(),
                                         [] (const auto& s) { return s.getComponent() == nullptr; }),
                         openSelectors.end());
    // Taken before the move below. The call-out then owns the selector, and this weak pointer
    // turns null when the selector is deleted.
    openSelectors.emplace_back (selector.get());

    // With no parent component the call-out is placed on the desktop, which is why area is in
    // screen coordinates.
    juce::CallOutBox::launchAsynchronously (std::move (selector), area, nullptr);
}

void DrawStylePanel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* selector = dynamic_cast<juce::ColourSelector*> (source);
    if (selector == nullptr)
        return;

    const auto index = selector->getComponentID().getIntValue();

    // The first change starts the custom palette from the theme shown until now.
    if (vxm::look::currentThemeId != UiTheme::custom)
    {
        // The copy comes before the switch, while the theme to start from is still the current
        // one.
        HalvaneLookAndFeel::copyPaletteToCustom();
        HalvaneLookAndFeel::setTheme (UiTheme::custom);
    }

    // The selector has no alpha slider: colours are always opaque.
    const auto colour = selector->getCurrentColour().withAlpha ((juce::uint8) 0xff);

    // An index outside the palette writes nothing, though onChange and the repaint below still
    // run.
    if (index >= 0 && index < ThemePalette::numColours)
    {
        if (! vxm::look::customPaletteLoaded)
            HalvaneLookAndFeel::copyPaletteToCustom();
        // Both palettes are written: the custom one keeps the edit, the live one shows it without
        // another setTheme().
        vxm::look::customThemePalette[index] = colour.getARGB();
        if (vxm::look::currentThemeId == UiTheme::custom)
            vxm::look::palette[index] = colour.getARGB();
    }

    if (onChange)
        onChange();
    repaint();
}

void DrawStylePanel::startFromTheme (int themeId)
{
    // The theme is made current, copied over the custom palette and left for the custom theme, in
    // that order. Earlier custom colours are overwritten.
    HalvaneLookAndFeel::setTheme (themeId);
    HalvaneLookAndFeel::copyPaletteToCustom();
    HalvaneLookAndFeel::setTheme (UiTheme::custom);
    if (onChange)
        onChange();
    repaint();
}

//==============================================================================
void DrawStylePanel::resized()
{
    const int w = juce::jmax (32, getWidth()), h = juce::jmax (32, getHeight());

    // r is the height not yet given away, after margins of 16 at top and bottom. Each section
    // takes at most what is left, so r never drops below zero.
    int r = h - 32;
    const int titleHeight = juce::jmin (40, r);
    r -= titleHeight;
    const int presetHeight = juce::jmin (26, r);
    r -= presetHeight;

    const int n = (int) presetButtons.size();
    // Margins of 32 plus n - 1 gaps of 6 make 26 + 6n. With six buttons and w = 400 each is 338 /
    // 6 = 56 wide.
    const int presetWidth = (w - 26 - 6 * n) / juce::jmax (1, n);
    for (int k = 0; k < n; ++k)
        presetButtons[(size_t) k]->setBounds (16 + k * (presetWidth + 6), titleHeight + 16, presetWidth, presetHeight);

    const int gap1 = juce::jmin (12, r);
    r -= gap1;
    int y = titleHeight + 16 + presetHeight + gap1;
    const int bottomHeight = juce::jmin (28, r);
    r -= bottomHeight;

    const int doneWidth = juce::jmin (84, w - 32);
    doneButton.setBounds ((w - doneWidth) - 16, y + r, doneWidth, bottomHeight);
    // m is the room left of DONE after a gap of 8. At w = 400 it is 276, so RESET spans 208 to 292
    // and DONE starts at 300.
    const int m = w - 32 - doneWidth - juce::jmin (8, w - 32 - doneWidth);
    const int resetWidth = juce::jmin (84, m);
    resetButton.setBounds (m - resetWidth + 16, y + r, resetWidth, bottomHeight);

    const int gap2 = juce::jmin (10, r);
    auto countOf = [this] (size_t g)
    {
        // A group ends where the next one starts, and the last one at the end of the swatches:
        // KNOBS has 13 - 10 = 3.
        const int next = g + 1 < groups.size() ? groups[g + 1].firstSwatch : (int) swatches.size();
        return next - groups[g].firstSwatch;
    };

    int rows = 0;
    for (size_t g = 0; g < groups.size(); ++g)
        rows += ceilThird (countOf (g));
    const int numGroups = (int) groups.size();
    const int rowGaps = rows > 0 ? 8 * (rows - 1) : 0;
    // The space left is shared among the rows, with 28 as the minimum. At h = 500, r is 362 and
    // there are 6 rows in 4 groups: (362 - 10 - 40 - 80) / 6 = 38.
    const int rowHeight = juce::jmax (28, (r - gap2 - rowGaps - 20 * numGroups) / juce::jmax (1, rows));
    const int columnWidth = (w - 52) / 3;

    groupHeaders.clear();
    for (size_t g = 0; g < groups.size(); ++g)
    {
        groupHeaders.push_back ({ groups[g].name, { 16, y, w - 32, 16 } });
        const int count = countOf (g);
        for (int j = 0; j < count; ++j)
            swatches[(size_t) (groups[g].firstSwatch + j)]->setBounds (16 + (j % 3) * (columnWidth + 10),
                                                                       y + 20 + (j / 3) * (rowHeight + 8),
                                                                       columnWidth, rowHeight);
        y += ceilThird (count) * (rowHeight + 8) + 20;
    }
}

void DrawStylePanel::paint (juce::Graphics& g)
{
    const auto& p = vxm::look::palette;
    const auto w = (float) getWidth(), h = (float) getHeight();

    g.setColour (Colour (p.panel));
    g.fillRoundedRectangle (rect (0.0f, 0.0f, w, h), 6.0f);
    g.setColour (Colour (p.border));
    g.drawRoundedRectangle (rect (0.5f, 0.5f, w - 1.0f, h - 1.0f), 6.0f, 1.2f);

    g.setColour (Colour (p.accent));
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawText ("DRAW STYLE", rect (16.0f, 12.0f, w - 32.0f, 20.0f), juce::Justification::centredLeft, true);

    g.setColour (Colour (p.textdim));
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawText ("Customise every colour - saved as your Custom theme", rect (16.0f, 29.0f, w - 32.0f, 20.0f),
                juce::Justification::centredLeft, true);

    const juce::Font headerFont (10.0f, juce::Font::bold);
    g.setFont (headerFont);
    for (const auto& header : groupHeaders)
    {
        g.setColour (Colour (p.textdim));
        g.drawText (header.name, header.bounds, juce::Justification::centredLeft, false);

        const auto b = header.bounds.toFloat();
        // The rule starts 8 pixels after the measured name, so the measuring font has to be the
        // one set for drawing.
        const auto lineStart = b.getX() + headerFont.getStringWidthFloat (header.name) + 8.0f;
        g.setColour (Colour (p.border));
        g.fillRect (rect (lineStart, b.getCentreY(), b.getRight() - lineStart, 1.0f));
    }
}
