#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

// Four-band master crossover with kills and solos. Minimal form: passes audio.
class CrossoverProcessor
{
public:
    std::array<std::atomic<bool>, 4> bandKill {};
    std::array<std::atomic<bool>, 4> bandSolo {};
    std::array<std::atomic<float>, 4> bandLevel {};

    void prepare (double newSampleRate, int /*blockSize*/) { sampleRate = newSampleRate; }
    void process (float* const* /*channels*/, int /*numChannels*/, int /*startSample*/, int /*numSamples*/) noexcept {}

    bool allBandsKilled() const noexcept
    {
        for (auto& k : bandKill)
            if (! k.load())
                return false;
        return true;
    }

private:
    double sampleRate = 44100.0;
};
