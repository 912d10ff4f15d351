#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>

// Vinyl-style tape stop of one deck: records the deck as it passes and, once
// armed, plays that recording back ever slower until it stands still.
class TapeStopEffect
{
public:
    // Stop times offered to the performer, as speed lost per second.
    static constexpr double slowFactor = 0.5555556;   // 1.8 s
    static constexpr double mediumFactor = 1.1111111; // 0.9 s
    static constexpr double fastFactor = 2.5;         // 0.4 s

    juce::AudioBuffer<float> ring;
    int writePos = 0;
    double readPos = 0.0;
    double speed = 1.0; // audio thread only; changed from outside through requests
    // A setting of the performer's: preparing for a new device keeps it.
    std::atomic<double> speedFactor { mediumFactor };
    double sampleRate = 44100.0;
    std::atomic<bool> stopping { false };
    std::atomic<bool> stopped { false };

    void prepare (double newSampleRate);

    // Message thread: arm a stop (from at least 0.01 of normal speed) or put
    // the effect back to transparent. Both take effect at the next block.
    void arm() noexcept;
    void requestReset() noexcept;

    // Audio thread (or while no audio runs): transparent again at once.
    void reset() noexcept;

    void process (juce::dsp::AudioBlock<float> block) noexcept;

    // Level for a playback speed: silent standing, unchanged at full speed.
    static float gainForSpeed (double speed) noexcept;

private:
    void applyRequests() noexcept;

    enum : int { resetBit = 1, armBit = 2 };
    std::atomic<int> requests { 0 };
    // Ring positions ahead of the write head still to be silenced since the
    // last reset: the head clears one step ahead as it goes, instead of the
    // whole ring (four seconds) in the block that resets it.
    int clearAhead = 0;
};
