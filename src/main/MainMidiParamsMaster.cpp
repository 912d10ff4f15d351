#include "main/MainComponent.h"

// Master gain and the crossover rows.

void MainComponent::registerMasterMidiParams()
{
    juce::Component::SafePointer<MainComponent> safe (this);
    auto& mapper = midiMapper;

    mapper.registerParam ("master_gain", "Master Gain",
        [safe] (float x)
        {
            if (safe != nullptr)
                safe->engine.masterVolume.store (juce::jlimit (0.0f, 1.0f, x));
        },
        [safe] { return safe == nullptr ? 0.0f : juce::jlimit (0.0f, 1.0f, safe->engine.masterVolume.load()); },
        false, false);
}
