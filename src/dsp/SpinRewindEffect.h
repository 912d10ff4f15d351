#pragma once

#include "dsp/Realtime.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>

// Spin-back of one deck: the engine feeds it the deck signal every block; once
// started it plays the newest audio backwards from eight times normal speed,
// slowing down exponentially until it stands still.
class SpinRewindEffect
{
public:
    juce::AudioBuffer<float> ring;
    std::atomic<int> ringLength { 0 }; // 0 until prepared
    int writePos = 0;
    double readPos = 0.0;
    double speed = 1.0;
    double startSpeed = 8.0;
    double heldDecay = 0.9999;
    double sampleRate = 44100.0;
    std::atomic<bool> released { false };
    std::atomic<int> state { 0 }; // 0 idle, 1 spinning
    std::atomic<bool> finished { false };

    void prepare (double newSampleRate);

    // Audio thread: writes a block of the deck signal into the ring (up to two
    // channels); with no channels only the position advances. A spin-back
    // started since the last block takes its start here, before this block:
    // the deck is held silent from the press on.
    void capture (const float* const* channels, int numChannels, int numSamples) noexcept;

    // Message thread. Returns false when no spin-back can run because the
    // effect has not been prepared yet; true when one runs (or already ran).
    bool start() noexcept;
    void release() noexcept { released.store (true); }

    void process (juce::dsp::AudioBlock<float> block) noexcept;

private:
    void takeStart (int newest) noexcept;

    bool startTaken = false; // audio thread: the running spin-back has its read position
    double releasedDecay = 0.9997;
};
