#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The thirteen colours every panel paints from, as 32-bit ARGB values
// (juce::Colour converts from them implicitly).
struct ThemePalette
{
    juce::uint32 bg, panel, panel2, border, accent, accent2, green, red,
                 text, textdim, knobBase, knobRim, knobRing;

    static constexpr int numColours = 13;

    // Keys in palette order, as written in the custom-palette text.
    static constexpr std::array<const char*, numColours> keys {
        "bg", "panel", "panel2", "border", "accent", "accent2", "green", "red",
        "text", "textdim", "knobBase", "knobRim", "knobRing" };

    // Index of a key (case-sensitive), or -1.
    static int indexOfKey (const juce::String& key);

    juce::uint32& operator[] (int index) noexcept;
    juce::uint32 operator[] (int index) const noexcept;

    // "bg:ff0d0d0d;panel:ff141414;...;knobRing:ff74cc3e;"
    juce::String toText() const;

    bool operator== (const ThemePalette& other) const noexcept;
    bool operator!= (const ThemePalette& other) const noexcept { return ! operator== (other); }
};

// Theme ids and what goes with them.
struct UiTheme
{
    enum Id : int
    {
        defaultDark = 0,
        studioBlue  = 1,
        carbon      = 2,
        sunset      = 3,
        walnutGold  = 4,
        creamWhite  = 5,
        custom      = 6
    };

    static constexpr int numThemes = 7;

    // The palette a theme id selects; ids outside 1..5 give theme 0 (custom is
    // not a fixed table, so 6 gives theme 0 here as well).
    static const ThemePalette& palette (int id) noexcept;

    // The "uiTheme" settings value: "Black", "StudioBlue", "Carbon", "SunsetDub"
    // or "Custom"; empty for the themes that are never stored.
    static juce::String settingsValue (int id);

    // Settings value to id; anything unknown gives 0.
    static int fromSettingsValue (const juce::String& value) noexcept;

    static juce::String settingsMenuLabel (int id);
    // Empty for the themes the THEME menu does not offer.
    static juce::String themeMenuLabel (int id);
};

namespace vxm::look
{
// What the current palette holds before the first theme is set; no id selects it.
inline constexpr ThemePalette startupPalette {
    0xff111111, 0xff0a0a0a, 0xff121212, 0xff3a3028, 0xffffb41f, 0xffff6b35, 0xff33dd77,
    0xffff3b3b, 0xffe8dcc8, 0xff7a6b58, 0xff1e1810, 0xff4a3e30, 0xff74cc3e };

// Themes 0 to 5 in id order.
inline constexpr std::array<ThemePalette, 6> themePalettes { {
    { 0xff0d0d0d, 0xff141414, 0xff111111, 0xff000000, 0xffffb41f, 0xffff6b35, 0xff33dd77,
      0xffff3b3b, 0xffe8dcc8, 0xff6e6e6e, 0xff161616, 0xff3c3c3c, 0xff74cc3e },
    { 0xff0a0f1a, 0xff131a2a, 0xff1a2238, 0xff2a3854, 0xffffb41f, 0xffff6b35, 0xff33dd77,
      0xffff3b3b, 0xffdde6f0, 0xff6478a0, 0xff0f1828, 0xff3a4e78, 0xff74cc3e },
    { 0xff0c0d0f, 0xff181a1e, 0xff22252b, 0xff3a3e46, 0xffffb41f, 0xffff6b35, 0xff33dd77,
      0xffff3b3b, 0xffe0e2e6, 0xff707480, 0xff15171b, 0xff4a4e58, 0xff74cc3e },
    { 0xff120a14, 0xff1f1018, 0xff2a1620, 0xff4a2838, 0xffffb41f, 0xffff6b35, 0xff33dd77,
      0xffff3b3b, 0xffebd8d0, 0xff8a6068, 0xff1a0e14, 0xff5a3848, 0xff74cc3e },
    { 0xff0f0d0b, 0xff1a1612, 0xff241e18, 0xff3d3028, 0xffffb41f, 0xffff6b35, 0xff33dd77,
      0xffff3b3b, 0xffe8d8b8, 0xff7a6a50, 0xff1a1410, 0xff4a3c28, 0xff74cc3e },
    { 0xfff4ecda, 0xffe8dbbf, 0xffdcceaf, 0xffa68c54, 0xffb0680a, 0xffc84e15, 0xff1f8a40,
      0xffc42a2a, 0xff2a2013, 0xff6e5f42, 0xffbfa877, 0xff7c6a3a, 0xff186808 } } };

// Process-wide look state; message thread only, read at paint time.
inline ThemePalette palette = startupPalette;
inline int currentThemeId = 0;
inline ThemePalette customThemePalette {};
inline bool customPaletteLoaded = false;
inline bool knobRingAmber = false;
inline bool waveformMono = false;
inline juce::uint32 waveformMonoColour = 0xffe08040;

// Knob rings drawn in amber replace the palette's knobRing colour with this.
constexpr juce::uint32 knobRingAmberColour = 0xffd49a1e;

// The single waveform colours the menus offer, in menu order.
struct WaveformColourChoice
{
    const char* name;
    juce::uint32 argb;
};

constexpr std::array<WaveformColourChoice, 6> waveformColourChoices { {
    { "Amber", 0xffe08040 }, { "Green", 0xff40d070 }, { "Cyan", 0xff30c8d8 },
    { "Blue", 0xff5080f0 }, { "Magenta", 0xffd050c0 }, { "White", 0xffe8dcc8 } } };
} // namespace vxm::look
