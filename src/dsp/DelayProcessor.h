#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>

// Tape delay; the engine runs four (main, vinyl stop, siren echo, mic echo).
// Minimal form: the fields the engine and panels touch; no echo yet.
class DelayProcessor
{
public:
    std::atomic<float> meter { 0.0f };
    std::atomic<float> delayMs { 375.0f };
    std::atomic<float> feedback { 0.31f };
    std::atomic<float> feedbackGlide { 0.05f };
    std::atomic<float> mix { 1.0f };
    std::atomic<float> damp { 0.0f };
    std::atomic<bool> bandLow { false }, bandMid { true }, bandTop { true };
    std::atomic<bool> send1 { false }, send2 { false };
    std::atomic<float> send1Level { 1.0f }, send2Level { 1.0f };
    std::atomic<bool> enabled { true };
    std::atomic<float> output { 1.0f };

    void prepare (double newSampleRate) { sampleRate = newSampleRate; }
    void processInput (juce::dsp::AudioBlock<float>, bool /*filtered*/, float /*level*/) noexcept {}
    void process (juce::dsp::AudioBlock<float>) noexcept {}

    void setTime (float ms) { delayMs.store (juce::jlimit (1.0f, 2000.0f, ms)); }
    void setFeedback (float f)
    {
        feedback.store (juce::jlimit (0.0f, 1.15f, f));
        feedbackGlide.store (0.05f);
    }
    void updateBandFilter() {}

    // The siren and microphone echoes follow the main delay's tape character.
    void takeTapeCharacterFrom (const DelayProcessor&) noexcept {}

private:
    double sampleRate = 44100.0;
};
