#pragma once

#include "dsp/FilterSweepEffect.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>

// Spring reverb with its input bus, deck sends and return filter.
// Minimal form: the input bus and the fields the engine touches.
class ReverbProcessor
{
public:
    std::atomic<bool> enabled { true };
    std::atomic<bool> deck1SendOn { false }, deck2SendOn { false };
    std::atomic<float> deck1Send { 1.0f }, deck2Send { 1.0f };
    std::atomic<float> returnLevel { 0.0f };

    juce::AudioBuffer<float> inputBus;
    bool hasInput = false;
    FilterSweepEffect returnFilter;

    void prepare (double newSampleRate, int blockSize)
    {
        sampleRate = newSampleRate;
        inputBus.setSize (2, juce::jmax (1, blockSize));
        inputBus.clear();
        hasInput = false;
        returnFilter.prepare ({ newSampleRate, (juce::uint32) juce::jmax (1, blockSize), 2 });
    }

    // Adds source x gain into the input bus; nothing when gain < 0.001 or the
    // block does not fit.
    void addToInput (const juce::AudioBuffer<float>& source, int numSamples, float gain) noexcept
    {
        if (gain < 0.001f || numSamples > inputBus.getNumSamples())
            return;
        const int chans = juce::jmin (source.getNumChannels(), inputBus.getNumChannels());
        for (int ch = 0; ch < chans; ++ch)
            inputBus.addFrom (ch, 0, source, ch, 0, numSamples, gain);
        hasInput = true;
    }

    // The reverb stage: renders the input and adds the filtered return into
    // the master. Minimal form: consumes the input.
    void processStage (float* const* /*channels*/, int /*numChannels*/, int /*startSample*/, int numSamples) noexcept
    {
        if (hasInput)
            inputBus.clear (0, juce::jmin (numSamples, inputBus.getNumSamples()));
        hasInput = false;
    }

private:
    double sampleRate = 44100.0;
};
