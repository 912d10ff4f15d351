#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace vxm::test
{
// What every stand-in device shares: it opens without hardware, runs no
// thread of its own, and starts and stops its callback as a real one does.
// Subclasses give the channels, rates and the open itself.
class FakeAudioDevice : public juce::AudioIODevice
{
public:
    using juce::AudioIODevice::AudioIODevice;

    void close() override
    {
        stop();
        opened = false;
    }
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* cb) override
    {
        if (cb != nullptr)
            cb->audioDeviceAboutToStart (this);
        callback = cb;
    }
    void stop() override
    {
        if (auto* cb = callback)
        {
            callback = nullptr;
            cb->audioDeviceStopped();
        }
    }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getDefaultBufferSize() override { return 512; }
    int getCurrentBufferSizeSamples() override { return block; }
    double getCurrentSampleRate() override { return currentRate; }
    int getCurrentBitDepth() override { return 32; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

protected:
    double currentRate = 48000.0;
    int block = 512;
    bool opened = false;
    juce::AudioIODeviceCallback* callback = nullptr;
};
} // namespace vxm::test
