#include "main/MainComponent.h"

// EQ, limiter, mic, sample pad, playlist and view rows.

void MainComponent::registerMixerMidiParams()
{
    juce::Component::SafePointer<MainComponent> safe (this);
    auto& mapper = midiMapper;

    juce::ignoreUnused (safe, mapper);
}
