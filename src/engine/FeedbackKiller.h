#pragma once

#include <atomic>

// Automatic feedback suppression for the microphone. Minimal form: passes audio.
class FeedbackKiller
{
public:
    std::atomic<bool> enabled { false };
    std::atomic<int> mode { 1 };

    void prepare (double newSampleRate) { sampleRate = newSampleRate; }
    float processSample (float x) noexcept { return x; }

private:
    double sampleRate = 44100.0;
};
