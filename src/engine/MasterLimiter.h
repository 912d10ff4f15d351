#pragma once

#include <atomic>

// Stereo-linked look-ahead brick-wall limiter. Minimal form: passes audio.
class MasterLimiter
{
public:
    std::atomic<float> ceiling { 0.98f };
    std::atomic<bool> enabled { true };
    std::atomic<float> gainReduction { 0.0f };
    std::atomic<float> inputPeak { 0.0f };
    std::atomic<float> outputPeak { 0.0f };

    void prepare (double newSampleRate) { sampleRate = newSampleRate; }
    void process (float* /*left*/, float* /*right*/, int /*numSamples*/) noexcept {}

private:
    double sampleRate = 44100.0;
};
