#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>

// Master EQ: 8-band parametric and 31-band graphic. Minimal form: passes audio.
class EQProcessor
{
public:
    std::atomic<bool> enabled { true };

    void prepare (double newSampleRate) { sampleRate = newSampleRate; }
    void applyPendingCoefficients (bool /*wait*/) noexcept {}
    void process (float* const* /*channels*/, int /*numChannels*/, int /*startSample*/, int /*numSamples*/) noexcept {}

private:
    double sampleRate = 44100.0;
};
