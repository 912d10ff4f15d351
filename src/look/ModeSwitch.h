#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vxm
{
// Where the parts of a mode switch of width x height lie.
struct ModeSwitchGeometry
{
    float capH, avail, bodyH, r, knobR, led, gap, side, slotW, bodyX, bodyY, bodyRight, cy, leverX;
};
ModeSwitchGeometry modeSwitchGeometry (bool syncSelected, float width, float height) noexcept;

// A small hardware toggle: "MS" and "SYNC" captions on top, a dark slot with
// a metal lever at the left (ms) or right (sync) end and an LED at each end,
// lit on the selected side. Small sizes keep minimum parts and may draw past
// the bounds.
void drawModeSwitch (juce::Graphics&, bool syncSelected, float width, float height);

// One LED of the switch, centred on (cx, cy).
void drawSwitchLed (juce::Graphics&, bool lit, float cx, float cy, float radius);
} // namespace vxm
