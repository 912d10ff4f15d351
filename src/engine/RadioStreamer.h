#pragma once

#include "dsp/Realtime.h"
#include "platform/RadioLibrary.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Internet radio for deck 1: a thread that opens the station's stream, takes
// its name and titles, decodes and resamples it to the engine's rate, and fills
// the ring that the audio thread plays.
//
// Each start is a generation of its own. A stop ends the generation at once
// and never waits for its thread: a thread that is slow to end (a network
// call that does not give up) finishes on its own, and whatever it still
// delivers (audio, flags, names, titles) is dropped because its generation is
// no longer the current one.
class RadioStreamer
{
public:
    // One open stream as the radio thread reads it.
    class Source
    {
    public:
        virtual ~Source() = default;
        virtual int getSampleRate() const = 0;
        virtual int getNumChannels() const = 0;
        virtual std::vector<std::string> getTags (vxm::radio::TagKind kind) const = 0;
        virtual int read (float* dest, int maxFrames, vxm::radio::Error& error) = 0;
    };

    // Opens url, polling shouldAbort in every wait; null with error set on failure.
    using Opener = std::function<std::unique_ptr<Source> (const std::string& url, const vxm::radio::Settings&,
                                                          std::function<bool()> shouldAbort, vxm::radio::Error&)>;

    // The network layer; tests put their own streams here before starting.
    static Opener networkOpener();
    Opener openSource = networkOpener();

    static constexpr int ringSize = 1 << 21; // frames, about 43 s at 48 kHz

    struct Frame
    {
        float left, right;
    };

    // Four-point Catmull-Rom interpolation to the engine's rate. The history and
    // position carry over from one read to the next within a connection.
    class Resampler
    {
    public:
        void reset() noexcept;

        // Interleaved input of chans channels (channel 0 left, 1 right or left
        // again for mono); returns the number of frames written to out.
        int process (const float* input, int frames, int chans, double step, Frame* out, int outMax) noexcept;

    private:
        float historyL[4] {}, historyR[4] {};
        double position = 0.0;
        int primed = 0;
    };

    RadioStreamer();
    ~RadioStreamer();

    // Station data, written by the message thread (under lock).
    juce::String streamUrl, pageUrl, stationName;
    void setStation (const juce::String& url, const juce::String& page, const juce::String& name);

    std::atomic<bool> libraryReady { false };
    std::atomic<bool> connected { false };
    std::atomic<bool> failed { false };       // an open failed; never cleared by the thread
    std::atomic<bool> audioStarted { false }; // 3 s buffered since the stream opened
    std::atomic<float> level { 0.0f };
    std::atomic<float> silenceSeconds { 0.0f };
    std::atomic<double> sampleRate { 48000.0 };

    // Guards the texts above and below, and every write a radio thread makes
    // (ring, flags, texts), which it makes only while its generation is the
    // current one. Held for short copies only; never taken by the audio thread.
    juce::CriticalSection lock;
    juce::String statusText, icyName;

    // Radio thread writes, audio thread reads; a reset is a discard that the
    // audio thread carries out, so each side stores only its own index. Only
    // the current generation's thread pushes, under the lock.
    vxm::SpscRing<Frame> ring { ringSize - 1 };

    // Network time-outs and the pause before a new attempt.
    int connectTimeoutMs = 20000;
    int readTimeoutMs = 10000;
    int retryPauseMs = 3000;

    // A stream that ends is reopened at once. One that ends again within
    // shortConnectionMs of its opening waits firstBackoffMs before the next
    // attempt, doubling with every further short connection up to retryPauseMs.
    int shortConnectionMs = 10000;
    int firstBackoffMs = 250;

    // Longest station name or title shown, in characters.
    static constexpr int maxShownLength = 200;

    // Engine prepare step: the output rate, and the network layer once.
    void prepare (double outputSampleRate);

    // Clears the flags, the silence time and the ring. Anything a thread of
    // an ended generation still delivers stays out.
    void clearState();

    // Starts a new generation on the station's stream with a fresh state;
    // nothing when one is streaming already.
    void startStreaming();

    // Ends the current generation at once (its thread is told to end and
    // breaks off its network waits), then waits up to timeoutMs for every
    // thread to end; 0 does not wait. Threads are never killed: each frees
    // its own stream as it ends. Returns true when no thread runs any more.
    bool stopStreaming (int timeoutMs = 5000);

    // A generation is streaming (its thread has not been stopped).
    bool isThreadRunning() const;
    // Threads still running, of the current generation and of ended ones.
    int runningThreads() const;
    juce::uint32 getGeneration() const noexcept { return generation.load(); }

    juce::String getStatusText() const;

    // Takes the title out of an ICY metadata string and makes it the status text.
    void parseStreamTitle (const juce::String& metadata);

    // Takes "icy-name:" (any case) out of response header lines.
    void parseHeaderTags (const std::vector<std::string>& lines);

    // 8-bit text taken byte by byte (code points 0..255).
    static juce::String fromBytes (const std::string& bytes);

    // A name or title from the stream as the deck shows it: text whose code
    // points are bytes forming valid UTF-8 is decoded as UTF-8 (otherwise each
    // byte stays a Latin-1 character), control characters are dropped (line
    // breaks and tabs become spaces), and the result is trimmed and cut to
    // maxShownLength characters.
    static juce::String readableText (const juce::String& text);

private:
    class Worker;
    friend class Worker;

    // Deletes the threads of ended generations that have finished.
    void reapEnded();
    void setStatus (const juce::String& text);

    std::atomic<juce::uint32> generation { 0 };
    std::unique_ptr<Worker> current;
    std::vector<std::unique_ptr<Worker>> ended;

    JUCE_DECLARE_NON_COPYABLE (RadioStreamer)
};
