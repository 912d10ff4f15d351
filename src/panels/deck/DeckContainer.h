#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PlayerPanel;

// Holds the two deck panels: side by side, or deck 1 alone filling the
// container. The main component owns the decks and sets singleDeck.
class DeckContainer : public juce::Component
{
public:
    DeckContainer (PlayerPanel* deck1, PlayerPanel* deck2);

    void paint (juce::Graphics&) override;
    void resized() override;

    PlayerPanel* const deck1;
    PlayerPanel* const deck2;
    bool singleDeck = false;
    // What the decks need to be drawn whole: their own smallest height and the margins.
    static int smallestHeight();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeckContainer)
};
