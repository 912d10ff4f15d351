#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "dsp/Realtime.h"

#include <atomic>
#include <functional>
#include <memory>

// One file transport: deck 1, deck 2 and the cue preview each own one. Reads
// through a read-ahead transport, varispeeds by resampling, and makes every
// start, pause, stop and jump click-free with short fades. Fades are asked for
// on the message thread, finished on the audio thread and completed by a 5 ms
// timer back on the message thread.
class AudioFilePlayer : public juce::ChangeListener,
                        public juce::Timer
{
public:
    AudioFilePlayer();
    ~AudioFilePlayer() override;

    std::function<void()> onChange;

    std::atomic<bool> pauseHold { false };
    std::atomic<bool> stopHold { false };

    juce::AudioFormatManager formatManager;
    juce::AudioTransportSource transport;

private:
    std::unique_ptr<juce::AudioFormatReaderSource> readerSource;

public:
    juce::TimeSliceThread readAheadThread { "AudioFileReadAhead" };
    juce::ResamplingAudioSource resampler { &transport, false, 2 };
    juce::AudioThumbnailCache thumbnailCache { 5 };
    juce::AudioThumbnail thumbnail { 512, formatManager, thumbnailCache };

    std::atomic<juce::int32> loadGeneration { 0 };
    std::atomic<float> volume { 1.0f };
    std::atomic<float> trimGain { 1.0f };
    std::atomic<juce::int32> pendingAction { 0 }; // 0 none, 1 pause, 2 stop, 3 jump
    std::atomic<double> seekTarget { 0.0 };
    std::atomic<bool> stopDone { false };
    std::atomic<bool> seekDone { false };
    std::atomic<bool> spinHold { false };
    std::atomic<float> level { 0.0f };
    std::atomic<float> levelLeft { 0.0f };
    std::atomic<float> levelRight { 0.0f };
    std::atomic<float> pitchPercent { 0.0f };

    enum Action : juce::int32 { none = 0, pauseAction = 1, stopAction = 2, jumpAction = 3 };

    // Audio side
    void prepareToPlay (int samplesPerBlock, double sampleRate);
    void releaseResources();
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info);

    // Message thread. loadFile returns false, and changes nothing, when no
    // registered format can read the file.
    bool loadFile (const juce::File& file);
    void loadFileAsync (const juce::File& file, std::function<void (bool)> onDone);
    void play();
    void pause();
    void stop();
    void setPosition (double seconds);
    void unload();
    // Starts the next fade-in from silence (used when a spin-back hands the
    // deck back before it plays again).
    void restartFadeIn() noexcept;

    bool isLoaded() const noexcept { return loaded.load(); }
    bool isPlaying() const noexcept { return transport.isPlaying() && ! pauseHold.load() && ! stopHold.load(); }
    double getCurrentPosition() const { return transport.getCurrentPosition(); }
    double getLengthInSeconds() const { return transport.getLengthInSeconds(); }
    const juce::File& getCurrentFile() const noexcept { return currentFile; }

    // The playback ratio for a pitch setting: +18 % plays 1.18 times as fast.
    static double ratioForPitch (float percent) noexcept;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void timerCallback() override;

private:
    void install (std::unique_ptr<juce::AudioFormatReader> reader, const juce::File& file);
    bool isHeld() const noexcept { return pauseHold.load() || stopHold.load() || spinHold.load(); }
    void startFadeOut() noexcept;

    // Requests for the fade ramps, applied by the audio thread at the start of
    // a block. The fade-out part holds the latest command; the fade-in bit is
    // independent. Both travel in one word so a jump's reset and restart land
    // in the same block.
    enum : int { fadeOutStart = 1, fadeOutReset = 2, fadeOutMask = 3, fadeInRestart = 4 };
    void postFadeRequest (int fadeOutCommand, bool restartIn) noexcept;
    void applyFadeRequests() noexcept;
    void completeAction (juce::int32 action) noexcept;

    juce::File currentFile;
    std::atomic<bool> loaded { false };
    std::atomic<int> fadeRequests { 0 };
    std::atomic<int> activeLoads { 0 };

    // Audio thread only.
    vxm::LinearRamp volumeRamp, fadeIn, fadeOut;
    int volumeRampLength = 0, fadeLength = 0;
    double lastRatio = 1.0;

    // The varispeed stage is sized for blocks at up to this ratio.
    static constexpr double maxRatio = 2.0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AudioFilePlayer)
    JUCE_DECLARE_NON_COPYABLE (AudioFilePlayer)
};
