#pragma once

#include "dsp/Realtime.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <string>
#include <vector>

namespace vxm::radio
{
class Stream;
}

// Internet radio for deck 1: a thread that opens the station's stream, takes
// its name and titles, decodes and resamples it to the engine's rate, and fills
// the ring that the audio thread plays.
class RadioStreamer : public juce::Thread
{
public:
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
    ~RadioStreamer() override;

    // Station data, written by the message thread (under lock).
    juce::String streamUrl, pageUrl, stationName;
    void setStation (const juce::String& url, const juce::String& page, const juce::String& name);

    std::atomic<bool> libraryReady { false };
    std::atomic<bool> stopRequested { false };
    std::atomic<bool> connected { false };
    std::atomic<bool> failed { false };       // an open failed; never cleared by the thread
    std::atomic<bool> audioStarted { false }; // 3 s buffered since the stream opened
    std::atomic<float> level { 0.0f };
    std::atomic<float> silenceSeconds { 0.0f };
    std::atomic<double> sampleRate { 48000.0 };

    juce::CriticalSection lock; // guards the texts above and below; never taken by the audio thread
    juce::String statusText, icyName;

    // Radio thread writes, audio thread reads; a reset is a discard that the
    // audio thread carries out, so each side stores only its own index.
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

    // Clears the flags, the silence time and the ring; the thread must be stopped.
    void clearState();

    // Clears the stop request and the state and starts the thread.
    void startStreaming();

    // Asks the thread to end, breaks off any network wait and waits up to
    // timeoutMs. Never kills the thread: the stream is freed by the thread
    // itself as it ends. Returns true once the thread has ended.
    bool stopStreaming (int timeoutMs = 5000);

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
    void run() override;
    bool shouldStop() const;
    void setStatus (const juce::String& text);
    void showNameIfStatusIs (const juce::String& a, const juce::String& b);
    void failAndPause();

    enum class Ending
    {
        stopped, // our own stop
        ended,   // the server ended the stream
        failed   // the stream turned out unplayable
    };
    Ending playStream (vxm::radio::Stream& stream);

    JUCE_DECLARE_NON_COPYABLE (RadioStreamer)
};
