#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// Records stereo to 24-bit WAV through a lock-free FIFO and a writer thread.
// Minimal form: never records.
class SessionRecorder
{
public:
    std::atomic<bool> recording { false };
    std::atomic<juce::int64> totalFrames { 0 };
    double sampleRate = 48000.0;

    bool isRecording() const noexcept { return recording.load(); }
    void pushBlock (const float* const* /*channels*/, int /*numSamples*/) noexcept {}
};
