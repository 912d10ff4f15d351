#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>

// The eight sample pads. Minimal form: no pad ever plays.
class SamplePlayer
{
public:
    static constexpr int numPads = 8;

    void setSampleRate (double newSampleRate) { sampleRate = newSampleRate; }
    bool anyPlaying() const noexcept { return false; }
    void renderBlock (juce::AudioBuffer<float>& bus, int numSamples) noexcept { bus.clear (0, numSamples); }

private:
    double sampleRate = 44100.0;
};
