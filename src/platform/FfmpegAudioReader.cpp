/*
 * Decodes the audio of a container file with FFmpeg and offers it as a juce::AudioFormatReader
 * with float samples. open builds the chain from the JUCE stream through FFmpeg's I/O layer and
 * demuxer to the decoder, and decodes a first frame. After that the reader holds one decoded frame
 * as a window on the file: readSamples copies from it, decodeNextFrame and storeFrame replace it
 * with the next one, and moveTo seeks when the wanted position is out of reach. These methods
 * share the window and the decoder state without a lock, so reads must come one at a time.
 */
#include "platform/FfmpegAudioReader.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
}

#include <cstring>
#include <memory>
#include <mutex>

namespace vxm
{
namespace
{
constexpr int ioBufferSize = 32768;
// Decoded ahead of a seek target so the decoder's overlap has settled.
constexpr juce::int64 seekPreroll = 8192;
// Forward gaps up to this are decoded through instead of seeking.
constexpr juce::int64 forwardSkipLimit = 65536;
constexpr int lowestRate = 8000, highestRate = 384000;

// FFmpeg expects an end code rather than 0 when no bytes are left, so a failed read also ends the
// file here.
int readFromStream (void* opaque, uint8_t* buffer, int size)
{
    auto* in = static_cast<juce::InputStream*> (opaque);
    const int n = in->read (buffer, size);
    return n > 0 ? n : AVERROR_EOF;
}

// AVSEEK_SIZE is a question about the length and must not move the stream. AVSEEK_FORCE is only a
// hint and is masked off before whence is compared.
int64_t seekInStream (void* opaque, int64_t offset, int whence)
{
    auto* in = static_cast<juce::InputStream*> (opaque);
    if ((whence & AVSEEK_SIZE) != 0)
        return in->getTotalLength();

    juce::int64 target = 0;
    switch (whence & ~AVSEEK_FORCE)
    {
        case SEEK_SET: target = offset; break;
        case SEEK_CUR: target = in->getPosition() + offset; break;
        case SEEK_END: target = in->getTotalLength() + offset; break;
        default: return -1;
    }
    return in->setPosition (target) ? target : -1;
}

class FfmpegReader : public juce::AudioFormatReader
{
public:
    FfmpegReader (juce::InputStream* in, const juce::String& name, const char* demuxerName)
        : juce::AudioFormatReader (in, name), demuxer (demuxerName)
    {
    }

    // Also cleans up after an open that stopped halfway, as members not yet made are null. The
    // demuxer goes before the I/O context it reads through. The buffer is freed through io because
    // FFmpeg may have replaced the one open allocated. The base class deletes the input stream
    // afterwards.
    ~FfmpegReader() override
    {
        av_frame_free (&frame);
        av_packet_free (&packet);
        avcodec_free_context (&decoder);
        avformat_close_input (&format);
        if (io != nullptr)
            av_freep (&io->buffer);
        avio_context_free (&io);
    }

