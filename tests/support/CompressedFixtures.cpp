/*
 * Turns float audio into compressed files through FFmpeg, and stretches a short MP3 into a long
 * one without encoding it all. A file is made in a fixed order: configure and open the encoder,
 * write the container header, send blocks of samples while draining packets, flush, then write the
 * trailer. The long form runs that path into a scratch file, strips it to bare audio frames and
 * writes those repeatedly up to the wanted byte count. Failures come back as false, and a partly
 * written file stays on disk.
 */
#include "support/CompressedFixtures.h"

// FFmpeg's headers are plain C without linkage guards; included bare, their functions would get
// C++ names and fail to link.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

#include <cstring>
#include <memory>

namespace vxm::test
{
namespace
{
// Owns the FFmpeg objects of one encode. Each pointer starts null and the free calls accept that,
// so an early return at any step releases just what was allocated.
struct Encoder
{
    AVFormatContext* out = nullptr;
    AVCodecContext* enc = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;

    ~Encoder()
    {
        av_packet_free (&packet);
        av_frame_free (&frame);
        avcodec_free_context (&enc);
        if (out != nullptr)
        {
            // Freeing the format context does not close its file, so the file is closed first,
            // while the context still holds the handle.
            if (out->pb != nullptr)
                avio_closep (&out->pb);
            avformat_free_context (out);
        }
    }

    bool drain()
    {
        for (;;)
        {
            const int r = avcodec_receive_packet (enc, packet);
            // EAGAIN means the encoder wants more input, and EOF that a flush has finished; both
            // are normal ends.
            if (r == AVERROR (EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return false;
            // Writing the header may change the stream's time base. With the encoder at 1/48000
            // and a stream at 1/96000, a timestamp of 1024 becomes 2048.
            av_packet_rescale_ts (packet, enc->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // This call takes over the packet's data and leaves the packet blank, ready for the
            // next receive.
            if (av_interleaved_write_frame (out, packet) < 0)
                return false;
        }
    }
};

// Our order decides, not the codec's: one listing S32P before S16P still gets S16P. All three are
// planar, which the sample loop relies on when it writes one plane per channel.
AVSampleFormat pickFormat (const AVCodec* codec)
{
    for (auto wanted : { AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_S32P })
        for (auto* f = codec->sample_fmts; f != nullptr && *f != AV_SAMPLE_FMT_NONE; ++f)
            if (*f == wanted)
                return wanted;
    return AV_SAMPLE_FMT_NONE;
}
} // namespace

bool writeCompressedFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, Codec codec)
{
    const char* codecName = codec == Codec::aac ? "aac" : codec == Codec::alac ? "alac" : "libmp3lame";
    const char* muxer = codec == Codec::mp3 ? "mp3" : "mp4";
    const auto path = file.getFullPathName().toStdString();
    const int channels = buffer.getNumChannels();
    const int rate = (int) sampleRate;

    av_log_set_level (AV_LOG_QUIET);
    Encoder e;
    const AVCodec* c = avcodec_find_encoder_by_name (codecName);
    if (c == nullptr || avformat_alloc_output_context2 (&e.out, nullptr, muxer, path.c_str()) < 0)
        return false;

    e.stream = avformat_new_stream (e.out, nullptr);
    e.enc = avcodec_alloc_context3 (c);
    if (e.stream == nullptr || e.enc == nullptr)
        return false;

    e.enc->sample_rate = rate;
    av_channel_layout_default (&e.enc->ch_layout, channels);
    e.enc->sample_fmt = pickFormat (c);
    e.enc->bit_rate = 192000;
    e.enc->time_base = AVRational { 1, rate };
    if (e.enc->sample_fmt == AV_SAMPLE_FMT_NONE)
        return false;
    // Such containers keep the codec's setup data in their own header, so the flag must be set
    // before the encoder opens.
    if ((e.out->oformat->flags & AVFMT_GLOBALHEADER) != 0)
        e.enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2 (e.enc, c, nullptr) < 0 || avcodec_parameters_from_context (e.stream->codecpar, e.enc) < 0)
        return false;
    e.stream->time_base = e.enc->time_base;

