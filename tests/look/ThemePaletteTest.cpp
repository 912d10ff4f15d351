/*
 * Tests three sides of theming: the text form of a palette, the choice of a theme by id, and the
 * colour ids that a theme change writes into the look-and-feel. The code under test works on
 * shared variables in vxm::look: the current palette, the custom palette with its loaded flag, and
 * the current theme id. Plain tests that change these hold a LookStateGuard and start from the
 * start-up palette. The colour tests compare the fixture's `laf` with palette fields through a
 * table.
 */
#include "look/LookTestSupport.h"

using vxm::test::LookStateGuard;
using vxm::test::LookTest;
using ThemeColours = LookTest;

namespace
{
// Lower-case hexadecimal without a prefix, in a fixed order, with a ';' after the last entry too.
// The whole string is compared, so a newly serialised field or a changed order must be matched
// here.
const juce::String theme0Text =
    "bg:ff0d0d0d;panel:ff141414;panel2:ff111111;border:ff000000;accent:ffffb41f;accent2:ffff6b35;"
    "green:ff33dd77;red:ffff3b3b;text:ffe8dcc8;textdim:ff6e6e6e;knobBase:ff161616;knobRim:ff3c3c3c;"
    "knobRing:ff74cc3e;";
} // namespace

//==============================================================================
TEST (PaletteText, ThemeZeroSerialisesExactly)
{
    EXPECT_EQ (UiTheme::palette (0).toText(), theme0Text);
}

TEST (PaletteText, SmallValuesDropLeadingZeros)
{
    auto p = UiTheme::palette (0);
    p.bg = 0;
    // Values are written without padding: 0 becomes a single 0 and 0x0000abcd becomes abcd, while
    // panel2, left as theme 0 has it, keeps its eight digits.
    p.panel = 0x0000abcd;
    EXPECT_TRUE (p.toText().startsWith ("bg:0;panel:abcd;panel2:ff111111;"));
}

TEST (PaletteText, EveryThemeSurvivesTheRoundTrip)
{
    LookStateGuard guard;
    for (int id = 0; id <= 5; ++id)
    {
        // Keys missing from a text take the current palette's colours. With the start-up palette
        // current, an entry lost in toText() would come back with the start-up colour and break
        // the comparison wherever the theme's colour differs.
        vxm::look::palette = vxm::look::startupPalette;
        HalvaneLookAndFeel::setCustomPalette (UiTheme::palette (id).toText());
        EXPECT_EQ (vxm::look::customThemePalette, UiTheme::palette (id)) << "theme " << id;
    }
}

TEST (PaletteText, ParsingRules)
{
    // Each text is judged by the bg it yields, so a refused entry shows as the start-up
    // 0xff111111. The prefix 0x with no digits after it counts as no colour; with digits it is
    // skipped.
    struct Case
    {
        const char* text;
        juce::uint32 expectedBg;
    };
    // The palette current when parsing starts has bg 0xff111111 (the start-up one).
    const Case cases[] {
        { "bg:ff000000;",               0xff000000 },
        { "bg:",                        0xff111111 },   // no digits: no colour, the current one stays
        { "bg:text",                    0xff111111 },   // not hexadecimal
        { "bg:ff00zz00",                0xff111111 },
        { "bg:0x",                      0xff111111 },
        { "bg:0xff00ff00",              0xff00ff00 },
        { "bg",                         0xff111111 },   // no ':'
        { "bg:ff:00",                   0xff111111 },   // two ':'
        { "BG:ffffffff",                0xff111111 },   // keys are case-sensitive
        { "nope:ffffffff",              0xff111111 },
        { "bg:#FF00FF00",               0xff00ff00 },   // '#' skipped, upper case read
        { "bg:1ff00ff00",               0xff00ff00 },   // only the last eight digits count
        { " bg : ff00ff00 ",            0xff00ff00 },
        { "bg:ff111111;bg:ff222222;",   0xff222222 },   // later entry wins
        { ";;bg:ff123456;;",            0xff123456 },
        { "",                           0xff111111 },
    };

    LookStateGuard guard;
    for (const auto& c : cases)
    {
        LookStateGuard::resetToStartup();
        HalvaneLookAndFeel::setCustomPalette (c.text);

        EXPECT_EQ (vxm::look::customThemePalette.bg, c.expectedBg) << "text \"" << c.text << "\"";
        // Expected even for the empty text and the refused entries: parsing then still ends with a
        // loaded palette, filled from the current colours.
        EXPECT_TRUE (vxm::look::customPaletteLoaded) << c.text;
        // Keys the text lacks keep the current palette's colours.
        EXPECT_EQ (vxm::look::customThemePalette.knobRim, 0xff4a3e30u) << c.text;
        // Parsing neither applies the palette nor changes the theme.
        EXPECT_EQ (vxm::look::palette, vxm::look::startupPalette) << c.text;
        EXPECT_EQ (vxm::look::currentThemeId, 0) << c.text;
    }
}

