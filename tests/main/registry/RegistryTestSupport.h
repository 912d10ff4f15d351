#pragma once

#include "panels/deck/DeckTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

// Takes one of the main component's panels out of reach for as long as it
// lives, then puts it back; the panel itself stays alive meanwhile. Pump no
// messages while it is out: the rest of the window expects its panels.
class RegistryPanelAbsence
{
public:
    enum Panel
    {
        deck1,
        deck2,
        crossover,
        eq
    };

    RegistryPanelAbsence (MainComponent& m, Panel p) : main (m), which (p)
    {
        switch (which)
        {
            case deck1: heldDeck = std::move (main.deck1Panel); break;
            case deck2: heldDeck = std::move (main.deck2Panel); break;
            case crossover: heldCrossover = std::move (main.crossoverPanel); break;
            case eq: heldEq = std::move (main.eqPanel); break;
        }
    }

    ~RegistryPanelAbsence()
    {
        switch (which)
        {
            case deck1: main.deck1Panel = std::move (heldDeck); break;
            case deck2: main.deck2Panel = std::move (heldDeck); break;
            case crossover: main.crossoverPanel = std::move (heldCrossover); break;
            case eq: main.eqPanel = std::move (heldEq); break;
        }
    }

    RegistryPanelAbsence (const RegistryPanelAbsence&) = delete;
    RegistryPanelAbsence& operator= (const RegistryPanelAbsence&) = delete;

private:
    MainComponent& main;
    Panel which;
    std::unique_ptr<PlayerPanel> heldDeck;
    std::unique_ptr<CrossoverPanel> heldCrossover;
    std::unique_ptr<EQPanel> heldEq;
};

// Takes panels away from a main component, as a row may find them missing.
struct RegistryPanelAccess
{
    static void dropSirenPanel (MainComponent& m) { m.sirenPanel.reset(); }
    static void dropDelayPanel (MainComponent& m) { m.delayPanel.reset(); }
    static void dropReverbPanel (MainComponent& m) { m.reverbPanel.reset(); }
};

namespace vxm::test
{
// The main component without a window, its registry driven by identifier.
class RegistryFixture : public MainFixture
{
protected:
    MidiMapper& mapper() { return main->getMidiMapper(); }
    const MidiMapper::ParamEntry& entry (const juce::String& id) { return mapper().params.at (id); }
    void set (const juce::String& id, float x) { entry (id).setter (x); }
    float get (const juce::String& id) { return entry (id).getter(); }
    // Lets handlers posted by the rows run.
    static void turn() { pumpMessages (30); }

    // A tone loaded on a deck at once, without starting it.
    bool loadNow (int deck, const juce::String& name, double seconds = 4.0)
    {
        return engine().deckPlayer (deck).loadFile (tone (name, 330.0, seconds));
    }
    const MidiMapper::ParamEntry& row (const juce::String& id) { return entry (id); }

    SirenPanel& siren() { return *main->getSirenPanel(); }
    DubSirenSynth& synth() { return engine().siren; }
    DelayPanel& delayPanel() { return *main->getDelayPanel(); }
    DelayProcessor& delay() { return engine().mainDelay; }
    ReverbPanel& reverbPanel() { return *main->getReverbPanel(); }
    ReverbProcessor& reverb() { return engine().reverb; }

    // The engine's callback for about the given time.
    void pump (double seconds) { renderPeak (seconds); }
};
} // namespace vxm::test
