#include "main/MainComponent.h"

// Delay and reverb rows.

void MainComponent::registerEffectMidiParams()
{
    juce::Component::SafePointer<MainComponent> safe (this);
    auto& mapper = midiMapper;

    juce::ignoreUnused (safe, mapper);
}