//==============================================================================
TEST (ThemeSelection, FixedThemesFillThePalette)
{
    LookStateGuard guard;
    LookStateGuard::resetToStartup();

    HalvaneLookAndFeel::setTheme (5);
    EXPECT_EQ (vxm::look::currentThemeId, 5);
    EXPECT_EQ (vxm::look::palette.bg, 0xfff4ecdau);
    EXPECT_EQ (vxm::look::palette.knobRing, 0xff186808u);

    HalvaneLookAndFeel::setTheme (3);
    EXPECT_EQ (vxm::look::palette.panel2, 0xff2a1620u);
    // Themes 1 to 4 share theme 0's accents.
    EXPECT_EQ (vxm::look::palette.accent, 0xffffb41fu);
    EXPECT_EQ (vxm::look::palette.knobRing, 0xff74cc3eu);
}

TEST (ThemeSelection, UnknownIdsShowThemeZeroButKeepTheirId)
{
    LookStateGuard guard;
    for (const int id : { 9, -1, 7 })
    {
        // The start-up palette has bg 0xff111111 and theme 0 has 0xff0d0d0d, so equality with
        // theme 0 proves that the unknown id really filled the palette.
        LookStateGuard::resetToStartup();
        HalvaneLookAndFeel::setTheme (id);
        EXPECT_EQ (vxm::look::palette, UiTheme::palette (0)) << id;
        EXPECT_EQ (vxm::look::currentThemeId, id);
    }
}

TEST (ThemeSelection, CustomWithoutPaletteCopiesTheCurrentOne)
{
    LookStateGuard guard;
    LookStateGuard::resetToStartup();
    HalvaneLookAndFeel::setTheme (2);

    HalvaneLookAndFeel::setTheme (6);

    EXPECT_EQ (vxm::look::currentThemeId, 6);
    EXPECT_TRUE (vxm::look::customPaletteLoaded);
    EXPECT_EQ (vxm::look::customThemePalette, UiTheme::palette (2));
    EXPECT_EQ (vxm::look::palette, UiTheme::palette (2));

    // Once loaded, the custom palette is used as it stands.
    vxm::look::customThemePalette.accent = 0xff123456;
    HalvaneLookAndFeel::setTheme (0);
    HalvaneLookAndFeel::setTheme (6);
    // Theme 0 was current just before this second switch to 6. A fresh copy would have brought its
    // accent 0xffffb41f; the edited value shows that a loaded palette is not copied over.
    EXPECT_EQ (vxm::look::palette.accent, 0xff123456u);
    EXPECT_EQ (vxm::look::palette.bg, UiTheme::palette (2).bg);
}

