#pragma once

#include "engine/AudioEngine.h"
#include "support/Fixtures.h"

#include <memory>

// Offline render harness: an engine on the heap, prepared at a rate and block
// size, with blocks pulled through getNextAudioBlock and no device.
namespace vxm::test
{
class EngineHarness
{
public:
    EngineHarness (double sampleRate = 48000.0, int blockSize = 256, int numChannels = 2)
        : engine (std::make_unique<AudioEngine>()), rate (sampleRate), block (blockSize), output (numChannels, 0)
    {
        // Sized through setSize so that later shrinking and regrowing to the
        // block size reuses this memory (the constructor reserves less).
        output.setSize (numChannels, blockSize);
        engine->prepareToPlay (blockSize, sampleRate);
    }

    AudioEngine& operator*() noexcept { return *engine; }
    AudioEngine* operator->() noexcept { return engine.get(); }

    void prepare (double sampleRate, int blockSize)
    {
        rate = sampleRate;
        block = blockSize;
        output.setSize (output.getNumChannels(), blockSize);
        engine->prepareToPlay (blockSize, sampleRate);
    }

    // Renders one block of the prepared size (or numSamples) and returns it.
    const juce::AudioBuffer<float>& renderBlock (int numSamples = -1)
    {
        const int n = numSamples < 0 ? block : numSamples;
        output.setSize (output.getNumChannels(), n, false, false, true);
        output.clear();
        engine->getNextAudioBlock (juce::AudioSourceChannelInfo (&output, 0, n));
        return output;
    }

    // Renders numSamples in blocks of the prepared size into one buffer.
    juce::AudioBuffer<float> render (int numSamples)
    {
        juce::AudioBuffer<float> all (output.getNumChannels(), numSamples);
        int done = 0;
        while (done < numSamples)
        {
            const int n = juce::jmin (block, numSamples - done);
            const auto& b = renderBlock (n);
            for (int ch = 0; ch < all.getNumChannels(); ++ch)
                all.copyFrom (ch, done, b, ch, 0, n);
            done += n;
        }
        return all;
    }

    double sampleRate() const noexcept { return rate; }
    int blockSize() const noexcept { return block; }

private:
    std::unique_ptr<AudioEngine> engine;
    double rate;
    int block;
    juce::AudioBuffer<float> output;
};
// Writes audio to a file in folder, loads it on deck 1 and starts it;
// false when the file cannot be written or loaded.
inline bool playOnDeck1 (EngineHarness& h, const TempFolder& folder, const juce::AudioBuffer<float>& audio)
{
    const auto track = folder.file ("track.wav");
    if (! writeAudioFile (track, audio, h.sampleRate()) || ! h->deck1Player.loadFile (track))
        return false;
    h->deck1Player.play();
    return true;
}
} // namespace vxm::test
