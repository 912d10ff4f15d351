#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// A small internet-radio server on 127.0.0.1 and stream audio encoded in the
// test, so that the radio code meets real HTTP, ICY headers and metadata.
namespace vxm::test
{
enum class RadioCodec
{
    mp3,
    aac,
    vorbis
};

// MP3 frames, AAC in ADTS, or Ogg Vorbis, at 128 kbit/s.
juce::MemoryBlock encodeRadioAudio (RadioCodec codec, const juce::AudioBuffer<float>& audio, int sampleRate);
const char* contentTypeFor (RadioCodec codec);
// A 441 Hz tone sampled at 44.1 kHz, encoded: what the test stations send.
juce::MemoryBlock encodedTone (RadioCodec codec, double seconds, int channels = 2, float amplitude = 0.5f);

// Rewrites the sample rate of the Vorbis identification header in an Ogg
// stream (and the page checksum), as a damaged or hostile server would send it.
void setOggVorbisRate (juce::MemoryBlock& ogg, juce::uint32 rate);

class IcyServer : private juce::Thread
{
public:
    struct Options
    {
        juce::MemoryBlock body;          // audio bytes served after the headers
        juce::String contentType = "audio/mpeg";
        juce::StringArray headerLines;   // e.g. "icy-name: Test FM"
        bool icyStatusLine = false;      // "ICY 200 OK" in place of "HTTP/1.0 200 OK"
        int metaInterval = 8192;         // audio bytes between metadata blocks; 0 = none
        // Metadata blocks by audio byte offset: each is sent once, at the first
        // block boundary at or after its offset.
        std::vector<std::pair<size_t, std::string>> metadata;
        bool loop = false;               // repeat the body for ever, else close after it
        size_t stallAfter = 0;           // stop sending after this many audio bytes (0 = never)
        bool neverAnswer = false;        // read the request and say nothing
        juce::String redirectTo;         // answer 302 with this Location
    };

    explicit IcyServer (Options options);
    ~IcyServer() override;

    // Listens on port (0: any free one); false when it cannot.
    bool start (int port = 0);
    void stop();
    int port() const noexcept { return boundPort; }
    juce::String url (const juce::String& path = "/stream") const;

    int connections() const noexcept { return accepted.load(); }
    // Millisecond counter at each accepted connection, in order.
    std::vector<double> connectionTimes() const;
    juce::String lastRequest() const;
    size_t audioBytesSent() const noexcept { return sent.load(); }
    void releaseStall() noexcept { stallReleased.store (true); }

    // A loopback port with nothing listening on it.
    static int closedPort();

private:
    void run() override;
    void serve (juce::StreamingSocket& client);
    bool sendAll (juce::StreamingSocket& client, const void* data, size_t size);

    Options options;
    juce::StreamingSocket listener;
    int boundPort = 0;
    std::atomic<int> accepted { 0 };
    std::atomic<size_t> sent { 0 };
    std::atomic<bool> stallReleased { false };
    juce::CriticalSection requestLock;
    juce::String request;
    std::vector<double> acceptTimes;
};

// Polls condition every few milliseconds until it holds or timeoutMs passes.
bool waitFor (const std::function<bool()>& condition, int timeoutMs);

// A station address where nothing answers.
inline juce::String closedUrl()
{
    return "http://127.0.0.1:" + juce::String (IcyServer::closedPort()) + "/";
}
} // namespace vxm::test
