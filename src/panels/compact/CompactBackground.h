#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The compact player's background colour: one process-wide ARGB value,
// chosen apart from the theme and kept as "compactBg" in the settings file.
namespace vxm::compact
{
inline constexpr juce::uint32 defaultBackground = 0xff161616;
inline juce::uint32 compactBackgroundColour = defaultBackground;

struct NamedBackground
{
    int itemId;
    const char* name;
    juce::uint32 argb;
};
inline constexpr NamedBackground namedBackgrounds[] = {
    { 1, "Dark Gray", 0xff161616 },   { 2, "Studio Blue", 0xff0a0f1a }, { 3, "Carbon", 0xff0c0d0f },
    { 4, "Sunset Dub", 0xff120a14 },  { 5, "Walnut Gold", 0xff0f0d0b }, { 6, "Cream White", 0xfff4ecda } };

// The colour a stored "compactBg" text stands for: a signed 32-bit decimal
// read opaque. No number, or one outside 32 bits, gives the default.
juce::uint32 parseStoredBackground (const juce::String& text) noexcept;

// Reads the stored colour into compactBackgroundColour: a settings file
// without the attribute gives the default; no usable file keeps the value.
void loadCompactBackground();

// Writes compactBackgroundColour into the settings file, keeping everything
// else in it. False when the file was not written.
bool saveCompactBackground();
} // namespace vxm::compact