    // Must succeed once before any read. On false the object is only fit to be destroyed, and the
    // destructor frees whatever was made so far.
    bool open()
    {
        auto* buffer = static_cast<unsigned char*> (av_malloc (ioBufferSize));
        if (buffer == nullptr)
            return false;
        io = avio_alloc_context (buffer, ioBufferSize, 0, input, readFromStream, nullptr, seekInStream);
        if (io == nullptr)
        {
            // With no I/O context to hold it, the destructor cannot reach this buffer.
            av_free (buffer);
            return false;
        }

        format = avformat_alloc_context();
        if (format == nullptr)
            return false;
        format->pb = io;
        // Tells FFmpeg that pb belongs to the caller, so closing the format leaves it for the
        // destructor.
        format->flags |= AVFMT_FLAG_CUSTOM_IO;

        // Only the container's own demuxer: no guessing from the bytes.
        const AVInputFormat* container = av_find_input_format (demuxer);
        if (container == nullptr || avformat_open_input (&format, nullptr, container, nullptr) < 0)
            return false; // avformat_open_input frees the context on failure
        // Some containers give the codec details only in their packets, so a few are read ahead
        // before a stream is chosen.
        if (avformat_find_stream_info (format, nullptr) < 0)
            return false;

        const AVCodec* codec = nullptr;
        streamIndex = av_find_best_stream (format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (streamIndex < 0 || codec == nullptr)
            return false;
        stream = format->streams[streamIndex];

        decoder = avcodec_alloc_context3 (codec);
        if (decoder == nullptr || avcodec_parameters_to_context (decoder, stream->codecpar) < 0)
            return false;
        if (avcodec_open2 (decoder, codec, nullptr) < 0)
            return false;

        // Rates and channel counts no program plays are a damaged header.
        const int channels = decoder->ch_layout.nb_channels;
        if (decoder->sample_rate < lowestRate || decoder->sample_rate > highestRate || channels <= 0 || channels > 64)
            return false;

        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (packet == nullptr || frame == nullptr)
            return false;

        sampleRate = decoder->sample_rate;
        numChannels = (unsigned int) channels;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        // Timestamps need not begin at 0. This offset is subtracted in storeFrame and added in
        // moveTo, so that sample 0 is the start of the stream.
        streamStart = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;

        // The stream's own duration comes first, in its time base: 2500 ticks of 1/1000 s at 48000
        // Hz give 120000 samples. The container's duration, in microseconds, is the fallback.
        // Without a length the file is refused, as readSamples cuts every request to it.
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            lengthInSamples = av_rescale_q (stream->duration, stream->time_base, AVRational { 1, decoder->sample_rate });
        else if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
            lengthInSamples = av_rescale (format->duration, decoder->sample_rate, AV_TIME_BASE);
        if (lengthInSamples <= 0)
            return false;

        // Only a starting size; storeFrame enlarges it for longer frames.
        decoded.setSize ((int) numChannels, 4096);
        // A file whose audio cannot be decoded at all is not a usable track.
        return decodeNextFrame();
    }

    // The int pointers really carry floats, as usesFloatingPointData announces. The whole request
    // is always filled, with silence where there is no audio, and the result is always true.
    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        int done = 0;
        juce::int64 position = startSampleInFile;

        // A start of -100 with 512 samples asked gives 100 zeros, then reading goes on at position
        // 0 with done at 100.
        if (position < 0)
        {
            const int silent = (int) juce::jmin ((juce::int64) numSamples, -position);
            clear (destChannels, numDestChannels, startOffsetInDestBuffer, silent);
            done += silent;
            position += silent;
        }

        // Codecs pad their last frame: nothing past the length the file gives.
        const int wanted = (int) juce::jlimit ((juce::int64) done, (juce::int64) numSamples,
                                               (juce::int64) done + lengthInSamples - position);
        // With a length of 1000, position 900 and 512 samples asked, wanted is 100 and the rest
        // becomes silence. A block wholly outside the file has nothing wanted, so it costs no
        // seek.
        const bool ready = done >= wanted || moveTo (position);

        while (ready && done < wanted)
        {
            if (position < decodedStart)
            {
                // Before the first decoded sample: silence.
                const int gap = (int) juce::jmin ((juce::int64) (wanted - done), decodedStart - position);
                clear (destChannels, numDestChannels, startOffsetInDestBuffer + done, gap);
                done += gap;
                position += gap;
                continue;
            }

            // For a window of 1024 samples starting at 1024 and position 1500, 548 are available
            // from offset 476; the remainder comes from the next frame. At 0 or less the window
            // lies behind position, so frames are decoded and dropped until one reaches it.
            const juce::int64 available = decodedStart + decodedCount - position;
            if (available <= 0)
            {
                if (! decodeNextFrame())
                    break;
                continue;
            }

            const int offset = (int) (position - decodedStart);
            const int n = (int) juce::jmin ((juce::int64) (wanted - done), available);
            for (int ch = 0; ch < numDestChannels; ++ch)
            {
                // A null pointer marks a channel the caller does not want. Channels beyond those
                // in the file are zeroed.
                if (destChannels[ch] == nullptr)
                    continue;
                auto* dest = reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer + done;
                if (ch < (int) numChannels)
                    std::memcpy (dest, decoded.getReadPointer (ch, offset), sizeof (float) * (size_t) n);
                else
                    std::memset (dest, 0, sizeof (float) * (size_t) n);
            }
            done += n;
            position += n;
        }

        // Past the end, or where the file cannot be decoded: silence.
        clear (destChannels, numDestChannels, startOffsetInDestBuffer + done, numSamples - done);
        return true;
    }

private:
    // All-zero bits are 0 as an int and 0.0f as a float, so this suits both views of the buffer.
    static void clear (int* const* dest, int numDest, int offset, int num)
    {
        for (int ch = 0; ch < numDest; ++ch)
            if (dest[ch] != nullptr && num > 0)
                std::memset (dest[ch] + offset, 0, sizeof (int) * (size_t) num);
    }

