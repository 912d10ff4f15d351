#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

// Stereo-linked look-ahead peak limiter, the last gain stage of the master.
// The signal leaves it 3 ms late; no output sample exceeds the ceiling.
class MasterLimiter
{
public:
    MasterLimiter() = default;

    // Callback stopped: sizes every line for the rate and starts from unity.
    void prepare (double newSampleRate);

    // Audio thread: limits in place; right is null for a mono output.
    void process (float* left, float* right, int numSamples) noexcept;

    // Message thread writers.
    void setAttackMs (float ms) noexcept { attackMs.store (juce::jlimit (0.1f, 50.0f, ms)); }
    void setReleaseMs (float ms) noexcept;

    int getLookahead() const noexcept { return lookahead; }
    int getWindow() const noexcept { return window; }

    std::atomic<float> ceiling { 0.977f };
    std::atomic<bool> enabled { true };
    std::atomic<float> attackMs { 0.5f };
    std::atomic<float> releaseMs { 100.0f };
    std::atomic<float> releaseCoef { 0.999f };

    // Meters of the last block.
    std::atomic<float> gainReduction { 0.0f };
    std::atomic<float> inputPeak { 0.0f };
    std::atomic<float> outputPeak { 0.0f };

private:
    double sampleRate = 44100.0;
    int lookahead = 0;
    int writePos = 0;
    int window = 0;
    double windowSum = 0.0;
    double envelope = 1.0;
    int minHead = 0;
    int minCount = 0;
    juce::int64 sampleCounter = 0;

    std::vector<float> delayLeft, delayRight;
    std::vector<float> gainRing;
    std::vector<float> minValues;
    std::vector<juce::int64> minIndices;

    JUCE_DECLARE_NON_COPYABLE (MasterLimiter)
};
