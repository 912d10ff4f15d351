#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>

// Captures the microphone and line inputs from their own input device.
// Minimal form: never has data.
class InputCaptureManager
{
public:
    std::function<void (bool)> onRunning;
    std::function<void()> onEvent;

    std::atomic<double> sampleRate { 0.0 };
    std::atomic<bool> newData { false };

    void prepareBuffers (int numSamples) { capacity = numSamples; }
    bool readChannel (int /*channel*/, float* /*destination*/, int /*numSamples*/) noexcept { return false; }

private:
    int capacity = 0;
};