    // Makes the decoded window reach position, seeking when it lies behind or
    // far ahead of what the decoder will produce next.
    bool moveTo (juce::int64 position)
    {
        // If the window ends at 1024, position 66560 is still reached by decoding on, while 66561
        // seeks. Returning true here does not mean the window holds position yet; the loop in
        // readSamples advances it.
        const juce::int64 end = decodedStart + decodedCount;
        if (position >= decodedStart && position <= end + forwardSkipLimit)
            return true;

        // Near the start this reaches before 0, so the encoder's priming
        // packet is decoded again too.
        const juce::int64 seekSample = position - seekPreroll;
        const auto timestamp = streamStart + av_rescale_q (seekSample, AVRational { 1, (int) sampleRate }, stream->time_base);
        // BACKWARD lands at or before the timestamp, so the preroll is not cut short. If the seek
        // fails, the window is left as it was and the block becomes silence.
        if (av_seek_frame (format, streamIndex, timestamp, AVSEEK_FLAG_BACKWARD) < 0)
            return false;
        // Drops frames still held from the old position and ends draining, without which a decoder
        // that had reached the end would take no more packets.
        avcodec_flush_buffers (decoder);
        draining = false;
        finished = false;
        // Makes storeFrame place the next frame by its timestamp, since counting on from the old
        // window would be wrong after a jump.
        positionKnown = false;
        decodedCount = 0;
        decodedStart = 0;
        return decodeNextFrame();
    }

    // Asks the decoder for a frame first and feeds it a packet only when it wants more, because
    // one packet may yield several frames or none. Returns true once the window has been replaced.
    // After the end, finished makes further calls return false until moveTo seeks.
    bool decodeNextFrame()
    {
        for (;;)
        {
            if (finished)
                return false;

            const int r = avcodec_receive_frame (decoder, frame);
            if (r == 0)
            {
                storeFrame();
                av_frame_unref (frame);
                return true;
            }
            if (r == AVERROR_EOF)
            {
                finished = true;
                return false;
            }
            if (r != AVERROR (EAGAIN))
                return false;

            // A decoder that still asks for input after the final null packet has nothing left;
            // stopping here avoids an endless loop.
            if (draining)
            {
                finished = true;
                return false;
            }

            if (av_read_frame (format, packet) < 0)
            {
                // The null packet tells the decoder that no more input follows, so it hands out
                // the frames it still holds. A read error is treated like the end of the file.
                avcodec_send_packet (decoder, nullptr);
                draining = true;
                continue;
            }
            if (packet->stream_index == streamIndex)
                avcodec_send_packet (decoder, packet); // a damaged packet is skipped
            // Packets of other streams are released too, as av_read_frame returns them all.
            av_packet_unref (packet);
        }
    }

