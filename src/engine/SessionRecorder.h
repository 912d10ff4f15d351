#pragma once

#include "dsp/Realtime.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>
#include <vector>

// Records stereo to 24-bit WAV: the audio thread queues blocks in a lock-free
// FIFO, a writer thread moves them to the file every 50 ms and, when a part
// limit is set, starts a new "_ptN" file each time the limit is reached.
// The header is rewritten after every drain, so a killed process still
// leaves a valid file holding all but the newest audio.
class SessionRecorder : public juce::Thread
{
public:
    SessionRecorder();
    ~SessionRecorder() override;

    // Message thread. False when already recording or when the first file
    // cannot be created (getErrorMessage says why). splitMegabytes <= 0
    // records one file. An existing regular file of the same name is
    // replaced once the new take has started (a failed start leaves it as it
    // was), and a split take also removes the old parts of that name. A
    // folder, device or pipe at the path is refused and left alone.
    bool start (const juce::String& path, int splitMegabytes, double rate);
    bool startWithPartLimit (const juce::String& path, juce::int64 partLimitBytes, double rate);

    // Message thread: stops the writer, writes what is queued and completes
    // the file. Harmless when nothing runs.
    void stop();

    bool startRecording (const juce::File& file, int splitMegabytes, double rate)
    {
        return start (file.getFullPathName(), splitMegabytes, rate);
    }
    void stopRecording() { stop(); }

    bool isRecording() const noexcept { return recording.load(); }

    // Set when a running recording failed (disk full, file removed, next part
    // not creatable); the recorder has then stopped by itself. Cleared by start.
    bool hasFailed() const noexcept { return failed.load (std::memory_order_acquire); }
    // Message thread: why start returned false or the recording failed.
    juce::String getErrorMessage() const { return errorMessage; }

    // FIFO capacity in interleaved samples: two seconds of stereo plus one.
    int getFifoSize() const noexcept { return (int) fifo.capacity() + 1; }

    // The file of part n (from 1): take.wav gives take_ptN.wav beside it.
    static juce::File partFile (const juce::File& base, int partNumber);

    // Audio thread: queues one block; frames that do not fit are dropped.
    // channels holds two pointers; a null array or pointer records zeros.
    void pushBlock (const float* const* channels, int numSamples) noexcept;

    std::atomic<bool> recording { false };
    // Frames written since start (the elapsed-time display reads it).
    std::atomic<juce::int64> totalFrames { 0 };
    double sampleRate = 44100.0;

    static constexpr int numChannels = 2;

private:
    void run() override;
    juce::int64 drainFifo(); // frames written, -1 on a write error
    bool openWavWriter (juce::String& why);
    bool flushPart();
    void closeWriter();
    void fail (const juce::String& message);
    void removeOldParts() const;
    void waitForPush() const noexcept;
    juce::String writeErrorText() const;

    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::FileOutputStream* stream = nullptr; // owned by writer
    vxm::SpscRing<float> fifo;
    juce::AudioBuffer<float> drainBuffer;
    juce::File baseFile, currentFile;
    juce::int64 partFrames = 0;
    juce::int64 splitBytes = 0;
    int partNumber = 0;

    std::atomic<bool> pushing { false };
    std::atomic<bool> failed { false };
    juce::String errorMessage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SessionRecorder)
};