    if (avio_open (&e.out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header (e.out, nullptr) < 0)
        return false;

    e.frame = av_frame_alloc();
    e.packet = av_packet_alloc();
    if (e.frame == nullptr || e.packet == nullptr)
        return false;

    // Known only once the encoder is open; zero means it takes any length. With 1024, 3000 samples
    // go in as 1024, 1024 and 952.
    const int frameSize = e.enc->frame_size > 0 ? e.enc->frame_size : 1024;
    for (int pos = 0; pos < buffer.getNumSamples(); pos += frameSize)
    {
        const int n = juce::jmin (frameSize, buffer.getNumSamples() - pos);
        // The encoder may still hold the previous block, so each pass drops our reference and
        // allocates a new buffer. This also resets the fields, hence setting them again.
        av_frame_unref (e.frame);
        e.frame->nb_samples = n;
        e.frame->format = e.enc->sample_fmt;
        e.frame->sample_rate = rate;
        if (av_channel_layout_copy (&e.frame->ch_layout, &e.enc->ch_layout) < 0 || av_frame_get_buffer (e.frame, 0) < 0)
            return false;

        for (int ch = 0; ch < channels; ++ch)
        {
            const float* src = buffer.getReadPointer (ch, pos);
            for (int i = 0; i < n; ++i)
            {
                const float v = juce::jlimit (-1.0f, 1.0f, src[i]);
                switch (e.enc->sample_fmt)
                {
                    case AV_SAMPLE_FMT_FLTP: reinterpret_cast<float*> (e.frame->data[ch])[i] = v; break;
                    case AV_SAMPLE_FMT_S16P: reinterpret_cast<int16_t*> (e.frame->data[ch])[i] = (int16_t) juce::roundToInt (v * 32767.0f); break;
                    // Scaled in double, because as a float 2147483647 rounds up to 2147483648,
                    // which overflows at full scale.
                    case AV_SAMPLE_FMT_S32P: reinterpret_cast<int32_t*> (e.frame->data[ch])[i] = (int32_t) std::lround ((double) v * 2147483647.0); break;
                    default: return false;
                }
            }
        }
        e.frame->pts = pos;
        if (avcodec_send_frame (e.enc, e.frame) < 0 || ! e.drain())
            return false;
    }

    // A null frame flushes the samples the encoder still holds; their packets must be written
    // before the trailer.
    if (avcodec_send_frame (e.enc, nullptr) < 0 || ! e.drain())
        return false;
    return av_write_trailer (e.out) == 0;
}

namespace
{
// The bytes of the MPEG-1 layer III frame whose header is at h; 0 for any other header.
size_t frameLength (const juce::uint8* h)
{
    static constexpr int kbps[] = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 };
    static constexpr int rates[] = { 44100, 48000, 32000, 0 };
    if (h[0] != 0xff || (h[1] & 0xfe) != 0xfa)
        return 0;
    const int bitrate = kbps[h[2] >> 4], rate = rates[(h[2] >> 2) & 3];
    if (bitrate == 0 || rate == 0)
        return 0;
    // At 192 kb/s and 44100 Hz the division gives 626, and the padding bit makes it 627.
    return (size_t) (144000 * bitrate / rate + ((h[2] >> 1) & 1));
}

// The MPEG-1 layer III frames of an encoded stream, without the tags and the
// header frame that give the stream's length: repeated, they make a longer
// stream whose length the reader takes from its size. Empty when the stream
// holds anything else.
juce::MemoryBlock audioFramesOf (const juce::File& mp3)
{
    juce::MemoryBlock data, frames;
    if (! mp3.loadFileAsData (data))
        return {};
    const auto* b = static_cast<const juce::uint8*> (data.getData());
    const size_t size = data.getSize();
    size_t at = 0;
    // The tag's size has seven bits per byte and excludes its ten-byte header: 0, 0, 2, 1 means
    // 257, so audio starts at 267.
    if (size > 10 && b[0] == 'I' && b[1] == 'D' && b[2] == '3')
        at = 10 + (((size_t) (b[6] & 0x7f) << 21) | ((size_t) (b[7] & 0x7f) << 14) | ((size_t) (b[8] & 0x7f) << 7) | (b[9] & 0x7f));
    bool first = true;
    while (at + 4 <= size)
    {
        const auto* h = b + at;
        const size_t length = frameLength (h);
        if (length == 0)
            break; // the ID3v1 tag at the end
        if (at + length > size)
            break;
        // The marker follows the four-byte header and the side information, which is shorter in
        // mono: offset 21, otherwise 36.
        const size_t sideInfo = (h[3] >> 6) == 3 ? 17 : 32;
        const bool header = first && at + 4 + sideInfo + 4 <= size
                            && (std::memcmp (h + 4 + sideInfo, "Xing", 4) == 0 || std::memcmp (h + 4 + sideInfo, "Info", 4) == 0);
        if (! header)
            frames.append (h, length);
        first = false;
        at += length;
    }
    return frames;
}
} // namespace

// A constant-bit-rate MP3 of the given length: a short encoded piece, its
// frames repeated (the encoder's first frame leans on no earlier one, so the
// joins decode cleanly). Encoding a whole hour would take minutes.
bool writeLongMp3 (const juce::File& file, const juce::File& scratch, const juce::AudioBuffer<float>& piece,
                   double sampleRate, double seconds)
{
    if (! writeCompressedFile (scratch, piece, sampleRate, Codec::mp3))
        return false;
    const auto frames = audioFramesOf (scratch);
    if (frames.isEmpty())
        return false;
    // 192 kb/s throughout.
    const auto* bytes = static_cast<const juce::uint8*> (frames.getData());
    const auto wanted = (size_t) (seconds * 192000.0 / 8.0);
    // The output stream appends to an existing file, so an old one has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    size_t written = 0;
    while (written + frames.getSize() <= wanted)
    {
        if (! out.write (bytes, frames.getSize()))
            return false;
        written += frames.getSize();
    }
    // The last part, cut at a frame's end.
    size_t tail = 0;
    // Rounds up to a whole frame. With 57600 bytes of 576-byte frames and 240000 wanted, four
    // copies leave 9600, and the tail takes 17 frames, 9792 bytes.
    while (tail + 4 <= frames.getSize() && written + tail < wanted)
        tail += frameLength (bytes + tail);
    if (! out.write (bytes, tail))
        return false;
    out.flush();
    return out.getStatus().wasOk();
}
} // namespace vxm::test
