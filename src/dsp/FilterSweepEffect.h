#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>

// Morphing low-pass / high-pass sweep of a deck; also the reverb's return filter.
// Minimal form: passes audio through until the sweep is built.
class FilterSweepEffect
{
public:
    std::atomic<float> cutoffHz { 20000.0f };
    std::atomic<float> q { 0.707f };
    std::atomic<bool> enabled { false };
    std::atomic<bool> highpass { false };
    std::atomic<bool> coeffsDirty { false };
    std::atomic<bool> resetState { false };
    std::atomic<float> targetCutoff { 20000.0f };
    std::atomic<float> targetQ { 0.707f };

    void prepare (const juce::dsp::ProcessSpec& spec) { sampleRate = spec.sampleRate; }
    void process (juce::dsp::AudioBlock<float>) noexcept {}

private:
    double sampleRate = 44100.0;
};
