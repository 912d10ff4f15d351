#pragma once

#include "dsp/Realtime.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <memory>

// One pad: a whole audio file in memory, played from its start when pressed.
struct SamplePad
{
    // The audio thread reads the sample through this pointer, at the
    // device's rate; a load or a rate change builds a new buffer and swaps it
    // in, so a buffer in use is never resized.
    vxm::RetiringPointer<juce::AudioBuffer<float>> sample;
    juce::String name { "---" };
    juce::String path;
    std::atomic<bool> loaded { false };
    std::atomic<bool> playing { false };
    // Output samples played since the start; written by the audio thread.
    std::atomic<juce::int32> position { 0 };
    std::atomic<float> gain { 0.8f };
    std::atomic<float> rate { 1.0f };
    std::atomic<bool> loop { false };
    // A press waiting for the audio thread, which restarts the pad from 0.
    std::atomic<bool> startRequest { false };
    // Counts loads and clears, so the audio thread can tell that what it was
    // playing has been replaced even when it never saw the pad unloaded.
    std::atomic<juce::uint32> generation { 0 };

    // True while the audio thread is inside this pad.
    bool isBusy() const noexcept { return sample.isInUse(); }
    // Message thread: length of the loaded sample at the device's rate (0
    // when none was ever loaded).
    int getLength() const noexcept;

    // Message thread; values from files are held to their ranges here.
    void setGain (float newGain) noexcept;
    void setRate (float newRate) noexcept;
};

// The eight sample pads A-H and their render into the engine's pad bus.
// Loading, starting, stopping and clearing belong to the message thread;
// renderBlock to the audio thread.
class SamplePlayer
{
public:
    static constexpr int numPads = 8;
    static constexpr float minRate = 0.25f, maxRate = 4.0f;

    SamplePlayer();

    // Reads the whole file into pad (0..7), its samples made finite and
    // bounded and converted to the device's rate. False for a bad pad index
    // or a missing, empty, cut-short or unreadable file, one that is not a
    // regular file, a header the program does not play, or more audio than a
    // pad holds; the pad is then untouched.
    bool loadFile (int pad, const juce::File& file);
    void startPad (int pad);
    void stopPad (int pad);
    // Empties the pad's record; its sample memory stays until the next load.
    void clearPad (int pad);

    // Callback stopped (or between blocks): converts every loaded pad to the
    // new rate from its file's own audio; a pad that is playing goes on from
    // the same moment of its sample.
    void setSampleRate (double newSampleRate);

    // Audio at fromRate resampled to toRate through a windowed-sinc low-pass
    // below the lower of the two Nyquist frequencies; the length scales with
    // the rates. nullptr when the result would not fit a pad; may throw
    // std::bad_alloc.
    static std::unique_ptr<juce::AudioBuffer<float>> convertRate (const juce::AudioBuffer<float>& audio,
                                                                  double fromRate, double toRate);
    double getSampleRate() const noexcept { return sampleRate.load(); }

    // Audio thread: true while any pad sounds, waits for a press or fades out.
    bool anyPlaying() const noexcept;
    // Audio thread: clears the first numSamples of bus and adds every pad.
    void renderBlock (juce::AudioBuffer<float>& bus, int numSamples) noexcept;

    std::array<SamplePad, numPads> pads;
    std::atomic<float> volume { 0.8f };
    juce::AudioFormatManager formatManager;

private:
    static constexpr int tailChannels = 2;

    // Audio-thread state of a pad. When a sounding pad falls silent (stop,
    // clear, load, restart or its end) its last output fades to zero over a
    // couple of milliseconds, so cutting a pad never clicks.
    struct Voice
    {
        bool sounding = false;
        juce::uint32 generation = 0;
        float last[tailChannels] {};
        float tail[tailChannels] {};
        int tailLeft = 0, tailLength = 1;
        // Length of the sample last played: a new length under the same
        // generation is the same sample at a new rate.
        int sampleLength = 0;
        std::atomic<bool> active { false };
    };

    // Message thread: what a pad was loaded from. audio holds the file's own
    // samples while the pad plays a converted copy, and is empty while the
    // pad plays them as they are.
    struct Source
    {
        std::unique_ptr<juce::AudioBuffer<float>> audio;
        double fileRate = 0.0, playedRate = 0.0;
    };

    void convertPad (size_t pad, double newRate);

    void beginTail (Voice& voice) const noexcept;
    void renderTail (Voice& voice, juce::AudioBuffer<float>& bus, int from, int to) const noexcept;
    // Renders the pad from the block's start; returns how many samples it
    // sounded (fewer than numSamples when it reached its end).
    int playPad (SamplePad& pad, Voice& voice, const juce::AudioBuffer<float>& sample,
                 juce::AudioBuffer<float>& bus, int numSamples, float master) noexcept;

    std::array<Voice, numPads> voices;
    std::array<Source, numPads> sources;
    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<int> tailLength { 132 };

    JUCE_DECLARE_NON_COPYABLE (SamplePlayer)
};
