#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

// Plays the cue bus on a second output device. Minimal form: the engine-facing
// hand-over, which drops the block.
class CueOutputManager
{
public:
    std::atomic<float> gain { 0.7f };
    bool open = false;

    void prepareBuffers (int numSamples) { capacity = numSamples; }
    int getCapacity() const noexcept { return capacity; }

    // Audio thread of the main device: hands one block of the cue bus over.
    void pushBlock (const juce::AudioBuffer<float>& /*cue*/, int /*numSamples*/) noexcept {}

private:
    int capacity = 0;
};
