/*
 * Holds the colour, font and style decisions of a JUCE look-and-feel. Colours start in the shared
 * palette vxm::look::palette: the constructor copies it into the framework's colour ids, and
 * setTheme replaces it and writes the marked ids again. setCustomPalette only prepares the stored
 * custom palette, so its result shows once setTheme is called with the custom id. Buttons are
 * classified from component id, caption, size and parent by chains of tests in which the first
 * match wins, so the order of those tests carries meaning. The learn-mode helpers read the shared
 * LearnOverlayState to decide which controls pulse, and in which colour.
 */
#include "look/HalvaneLookAndFeel.h"

#include "look/Contrast.h"
#include "look/EmbeddedFonts.h"
#include "look/RoundedShapes.h"

#include <cmath>
#include <initializer_list>
#include <optional>

namespace
{
using Palette = ThemePalette;

// How a framework colour id takes its value from the palette.
struct ColourRow
{
    int colourId;
    juce::uint32 Palette::* source;   // null: the fixed value below
    juce::uint32 fixed;
    int alpha;                        // -1: the source's own alpha
    // Rows marked false get their palette value in the constructor alone. setTheme first loads the
    // framework's dark scheme, which overwrites standard ids such as the alert window and text
    // editor ones, and then leaves these rows as that scheme set them.
    bool setByTheme;
};

// The constructor sets every row, in this order; a theme change the rows it marks.
const ColourRow colourRows[] {
    { juce::ResizableWindow::backgroundColourId,              &Palette::bg,     0, -1, true },
    { juce::Label::textColourId,                              &Palette::text,   0, -1, true },
    { juce::Label::backgroundColourId,                        nullptr, 0x00000000, -1, false },
    { juce::ComboBox::backgroundColourId,                     &Palette::panel2, 0, -1, true },
    { juce::ComboBox::outlineColourId,                        &Palette::border, 0, -1, true },
    { juce::ComboBox::textColourId,                           &Palette::text,   0, -1, true },
    { juce::ComboBox::arrowColourId,                          &Palette::accent, 0, -1, true },
    { juce::PopupMenu::backgroundColourId,                    &Palette::panel,  0, -1, true },
    { juce::PopupMenu::textColourId,                          &Palette::text,   0, -1, true },
    // Section headers too: the framework's white vanishes on the light themes.
    { juce::PopupMenu::headerTextColourId,                    &Palette::text,   0, -1, true },
    { juce::PopupMenu::highlightedBackgroundColourId,         nullptr, 0x4c8a8a8a, -1, true },
    { juce::ScrollBar::thumbColourId,                         &Palette::border, 0, -1, true },
    { juce::Slider::thumbColourId,                            &Palette::accent, 0, -1, true },
    { juce::Slider::trackColourId,                            &Palette::accent, 0, 0x66, true },
    { juce::TextButton::buttonColourId,                       &Palette::panel2, 0, -1, true },
    { juce::TextButton::buttonOnColourId,                     &Palette::accent, 0, 0x40, true },
    { juce::TextButton::textColourOffId,                      &Palette::text,   0, -1, true },
    { juce::TextButton::textColourOnId,                       &Palette::accent, 0, -1, true },
    { juce::ListBox::backgroundColourId,                      &Palette::bg,     0, -1, true },
    { juce::ListBox::outlineColourId,                         &Palette::border, 0, -1, true },
    { juce::TableHeaderComponent::backgroundColourId,         &Palette::panel2, 0, -1, true },
    { juce::TableHeaderComponent::textColourId,               &Palette::text,   0, -1, true },
    { juce::TableHeaderComponent::outlineColourId,            &Palette::border, 0, -1, true },
    { juce::ScrollBar::backgroundColourId,                    &Palette::bg,     0, -1, true },
    { juce::AlertWindow::backgroundColourId,                  &Palette::panel,  0, -1, false },
    { juce::AlertWindow::textColourId,                        &Palette::text,   0, -1, false },
    { juce::AlertWindow::outlineColourId,                     nullptr, 0x8c888888, -1, false },
    { juce::TextEditor::backgroundColourId,                   &Palette::bg,     0, -1, false },
    { juce::TextEditor::textColourId,                         &Palette::accent, 0, -1, false },
    { juce::TextEditor::highlightColourId,                    &Palette::accent, 0, 0x4c, false },
    { juce::TextEditor::outlineColourId,                      &Palette::border, 0, -1, false },
    { juce::TextEditor::focusedOutlineColourId,               &Palette::accent, 0, 0xb2, false },
};

// Works on whichever look-and-feel is passed in, because setTheme updates the application's
// default one and not necessarily the object it was called on.
void applyColourRows (juce::LookAndFeel& laf, const Palette& palette, bool themeRowsOnly)
{
    for (const auto& row : colourRows)
    {
        // The constructor passes false and so reaches every row; setTheme passes true.
        if (themeRowsOnly && ! row.setByTheme)
            continue;
        // The source is a pointer to a palette member, so the row names a field and the value is
        // read from the palette given in this call. A null source must be tested first, as it
        // cannot be dereferenced.
        juce::Colour colour (row.source != nullptr ? palette.*row.source : row.fixed);
        // Zero is a usable alpha, which is why the "keep" marker is negative. withAlpha replaces
        // the alpha instead of scaling it: the slider track's 0x66 is 102 of 255, or 40 % opaque,
        // whatever alpha the accent colour has.
        if (row.alpha >= 0)
            colour = colour.withAlpha ((juce::uint8) row.alpha);
        laf.setColour (row.colourId, colour);
    }
}

// Tested before the digit is converted, because getHexDigitValue answers -1 for other characters,
// and that cast to unsigned would corrupt the sum.
bool isHexDigit (juce::juce_wchar c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Hexadecimal digits, after an optional "#" or "0x"; only the last eight
// survive. Anything else is no colour at all (an empty value or a word would
// otherwise read as fully transparent and hide whatever uses it).
std::optional<juce::uint32> parseColourValue (const juce::String& value) noexcept
{
    // Looking at p[1] stays inside the string: it is read only when the current character is '0',
    // so at worst it is the terminator.
    auto p = value.getCharPointer();
    if (*p == '#')
        ++p;
    else if (*p == '0' && (p[1] == 'x' || p[1] == 'X'))
        p += 2;
    // Catches a bare "#" or "0x" as well as an empty value, since the prefix has been stepped over
    // by now.
    if (p.isEmpty())
        return std::nullopt;

    juce::uint32 result = 0;
    for (; ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (! isHexDigit (c))
            return std::nullopt;
        // Each digit shifts the earlier ones up by four bits, and unsigned overflow drops the
        // oldest. "1ff102030" therefore ends as 0xff102030. The result is read as ARGB, so the
        // first two of eight digits are the alpha.
        result = result * 16u + (juce::uint32) juce::CharacterFunctions::getHexDigitValue (c);
    }
    return result;
}

using vxm::look::isOneOf;

// A one-character caption within a letter range.
bool isSingleLetter (const juce::String& caption, juce::juce_wchar first, juce::juce_wchar last)
{
    if (caption.length() != 1)
        return false;
    const auto c = caption[0];
    return c >= first && c <= last;
}

// The search starts at the component itself, so a control that carries the id counts as its own
// ancestor. A null component gives false.
bool hasAncestorWithId (const juce::Component* c, const juce::String& id)
{
    for (; c != nullptr; c = c->getParentComponent())
        if (c->getComponentID() == id)
            return true;
    return false;
}

// Clamps before converting, because a float outside 0 to 255 does not fit the byte. For example
// 0.4 becomes 102, and anything from 1.0 up becomes 255.
juce::uint8 alphaByte (float a) noexcept
{
    if (a <= 0.0f) return 0;
    if (a >= 1.0f) return 255;
    return (juce::uint8) juce::roundToInt (a * 255.0f);
}

// Both limits are themselves drawable: sides of 3 and of 4000 pass, 2 and 4001 do not. One side
// out of range is enough to rule the component out.
bool outsideDrawableSize (const juce::Component& c) noexcept
{
    const auto w = c.getWidth(), h = c.getHeight();
    return w < 3 || h < 3 || w > 4000 || h > 4000;
}
} // namespace

//==============================================================================
HalvaneLookAndFeel::HalvaneLookAndFeel()
{
    // Takes the palette as it stands at construction. Assigning to the palette later does not
    // reach these ids until setTheme writes them again.
    applyColourRows (*this, vxm::look::palette, false);

    // Faces resolved while another look-and-feel was the default may be cached
    // under the interface font names; drop them so ours are used from now on.
    juce::Typeface::clearTypefaceCache();
}

HalvaneLookAndFeel::~HalvaneLookAndFeel() = default;

//==============================================================================
void HalvaneLookAndFeel::copyPaletteToCustom()
{
    // Overwrites any custom palette held so far with the colours now in force. Setting the flag
    // keeps setTheme from taking this copy again over colours edited since.
    vxm::look::customThemePalette = vxm::look::palette;
    vxm::look::customPaletteLoaded = true;
}

void HalvaneLookAndFeel::setTheme (int id)
{
    using namespace vxm::look;

    currentThemeId = id;

    if (id == UiTheme::custom)
    {
        // Choosing the custom theme before one has been loaded starts it from the theme in force,
        // so the palette colours do not change at that moment.
        if (! customPaletteLoaded)
            copyPaletteToCustom();
        palette = customThemePalette;
    }
    else
    {
        palette = UiTheme::palette (id);
    }

    // The palette above has changed in any case, but the framework's colour ids follow only if the
    // default look-and-feel is of this class. The palette must be assigned before this block,
    // since the rows are filled from it.
    if (auto* ours = dynamic_cast<HalvaneLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
    {
        // Back to the framework's dark scheme first, so every colour id we do
        // not theme is reset, then the themed ids from the new palette.
        ours->setColourScheme (juce::LookAndFeel_V4::getDarkColourScheme());
        applyColourRows (*ours, palette, true);
    }
}

// Reads entries of the form "key:#ff102030", separated by semicolons. Each call starts again from
// the palette in force, so keys left out of the text take the current theme's colours and not
// those of an earlier custom palette.
void HalvaneLookAndFeel::setCustomPalette (const juce::String& text)
{
    copyPaletteToCustom();

    if (text.isNotEmpty())
    {
        juce::StringArray entries;
        entries.addTokens (text, ";", {});

        for (const auto& rawEntry : entries)
        {
            const auto entry = rawEntry.trim();
            const auto colon = entry.indexOfChar (':');
            // An entry needs exactly one colon. This also passes over the empty piece that a
            // trailing semicolon leaves behind.
            if (colon < 0 || entry.lastIndexOfChar (':') != colon)
                continue;

            // Spaces around the key are dropped, and a key the palette does not know is skipped
            // without affecting the other entries. If a key appears twice, the last one with a
            // readable colour wins.
            const auto index = ThemePalette::indexOfKey (entry.substring (0, colon).trim());
            if (index < 0)
                continue;

            // A value that is no colour leaves the colour of the theme in force.
            if (const auto colour = parseColourValue (entry.substring (colon + 1).trim()))
                vxm::look::customThemePalette[index] = *colour;
        }
    }

    vxm::look::customPaletteLoaded = true;
}

//==============================================================================
bool HalvaneLookAndFeel::isSirenButton (const juce::Button& b)
{
    // These ids are repeated in the table of sirenLedColour. An id added here alone would be
    // treated as a siren button but get that function's default colour.
    return isOneOf (b.getComponentID(), { "siren_trigger", "siren_hold", "siren_retrig", "siren_manual",
                                          "siren_bend", "siren_engine", "siren_engine2", "siren_wailf",
                                          "siren_wails", "siren_rise", "siren_dive", "siren_route" });
}

juce::Colour HalvaneLookAndFeel::sirenLedColour (const juce::Button& b)
{
    struct Entry { const char* id; juce::uint32 colour; };
    static constexpr Entry entries[] {
        { "siren_trigger", 0xffff4040 }, { "siren_hold", 0xffe08040 },   { "siren_retrig", 0xfff0f0f0 },
        { "siren_manual", 0xff3a9aaa },  { "siren_bend", 0xff9a5fd8 },   { "siren_engine", 0xfff0f0f0 },
        { "siren_engine2", 0xfff0f0f0 }, { "siren_wailf", 0xffcf4418 },  { "siren_wails", 0xffe08040 },
        { "siren_rise", 0xff7fc24a },    { "siren_dive", 0xff6fa8dc },   { "siren_route", 0xffe8dcc8 } };

    const auto& id = b.getComponentID();
    for (const auto& e : entries)
        if (id == e.id)
            return juce::Colour (e.colour);
    // Only siren buttons are asked; their LED default is the siren's amber.
    return juce::Colour (0xffe08040);
}

// A wider test than isSirenButton, which it includes. Code that treats the two differently has to
// ask isSirenButton first, as bodyStyleFor and captionStyleFor do.
bool HalvaneLookAndFeel::isSirenKey (const juce::Button& b)
{
    return isSirenButton (b)
        || b.getComponentID().startsWith ("siren_slot")
        || b.getButtonText().startsWith ("SET S");
}

// Matches by id or by caption, so giving an ordinary button a caption such as "PHASE" or "DUB"
// turns it into an LED button. A new entry here also needs a row in buttonColour, or it gets the
// fallback there.
bool HalvaneLookAndFeel::isLedButton (const juce::Button& b)
{
    const auto& id = b.getComponentID();
    return id.startsWith ("xover_kill_") || id.startsWith ("xover_solo_") || id.startsWith ("xover_dlg")
        || isOneOf (id, { "lim_soft", "lim_medium", "lim_hard", "lim_enable", "dubSiren", "cp_drawer_tab" })
        || isOneOf (b.getButtonText(), { "DUB IT", "DUB", "PHASE", "THROW", "SPIN" });
}

// The first match wins, and some caption rows come before id rows: a button with id "dubSiren" and
// caption "DUB" takes the palette's red and not the dubSiren colour. Palette members follow the
// theme, while the literal values stay the same in every theme.
juce::Colour HalvaneLookAndFeel::buttonColour (const juce::Button& b)
{
    const auto& p = vxm::look::palette;
    const auto& id = b.getComponentID();
    const auto caption = b.getButtonText();

    if (id.startsWith ("xover_kill_"))        return juce::Colour (p.red);
    if (id.startsWith ("xover_solo_"))        return juce::Colour (0xffffb41f);
    if (isOneOf (caption, { "DUB IT", "DUB" })) return juce::Colour (p.red);
    if (caption == "PHASE")                   return juce::Colour (p.accent);
    if (caption == "THROW")                   return juce::Colour (p.green);
    if (caption == "SPIN")                    return juce::Colour (0xffe08040);
    if (id == "dubSiren")                     return juce::Colour (0xffcf4418);
    if (id == "cp_drawer_tab")                return juce::Colour (0xffa06e16);
    if (id == "lim_soft")                     return juce::Colour (p.green);
    if (id == "lim_medium")                   return juce::Colour (0xffffb41f);
    if (id == "lim_hard")                     return juce::Colour (0xffff4040);
    if (id == "lim_enable")                   return juce::Colour (p.green);
    if (id == "xover_dlg_solo")               return juce::Colour (0xffffb41f);
    if (id == "xover_dlg_link")               return juce::Colour (p.green);
    if (id == "xover_dlg_fir")                return juce::Colour (0xff3a9aaa);
    if (id == "xover_dlg_iir")                return juce::Colour (0xffaaaaaa);
    // The general prefix must stay below the four exact "xover_dlg_" ids, or it would take them
    // all and make them green.
    if (id.startsWith ("xover_dlg"))          return juce::Colour (p.green);
    // Whatever isLedButton accepts has a row above, so this is reached by other buttons only.
    return juce::Colour (0xffe08040);
}

bool HalvaneLookAndFeel::isTransportCaption (const juce::String& c)
{
    return isOneOf (c, { "PLAY", "PAUSE", "STOP", "RESTART", "REWIND", "LOAD", "CUE STOP", "NEXT", "SPIN" });
}

// "REWIND" and "SPIN" are transport captions as well, so the two tests do not exclude each other.
bool HalvaneLookAndFeel::isMomentaryCaption (const juce::String& c)
{
    return isOneOf (c, { "REWIND", "THROW", "PHASE", "SPIN", "Srn1", "Srn2", "S1", "S2", "S3", "S4",
                         "TRIGGER", "BEND", "CRASH", "MIC SET", "LINE SET", "MIC", "LINE", "AUDIO SETUP",
                         "MIDI LEARN", "KEY ASSIGN", "THEME", "FULL CONTROL", "DROP" });
}

juce::Colour HalvaneLookAndFeel::keyColour (const juce::String& caption)
{
    // Keys are dark in every theme: a caption colour taken from a light
    // theme's palette is lifted until it stands off them.
    return vxm::look::liftedOn (captionColour (caption), juce::Colour (vxm::look::keyFieldColour),
                                vxm::look::lampContrast, juce::Colour (vxm::look::lightOnDarkText));
}

// Gives the colour before any lifting for contrast; keyColour passes it through liftedOn. Captions
// that match no row get the orange on the last line.
juce::Colour HalvaneLookAndFeel::captionColour (const juce::String& c)
{
    const auto& p = vxm::look::palette;
    const auto colour = [] (juce::uint32 argb) { return juce::Colour (argb); };

    // The order is part of the meaning: substring rows shadow later exact ones.
    if (c == "Bluetooth MIDI" || c.startsWith ("Show advanced") || c.startsWith ("Hide advanced"))
        return colour (0xffaaaaaa);
    if (isOneOf (c, { "TIME", "VOLUME", "FEEDBACK", "DELAY", "ADD FILES", "CLEAR", "SAVE", "LOAD",
                      "AUDIO SETTINGS", "INF", "HPF", "GATE", "FB KILL", "SETTINGS", "FILE v", "AUTO",
                      "LOAD 1", "LOAD 2", "NEXT TUNE" }))
        return colour (p.text);
    if (c == "KILL")                                  return colour (0xffcc2020);
    if (c == "SOLO")                                  return colour (0xffffb41f);
    // These two substring tests ignore case and run in this order: "Radio Rec" is green because
    // RADIO is asked first, while "Record" is red. Any caption with "rec" inside it, such as
    // "DIRECT", is caught here before the rows below see it.
    if (c.containsIgnoreCase ("RADIO"))               return colour (p.green);
    if (c.containsIgnoreCase ("REC"))                 return colour (0xffff4040);
    if (c == "LOOP")                                  return colour (p.green);
    if (c == "MUTE")                                  return colour (0xffff4040);
    if (isOneOf (c, { "PLAY", "PAUSE", "STOP" }))     return colour (p.green);
    if (isOneOf (c, { "RESTART", "REWIND" }))         return colour (0xffe08040);
    if (c == "NEXT")                                  return colour (0xffaaaaaa);
    if (c == "CUE")                                   return colour (0xff3c7fb8);
    if (c == "CUE STOP")                              return colour (0xffff9800);
    if (isOneOf (c, { "DUB", "DUB IT" }))             return colour (0xffbb1010);
    if (isOneOf (c, { "DROP", "THROW" }))             return colour (p.green);
    if (c == "SPIN")                                  return colour (0xffe08040);
    if (c == "SIREN")                                 return colour (0xff9a5fd8);
    // The bare caption "KILL" was answered further up with another red, so this row serves longer
    // ones such as "KILL LOW".
    if (c.startsWith ("KILL"))                        return colour (0xffcc3838);
    if (c == "CROSSOVER & PADS")                      return colour (0xff999aaa);
    if (c == "STEP")                                  return colour (p.green);
    if (isOneOf (c, { "ON", "LOW", "MID", "HIGH", "TAP", "SYNC", "TAPE CHARACTER", "PARAMETRIC", "GRAPHIC" }))
        return colour (0xffaaaaaa);
    if (isOneOf (c, { "PHASER", "PHASE" }))           return colour (0xffff9800);
    if (c == "MIC ON")                                return colour (p.green);
    if (isOneOf (c, { "MIC SET", "MIC", "LINE SET", "LINE" })) return colour (0xff44aacc);
    if (isOneOf (c, { "LINE ON", "LINE 2 ON" }))      return colour (0xffb4a788);
    if (c.containsIgnoreCase ("PLAYLIST"))            return colour (p.green);
    if (c.containsIgnoreCase ("SESSION") || c.containsIgnoreCase ("DECK")) return colour (0xffff9800);
    if (isOneOf (c, { "Srn1", "Srn2", "S1", "S2", "S3", "S4" })) return colour (0xff888888);
    if (isOneOf (c, { "L", "M", "H" }))               return colour (0xffcfa235);
    // "H" has its colour from the row above, and the range stops at G, so the two rows do not
    // overlap.
    if (isSingleLetter (c, 'A', 'G'))                 return colour (p.green);
    if (c == "LIST")                                  return colour (p.green);
    if (isOneOf (c, { "LP", "HP" }))                  return colour (0xffff9800);
    if (c == "TRIGGER")                               return colour (0xffcf4418);
    if (c == "HOLD")                                  return colour (0xffcc3333);
    if (c == "MAN")                                   return colour (0xff3a9aaa);
    if (c == "BEND")                                  return colour (0xff9a5fd8);
    if (isOneOf (c, { "+", "-" }))                    return colour (0xffc4c4c4);
    if (isOneOf (c, { "SOFT", "MEDIUM", "HARD" }))    return colour (0xffbb8820);
    if (c == "RESET")                                 return colour (0xffddddd0);
    if (c == "OFF")                                   return colour (p.green);
    if (c == "Test")                                  return colour (p.text);
    return colour (0xffff9800);
}

// Going down the list, the first match decides, so the size and alert window tests outrank any id
// or caption. A button inside an alert window gets the alert body even if its caption would make
// it an LED button.
HalvaneLookAndFeel::BodyStyle HalvaneLookAndFeel::bodyStyleFor (const juce::Button& b)
{
    if (outsideDrawableSize (b))                                  return BodyStyle::none;
    if (b.findParentComponentOfClass<juce::AlertWindow>() != nullptr) return BodyStyle::alert;
    if (isSirenButton (b))                                        return BodyStyle::sirenLed;
    // Must follow the isSirenButton test: isSirenKey accepts those buttons too and would give them
    // the key body instead of the LED one.
    if (isSirenKey (b))                                           return BodyStyle::sirenKey;
    if (isLedButton (b))                                          return BodyStyle::led;

    const auto& id = b.getComponentID();
    const auto caption = b.getButtonText();
    if (id == "xoverCollapsedKill")                               return BodyStyle::none;
    if (id == "plainDialog")                                      return BodyStyle::plainDialog;
    if (id == "header")                                           return BodyStyle::key;
    if (id == "preset_screen")                                    return BodyStyle::keyScreen;
    // A single "H" is not a pad body unless its id is "samplePad"; captionStyleFor has its own
    // rule for that letter.
    if (id == "samplePad" || isSingleLetter (caption, 'A', 'G'))  return BodyStyle::pad;
    if (caption.startsWith ("SIREN") && id != "dubSiren")         return BodyStyle::sirenTrigger;
    if (caption == "REWIND")                                      return BodyStyle::rewind;
    return BodyStyle::key;
}

// The tests run in a different order from bodyStyleFor: LED buttons are asked for before siren
// ones here and after them there. A button matching both gets its body and caption from different
// families, so a change to one list should be checked against the other.
HalvaneLookAndFeel::CaptionStyle HalvaneLookAndFeel::captionStyleFor (const juce::Button& b)
{
    const auto& id = b.getComponentID();
    const auto caption = b.getButtonText();
    const auto w = b.getWidth();

    if (outsideDrawableSize (b))                                  return CaptionStyle::none;
    if (id == "xoverCollapsedKill")                               return CaptionStyle::none;
    if (b.findParentComponentOfClass<juce::AlertWindow>() != nullptr) return CaptionStyle::alert;
    if (id == "knobTitleCream")                                   return CaptionStyle::knobTitle;
    if (isLedButton (b))                                          return CaptionStyle::led;
    if (isSirenButton (b))                                        return CaptionStyle::sirenLed;
    if (isSirenKey (b))                                           return CaptionStyle::sirenKey;
    if (id == "plainDialog")                                      return CaptionStyle::plainDialog;
    if (id == "header")                                           return CaptionStyle::header;
    if (isOneOf (caption, { "PLAY", "PAUSE", "STOP", "RESTART", "NEXT" })) return CaptionStyle::transportIcon;
    if (caption == "REWIND")                                      return CaptionStyle::rewind;

    // The word has to fit: "EQ" needs a width of at least 34, "DELAY" 66 and "REVERB" 74, and a
    // narrower button falls through to the plain key caption. Ids starting with "d1_" or "d2_",
    // and "cp_eq_on", keep the key caption at any width.
    if (! id.startsWith ("d1_") && ! id.startsWith ("d2_") && id != "cp_eq_on"
        && ((caption == "EQ" && w > 33) || (caption == "DELAY" && w > 65) || (caption == "REVERB" && w >= 74)))
        return CaptionStyle::effect;

    // A to G count as pad letters on any button that gets this far, "H" only on one whose id is
    // "preset_screen".
    if (isSingleLetter (caption, 'A', 'H') && (caption != "H" || id == "preset_screen"))
        return CaptionStyle::padLetter;

    return CaptionStyle::key;
}

//==============================================================================
bool HalvaneLookAndFeel::shouldHighlightForLearn (const juce::Component* c, bool midiOnly)
{
    if (c == nullptr)
        return false;

    // With midiOnly set, key assignment on its own highlights nothing; otherwise either mode is
    // enough.
    const bool active = midiOnly ? LearnOverlayState::midiLearnActive : LearnOverlayState::anyLearnActive();
    if (! active)
        return false;

    // Excludes the element with this id and everything nested in it.
    if (hasAncestorWithId (c, "preset_screen"))
        return false;

    // Walks up from the control, so the picked component and all its children stop pulsing while
    // the rest carry on.
    if (auto* picked = LearnOverlayState::pickedComponent.getComponent())
        for (auto* p = c; p != nullptr; p = p->getParentComponent())
            if (p == picked)
                return false;

    // Controls that already have a mapping are left out, so the pulse marks those still free. The
    // predicate is tested before the call because it may be unset, in which case no control counts
    // as mapped.
    if (LearnOverlayState::midiLearnActive && LearnOverlayState::isMidiMapped && LearnOverlayState::isMidiMapped (c))
        return false;
    // Checked independently of the MIDI test and of midiOnly: with both modes active, a mapping of
    // either kind is enough to stop the highlight.
    if (LearnOverlayState::keyAssignActive && LearnOverlayState::isKeyMapped && LearnOverlayState::isKeyMapped (c))
        return false;

    return true;
}

// Swings between 0.10 and 0.80 and never reaches zero, so the outline dims without vanishing. One
// cycle takes 2π / 0.006, about 1047 milliseconds.
float HalvaneLookAndFeel::learnPulse (double milliseconds) noexcept
{
    const auto t = (float) milliseconds;
    return 0.45f + 0.35f * std::sin (0.006f * t);
}

// The alpha byte is zero, so the colour is invisible until the caller sets an alpha, as
// drawLearnOutline does. MIDI learn takes precedence if both modes are active.
juce::Colour HalvaneLookAndFeel::learnColour() noexcept
{
    return juce::Colour (LearnOverlayState::midiLearnActive ? 0x0000aaffu : 0x00aa44ffu);
}

void HalvaneLookAndFeel::drawLearnOutline (juce::Graphics& g, float w, float h, LearnOutline variant)
{
    struct Outline { float alpha, inset, corner, thickness; };
    struct Pair { Outline first, second; };

    // Each outline is the control's rectangle moved in (positive) or out by inset.
    static constexpr Pair pairs[] {
        { { 0.5f, 0.5f, 5.0f, 2.0f },  { 0.18f, -2.5f, 7.5f, 1.5f } },   // LED and siren keys
        { { 0.5f, -1.5f, 6.0f, 2.0f }, { 0.15f, -4.0f, 7.5f, 1.5f } },   // pads
        { { 0.8f, 1.0f, 2.0f, 2.0f },  { 0.35f, 2.5f, 2.0f, 1.5f } },    // key bodies
        { { 0.45f, 0.5f, 3.0f, 2.0f }, { 0.15f, -2.0f, 5.0f, 1.5f } } }; // key captions

    // The phase comes from the clock at each paint, so the outline moves only while something
    // keeps repainting the control.
    const auto pulse = learnPulse (juce::Time::getMillisecondCounterHiRes());
    const auto colour = learnColour();
    // The enum value is used directly as a row number, so the order of LearnOutline's enumerators
    // must match the rows above.
    const auto& pair = pairs[(size_t) variant];

    for (const auto& o : { pair.first, pair.second })
    {
        // A negative inset enlarges the rectangle: -2.5 on a 40 by 20 control starts at -2.5 and
        // measures 45 by 25. The lower bound of zero keeps a positive inset from giving a tiny
        // control a negative size.
        const juce::Rectangle<float> r (o.inset, o.inset,
                                        juce::jmax (0.0f, w - 2.0f * o.inset),
                                        juce::jmax (0.0f, h - 2.0f * o.inset));
        // The row's alpha is scaled by the pulse. For the 0.8 row the byte runs from about 20 (0.8
        // × 0.10) to 163 (0.8 × 0.80).
        g.setColour (colour.withAlpha (alphaByte (o.alpha * pulse)));
        g.drawRoundedRectangle (r, o.corner, o.thickness);
    }
}

//==============================================================================
juce::Typeface::Ptr HalvaneLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // A null face means there is no embedded match, and the framework then resolves the font in
    // its usual way.
    if (auto face = vxm::look::embeddedTypefaceFor (font))
        return face;
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

// The kerning is a proportion of the font height, so 0.1 at height 12 adds about 1.2 units after
// each character and scales with the text.
juce::Font HalvaneLookAndFeel::captionFont (float height, float kerning)
{
    juce::Font font ("Helvetica Neue", height, juce::Font::bold);
    font.setExtraKerningFactor (kerning);
    return font;
}

// Passing false keeps the search from climbing to parent components. A colour set on the component
// is returned first, otherwise the one from the look-and-feel it uses, so a result does not prove
// that the component set it.
juce::Colour HalvaneLookAndFeel::ownColour (const juce::Component& c, int colourId) const
{
    return c.findColour (colourId, false);
}

// Tells an override apart by comparing with this look-and-feel's own value, which is meaningful
// when the component uses this look-and-feel. An override equal to the theme's colour, or a fully
// transparent one, counts as none.
bool HalvaneLookAndFeel::overridesColour (const juce::Component& c, int colourId) const
{
    const auto own = ownColour (c, colourId);
    return own != findColour (colourId) && own.getAlpha() != 0;
}
