/*
 * Opens an internet audio stream through FFmpeg and turns it into interleaved float frames, whose
 * rate and channel count are fixed by the first usable decoded frame. Stream::open runs connect,
 * then openFormat, then decodes until that frame is found; Stream::read empties the pending buffer
 * and refills it through nextFrame and convert. One Interrupter serves the name lookup, the
 * connection and the packet reads. FFmpeg keeps its address, so the Impl that holds it must not
 * move while the stream is open. Its flags later tell failure() whether a wait ended by abort or
 * by timeout.
 */
#include "platform/RadioLibrary.h"

// FFmpeg's headers are plain C and do not declare C linkage themselves; without this the calls
// would not link.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <netdb.h>
#include <sys/socket.h>
#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace vxm::radio
{
namespace
{
// Only what http and https need: a redirect or a nested open can reach nothing else.
constexpr const char* allowedProtocols = "http,https,tls,tcp";
// Names of FFmpeg demuxers. The names chosen in formatForContentType have to appear here too, or
// the whitelist refuses the format.
constexpr const char* allowedFormats = "mp3,aac,ogg";

// Enough to recognise a format and find the first frame without waiting
// seconds for a live stream to deliver a large probe.
constexpr const char* probeBytes = "32768";

// Far more ICY header text than any station sends: a server that sends more
// is refused before any of it is looked at.
constexpr size_t maxIcyHeaderBytes = 16 * 1024;
constexpr const char* analyseMicroseconds = "500000";

using Clock = std::chrono::steady_clock;

// FFmpeg polls this during every network wait.
struct Interrupter
{
    // May be empty; then the deadline alone ends a wait.
    std::function<bool()> shouldAbort;
    Clock::time_point deadline {};
    // Stays set once raised: arm() clears timedOut but not this, so after an abort later network
    // waits end at once too.
    bool aborted = false;
    bool timedOut = false;

    // Starts a new deadline counted from now. The steady clock keeps it unaffected by changes to
    // the system time.
    void arm (int milliseconds)
    {
        deadline = Clock::now() + std::chrono::milliseconds (milliseconds);
        timedOut = false;
    }

    bool check()
    {
        // An abort is tested first, so a wait that is both aborted and late is reported as
        // aborted.
        if (shouldAbort && shouldAbort())
            aborted = true;
        else if (Clock::now() > deadline)
            timedOut = true;
        return aborted || timedOut;
    }

    static int callback (void* opaque) { return static_cast<Interrupter*> (opaque)->check() ? 1 : 0; }
};

// The prefix must be given in lower case, because only the text is folded before comparing.
bool startsWithIgnoringCase (const std::string& text, const char* prefix)
{
    const auto n = std::strlen (prefix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower (static_cast<unsigned char> (text[i])) != prefix[i])
            return false;
    return true;
}

std::string lowerCase (std::string s)
{
    for (auto& c : s)
        c = static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
    return s;
}

// The demuxer the server names through its content type, if any.
const AVInputFormat* formatForContentType (const std::string& contentType)
{
    // Parameters, case and white space are dropped, so "Audio/MPEG; charset=utf-8" is compared as
    // "audio/mpeg". Without a semicolon find gives npos and substr takes the whole text.
    auto type = lowerCase (contentType.substr (0, contentType.find (';')));
    type.erase (std::remove_if (type.begin(), type.end(), [] (char c) { return std::isspace (static_cast<unsigned char> (c)) != 0; }),
                type.end());

    const char* name = nullptr;
    if (type == "audio/mpeg" || type == "audio/mp3" || type == "audio/mpeg3" || type == "audio/x-mpeg")
        name = "mp3";
    else if (type == "audio/aac" || type == "audio/aacp" || type == "audio/x-aac")
        name = "aac";
    else if (type == "application/ogg" || type == "audio/ogg" || type == "audio/vorbis" || type == "application/x-ogg")
        name = "ogg";
    // For an unknown type the null result makes avformat_open_input probe the data instead.
    return name != nullptr ? av_find_input_format (name) : nullptr;
}

bool isDecodableCodec (AVCodecID id)
{
    return id == AV_CODEC_ID_MP3 || id == AV_CODEC_ID_MP2 || id == AV_CODEC_ID_MP1
        || id == AV_CODEC_ID_AAC || id == AV_CODEC_ID_VORBIS;
}

std::string readOption (void* object, const char* name)
{
    uint8_t* value = nullptr;
    // The options asked for here belong to the HTTP protocol object below the AVIOContext, hence
    // the search through children. av_opt_get allocates the string, so it is copied and then
    // released with av_free.
    if (object == nullptr || av_opt_get (object, name, AV_OPT_SEARCH_CHILDREN, &value) < 0 || value == nullptr)
        return {};
    std::string result (reinterpret_cast<const char*> (value));
    av_free (value);
    return result;
}

// A literal IPv4 or IPv6 address needs no name lookup. The scratch buffer holds 16 bytes, the size
// of an IPv6 address.
bool isNumericHost (const char* host)
{
    unsigned char scratch[16];
    return inet_pton (AF_INET, host, scratch) == 1 || inet_pton (AF_INET6, host, scratch) == 1;
}

// Looks the host name up on a helper thread so that a resolver that never
// answers cannot hold the caller: it waits only while the interrupter lets it.
bool lookUpHost (const std::string& host, Interrupter& interrupter)
{
    struct Lookup
    {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool found = false;
    };
    // Shared with the helper thread, which may still sit in getaddrinfo after this function has
    // given up. The thread holds its own reference and its own copy of the host name, and touches
    // nothing else of the caller.
    auto lookup = std::make_shared<Lookup>();

    try
    {
        std::thread ([lookup, host]
        {
            addrinfo hints {};
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* result = nullptr;
            const bool found = getaddrinfo (host.c_str(), nullptr, &hints, &result) == 0;
            if (result != nullptr)
                freeaddrinfo (result);
            const std::lock_guard<std::mutex> hold (lookup->mutex);
            lookup->finished = true;
            lookup->found = found;
            lookup->done.notify_all();
        }).detach();
    }
    catch (const std::system_error&)
    {
        return true; // no thread to spare: let the connection do its own lookup
    }

    std::unique_lock<std::mutex> hold (lookup->mutex);
    // Wakes at least every 50 ms to poll the interrupter, as nothing else would notice an abort
    // while the resolver is silent. On false the caller reads the interrupter's flags to tell an
    // abort or timeout from an unknown host.
    while (! lookup->finished)
    {
        if (interrupter.check())
            return false;
        lookup->done.wait_for (hold, std::chrono::milliseconds (50));
    }
    return lookup->found;
}

std::vector<std::string> splitLines (const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size())
    {
        auto end = text.find_first_of ("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        // Empty pieces are dropped, which also takes care of CR LF pairs: "a\r\nb" yields "a",
        // nothing between the two line-end characters, then "b".
        if (end > start)
            lines.push_back (text.substr (start, end - start));
        start = end + 1;
    }
    return lines;
}
} // namespace

//==============================================================================
bool initialise()
{
    // A function-local static is initialised once even when several threads arrive together; the
    // others wait and then see the same result.
    static const bool ready = [] { return avformat_network_init() >= 0; }();
    return ready;
}

bool isAcceptableAddress (const std::string& url)
{
    for (const char c : url)
    {
        // As an unsigned value, a UTF-8 byte from 0x80 up is not taken for a control character.
        const auto u = static_cast<unsigned char> (c);
        if (u < 0x20 || u == 0x7f)
            return false;
    }
    const bool http = startsWithIgnoringCase (url, "http://");
    const bool https = startsWithIgnoringCase (url, "https://");
    return (http && url.size() > 7) || (https && url.size() > 8);
}

//==============================================================================
struct Stream::Impl
{
    Interrupter interrupter;
    Settings settings;

    // Owned by this struct and released in its destructor. They are filled step by step while
    // opening, so any of them may still be null when opening fails.
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    SwrContext* converter = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int audioIndex = -1;

    // The output format, set once in Stream::open. Later changes in the stream are converted to
    // it, so callers never see it change.
    int sampleRate = 0;
    int channels = 0;

    // What the converter was set up for; a change mid-stream sets it up again.
    int inFormat = -1, inRate = 0;
    AVChannelLayout inLayout {};

    // Converted frames not yet handed out.
    std::vector<float> pending;
    // Both count frames, not floats; the frames from pendingStart up to pendingEnd are still to be
    // handed out, and equal values mean none are.
    size_t pendingStart = 0, pendingEnd = 0;

    std::vector<std::string> icyHeaders, httpHeaders;
    std::string contentType;
    // Set when the input has ended and the decoder is only giving out the frames it still holds.
    bool draining = false;
    bool finished = false;
    bool refusedRate = false;

    ~Impl()
    {
        // Nothing below may wait on the network any more.
        interrupter.shouldAbort = [] { return true; };
        swr_free (&converter);
        av_frame_free (&frame);
        av_packet_free (&packet);
        avcodec_free_context (&decoder);
        // The format goes before io because it reads through it. It was opened with
        // AVFMT_FLAG_CUSTOM_IO and leaves io open, so io is closed separately.
        avformat_close_input (&format);
        avio_closep (&io);
        av_channel_layout_uninit (&inLayout);
    }

    AVIOInterruptCB interruptCallback() { return { &Interrupter::callback, &interrupter }; }

    // Picks the error to report for an FFmpeg code. FFmpeg returns the same code for every
    // interrupted wait, so the interrupter's flags decide first, and `otherwise` applies when
    // neither an abort nor a timeout was the cause.
    Error failure (int code, Error otherwise) const
    {
        if (interrupter.aborted)
            return Error::aborted;
        if (interrupter.timedOut || code == AVERROR (ETIMEDOUT))
            return Error::timeout;
        return otherwise;
    }

    Error connect (const std::string& url)
    {
        char scheme[16] {}, auth[256] {}, host[256] {}, path[4096] {};
        int port = -1;
        av_url_split (scheme, sizeof (scheme), auth, sizeof (auth), host, sizeof (host), &port, path, sizeof (path), url.c_str());
        if (host[0] == 0)
            return Error::address;
        // The lookup comes first because it can be abandoned while it waits. It yields no FFmpeg
        // code, so 0 is passed and the flags alone separate abort and timeout from a name that was
        // not found.
        if (! isNumericHost (host) && ! lookUpHost (host, interrupter))
            return failure (0, Error::connect);

        AVDictionary* options = nullptr;
        av_dict_set (&options, "protocol_whitelist", allowedProtocols, 0);
        av_dict_set (&options, "icy", "1", 0);     // sends "Icy-MetaData: 1"
        av_dict_set (&options, "seekable", "0", 0); // a live stream: no range requests
        auto callback = interruptCallback();
        const int result = avio_open2 (&io, url.c_str(), AVIO_FLAG_READ, &callback, &options);
        av_dict_free (&options);
        if (result < 0)
            return failure (result, Error::connect);

        const auto headers = readOption (io, "icy_metadata_headers");
        if (headers.size() > maxIcyHeaderBytes)
            return Error::connect;
        for (auto& line : splitLines (headers))
            icyHeaders.push_back (line);
        // Kept for openFormat, which picks the demuxer from it.
        contentType = readOption (io, "mime_type");
        if (! contentType.empty())
            httpHeaders.push_back ("Content-Type: " + contentType);
        return Error::none;
    }

    Error openFormat (const std::string& url)
    {
        format = avformat_alloc_context();
        if (format == nullptr)
            return Error::format;
        format->pb = io;
        // Keeps FFmpeg from closing io, which stays with this struct when the open fails and when
        // the format is closed.
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        format->interrupt_callback = interruptCallback();

        const AVInputFormat* named = formatForContentType (contentType);

        AVDictionary* options = nullptr;
        av_dict_set (&options, "probesize", probeBytes, 0);
        av_dict_set (&options, "analyzeduration", analyseMicroseconds, 0);
        av_dict_set (&options, "format_whitelist", allowedFormats, 0);
        av_dict_set (&options, "protocol_whitelist", allowedProtocols, 0);
        const int result = avformat_open_input (&format, url.c_str(), named, &options);
        av_dict_free (&options);
        if (result < 0)
            return failure (result, Error::format); // format was freed; io stays ours

        // The first decodable audio stream is taken; nextFrame drops packets of the others. Rate
        // and channel count are not read here but from the first decoded frame.
        for (unsigned i = 0; i < format->nb_streams; ++i)
        {
            const auto* par = format->streams[i]->codecpar;
            if (par->codec_type == AVMEDIA_TYPE_AUDIO && isDecodableCodec (par->codec_id))
            {
                audioIndex = static_cast<int> (i);
                break;
            }
        }
        if (audioIndex < 0)
            return Error::format;

        auto* stream = format->streams[audioIndex];
        const AVCodec* codec = avcodec_find_decoder (stream->codecpar->codec_id);
        decoder = codec != nullptr ? avcodec_alloc_context3 (codec) : nullptr;
        if (decoder == nullptr || avcodec_parameters_to_context (decoder, stream->codecpar) < 0)
            return Error::format;
        decoder->pkt_timebase = stream->time_base;
        if (avcodec_open2 (decoder, codec, nullptr) < 0)
            return Error::format;

        packet = av_packet_alloc();
        frame = av_frame_alloc();
        return packet != nullptr && frame != nullptr ? Error::none : Error::format;
    }

    // Decodes the next frame into `frame`: 0, or an FFmpeg error code.
    int nextFrame()
    {
        for (;;)
        {
            // The decoder is asked before more input is read, since one packet can yield several
            // frames. EAGAIN means it needs another packet; any other result, a frame or an error,
            // goes to the caller.
            const int received = avcodec_receive_frame (decoder, frame);
            if (received != AVERROR (EAGAIN))
                return received;
            if (draining)
                return AVERROR_EOF;

            const int got = av_read_frame (format, packet);
            if (got < 0)
            {
                // FFmpeg also sets eof_reached when a read fails, so a dropped connection counts
                // as the end of the stream. An interrupted read must not, hence the two flags. The
                // null packet starts draining, so frames still inside the decoder come out before
                // AVERROR_EOF.
                if (got == AVERROR_EOF || (io != nullptr && io->eof_reached && ! interrupter.aborted && ! interrupter.timedOut))
                {
                    draining = true;
                    avcodec_send_packet (decoder, nullptr);
                    continue;
                }
                return got;
            }

            if (packet->stream_index == audioIndex)
            {
                // A damaged packet of a live stream is skipped, not fatal.
                const int sent = avcodec_send_packet (decoder, packet);
                if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR (EAGAIN))
                {
                    av_packet_unref (packet);
                    return sent;
                }
            }
            av_packet_unref (packet);
        }
    }

    bool setUpConverter (const AVFrame& f)
    {
        av_channel_layout_uninit (&inLayout);
        // A frame without a usable layout gets FFmpeg's default for its channel count, such as
        // stereo for 2.
        if (f.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check (&f.ch_layout) == 0)
            av_channel_layout_default (&inLayout, f.ch_layout.nb_channels);
        else if (av_channel_layout_copy (&inLayout, &f.ch_layout) < 0)
            return false;
        inFormat = f.format;
        inRate = f.sample_rate;

        AVChannelLayout outLayout {};
        av_channel_layout_default (&outLayout, channels);
        swr_free (&converter);
        // The output side keeps the channels and rate found at opening: a stream that opened at
        // 44100 Hz and switches to 48000 Hz is resampled to 44100 Hz.
        const int made = swr_alloc_set_opts2 (&converter, &outLayout, AV_SAMPLE_FMT_FLT, sampleRate,
                                              &inLayout, static_cast<AVSampleFormat> (inFormat), inRate, 0, nullptr);
        av_channel_layout_uninit (&outLayout);
        return made >= 0 && swr_init (converter) >= 0;
    }

    // Appends the decoded frame to `pending` as interleaved floats.
    bool convert (const AVFrame& f)
    {
        // An empty frame is no error: true lets the caller go on to the next one.
        if (f.nb_samples <= 0 || f.ch_layout.nb_channels <= 0 || f.sample_rate <= 0)
            return true;
        // A rate that is never played: converting from it could ask for any amount of memory.
        if (! isPlayableRate (f.sample_rate))
        {
            refusedRate = true;
            return false;
        }

        // A frame with an unspecified layout matches by channel count alone. inLayout then holds
        // the default chosen for it, and a full comparison would rebuild the converter for each
        // frame.
        const bool sameLayout = f.ch_layout.nb_channels == inLayout.nb_channels
                             && (f.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_compare (&f.ch_layout, &inLayout) == 0);
        if (converter == nullptr || f.format != inFormat || f.sample_rate != inRate || ! sameLayout)
            if (! setUpConverter (f))
                return false;

        // An upper bound that includes samples the converter still holds. The real count comes
        // from swr_convert, so pendingEnd advances by `made`, not by `room`.
        const int room = swr_get_out_samples (converter, f.nb_samples);
        if (room <= 0)
            return true;

        // Once all frames are handed out the buffer is filled from its beginning again, so it does
        // not grow with the length of the stream.
        if (pendingStart == pendingEnd)
            pendingStart = pendingEnd = 0;
        const auto chans = static_cast<size_t> (channels);
        // In floats: with nothing pending, room for 1200 stereo frames needs 2400.
        const auto needed = (pendingEnd + static_cast<size_t> (room)) * chans;
        if (pending.size() < needed)
            pending.resize (needed);

        auto* out = reinterpret_cast<uint8_t*> (pending.data() + pendingEnd * chans);
        const int made = swr_convert (converter, &out, room, const_cast<const uint8_t**> (f.extended_data), f.nb_samples);
        if (made < 0)
            return false;
        pendingEnd += static_cast<size_t> (made);
        return true;
    }
};

