#pragma once

#include "engine/AudioEngine.h"
#include "support/Fixtures.h"

#include <memory>

// The whole mix graph at work, as on stage: both decks playing through their
// effects and sends, the crossover in linear-phase mode with band gains, both
// EQ sections, the four delays, the spring reverb, the siren, the sample pads,
// the cue and the limiter. The benchmarks, the render tool and the real-time tests share it.
//
// Two sides, as in the program: moveParameters() is the message thread (the
// performer's knobs, the shell's timer); renderBlock() is the audio callback.
namespace vxm::test
{
class FakeCaptureDevice;

class FullGraphScene
{
public:
    FullGraphScene (double sampleRate, int blockSize);
    ~FullGraphScene();

    AudioEngine& engine() noexcept { return *audio; }
    double sampleRate() const noexcept { return rate; }
    int blockSize() const noexcept { return block; }

    // Message thread: the moves due at this many samples into the scene. Call
    // it as time advances (each block, or from another thread meanwhile).
    void moveParameters (juce::int64 samplePosition);

    // Input device thread: hands the next numSamples of microphone and line
    // audio to the engine's capture.
    void deliverInput (int numSamples);

    // Audio thread: renders numSamples (at most the block size) into out.
    void renderBlock (juce::AudioBuffer<float>& out, int numSamples) noexcept
    {
        audio->getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, numSamples));
    }

    // Sets every stage working; done by the constructor.
    void switchEverythingOn();

private:
    void everyBlock (double seconds);
    void onTick (int tick, double seconds);
    void feedRadio (int frames);

    TempFolder folder;
    std::unique_ptr<AudioEngine> audio;
    double rate;
    int block;
    int lastTick = -1;
    juce::File trackA, trackB, preview, horn, loop;
    juce::AudioBuffer<float> inputAudio, radioAudio;
    FakeCaptureDevice* inputDevice = nullptr;
    int inputRead = 0, radioRead = 0;
};
} // namespace vxm::test
