#pragma once

#include "look/DrawStylePanel.h"

#include <memory>

// Opens the colour editor over its owner and closes it again; on DONE it saves
// the custom theme and closes the editor once the button's click has returned.
// The main component holds one and calls toggle() from "Draw Style... (Custom)".
class DrawStyleHost
{
public:
    explicit DrawStyleHost (juce::Component& owner);
    ~DrawStyleHost();

    // Opens the editor, centred at 520 x 620, or closes it without saving.
    void toggle();

    bool isOpen() const noexcept { return panel != nullptr; }
    DrawStylePanel* getPanel() const noexcept { return panel.get(); }

    // Gives every "dots" slider under c the palette's knob ring colour.
    static void recolourDotsSliders (juce::Component* c);

private:
    void changed();
    void done();

    juce::Component& owner;
    std::unique_ptr<DrawStylePanel> panel;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DrawStyleHost)
    JUCE_DECLARE_NON_COPYABLE (DrawStyleHost)
};