//==============================================================================
Stream::Stream (std::unique_ptr<Impl> i) : impl (std::move (i)) {}
// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares it.
Stream::~Stream() = default;

std::unique_ptr<Stream> Stream::open (const std::string& url, const Settings& settings,
                                      std::function<bool()> shouldAbort, Error& error)
{
    error = Error::none;
    if (! isAcceptableAddress (url))
    {
        error = Error::address;
        return {};
    }
    if (! initialise())
    {
        error = Error::connect;
        return {};
    }

    // Protocol names are matched in lower case.
    std::string address = url;
    const auto schemeEnd = address.find ("://");
    // Only the scheme is lowered, as paths can be case-sensitive. schemeEnd is valid because
    // isAcceptableAddress has already found "://".
    std::transform (address.begin(), address.begin() + (std::ptrdiff_t) schemeEnd, address.begin(),
                    [] (char c) { return static_cast<char> (std::tolower (static_cast<unsigned char> (c))); });

    auto impl = std::make_unique<Impl>();
    impl->settings = settings;
    impl->interrupter.shouldAbort = std::move (shouldAbort);
    impl->interrupter.arm (settings.connectTimeoutMs); // one deadline for the whole opening

    // On each early return from here on, the local impl is destroyed and releases whatever was
    // opened so far.
    if ((error = impl->connect (address)) != Error::none)
        return {};
    if ((error = impl->openFormat (address)) != Error::none)
        return {};

    // Decode up to the first audio so that the rate and channel count are known.
    for (;;)
    {
        const int result = impl->nextFrame();
        if (result < 0)
        {
            error = impl->failure (result, result == AVERROR_EOF ? Error::ended : Error::format);
            return {};
        }
        if (impl->frame->sample_rate > 0 && impl->frame->ch_layout.nb_channels > 0)
            break;
        av_frame_unref (impl->frame);
    }

    // Checked before the rate becomes the output rate; convert() makes the same check for the
    // frames that follow.
    if (! isPlayableRate (impl->frame->sample_rate))
    {
        error = Error::format;
        return {};
    }
    impl->sampleRate = impl->frame->sample_rate;
    impl->channels = impl->frame->ch_layout.nb_channels;
    // The frame used to learn the format goes into the pending buffer, so the first read starts
    // with it and no audio is lost.
    const bool converted = impl->convert (*impl->frame);
    av_frame_unref (impl->frame);
    if (! converted)
    {
        error = Error::format;
        return {};
    }
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<Stream> (new Stream (std::move (impl)));
}

