#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

// Internet radio decoder thread with the ring that deck 1 plays.
// Minimal form: the ring and flags; the thread does nothing yet.
class RadioStreamer : public juce::Thread
{
public:
    static constexpr int ringFrames = 2097152;

    RadioStreamer() : juce::Thread ("RadioStream")
    {
        ringLeft.assign ((size_t) ringFrames, 0.0f);
        ringRight.assign ((size_t) ringFrames, 0.0f);
        ringSize = ringFrames;
    }

    ~RadioStreamer() override { stopThread (5000); }

    juce::String streamUrl, pageUrl, stationName;

    std::atomic<bool> stopRequested { false };
    std::atomic<bool> connected { false };
    std::atomic<bool> failed { false };
    std::atomic<bool> audioStarted { false };
    std::atomic<float> silenceSeconds { 0.0f };
    std::atomic<double> sampleRate { 44100.0 };

    std::vector<float> ringLeft, ringRight;
    int ringSize = 0;
    std::atomic<int> readIndex { 0 };
    std::atomic<int> writeIndex { 0 };

    void run() override {}
};
