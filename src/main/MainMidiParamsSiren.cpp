#include "main/MainComponent.h"

// Siren rows: voice, modulation, echo, engine, gestures, presets and slots.

void MainComponent::registerSirenMidiParams()
{
    juce::Component::SafePointer<MainComponent> safe (this);
    auto& mapper = midiMapper;

    mapper.registerParam ("siren_trigger", "Siren Trigger",
        [safe] (float x)
        {
            if (safe != nullptr && safe->sirenPanel != nullptr)
                safe->sirenPanel->handleMidiButton ("siren_trigger", x > 0.5f);
        },
        [safe] { return safe != nullptr && safe->engine.siren.gate.load() ? 1.0f : 0.0f; },
        false, true);
}
