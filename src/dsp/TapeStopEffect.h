#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>

// Vinyl-style tape stop of one deck. Minimal form: fields only.
class TapeStopEffect
{
public:
    std::atomic<float> speed { 1.0f };
    std::atomic<float> speedFactor { 1.1111111f };
    std::atomic<bool> stopping { false };
    std::atomic<bool> starting { false };
    std::atomic<bool> stopped { false };

    void prepare (double newSampleRate) { sampleRate = newSampleRate; }
    void reset() noexcept
    {
        speed.store (1.0f);
        stopping.store (false);
        stopped.store (false);
    }
    void process (juce::dsp::AudioBlock<float>) noexcept {}

private:
    double sampleRate = 44100.0;
};
