#pragma once

#include "dsp/Realtime.h"
#include "platform/LostDeviceKeeper.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

// Captures the microphone and line inputs from their own input device, which
// may run on another clock, block size and sample rate than the main output.
// The device callback queues frames in a ring; once per engine block the
// engine pulls exactly one block from it, resampled to the engine's rate and
// gently sped up or slowed down to hold the ring's fill, so no block is
// repeated or skipped.
class InputCaptureManager : public juce::AudioIODeviceCallback
{
public:
    static constexpr int numCaptureChannels = 8;
    static constexpr int ringFrames = 32768;
    static constexpr int stagingFrames = 16384;

    InputCaptureManager();
    ~InputCaptureManager() override;

    std::function<void (bool)> onRunning; // told whether an open succeeded
    std::function<void()> onEvent;        // microphone access was refused

    juce::String deviceName;
    KeepingDeviceManager captureDeviceManager;
    // The device is open with this manager as its callback. Written on the
    // message thread, read by the engine's audio thread.
    std::atomic<bool> isOpen { false };
    bool initialised = false;
    // The engine's sample rate (0 = let the device choose).
    std::atomic<double> sampleRate { 0.0 };

    //==========================================================================
    // Message thread.
    bool startDevice (const juce::String& name);
    bool openDevice (const juce::String& name);
    // Detaches and closes the device and forgets an open still waiting for
    // the performer's permission.
    void closeDevice();
    juce::StringArray getInputDeviceNames();

    // Engine preparation: the largest block the engine pulls is numSamples / 4.
    void prepareBuffers (int numSamples);

    //==========================================================================
    // Engine audio thread.
    // Takes the next numSamples frames at the engine's rate. Returns the
    // number ready to read: numSamples, or 0 while nothing flows.
    int pullBlock (int numSamples) noexcept;
    // Copies channel of the pulled block into destination and zeroes the rest
    // of numSamples. False without data (destination untouched) or for a
    // channel outside 0..7 (destination zeroed).
    bool readChannel (int channel, float* destination, int numSamples) noexcept;
    bool hasNewData() const noexcept { return newData.load(); }
    // Input channels the open device really has (0 when closed).
    int getNumActiveChannels() const noexcept { return activeChannels.load(); }

    //==========================================================================
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    // Counters for the performer's diagnostics and for tests.
    std::atomic<int> droppedDeviceBlocks { 0 }; // did not fit the ring
    std::atomic<int> underruns { 0 };          // the ring ran dry while flowing
    std::atomic<int> resyncs { 0 };            // the ring was trimmed back after a stall

    //==========================================================================
    // One captured frame, every channel side by side.
    struct Frame
    {
        float s[numCaptureChannels];
    };
    // Input frames the resampler looks back on: its window is five wide.
    static constexpr int historyFrames = 5;

    // Fourth-order Lagrange resampling of interleaved frames, all channels at
    // once, stepping as juce::LagrangeInterpolator does. window[0..4] are the
    // last five frames already used (oldest first), the unused ones follow;
    // position is the interpolator's place past its newest frame (1 after a
    // reset). Returns how many new frames it used.
    static int resampleFrames (double ratio, double& position, const Frame* window, Frame* output,
                               int numOutput) noexcept;

private:
    static constexpr int chunkFrames = 256;
    // The read position is moved back to the start once it passes this.
    static constexpr int compactAfter = 4096;

    void detach();
    void resetReader() noexcept;
    void resetResampler() noexcept;
    void discardRing (size_t count) noexcept;
    void compactStaging (int wanted) noexcept;
    int topUpStaging (int wanted) noexcept;
    int resample (double ratio, int numSamples) noexcept;

    std::atomic<bool> newData { false };
    std::atomic<int> activeChannels { 0 };
    std::atomic<double> deviceRate { 0.0 };
    std::atomic<int> deviceBlock { 0 };
    std::atomic<juce::uint32> streamGeneration { 0 };
    // Frames ever queued, and how many of them came before the last start.
    std::atomic<juce::uint64> framesPushed { 0 }, framesBeforeStart { 0 };

    vxm::SpscRing<Frame> ring;

    // Device thread.
    std::array<Frame, chunkFrames> pushScratch {};

    // Engine audio thread. Staging holds, from readPos - historyFrames, the
    // frames the resampler last used, then stagedFrames not yet used; frames
    // stay interleaved so all channels resample side by side.
    std::vector<Frame> staging;
    int readPos = historyFrames;
    int stagedFrames = 0;
    std::vector<Frame> pulledBlock;       // resampled frames of the current block
    const Frame* pulled = nullptr;        // the current block: pulledBlock or staging itself
    int pulledFrames = 0;
    int pulledChannels = 0;               // channels beyond read silence
    double subSamplePos = 1.0;            // resampler's position past its newest input frame
    juce::uint32 seenGeneration = 0;
    juce::uint64 framesPopped = 0;
    bool priming = true;
    int extraFrames = 0; // grows after each underrun
    double fillAverage = 0.0, fillSetpoint = 0.0;
    double settleSamples = 0.0;

    // Message thread: a permission answer for an open that was since given up
    // is dropped.
    int requestGeneration = 0;
    bool requestPending = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (InputCaptureManager)
    JUCE_DECLARE_NON_COPYABLE (InputCaptureManager)
};
