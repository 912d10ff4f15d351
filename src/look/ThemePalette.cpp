/*
 * Gives the palette's named colours an index, so that lookup by key, text output and comparison
 * can loop over them, and maps theme ids to palettes, stored names and menu labels. Two tables
 * carry this: one of member pointers, parallel to ThemePalette::keys, and one of names, indexed by
 * theme id. Both depend on their order, so a new colour or theme has to be put at the same place
 * in each parallel list.
 */
#include "look/ThemePalette.h"

namespace
{
using Member = juce::uint32 ThemePalette::*;

// Entry i must be the field that keys[i] names. A swapped pair still compiles, but toText would
// then write colours under the wrong keys.
constexpr std::array<Member, ThemePalette::numColours> members {
    &ThemePalette::bg, &ThemePalette::panel, &ThemePalette::panel2, &ThemePalette::border,
    &ThemePalette::accent, &ThemePalette::accent2, &ThemePalette::green, &ThemePalette::red,
    &ThemePalette::text, &ThemePalette::textdim, &ThemePalette::knobBase, &ThemePalette::knobRim,
    &ThemePalette::knobRing };

struct ThemeNames
{
    const char* settingsValue;
    const char* settingsMenuLabel;
    const char* themeMenuLabel;
};

// Rows follow UiTheme::Id, since the id is used directly as the index.
constexpr std::array<ThemeNames, UiTheme::numThemes> themeNames { {
    { "Black",      "Dark Gray (Default)",    "Black" },
    { "StudioBlue", "Studio Blue",            "Studio Blue (deep navy)" },
    { "Carbon",     "Carbon",                 "Carbon (pro charcoal)" },
    { "SunsetDub",  "Sunset Dub",             "Sunset Dub (aubergine)" },
    { "",           "Walnut Gold",            "" },
    { "",           "Cream White (light)",    "" },
    { "Custom",     "Draw Style... (Custom)", "" } } };

bool isThemeId (int id) noexcept
{
    return id >= 0 && id < UiTheme::numThemes;
}
} // namespace

int ThemePalette::indexOfKey (const juce::String& key)
{
    for (int i = 0; i < numColours; ++i)
        if (key == keys[(size_t) i])
            return i;
    return -1;
}

juce::uint32& ThemePalette::operator[] (int index) noexcept
{
    // The range is a precondition: jassert checks it in debug builds only.
    jassert (index >= 0 && index < numColours);
    return this->*members[(size_t) index];
}

juce::uint32 ThemePalette::operator[] (int index) const noexcept
{
    jassert (index >= 0 && index < numColours);
    return this->*members[(size_t) index];
}

juce::String ThemePalette::toText() const
{
    juce::String result;
    // toHexString writes no leading zeros, so a colour with alpha below 0x10 comes out shorter
    // than eight digits.
    for (int i = 0; i < numColours; ++i)
        result << keys[(size_t) i] << ':' << juce::String::toHexString ((*this)[i]) << ';';
    return result;
}

bool ThemePalette::operator== (const ThemePalette& other) const noexcept
{
    for (int i = 0; i < numColours; ++i)
        if ((*this)[i] != other[i])
            return false;
    return true;
}

const ThemePalette& UiTheme::palette (int id) noexcept
{
    if (id >= 1 && id <= 5)
        return vxm::look::themePalettes[(size_t) id];
    return vxm::look::themePalettes[0];
}

juce::String UiTheme::settingsValue (int id)
{
    return isThemeId (id) ? juce::String (themeNames[(size_t) id].settingsValue) : juce::String();
}

int UiTheme::fromSettingsValue (const juce::String& value) noexcept
{
    if (value == "StudioBlue") return studioBlue;
    if (value == "Carbon")     return carbon;
    if (value == "SunsetDub")  return sunset;
    if (value == "Custom")     return custom;
    // "Black" has no test of its own and lands here with unknown text. Walnut Gold and Cream White
    // have no case either, so no stored value leads to them.
    return defaultDark;
}

juce::String UiTheme::settingsMenuLabel (int id)
{
    return isThemeId (id) ? juce::String (themeNames[(size_t) id].settingsMenuLabel) : juce::String();
}

juce::String UiTheme::themeMenuLabel (int id)
{
    return isThemeId (id) ? juce::String (themeNames[(size_t) id].themeMenuLabel) : juce::String();
}
