#pragma once

#include "panels/deck/DeckTestSupport.h"

// Takes panels away from a main component, as a row may find them missing.
struct RegistryPanelAccess
{
    static void dropSirenPanel (MainComponent& m) { m.sirenPanel.reset(); }
    static void dropDelayPanel (MainComponent& m) { m.delayPanel.reset(); }
    static void dropReverbPanel (MainComponent& m) { m.reverbPanel.reset(); }
};

namespace vxm::test
{
// The main component without a window; rows called by identifier.
class RegistryFixture : public MainFixture
{
protected:
    MidiMapper& mapper() { return main->getMidiMapper(); }
    const MidiMapper::ParamEntry& row (const juce::String& id) { return mapper().params.at (id); }
    void set (const juce::String& id, float x) { row (id).setter (x); }
    float get (const juce::String& id) { return row (id).getter(); }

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
