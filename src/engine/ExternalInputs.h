#pragma once

#include "dsp/Realtime.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

// The engine's microphone and line-input fields. The input panel, the MIDI
// registry and the session reader write the atomics; the callback reads each
// once per block.
struct ExternalInputs
{
    // Normalised second-order coefficients b0, b1, b2, a1, a2.
    using HighPassCoefficients = std::array<float, 5>;

    // Butterworth high-pass at hz for the microphone.
    static HighPassCoefficients designHighPass (float hz, double sampleRate) noexcept
    {
        const float A = std::tan (3.1415927f * hz / (float) sampleRate);
        const float B = 1.0f / (1.0f + 1.4142135f * A + A * A);
        return { B, -2.0f * B, B, 2.0f * B * (A * A - 1.0f), B * (1.0f - 1.4142135f * A + A * A) };
    }

    juce::String inputDeviceName; // message thread only
    std::atomic<bool> inputRunning { false };
    std::atomic<bool> micOn { false };
    std::atomic<bool> line1On { false };
    std::atomic<bool> line2On { false };

    std::atomic<float> gateThreshold { 0.02f };
    std::atomic<bool> gateOn { false };
    bool sessionLoaded = false;
    float gateEnvelope = 0.0f; // audio thread only
    std::atomic<bool> hpfOn { false };
    std::atomic<float> hpfHz { 120.0f };
    // New high-pass coefficients waiting for the audio thread, which takes
    // them only when it wins the flag at its first try.
    vxm::TryOnceHandOver<HighPassCoefficients> hpfPending;
    // The microphone's high-pass: the coefficients object the callback reads
    // (copied into, never replaced, while it runs) and the filter's state,
    // which the callback may hand to the feedback killer's pass.
    struct HighPass
    {
        juce::dsp::IIR::Coefficients<float>::Ptr coefficients;
        float z1 = 0.0f, z2 = 0.0f;
        void reset() noexcept { z1 = z2 = 0.0f; }
    };
    HighPass micHighPass;
    std::atomic<float> micGain { 1.0f };
    std::atomic<float> line1Gain { 1.0f };
    std::atomic<bool> micMute { false };
    std::atomic<float> micDelaySend { 0.0f };
    std::atomic<float> micReverbSend { 0.0f };
    std::atomic<bool> micDelaySendOn { false };
    std::atomic<bool> micReverbSendOn { false };
    std::atomic<float> micLevel { 0.0f };
    std::atomic<float> line1Level { 0.0f }, line1LevelLeft { 0.0f }, line1LevelRight { 0.0f };
    std::atomic<float> line2Gain { 1.0f };
    std::atomic<float> line2Level { 0.0f }, line2LevelLeft { 0.0f }, line2LevelRight { 0.0f };
    // Capture channels, 0-based; anything outside the device reads silence.
    std::atomic<int> line1LeftChannel { 0 }, line1RightChannel { 1 };
    std::atomic<int> micChannel { 0 };
    std::atomic<int> line2LeftChannel { 2 }, line2RightChannel { 3 };

    vxm::LinearRamp micGainRamp, micDelaySendRamp, micReverbSendRamp, line1GainRamp, line2GainRamp;

    juce::AudioBuffer<float> micBuffer, micStemBuffer, line1Buffer, line2Buffer;
    juce::AudioBuffer<float> micEchoBuffer;

    // Which inputs this block processes (audio thread only).
    bool micActive = false, line1Active = false, line2Active = false;
};
