#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "dsp/Realtime.h"

#include <atomic>
#include <functional>

// One file transport: deck 1, deck 2 and the cue preview each own one.
// Minimal form: holds the fields the engine reads; playback comes later.
class AudioFilePlayer : public juce::ChangeListener,
                        private juce::Timer
{
public:
    AudioFilePlayer();
    ~AudioFilePlayer() override;

    std::function<void()> onChange;

    std::atomic<bool> pauseHold { false };
    std::atomic<bool> stopHold { false };

    juce::AudioFormatManager formatManager;
    juce::AudioTransportSource transport;

    std::atomic<float> volume { 1.0f };
    std::atomic<float> trimGain { 1.0f };
    std::atomic<bool> spinHold { false };
    std::atomic<float> level { 0.0f };
    std::atomic<float> levelLeft { 0.0f };
    std::atomic<float> levelRight { 0.0f };
    std::atomic<float> pitchPercent { 0.0f };

    void prepareToPlay (int samplesPerBlock, double sampleRate);
    void releaseResources();
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info);

    // Opens a file on the calling thread; false leaves the previous file in place.
    bool loadFile (const juce::File& file);

    bool isLoaded() const noexcept { return loaded.load(); }
    bool isPlaying() const noexcept { return playing.load(); }
    void play();
    void pause();
    void stop();

    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

private:
    void timerCallback() override {}

    std::atomic<bool> loaded { false };
    std::atomic<bool> playing { false };
    juce::File currentFile;
    // Minimal form keeps the whole file in memory; read-ahead comes later.
    vxm::RetiringPointer<juce::AudioBuffer<float>> audio;
    std::atomic<juce::int64> position { 0 };

    JUCE_DECLARE_NON_COPYABLE (AudioFilePlayer)
};
