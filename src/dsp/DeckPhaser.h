#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>

// Eight-stage all-pass phaser of a deck with feedback and a stereo LFO; it
// fades in and out over 40 ms and is bypassed while off.
class DeckPhaser
{
public:
    double sampleRate = 44100.0;
    float lfoPhase = 0.0f;
    float feedback = 0.0f;
    float mix = 0.0f;
    float xState[2][8] {};
    float yState[2][8] {};
    float fbSample[2] {};
    float prevOut[2] {};
    float leakState[2] {};
    std::atomic<bool> on { false };
    std::atomic<bool> hold { false };
    std::atomic<float> rate { 0.2f };

    void prepare (double newSampleRate);
    void process (juce::dsp::AudioBlock<float> block) noexcept;
    // Two decks' phasers side by side in one pass, each sounding exactly as
    // its own process would; a bypassed one is left alone.
    static void processPair (DeckPhaser& a, juce::dsp::AudioBlock<float> blockA, DeckPhaser& b,
                             juce::dsp::AudioBlock<float> blockB) noexcept;
};
