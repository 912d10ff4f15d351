#pragma once

#include "dsp/Realtime.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

// The engine's microphone and line-input fields. Minimal form: the switches,
// gains and buffers the callback touches.
struct ExternalInputs
{
    juce::String inputDeviceName;
    std::atomic<bool> inputRunning { false };
    std::atomic<bool> micOn { false };
    std::atomic<bool> line1On { false };
    std::atomic<bool> line2On { false };

    bool sessionLoaded = false;

    std::atomic<float> micGain { 1.0f };
    std::atomic<float> line1Gain { 1.0f };
    std::atomic<float> line2Gain { 1.0f };

    vxm::LinearRamp micGainRamp, line1GainRamp, line2GainRamp;

    juce::AudioBuffer<float> micBuffer, micStemBuffer, line1Buffer, line2Buffer;
    juce::AudioBuffer<float> micEchoBuffer;
};