TEST (ThemeSelection, SettingsValuesAndLabels)
{
    // Matching is exact: "studioblue" in lower case is not StudioBlue. Unknown and empty values
    // fall back to 0.
    struct Case { const char* value; int id; };
    const Case cases[] { { "Black", 0 }, { "StudioBlue", 1 }, { "Carbon", 2 }, { "SunsetDub", 3 },
                         { "Custom", 6 }, { "studioblue", 0 }, { "WalnutGold", 0 }, { "", 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (UiTheme::fromSettingsValue (c.value), c.id) << c.value;

    for (const int id : { 0, 1, 2, 3, 6 })
        EXPECT_EQ (UiTheme::fromSettingsValue (UiTheme::settingsValue (id)), id);
    EXPECT_TRUE (UiTheme::settingsValue (4).isEmpty());
    EXPECT_TRUE (UiTheme::settingsValue (5).isEmpty());
    EXPECT_EQ (UiTheme::settingsMenuLabel (5), "Cream White (light)");
    EXPECT_EQ (UiTheme::themeMenuLabel (1), "Studio Blue (deep navy)");
    EXPECT_TRUE (UiTheme::themeMenuLabel (4).isEmpty());
}

//==============================================================================
namespace
{
// The colour ids a theme change sets, with the palette value each takes.
struct ThemedId { int id; juce::uint32 ThemePalette::* source; int alpha; };

// An alpha of -1 keeps the palette colour's own alpha; another value replaces it, as 0x66 (102 of
// 255, or 40%) does for the slider track. `source` names a field, so the same rows serve different
// palettes.
const ThemedId themedIds[] {
    { juce::ResizableWindow::backgroundColourId, &ThemePalette::bg, -1 },
    { juce::Label::textColourId, &ThemePalette::text, -1 },
    { juce::ComboBox::backgroundColourId, &ThemePalette::panel2, -1 },
    { juce::ComboBox::arrowColourId, &ThemePalette::accent, -1 },
    { juce::PopupMenu::backgroundColourId, &ThemePalette::panel, -1 },
    { juce::Slider::trackColourId, &ThemePalette::accent, 0x66 },
    { juce::TextButton::buttonColourId, &ThemePalette::panel2, -1 },
    { juce::TextButton::buttonOnColourId, &ThemePalette::accent, 0x40 },
    { juce::TextButton::textColourOffId, &ThemePalette::text, -1 },
    { juce::ListBox::outlineColourId, &ThemePalette::border, -1 },
    { juce::TableHeaderComponent::textColourId, &ThemePalette::text, -1 },
    { juce::ScrollBar::backgroundColourId, &ThemePalette::bg, -1 },
};

// Some of these have colours of their own at start-up, such as the TextEditor text in the accent
// colour. After setTheme() those are expected to be gone.
const int unthemedIds[] {
    juce::Label::backgroundColourId, juce::AlertWindow::backgroundColourId, juce::AlertWindow::textColourId,
    juce::AlertWindow::outlineColourId, juce::TextEditor::backgroundColourId, juce::TextEditor::textColourId,
    juce::TextEditor::highlightColourId, juce::TextEditor::outlineColourId, juce::TextEditor::focusedOutlineColourId,
};

juce::Colour expected (const ThemedId& t, const ThemePalette& p)
{
    // For the slider track with accent 0xffffb41f this gives 0x66ffb41f. The cast matters:
    // withAlpha() takes a uint8 as 0 to 255 but a float as 0 to 1.
    const juce::Colour c (p.*t.source);
    return t.alpha < 0 ? c : c.withAlpha ((juce::uint8) t.alpha);
}
} // namespace

TEST_F (ThemeColours, ThemeColourIdsFromTheStartupPalette)
{
    const auto& p = vxm::look::startupPalette;
    for (const auto& t : themedIds)
        EXPECT_EQ (laf.findColour (t.id), expected (t, p)) << std::hex << t.id;

    // These ids are not in themedIds, so their start-up values are spelled out one by one.
    EXPECT_EQ (laf.findColour (juce::Label::backgroundColourId), juce::Colour (0x00000000));
    EXPECT_EQ (laf.findColour (juce::AlertWindow::backgroundColourId), juce::Colour (p.panel));
    EXPECT_EQ (laf.findColour (juce::AlertWindow::outlineColourId), juce::Colour (0x8c888888));
    EXPECT_EQ (laf.findColour (juce::TextEditor::textColourId), juce::Colour (p.accent));
    EXPECT_EQ (laf.findColour (juce::TextEditor::focusedOutlineColourId), juce::Colour (p.accent).withAlpha ((juce::uint8) 0xb2));
    EXPECT_EQ (laf.findColour (juce::PopupMenu::highlightedBackgroundColourId), juce::Colour (0x4c8a8a8a));
}

TEST_F (ThemeColours, ThemeChangeRecoloursTheDefaultInstance)
{
    HalvaneLookAndFeel::setTheme (5);

    const auto& p = UiTheme::palette (5);
    for (const auto& t : themedIds)
        EXPECT_EQ (laf.findColour (t.id), expected (t, p)) << std::hex << t.id;

    // The ids a theme does not set fall back to the framework's dark scheme.
    juce::LookAndFeel_V4 dark;
    for (const int id : unthemedIds)
        EXPECT_EQ (laf.findColour (id), dark.findColour (id)) << std::hex << id;
}

TEST_F (ThemeColours, ThemeChangeLeavesOtherLookAndFeelsAlone)
{
    juce::LookAndFeel_V4 other;
    // With `other` as the default, setTheme() has to leave both instances as they are: `other`
    // because it is a plain LookAndFeel_V4, and `laf` because it is no longer the default.
    juce::LookAndFeel::setDefaultLookAndFeel (&other);
    const auto before = other.findColour (juce::TextButton::buttonColourId);
    const auto ourBefore = laf.findColour (juce::TextButton::buttonColourId);

    HalvaneLookAndFeel::setTheme (1);

    EXPECT_EQ (vxm::look::palette, UiTheme::palette (1));
    EXPECT_EQ (other.findColour (juce::TextButton::buttonColourId), before);
    EXPECT_EQ (laf.findColour (juce::TextButton::buttonColourId), ourBefore);
    // `other` is a local about to be destroyed. Null hands the default role back to the
    // framework's own instance, so later tests do not start from this one.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
