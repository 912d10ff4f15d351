#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

// What every sample pad shows alike, in the deck and in the pad bank.
namespace vxm::pads
{
// An empty pad's caption.
inline constexpr const char* emptyCaption = "---";

// A playing pad's glow, 0..1, on the wall clock so all pads pulse together.
inline float pulseNow()
{
    return (float) std::sin (juce::Time::getMillisecondCounterHiRes() * 0.011) * 0.5f + 0.5f;
}
} // namespace vxm::pads
