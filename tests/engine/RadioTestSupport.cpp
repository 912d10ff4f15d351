/*
 * Makes radio stations for the tests: a tone is encoded in memory with FFmpeg, and a thread serves
 * the bytes on the loopback address with ICY headers and titles. The server takes one client at a
 * time, since run hands each connection to serve and accepts the next when that returns. The
 * request text and the accept times are shared with the test's thread under requestLock. The
 * options are read without a lock, so they must be settled before start.
 */
#include "engine/RadioTestSupport.h"
#include "support/Fixtures.h"

// FFmpeg's headers are plain C without linkage guards. Without this block the linker would look
// for C++ names and find none.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <cstring>
#include <stdexcept>

namespace vxm::test
{
namespace
{
// Throwing ends the test at the step that failed and names it, for example when FFmpeg was built
// without one of the encoders.
void check (bool ok, const char* what)
{
    if (! ok)
        throw std::runtime_error (what);
}
} // namespace

const char* contentTypeFor (RadioCodec codec)
{
    switch (codec)
    {
        case RadioCodec::mp3:    return "audio/mpeg";
        case RadioCodec::aac:    return "audio/aac";
        case RadioCodec::vorbis: return "application/ogg";
    }
    return "";
}

// Works frame by frame: fill a frame, send it to the encoder, pass on whatever packets are ready.
// The muxer writes into a growing memory buffer, which is copied into the result at the end.
juce::MemoryBlock encodeRadioAudio (RadioCodec codec, const juce::AudioBuffer<float>& audio, int sampleRate)
{
    const char* encoderName = codec == RadioCodec::mp3 ? "libmp3lame" : codec == RadioCodec::aac ? "aac" : "libvorbis";
    const char* muxerName = codec == RadioCodec::mp3 ? "mp3" : codec == RadioCodec::aac ? "adts" : "ogg";
    const int chans = audio.getNumChannels();

    AVFormatContext* mux = nullptr;
    check (avformat_alloc_output_context2 (&mux, nullptr, muxerName, nullptr) >= 0, "muxer");
    const AVCodec* encoder = avcodec_find_encoder_by_name (encoderName);
    check (encoder != nullptr, "encoder");
    AVCodecContext* ctx = avcodec_alloc_context3 (encoder);
    ctx->sample_rate = sampleRate;
    av_channel_layout_default (&ctx->ch_layout, chans);
    // Planar float has one plane for each channel, as the audio buffer does, so samples are copied
    // without interleaving.
    ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
    ctx->bit_rate = 128000;
    ctx->time_base = AVRational { 1, sampleRate };
    // Some containers keep the codec's setup data in their own header. The encoder has to know
    // before it is opened.
    if ((mux->oformat->flags & AVFMT_GLOBALHEADER) != 0)
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check (avcodec_open2 (ctx, encoder, nullptr) >= 0, "open encoder");

    AVStream* stream = avformat_new_stream (mux, nullptr);
    // Only after avcodec_open2, which is what produces the setup data copied here.
    avcodec_parameters_from_context (stream->codecpar, ctx);
    // A wish only: writing the header may choose another time base, which is why drain rescales
    // each packet.
    stream->time_base = ctx->time_base;
    check (avio_open_dyn_buf (&mux->pb) >= 0, "buffer");
    AVDictionary* muxOptions = nullptr;
    // Without a tag and an info frame the body starts directly with audio frames, as a live stream
    // does, and repeating it puts nothing foreign in between.
    if (codec == RadioCodec::mp3)
    {
        av_dict_set (&muxOptions, "id3v2_version", "0", 0);
        av_dict_set (&muxOptions, "write_xing", "0", 0);
    }
    check (avformat_write_header (mux, &muxOptions) >= 0, "header");
    av_dict_free (&muxOptions);

    AVPacket* packet = av_packet_alloc();
    // One frame may give no packet or several. The loop ends when the encoder wants more input or,
    // after the flush, has nothing left.
    auto drain = [&]
    {
        while (avcodec_receive_packet (ctx, packet) == 0)
        {
            av_packet_rescale_ts (packet, ctx->time_base, stream->time_base);
            packet->stream_index = 0;
            av_interleaved_write_frame (mux, packet);
        }
    };

    const int frameSize = ctx->frame_size > 0 ? ctx->frame_size : 1024;
    AVFrame* frame = av_frame_alloc();
    for (int pos = 0; pos < audio.getNumSamples(); pos += frameSize)
    {
        const int n = juce::jmin (frameSize, audio.getNumSamples() - pos);
        // Encoders with a fixed frame size get a full last frame with silence at its end. For
        // 88200 samples in MP3 frames of 1152, the last one holds 648 samples and 504 zeros.
        frame->nb_samples = (ctx->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0 ? n : frameSize;
        frame->format = ctx->sample_fmt;
        frame->sample_rate = sampleRate;
        av_channel_layout_copy (&frame->ch_layout, &ctx->ch_layout);
        check (av_frame_get_buffer (frame, 0) >= 0, "frame");
        for (int ch = 0; ch < chans; ++ch)
        {
            auto* dest = reinterpret_cast<float*> (frame->extended_data[ch]);
            // The new buffer's contents are undefined, so the part behind the copied samples has
            // to be cleared.
            std::fill (dest, dest + frame->nb_samples, 0.0f);
            std::copy_n (audio.getReadPointer (ch, pos), n, dest);
        }
        // Counts samples, which fits the time base of one over the sample rate.
        frame->pts = pos;
        check (avcodec_send_frame (ctx, frame) >= 0, "encode");
        av_frame_unref (frame);
        drain();
    }
    // An empty frame tells the encoder that the input is over. Without it the packets it still
    // holds back would be lost, and the end of the tone with them.
    avcodec_send_frame (ctx, nullptr);
    drain();
    // Must come before the buffer is closed, since the muxer writes out what it has kept for
    // interleaving.
    av_write_trailer (mux);

    uint8_t* bytes = nullptr;
    const int size = avio_close_dyn_buf (mux->pb, &bytes);
    mux->pb = nullptr;
    // The bytes belong to FFmpeg, so they are copied before av_free. A negative size would become
    // an empty block.
    juce::MemoryBlock result (bytes, (size_t) juce::jmax (0, size));
    av_free (bytes);
    av_frame_free (&frame);
    av_packet_free (&packet);
    avcodec_free_context (&ctx);
    avformat_free_context (mux);
    return result;
}

juce::MemoryBlock encodedTone (RadioCodec codec, double seconds, int channels, float amplitude)
{
    constexpr int sourceRate = 44100;
    const auto tone = makeSine (441.0, sourceRate, (int) (seconds * sourceRate), amplitude, channels);
    return encodeRadioAudio (codec, tone, sourceRate);
}

namespace
{
// The Ogg variant of CRC-32: highest bit first, starting at 0, with no inversion at the end. The
// common zlib routine gives other values and cannot replace it.
juce::uint32 oggChecksum (const juce::uint8* data, size_t size)
{
    juce::uint32 crc = 0;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= (juce::uint32) data[i] << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}
} // namespace

// Changes only what the header claims, in place; the encoded audio stays as it was. The rate is
// stored lowest byte first, so 48000 (bb80 in hex) becomes 80 bb 00 00.
void setOggVorbisRate (juce::MemoryBlock& ogg, juce::uint32 rate)
{
    auto* bytes = static_cast<juce::uint8*> (ogg.getData());
    const auto size = ogg.getSize();
    check (size > 28 && std::memcmp (bytes, "OggS", 4) == 0, "an Ogg page");

    // The first page holds the identification packet alone.
    const size_t segments = bytes[26];
    // The page is 27 fixed bytes, the segment table, and the sum of the table's entries. With one
    // segment of 30 bytes that is 27 + 1 + 30 = 58.
    size_t pageSize = 27 + segments;
    for (size_t i = 0; i < segments; ++i)
        pageSize += bytes[27 + i];
    check (pageSize <= size, "a whole first page");
    auto* packet = bytes + 27 + segments;
    check (std::memcmp (packet, "\x01vorbis", 7) == 0, "the identification header");

    // The version at 7..10, the channels at 11, the rate at 12..15.
    for (int i = 0; i < 4; ++i)
        packet[12 + i] = (juce::uint8) (rate >> (8 * i));

    // The checksum is defined over the page with its own field set to zero, so the old value has
    // to go first. Decoders drop a page whose checksum does not match.
    std::memset (bytes + 22, 0, 4);
    const auto crc = oggChecksum (bytes, pageSize);
    for (int i = 0; i < 4; ++i)
        bytes[22 + i] = (juce::uint8) (crc >> (8 * i));
}

//==============================================================================
IcyServer::IcyServer (Options o) : juce::Thread ("IcyServer"), options (std::move (o)) {}

// The thread uses this object's members, so it has to end before they are destroyed.
IcyServer::~IcyServer() { stop(); }

// With port 0 the system picks a free one. The real number is read back before the thread starts,
// so url() is right as soon as this returns. A port that is taken gives false.
bool IcyServer::start (int port)
{
    if (! listener.createListener (port, "127.0.0.1"))
        return false;
    boundPort = listener.getBoundPort();
    return startThread();
}

// The listener is closed last because run still polls it. The server's waits last 20 ms at most,
// so the thread notices the signal quickly.
void IcyServer::stop()
{
    signalThreadShouldExit();
    stopThread (5000);
    listener.close();
}

juce::String IcyServer::url (const juce::String& path) const
{
    return "http://127.0.0.1:" + juce::String (boundPort) + path;
}

std::vector<double> IcyServer::connectionTimes() const
{
    const juce::ScopedLock hold (requestLock);
    return acceptTimes;
}

juce::String IcyServer::lastRequest() const
{
    const juce::ScopedLock hold (requestLock);
    return request;
}

// Asks the system for a free port and gives it back at once, so a connection to it is refused for
// as long as nobody else binds it.
int IcyServer::closedPort()
{
    juce::StreamingSocket probe;
    probe.createListener (0, "127.0.0.1");
    const int port = probe.getBoundPort();
    probe.close();
    return port;
}

void IcyServer::run()
{
    while (! threadShouldExit())
    {
        // Accepting blocks, so it is only tried when a client is there. The short poll lets the
        // loop see the exit signal.
        if (listener.waitUntilReady (true, 20) != 1)
            continue;
        std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
        if (client == nullptr)
            continue;
        {
            // Released before serve, which may last as long as the stream. Holding it would block
            // a test that asks for the times.
            const juce::ScopedLock hold (requestLock);
            acceptTimes.push_back (juce::Time::getMillisecondCounterHiRes());
        }
        // Counted before serving, so a test can see a connection whose client is still being kept
        // waiting.
        ++accepted;
        serve (*client);
        client->close();
    }
}

// Returns true only when all bytes are out. Exit, a socket error and a client that has gone all
// give false, and the caller then drops the connection.
bool IcyServer::sendAll (juce::StreamingSocket& client, const void* data, size_t size)
{
    auto* bytes = static_cast<const char*> (data);
    while (size > 0)
    {
        if (threadShouldExit())
            return false;
        const int ready = client.waitUntilReady (false, 20);
        if (ready < 0)
            return false;
        if (ready == 0)
            continue;
        const int chunk = (int) juce::jmin<size_t> (size, 1024);
        const int written = client.write (bytes, chunk);
        if (written <= 0)
            return false;
        // A write may take fewer bytes than offered, so the position moves by what was really
        // taken.
        bytes += written;
        size -= (size_t) written;
    }
    return true;
}

void IcyServer::serve (juce::StreamingSocket& client)
{
    // The request, up to its blank line.
    juce::MemoryOutputStream text;
    char c = 0;
    // Reads one byte at a time, so it stops exactly at the blank line. The cap ends a request that
    // has none.
    while (! threadShouldExit() && text.getDataSize() < 16384)
    {
        const int ready = client.waitUntilReady (true, 20);
        if (ready < 0)
            return;
        if (ready == 0)
            continue;
        if (client.read (&c, 1, true) != 1)
            return;
        text.writeByte (c);
        if (text.toString().endsWith ("\r\n\r\n"))
            break;
    }
    {
        const juce::ScopedLock hold (requestLock);
        request = text.toString();
    }

    if (options.neverAnswer)
    {
        // Holds the connection open without a word. A client that hangs up makes the socket
        // readable, which ends the wait and frees the server for the next one.
        while (! threadShouldExit() && client.waitUntilReady (true, 20) == 0)
        {
        }
        return;
    }

    if (options.redirectTo.isNotEmpty())
    {
        const auto reply = "HTTP/1.0 302 Found\r\nLocation: " + options.redirectTo + "\r\n\r\n";
        sendAll (client, reply.toRawUTF8(), reply.getNumBytesAsUTF8());
        return;
    }

    // Titles need both a client that asks and an interval above 0. The second condition also keeps
    // the remainders below from dividing by zero.
    const bool wantsMetadata = request.containsIgnoreCase ("Icy-MetaData: 1") && options.metaInterval > 0;
    // Built in a stream: a megabyte of header lines is appended in linear time.
    juce::MemoryOutputStream head;
    head << (options.icyStatusLine ? "ICY 200 OK\r\n" : "HTTP/1.0 200 OK\r\n");
    head << "Content-Type: " << options.contentType << "\r\n";
    for (auto& line : options.headerLines)
        head << line << "\r\n";
    if (wantsMetadata)
        head << "icy-metaint: " << options.metaInterval << "\r\n";
    head << "\r\n";
    if (! sendAll (client, head.getData(), head.getDataSize()))
        return;

    const auto* body = static_cast<const char*> (options.body.getData());
    const size_t bodySize = options.body.getSize();
    size_t position = 0;      // audio bytes sent on this connection
    size_t nextMetadata = 0;  // index into options.metadata
    const auto interval = (size_t) options.metaInterval;

    while (! threadShouldExit() && bodySize > 0)
    {
        // No length was announced, so closing the connection is what tells the client that the
        // stream has ended.
        if (! options.loop && position >= bodySize)
            return;
        if (options.stallAfter > 0 && position >= options.stallAfter && ! stallReleased.load())
        {
            juce::Thread::sleep (5);
            continue;
        }

        // A piece is cut at whichever comes first: the end of the body, the next metadata block or
        // the stall. At position 8000 with an interval of 8192, only 192 bytes go out.
        size_t n = juce::jmin<size_t> (1024, bodySize - position % bodySize);
        if (! options.loop)
            n = juce::jmin (n, bodySize - position);
        if (wantsMetadata)
            n = juce::jmin (n, interval - position % interval);
        if (options.stallAfter > 0 && ! stallReleased.load())
            n = juce::jmin (n, options.stallAfter - position);
        if (! sendAll (client, body + position % bodySize, n))
            return;
        position += n;
        sent += n;

        // The client counts bytes and expects a block after each interval, so one is sent even
        // with no title due. It is then a single zero byte.
        if (wantsMetadata && position % interval == 0)
        {
            std::string block;
            // If several titles have come due since the last block, only the latest is sent.
            while (nextMetadata < options.metadata.size() && options.metadata[nextMetadata].first <= position)
                block = options.metadata[nextMetadata++].second;
            // The length goes out in units of 16, rounded up: 20 characters take 2 units, padded
            // with 12 NULs. Text beyond 255 units, or 4080 bytes, is cut off.
            const size_t units = juce::jmin<size_t> (255, (block.size() + 15) / 16);
            std::string framed (1 + units * 16, '\0');
            framed[0] = (char) units;
            std::copy_n (block.data(), juce::jmin (block.size(), units * 16), framed.begin() + 1);
            if (! sendAll (client, framed.data(), framed.size()))
                return;
        }
    }
}

// The condition is tested before the clock, so it runs at least once even with a timeout of 0. It
// is asked once more after the deadline, in case this thread slept through the change.
bool waitFor (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return condition();
        juce::Thread::sleep (2);
    }
    return true;
}
} // namespace vxm::test
