#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class CrossoverPanel;

// The crossover's settings pop-over: the three split frequencies, the band
// rules and the filter quality. It reads the panel once when built and
// reaches it through a safe pointer, so a panel gone meanwhile is left alone.
class CrossoverSettingsContent : public juce::Component
{
public:
    explicit CrossoverSettingsContent (CrossoverPanel&);
    ~CrossoverSettingsContent() override;

    juce::Component::SafePointer<CrossoverPanel> panel;

    juce::Label title, rulesTitle, qualityTitle, footer;
    std::array<juce::Label, 3> splitTitles, splitEditors, splitHints;
    juce::TextButton exclusiveButton { "EXCLUSIVE SOLO" }, linkButton { "LINK ADJACENT" },
        firButton { "LINEAR PHASE (FIR)" }, iirButton { "STANDARD (IIR LR4)" };

    static constexpr int width = 420, height = 296;
    static constexpr int qualityRadioGroup = 7654;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CrossoverSettingsContent)
};
