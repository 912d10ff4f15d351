#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "dsp/Realtime.h"

#include <atomic>
#include <functional>
#include <memory>

// One file transport: deck 1, deck 2 and the cue preview each own one. The
// track is decoded into memory, so the render neither waits for the disk nor
// takes a lock. loadFileAsync shows the track once its first seconds are
// decoded; the rest follows on the worker while the deck may already play,
// and the render never reads past what is decoded: a jump beyond it waits
// there, silent, until that part is decoded. It it varispeeds by interpolation and makes every
// start, pause, stop and jump click-free with short fades. Fades are asked for
// on the message thread, finished on the audio thread and completed by a 5 ms
// timer back on the message thread.
class AudioFilePlayer : public juce::Timer
{
public:
    AudioFilePlayer();
    ~AudioFilePlayer() override;

    std::function<void()> onChange;

    std::atomic<bool> pauseHold { false };
    std::atomic<bool> stopHold { false };

    juce::AudioFormatManager formatManager;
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
    // The track starts over at its end; every load clears it.
    std::atomic<bool> looping { false };

    enum Action : juce::int32 { none = 0, pauseAction = 1, stopAction = 2, jumpAction = 3 };

    // Audio side
    void prepareToPlay (int samplesPerBlock, double sampleRate);
    void releaseResources();
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info);

    // Message thread. loadFile returns false, and changes nothing, when the
    // file cannot be decoded (see decode).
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
    // The transport runs (started and not at the end) and no pause or stop holds it.
    bool isRunning() const noexcept { return running.load(); }
    bool isPlaying() const noexcept { return running.load() && ! pauseHold.load() && ! stopHold.load(); }
    double getCurrentPosition() const noexcept;
    double getLengthInSeconds() const noexcept;
    const juce::File& getCurrentFile() const noexcept { return currentFile; }

    // The playback ratio for a pitch setting: +18 % plays 1.18 times as fast.
    static double ratioForPitch (float percent) noexcept;

    void timerCallback() override;

    // A decoded track: up to two channels at the file's own rate. audio is
    // sized for the whole track; the frames below ready are decoded and no
    // longer change. Once finished is set, ready is where the track ends.
    struct Track
    {
        juce::AudioBuffer<float> audio;
        double sampleRate = 0.0;
        int sourceChannels = 2;
        std::atomic<juce::int64> ready { 0 };
        std::atomic<bool> finished { false };
        // Set when no deck will play it: its decoding stops.
        std::atomic<bool> abandoned { false };
    };

    // A loading track is shown once this many frames are decoded (about 3 s at
    // 44.1 kHz); the rest is decoded and drawn in parts of the same size, a
    // multiple of the thumbnail's 512 samples so that parts add cleanly.
    static constexpr juce::int64 decodePartFrames = 131072;

    // Message thread: frames of the loaded track decoded so far, and whether all are.
    juce::int64 getDecodedFrames() const noexcept;
    bool isFullyDecoded() const noexcept;

    // Decodes a whole file, its samples made finite and bounded; nullptr when
    // it is not a regular file, no format reads it, it holds no audio, its
    // header is not one the program plays or it would not fit a deck's memory.
    static std::unique_ptr<Track> decode (juce::AudioFormatManager& formats, const juce::File& file);

private:
    void install (std::shared_ptr<Track> newTrack, const juce::File& file, bool thumbnailFromTrack);
    // Worker: decodes the rest of a track shown already, telling the message
    // thread as parts get ready.
    void decodeRest (std::shared_ptr<Track> t, std::unique_ptr<juce::AudioFormatReader> reader,
                     juce::WeakReference<AudioFilePlayer> weak);
    void addDecodedToThumbnail (const Track& t, juce::int64 from, juce::int64 to);

    // What the render reads: a holder, so that a worker still decoding into
    // the track may keep it alive after the deck has let it go.
    struct Installed
    {
        std::shared_ptr<Track> track;
    };
    bool isHeld() const noexcept { return pauseHold.load() || stopHold.load() || spinHold.load(); }
    void setPositionNow (double seconds) noexcept;

    // Requests for the fade ramps, applied by the audio thread at the start of
    // a block. The fade-out part holds the latest command; the fade-in bit is
    // independent. Both travel in one word so a jump's reset and restart land
    // in the same block.
    enum : int { fadeOutStart = 1, fadeOutReset = 2, fadeOutMask = 3, fadeInRestart = 4 };
    void postFadeRequest (int fadeOutCommand, bool restartIn) noexcept;
    void applyFadeRequests() noexcept;
    void completeAction (juce::int32 action) noexcept;

    vxm::RetiringPointer<Installed> track;
    std::shared_ptr<Track> shownTrack; // message thread: the installed track
    std::atomic<bool> closing { false };
    juce::File currentFile;
    std::atomic<bool> loaded { false };
    std::atomic<bool> running { false };
    std::atomic<bool> endReached { false };
    std::atomic<double> deviceRate { 0.0 };
    std::atomic<double> trackRate { 0.0 };
    std::atomic<juce::int64> trackLength { 0 };
    // Read position in file samples, fixed point, so that a jump made on the
    // message thread and the render's advance never overwrite each other.
    std::atomic<juce::int64> positionFixed { 0 };
    static constexpr double positionScale = 1048576.0;
    std::atomic<int> fadeRequests { 0 };
    std::atomic<int> activeLoads { 0 };

    // Audio thread only.
    vxm::LinearRamp volumeRamp, fadeIn, fadeOut;
    int fadeLength = 0;
    bool waitedForDecoder = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AudioFilePlayer)
    JUCE_DECLARE_NON_COPYABLE (AudioFilePlayer)
};
