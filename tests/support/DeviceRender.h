#pragma once

#include "engine/AudioEngine.h"

#include <functional>
#include <memory>

// Renders the engine as the output device does: the engine's own source
// player, prepared for a rate and a block length, hands the engine one whole
// device buffer per callback. (The offline harness renders into a buffer of
// its own; this is the path the program takes on stage.)
namespace vxm::test
{
class DeviceRender
{
public:
    DeviceRender (double sampleRate, int blockSize, int numChannels = 2)
        : audio (std::make_unique<AudioEngine>()), rate (sampleRate), block (blockSize), device (numChannels, blockSize)
    {
        audio->sourcePlayer.setSource (audio.get());
        audio->sourcePlayer.prepareToPlay (sampleRate, blockSize);
    }

    ~DeviceRender() { audio->sourcePlayer.setSource (nullptr); }

    AudioEngine& engine() noexcept { return *audio; }
    AudioEngine* operator->() noexcept { return audio.get(); }
    double sampleRate() const noexcept { return rate; }
    int blockSize() const noexcept { return block; }

    // Called before every callback (an input device delivering, the radio
    // thread filling its ring).
    std::function<void (int numSamples)> beforeCallback;

    // One device callback; returns the device's channels as the engine left them.
    const juce::AudioBuffer<float>& callback()
    {
        if (beforeCallback)
            beforeCallback (block);
        float* outputs[8] {};
        const int chans = juce::jmin (8, device.getNumChannels());
        for (int ch = 0; ch < chans; ++ch)
        {
            outputs[ch] = device.getWritePointer (ch);
            // What the device held from its last period.
            juce::FloatVectorOperations::fill (outputs[ch], 0.25f, block);
        }
        audio->sourcePlayer.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, chans, block, {});
        return device;
    }

    // Whole callbacks covering at least numSamples, in one buffer.
    juce::AudioBuffer<float> render (int numSamples)
    {
        const int callbacks = (juce::jmax (0, numSamples) + block - 1) / block;
        juce::AudioBuffer<float> all (device.getNumChannels(), callbacks * block);
        for (int k = 0; k < callbacks; ++k)
        {
            const auto& b = callback();
            for (int ch = 0; ch < all.getNumChannels(); ++ch)
                all.copyFrom (ch, k * block, b, ch, 0, block);
        }
        return all;
    }

    juce::AudioBuffer<float> renderSeconds (double seconds) { return render ((int) (seconds * rate)); }

private:
    std::unique_ptr<AudioEngine> audio;
    double rate;
    int block;
    juce::AudioBuffer<float> device;
};
} // namespace vxm::test
