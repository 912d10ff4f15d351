#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>

// Spin-back rewind of one deck: plays the last 30 s backwards.
// Minimal form: the capture ring that the engine writes every block.
class SpinRewindEffect
{
public:
    juce::AudioBuffer<float> ring;
    int ringLength = 0;
    int writePos = 0;
    std::atomic<int> state { 0 };
    std::atomic<bool> released { false };
    std::atomic<bool> finished { false };

    void prepare (double newSampleRate)
    {
        sampleRate = newSampleRate;
        ringLength = juce::jmax (1, (int) (30.0 * newSampleRate));
        ring.setSize (2, ringLength);
        ring.clear();
        writePos = 0;
        state.store (0);
    }

    // Writes a block of the deck's output into the ring (up to two channels);
    // with no channels only the position advances.
    void capture (const float* const* channels, int numChannels, int numSamples) noexcept
    {
        if (ringLength <= 0)
            return;
        const int chans = juce::jmin (numChannels, 2);
        for (int ch = 0; ch < chans; ++ch)
        {
            int pos = writePos;
            int done = 0;
            while (done < numSamples)
            {
                const int chunk = juce::jmin (numSamples - done, ringLength - pos);
                ring.copyFrom (ch, pos, channels[ch] + done, chunk);
                done += chunk;
                pos = (pos + chunk) % ringLength;
            }
        }
        writePos = (int) ((writePos + (juce::int64) numSamples) % ringLength);
    }

    void start() noexcept {}
    void release() noexcept { released.store (true); }
    void process (juce::dsp::AudioBlock<float>) noexcept {}

private:
    double sampleRate = 44100.0;
};
