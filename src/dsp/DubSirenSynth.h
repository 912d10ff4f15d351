#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

// The dub siren's parameter block and voice. Minimal form: silent.
class DubSirenSynth
{
public:
    std::atomic<bool> gate { false };
    float envelope = 0.0f;

    void prepare (double newSampleRate) { sampleRate = newSampleRate; }
    bool isSounding() const noexcept { return gate.load() || envelope > 0.00001f; }
    void renderBlock (juce::AudioBuffer<float>& bus, int numSamples) noexcept { bus.clear (0, numSamples); }

private:
    double sampleRate = 44100.0;
};
