#pragma once

// The look attributes of the settings file: theme, custom palette, knob rings
// and waveform colour.
namespace vxm::settings
{
// At start, once our look-and-feel is the framework default: applies the
// stored theme (with its custom palette) and the look switches. An unusable
// settings file gives theme 0 and leaves the switches alone.
void restoreLook();

// Stores a theme the THEME menu or the colour editor chose ("uiTheme"; for the
// custom theme also "customPalette" from the custom palette). Themes that are
// never stored return false and write nothing.
bool storeTheme (int themeId);

// Stores the current knob-ring switch.
bool storeKnobRingAmber();

// Stores the waveform mode and its single colour.
bool storeWaveformColour();
} // namespace vxm::settings
