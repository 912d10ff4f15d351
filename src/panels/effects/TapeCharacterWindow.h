#pragma once

#include "dsp/DelayProcessor.h"
#include "look/KnobComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

// The tape colour of the main delay in a call-out: wow, flutter, drive, the
// head's low-pass and the sample-and-hold wobble. It keeps no state: each
// opening reads the processor, and each knob writes it at once.
class TapeCharacterWindow : public juce::Component
{
public:
    static constexpr int width = 600, height = 220;

    explicit TapeCharacterWindow (DelayProcessor&);
    ~TapeCharacterWindow() override;

    // Opens a fresh window in a call-out pointing at the button; the call-out
    // owns it and deletes it when it closes.
    static void launch (DelayProcessor&, juce::Component& button);

    // The open window, when a call-out holds one.
    static TapeCharacterWindow* findOpen();

    void resized() override;

    // WOW RATE, WOW DEPTH, FLUTTER RATE, FLUTTER DEPTH, DRIVE, HEAD LP, S+H RATE, S+H DEPTH.
    static constexpr int numKnobs = 8;
    std::array<std::unique_ptr<KnobComponent>, numKnobs> knobs;
    juce::Label titleLabel, modulationLabel, saturationLabel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TapeCharacterWindow)
};
