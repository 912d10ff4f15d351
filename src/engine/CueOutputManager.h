#pragma once

#include "dsp/Realtime.h"
#include "platform/LostDeviceKeeper.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

// Plays the cue bus on a second output device. The engine's audio thread
// queues each cue block in a ring several blocks deep; the device's thread
// reads it through a resampler that converts between the two rates and
// follows the drift between the two devices' clocks, so neither different
// block sizes nor different rates cause gaps or a wrong pitch.
class CueOutputManager : public juce::AudioIODeviceCallback
{
public:
    CueOutputManager();
    ~CueOutputManager() override;

    // Message thread, from the engine's preparation.
    void prepareEngine (double sampleRate, int blockSize);

    // Message thread: initialises the device manager once (default devices,
    // 0 inputs, 2 outputs; an error is ignored).
    void initialiseOnce();
    // Message thread: the output devices of the current device type.
    juce::StringArray getOutputDeviceNames();
    // Message thread: plays the cue on the named output device, opened at the
    // engine's rate when it offers it. Returns an error text, empty on
    // success; on failure the cue output stays closed.
    juce::String openDevice (const juce::String& outputDeviceName);
    bool isOpen() const noexcept { return open.load(); }

    // Main device's audio thread: queues one block of the cue bus.
    void pushBlock (const juce::AudioBuffer<float>& cue, int numSamples) noexcept;

    // The second device's side.
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    // Sets the device side up for a rate and block length; call only while
    // the device side is not running (audioDeviceAboutToStart does).
    void prepareDevice (double deviceSampleRate, int deviceBlockSize);

    // Frames of engine audio the device side keeps queued once it plays.
    int getTargetFrames() const noexcept;

    bool initialised = false;
    KeepingDeviceManager outputDevices;
    std::atomic<bool> open { false };
    std::atomic<float> gain { 0.8f };

    // Times the device ran dry while playing (a gap), and times a stalled
    // device found the queue far too full and cut it back.
    std::atomic<juce::uint32> underruns { 0 };
    std::atomic<juce::uint32> overruns { 0 };

private:
    static constexpr int ringFrames = 65536;
    static constexpr int holdFrames = 8192;

    int targetFrames (double ratio) const noexcept;
    void restartPlayback() noexcept;
    void startSettling() noexcept;
    void refill() noexcept;

    vxm::SpscRing<float> ring;
    std::atomic<double> engineRate { 44100.0 };
    std::atomic<int> engineBlock { 512 };
    std::atomic<bool> flushRequested { false };

    // Cue device thread only.
    juce::AudioBuffer<float> hold;
    int holdCount = 0;
    double readPos = 1.0;
    bool primed = false;
    double fillAverage = 0.0;
    double setPoint = 0.0;
    double settleSum = 0.0;
    int settleCount = 0;
    int settledFrames = 0;
    double deviceRate = 44100.0;
    int deviceBlock = 512;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueOutputManager)
};
