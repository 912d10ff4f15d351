#pragma once

#include "dsp/DelayProcessor.h"
#include "look/KnobComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

// The five knobs of the vinyl stop / rewind delay, in a call-out. It keeps no
// state: each opening reads the processor, and each knob writes it at once.
class VinylDelayPopup : public juce::Component
{
public:
    static constexpr int width = 520, height = 120;

    // RATE ms, FEEDBACK, WET, TONE, OUTPUT.
    static constexpr int numKnobs = 5;

    explicit VinylDelayPopup (DelayProcessor&);
    ~VinylDelayPopup() override;

    // Opens a fresh popup in a call-out whose arrow points at anchor (the
    // button whose menu asked for it); the call-out owns the popup.
    static void launch (DelayProcessor&, juce::Component& anchor);

    // The open popup, when a call-out holds one.
    static VinylDelayPopup* findOpen();

    void resized() override;

    std::array<std::unique_ptr<KnobComponent>, numKnobs> knobs;
    juce::Label titleLabel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VinylDelayPopup)
};
