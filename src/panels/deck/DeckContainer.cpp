/*
 * Places two decks in a framed box and, through singleDeck, picks both the layout in resized and
 * the tint in paint, so whoever changes that flag must call resized and repaint, as setting it
 * does neither.
 */
#include "panels/deck/DeckContainer.h"

#include "look/ThemePalette.h"
#include "panels/deck/PlayerPanel.h"

DeckContainer::DeckContainer (PlayerPanel* first, PlayerPanel* second)
    : deck1 (first), deck2 (second)
{
    addAndMakeVisible (deck1);
    addAndMakeVisible (deck2);
}

int DeckContainer::smallestHeight()
{
    return PlayerPanel::smallestHeight + 8;
}

void DeckContainer::resized()
{
    const int w = getWidth(), h = getHeight();
    const int hw = juce::jmax (w - 8, 0), hh = juce::jmax (h - 8, 0);

    if (singleDeck)
    {
        deck1->setBounds (4, 4, hw, hh);
        deck2->setVisible (false);   // keeps its old bounds
        return;
    }

    deck2->setVisible (true);
    // At w = 208, deck 1 spans 4 to 101 and deck 2 spans 107 to 204: a 6 px gap and 4 px margins.
    // The jmax calls stop widths going negative.
    const int half = hw / 2;
    deck1->setBounds (4, 4, juce::jmax (half - 3, 0), hh);
    deck2->setBounds (half + 7, 4, juce::jmax (juce::jmax (w, 8) - half - 11, 0), hh);
}

void DeckContainer::paint (juce::Graphics& g)
{
    const auto& p = vxm::look::palette;
    const float w = (float) getWidth(), h = (float) getHeight();
    if (w < 4.0f || h < 4.0f)
        return;

    g.setColour (juce::Colour (p.panel2));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 8.0f);

    if (! singleDeck && h > 16.0f)
    {
        g.setColour (juce::Colour (0x06ffffff));
        g.fillRect (w / 2.0f + 1.0f, 4.0f, juce::jmax (w / 2.0f - 5.0f, 1.0f), juce::jmax (h - 8.0f, 1.0f));
    }

    g.setColour (juce::Colour (p.border));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 8.0f, 1.5f);
}
