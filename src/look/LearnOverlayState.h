#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// What MIDI learn and key assign are doing right now. The shell writes it, the
// look-and-feel reads it while painting; message thread only.
struct LearnOverlayState
{
    using MappedTest = std::function<bool (const juce::Component*)>;

    static inline bool midiLearnActive = false;
    static inline bool keyAssignActive = false;

    // The control clicked in a learn mode, waiting for its message or key.
    // A safe pointer, so a control deleted meanwhile simply reads as none.
    static inline juce::Component::SafePointer<juce::Component> pickedComponent;

    // Whether the parameter a control stands for already has a MIDI mapping /
    // a key assignment; empty until the shell fills them.
    static inline MappedTest isMidiMapped;
    static inline MappedTest isKeyMapped;

    static bool anyLearnActive() noexcept { return midiLearnActive || keyAssignActive; }
};