    void storeFrame()
    {
        const int n = frame->nb_samples;
        const juce::int64 next = decodedStart + decodedCount;
        // Only the first frame after open or a seek is placed by timestamp; later ones follow on
        // by count. Coarse time bases would otherwise leave gaps or overlaps: 1024 samples at
        // 44100 Hz last 23.2 ms, which rounds to 23 ms or 1014 samples.
        if (positionKnown)
        {
            decodedStart = next;
        }
        else
        {
            const auto ts = frame->best_effort_timestamp;
            // The result is negative for a frame stamped before the stream's start, and
            // readSamples then skips into or past it. Without a timestamp the frame is taken to
            // start at 0.
            decodedStart = ts != AV_NOPTS_VALUE
                             ? av_rescale_q (ts - streamStart, stream->time_base, AVRational { 1, (int) sampleRate })
                             : 0;
            positionKnown = true;
        }
        decodedCount = n;
        if (n <= 0)
            return;
        if (decoded.getNumSamples() < n)
            decoded.setSize ((int) numChannels, n);

        // numChannels was fixed in open, but a frame may carry fewer channels; the missing ones
        // are cleared.
        const int channels = juce::jmin ((int) numChannels, frame->ch_layout.nb_channels);
        const auto fmt = static_cast<AVSampleFormat> (frame->format);
        const bool planar = av_sample_fmt_is_planar (fmt) != 0;
        for (int ch = 0; ch < (int) numChannels; ++ch)
        {
            float* out = decoded.getWritePointer (ch);
            if (ch >= channels)
            {
                juce::FloatVectorOperations::clear (out, n);
                continue;
            }
            // Planar audio has one plane per channel, packed audio interleaves them all in plane
            // 0: in packed stereo, sample 2 of channel 1 is at index 1 + 2 * 2 = 5. extended_data
            // also covers more channels than the frame's fixed data array.
            const uint8_t* plane = frame->extended_data[planar ? ch : 0];
            const int stride = planar ? 1 : channels;
            const int index0 = planar ? 0 : ch;
            for (int i = 0; i < n; ++i)
                out[i] = sampleAt (plane, fmt, index0 + i * stride);
        }
    }

    // Scales integers so that the lowest value gives -1: for 16 bits, -32768 gives -1 and 16384
    // gives 0.5, while unsigned 8-bit audio has its zero at 128. Planar formats are mapped to
    // their packed twin first, so one case serves both.
    static float sampleAt (const uint8_t* data, AVSampleFormat fmt, int index)
    {
        switch (av_get_packed_sample_fmt (fmt))
        {
            case AV_SAMPLE_FMT_FLT: return reinterpret_cast<const float*> (data)[index];
            case AV_SAMPLE_FMT_DBL: return (float) reinterpret_cast<const double*> (data)[index];
            case AV_SAMPLE_FMT_S16: return (float) reinterpret_cast<const int16_t*> (data)[index] / 32768.0f;
            case AV_SAMPLE_FMT_S32: return (float) ((double) reinterpret_cast<const int32_t*> (data)[index] / 2147483648.0);
            case AV_SAMPLE_FMT_U8: return ((float) data[index] - 128.0f) / 128.0f;
            case AV_SAMPLE_FMT_S64: return (float) ((double) reinterpret_cast<const int64_t*> (data)[index] / 9223372036854775808.0);
            case AV_SAMPLE_FMT_NONE:
            case AV_SAMPLE_FMT_U8P:
            case AV_SAMPLE_FMT_S16P:
            case AV_SAMPLE_FMT_S32P:
            case AV_SAMPLE_FMT_FLTP:
            case AV_SAMPLE_FMT_DBLP:
            case AV_SAMPLE_FMT_S64P:
            case AV_SAMPLE_FMT_NB:
            default: return 0.0f;
        }
    }

    // Kept as a pointer, not copied, so the text must last until open has run.
    const char* demuxer;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    // Belongs to format and is not freed separately.
    AVStream* stream = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int streamIndex = -1;
    // In ticks of the stream's time base, unlike decodedStart, which counts samples.
    juce::int64 streamStart = 0;

    juce::AudioBuffer<float> decoded;
    juce::int64 decodedStart = 0;
    int decodedCount = 0;
    bool positionKnown = false, draining = false, finished = false;
};
} // namespace

// On success the returned reader owns the stream and the caller owns the reader. On failure the
// flag decides whether the stream is deleted with the reader; a null stream just gives null.
juce::AudioFormatReader* createFfmpegReader (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails,
                                             const juce::String& formatName, const char* demuxer)
{
    // The program keeps no log; FFmpeg would print its complaints about bad files.
    static std::once_flag quiet;
    // The log level holds for the whole process, so setting it once is enough.
    std::call_once (quiet, [] { av_log_set_level (AV_LOG_QUIET); });

    if (sourceStream == nullptr)
        return nullptr;

    auto reader = std::make_unique<FfmpegReader> (sourceStream, formatName, demuxer);
    if (reader->open())
        return reader.release();

    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr; // the caller keeps its stream
    return nullptr;
}
} // namespace vxm