int Stream::getSampleRate() const noexcept { return impl->sampleRate; }
int Stream::getNumChannels() const noexcept { return impl->channels; }

std::vector<std::string> Stream::getTags (TagKind kind) const
{
    switch (kind)
    {
        case TagKind::icyHeaders:  return impl->icyHeaders;
        case TagKind::httpHeaders: return impl->httpHeaders;
        case TagKind::icyMetadata:
        {
            // Asked from the connection at each call, as the block changes while the stream plays;
            // the header lines were stored once in connect(). The text is returned unparsed.
            auto block = readOption (impl->io, "icy_metadata_packet");
            if (block.empty())
                return {};
            return { block };
        }
    }
    return {};
}

int Stream::read (float* dest, int maxFrames, Error& error)
{
    error = Error::none;
    auto& s = *impl;
    if (s.finished)
    {
        error = s.refusedRate ? Error::format : Error::ended;
        return -1;
    }

    const auto chans = static_cast<size_t> (s.channels);
    int done = 0;
    // Armed here and again after each converted frame, so the limit applies to the wait for the
    // next audio, not to the whole call.
    s.interrupter.arm (s.settings.readTimeoutMs);

    while (done < maxFrames)
    {
        if (s.pendingStart < s.pendingEnd)
        {
            // With 1000 frames pending and 512 asked for, 512 are copied and the next call begins
            // with the remaining 488.
            const auto n = std::min (s.pendingEnd - s.pendingStart, static_cast<size_t> (maxFrames - done));
            std::copy_n (s.pending.data() + s.pendingStart * chans, n * chans, dest + static_cast<size_t> (done) * chans);
            s.pendingStart += n;
            done += static_cast<int> (n);
            continue;
        }

        const int result = s.nextFrame();
        if (result == 0)
        {
            const bool converted = s.convert (*s.frame);
            av_frame_unref (s.frame);
            if (! converted)
            {
                error = Error::read;
                if (s.refusedRate)
                {
                    // Nothing more of this stream is played.
                    s.finished = true;
                    error = Error::format;
                }
                break;
            }
            s.interrupter.arm (s.settings.readTimeoutMs);
            continue;
        }

        error = s.failure (result, Error::read);
        // Other errors leave `finished` unset, so a later call tries the stream again.
        if (result == AVERROR_EOF || error == Error::timeout)
        {
            // Over for good: a stalled connection is not read again.
            s.finished = true;
            if (error != Error::timeout)
                error = Error::ended;
        }
        break;
    }

    // Frames already copied are returned as a success, and an end or timeout met after them shows
    // up as Error::ended on the next call, because `finished` stays set. An abort is kept in error
    // alongside the count.
    if (done > 0)
    {
        if (error != Error::aborted)
            error = Error::none;
        return done;
    }
    return -1;
}
} // namespace vxm::radio
