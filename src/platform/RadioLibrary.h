#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Internet radio streams over HTTP and HTTPS, decoded to 32-bit float frames:
// MP3, AAC (ADTS) and Ogg Vorbis, with the ICY response headers and the
// in-stream "StreamTitle" metadata. Every network wait can be abandoned.
namespace vxm::radio
{
enum class Error
{
    none,
    address,  // not an http or https address, or it holds control characters
    connect,  // the server could not be reached, refused the request or sent more headers than any station
    timeout,  // no answer or no audio within the allowed time
    format,   // no audio stream this layer can decode
    read,     // a passing read failure; the stream may still go on
    ended,    // the stream has ended (the server closed it)
    aborted   // the caller asked to stop
};

enum class TagKind
{
    icyHeaders,  // "icy-..." response header lines
    httpHeaders, // other response header lines that the server gave
    icyMetadata  // the latest in-stream metadata block, e.g. "StreamTitle='...';"
};

struct Settings
{
    int connectTimeoutMs = 20000; // from the request to the first decoded audio
    int readTimeoutMs = 10000;    // longest wait for more audio while reading
};

// Stream rates that are played; a stream whose audio claims another rate is
// refused as undecodable (Error::format), at its opening or when it changes.
constexpr int minSampleRate = 8000;
constexpr int maxSampleRate = 192000;
constexpr bool isPlayableRate (int rate) noexcept { return rate >= minSampleRate && rate <= maxSampleRate; }

// Sets up the network layer once per process; true when it is usable.
bool initialise();

// True for http:// and https:// addresses without control characters.
bool isAcceptableAddress (const std::string& url);

class Stream
{
public:
    // Opens url and decodes up to its first audio. shouldAbort is polled during
    // every wait (at least every 100 ms); returns null with error set on failure.
    static std::unique_ptr<Stream> open (const std::string& url, const Settings& settings,
                                         std::function<bool()> shouldAbort, Error& error);
    ~Stream();

    int getSampleRate() const noexcept;
    int getNumChannels() const noexcept;

    // Each entry is one zero-free 8-bit string; empty when the stream has none.
    std::vector<std::string> getTags (TagKind kind) const;

    // Reads up to maxFrames interleaved frames (getNumChannels() floats each).
    // Returns the number read, or -1 with error set; Error::ended once the
    // stream is over (a stalled stream reports Error::timeout, then ended;
    // audio at a rate that is not played reports Error::format from then on).
    int read (float* dest, int maxFrames, Error& error);

    Stream (const Stream&) = delete;
    Stream& operator= (const Stream&) = delete;

private:
    struct Impl;
    explicit Stream (std::unique_ptr<Impl>);
    std::unique_ptr<Impl> impl;
};
} // namespace vxm::radio
