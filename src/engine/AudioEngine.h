#pragma once

#include "dsp/AudioFilePlayer.h"
#include "dsp/BpmSync.h"
#include "dsp/CrossoverProcessor.h"
#include "dsp/DeckPhaser.h"
#include "dsp/DelayProcessor.h"
#include "dsp/DubSirenSynth.h"
#include "dsp/EQProcessor.h"
#include "dsp/FilterSweepEffect.h"
#include "dsp/Realtime.h"
#include "dsp/ReverbProcessor.h"
#include "dsp/SamplePlayer.h"
#include "dsp/SpinRewindEffect.h"
#include "dsp/TapeStopEffect.h"
#include "engine/CueOutputManager.h"
#include "engine/DeviceReopener.h"
#include "engine/ExternalInputs.h"
#include "engine/FeedbackKiller.h"
#include "engine/InputCaptureManager.h"
#include "engine/MasterLimiter.h"
#include "engine/RadioStreamer.h"
#include "engine/SessionRecorder.h"
#include "engine/StageClock.h"
#include "platform/LostDeviceKeeper.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <atomic>
#include <functional>

// The engine's device manager, built before the audio component that uses it.
struct EngineDeviceManager
{
    KeepingDeviceManager ownDeviceManager;
};

// The one audio object: owns every processor and renders the whole mix in
// one callback per device block. Large: only ever created on the heap.
class AudioEngine : private EngineDeviceManager,
                    public juce::AudioAppComponent,
                    public juce::ChangeListener
{
public:
    AudioEngine();
    ~AudioEngine() override;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& region) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    void playDeck1();
    void playDeck2();

    // Deck requests from the message thread (deck 0 or 1). A tape stop holds the
    // deck where it stopped, or loads pendingFile when loadAfterStop is set.
    void startTapeStop (int deck);
    // Slows the deck to a halt, then loads the file and starts it, unless the
    // deck is given another file (or ejected) first.
    void loadAfterTapeStop (int deck, const juce::File& file);
    // Silences the deck player and spins its recent audio back; false (and
    // nothing changed) when no device has been prepared yet.
    bool startSpinBack (int deck);
    void releaseSpinBack (int deck);
    AudioFilePlayer& deckPlayer (int deck) noexcept { return deck == 0 ? deck1Player : deck2Player; }

    // REC (message thread). The master take refuses radio mode; the stems
    // start only when none runs and are all stopped when one fails.
    bool startMasterRecording (const juce::File& file, int splitMegabytes, double rate);
    bool startStemRecording (const juce::File& chosenFile, double rate);
    void stopMasterRecording();
    void stopStemRecorders();
    void stopAllRecorders();
    bool anyStemRecording() const noexcept;
    // The main device's rate, or 48000 with no device open.
    double recordingSampleRate() const;
    // The first failed recorder's reason, empty while all are well.
    juce::String recorderFailure() const;
    // chosen folder/name + "_Master.wav", "_Mic.wav", "_LineIn.wav".
    static juce::File stemFile (const juce::File& chosenFile, int stem);

    // Cue routing (message thread). setCueMode returns true when mode 2 has
    // no cue device open yet, so a device must be picked.
    bool setCueMode (int mode);
    void setCueDeck (int deck, bool on);
    juce::StringArray getCueDeviceNames();
    juce::String openCueDevice (const juce::String& outputDeviceName);

    // Input switches (message thread): the first input on opens the input
    // device, the last one off closes it.
    void setMicEnabled (bool on);
    void setLine1Enabled (bool on);
    void setLine2Enabled (bool on);
    // The input panel's device choice; an open device moves to it at once.
    void selectInputDevice (const juce::String& name);
    // The microphone high-pass cutoff, 40..400 Hz.
    void setMicHighPassHz (float hz);

    // 1. Device path
    juce::AudioSourcePlayer sourcePlayer;
    std::array<std::function<void (const juce::File&)>, 2> onDeckFileLoaded;
    std::function<void()> onInputDeviceEvent;

    // 2. Players and processors
    AudioFilePlayer deck1Player, deck2Player;
    AudioFilePlayer cuePreviewPlayer;
    EQProcessor eq;
    ReverbProcessor reverb;
    DelayProcessor mainDelay;
    DelayProcessor vinylDelay;
    std::atomic<bool> stopDelayOn { true };
    std::atomic<bool> rewindDelayOn { true };
    SamplePlayer samplePlayer;
    CrossoverProcessor crossover;
    DubSirenSynth siren;
    RadioStreamer radio;

    // 3. Deck 1 radio state
    std::atomic<bool> radioMode { false };
    std::atomic<float> radioVolume { 1.0f };
    std::atomic<float> radioDisplayLevel { 0.0f };
    std::atomic<float> radioAutoGain { 1.0f };
    std::atomic<float> radioPeakEnvelope { 0.0f };
    std::atomic<float> radioScope[512] {};
    std::atomic<int> radioScopeWrite { 0 };

    // The 512 scope values, oldest first (message thread).
    void copyRadioScope (float* dest512) const noexcept;

    // 4. Per-deck effects
    TapeStopEffect tapeStop[2];
    SpinRewindEffect spinRewind[2];

    // 5. Meters and send levels
    std::atomic<float> delayMeter { 0.0f };
    std::atomic<float> reverbMeter { 0.0f };
    std::atomic<float> deckLevel[2] { { 0.0f }, { 0.0f } };
    std::atomic<float> deckLevelLeft[2] { { 0.0f }, { 0.0f } };
    std::atomic<float> deckLevelRight[2] { { 0.0f }, { 0.0f } };
    std::atomic<bool> spinActive[2] { { false }, { false } };
    std::atomic<float> sirenDelaySend { 0.5f };
    std::atomic<float> padDelaySend { 0.5f };
    std::atomic<float> sirenReverbSend { 0.0f };

    // 6. Deck control
    std::atomic<bool> stopActive[2] { { false }, { false } };
    std::atomic<juce::int32> stopCountdown[2] { { 0 }, { 0 } };
    std::atomic<bool> tapeStopPending[2] { { false }, { false } };
    std::atomic<bool> loadAfterStop[2] { { false }, { false } };
    std::atomic<bool> vinylStopMode { false };
    std::atomic<bool> exclusivePlay { true };
    juce::File pendingFile[2];
    juce::int32 pendingGeneration[2] {}; // the deck's load count when pendingFile was queued
    std::atomic<bool> stopFinished[2] { { false }, { false } };
    std::atomic<bool> loadNextRequest[2] { { false }, { false } };
    std::atomic<bool> spinFinished[2] { { false }, { false } };

    // 7. More per-deck effects
    FilterSweepEffect filterSweep[2];
    DeckPhaser phaser[2];
    BpmSync bpmSync;

    // 8. Master section
    std::atomic<float> outputLevelLeft { 0.0f };
    std::atomic<float> outputLevelRight { 0.0f };
    std::atomic<float> masterVolume { 1.0f };
    vxm::LinearRamp masterGainRamp { 1.0f };
    double sampleRate = 44100.0;

    // 9. Bus buffers
    juce::AudioBuffer<float> deck2Buffer, sirenBuffer, padBuffer, cueBuffer,
        delaySendBuffer, reverbSendBuffer, delayReturnBuffer, previewBuffer;

    // 10. Limiter
    MasterLimiter limiter;

    // 11. Cue
    std::atomic<bool> cueDeck[2] { { false }, { false } };
    std::atomic<bool> cuePreview { false };
    std::atomic<bool> splitMode { false };
    std::atomic<float> cueLevel { 0.8f };
    std::atomic<juce::int32> cueMode { 0 };
    CueOutputManager cueOutput;

    // 12. External inputs
    ExternalInputs inputs;
    InputCaptureManager inputCapture;
    FeedbackKiller feedbackKiller;

    // 13. Recorders and echoes
    SessionRecorder masterRecorder;
    SessionRecorder stemRecorders[3];
    DelayProcessor sirenEcho;
    DelayProcessor micEcho;

    // Benchmarks only: set while no callback runs; the callback then adds
    // each stage's time to it.
    StageClock* stageClock = nullptr;

    // The block length the buses were sized for.
    int getPreparedBlockSize() const noexcept { return preparedBlockSize; }

    // Paces re-opening after a device loss; exposed for tests.
    DeviceReopener deviceReopener;

    // The output device as it last ran (message thread): its type, name, the
    // set-up it ran with (a rate and buffer size it really ran at) and its
    // channel pair's names. An empty name: no device has run yet.
    struct RunningOutput
    {
        juce::String type, name, channels;
        juce::AudioDeviceManager::AudioDeviceSetup setup;
    };
    const RunningOutput& lastRunningOutput() const noexcept { return lastOutput; }
    // Takes the device that runs now, if one does, as the last running one.
    void rememberRunningOutput();

    // Output loss (message thread). Once watched (start-up arms it), a device
    // that stops under the engine (its server shut down, the interface gone,
    // its callbacks stalled) is closed, the meters fall silent and the
    // re-opener tries that device again, then its type's default, until one
    // runs; the output is back once blocks are rendered again.
    void watchOutput();
    void checkOutput();
    bool isOutputLost() const noexcept { return outputLost; }
    // The device that was lost, as it last ran.
    const RunningOutput& lostOutput() const noexcept { return lostDevice; }
    // Changes each time the output is lost or comes back.
    int getOutputEvents() const noexcept { return outputEvents; }
    int getOutputLosses() const noexcept { return outputLosses; }
    // Seconds without output over every loss so far, the present one included.
    double getOutputLostSeconds() const;
    // How long blocks may fail to come before a running device counts as stopped.
    int stallLimitMs() const noexcept;

    // Blocks the callback has rendered: what tells a running device from a stalled one.
    std::atomic<juce::uint32> blocksRendered { 0 };

private:
    void renderBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    // Stages owned by the subsystems that build them.
    void readInputs (int numSamples) noexcept;
    void addLinesToDeck1 (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void finishMicrophone (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void renderRadioDeck (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void updateDeckControl (int numSamples) noexcept;
    void playDeck (int deck);
    void applyMasterGain (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void pushRecorders (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void routeCueOutput (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, bool cueActive) noexcept;
    void switchInput (std::atomic<bool>& flag, bool on);
    void prepareMicHighPass (double sampleRate, int blockSize);

    void openDefaultDevice();
    void reopenOutput();
    bool outputRuns();
    void outputStopped (juce::uint32 sinceMs);
    void silenceMeters() noexcept;

    int preparedBlockSize = 0;
    bool prepared = false;
    bool radioWasStarted = false; // audio thread: radio playback ran in the last block

    // Output watch (message thread).
    RunningOutput lastOutput, lostDevice;
    bool outputLost = false;
    int outputEvents = 0, outputLosses = 0;
    juce::uint32 seenBlocks = 0, blocksAtLoss = 0;
    juce::uint32 lastBlockMs = 0, lostSinceMs = 0;
    double lostMsBefore = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioEngine)
};
