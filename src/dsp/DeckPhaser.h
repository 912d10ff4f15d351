#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>

// Per-deck phaser. Minimal form: passes audio through.
class DeckPhaser
{
public:
    std::atomic<bool> on { false };
    std::atomic<bool> hold { false };
    std::atomic<float> rate { 0.5f };

    void prepare (double newSampleRate) { sampleRate = newSampleRate; }
    void process (juce::dsp::AudioBlock<float>) noexcept {}

private:
    double sampleRate = 44100.0;
};
