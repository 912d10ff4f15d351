#include "support/CompressedFixtures.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

#include <memory>

namespace vxm::test
{
namespace
{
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
            if (r == AVERROR (EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return false;
            av_packet_rescale_ts (packet, enc->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame (out, packet) < 0)
                return false;
        }
    }
};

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

    const int frameSize = e.enc->frame_size > 0 ? e.enc->frame_size : 1024;
    for (int pos = 0; pos < buffer.getNumSamples(); pos += frameSize)
    {
        const int n = juce::jmin (frameSize, buffer.getNumSamples() - pos);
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
                    case AV_SAMPLE_FMT_S32P: reinterpret_cast<int32_t*> (e.frame->data[ch])[i] = (int32_t) std::lround ((double) v * 2147483647.0); break;
                    default: return false;
                }
            }
        }
        e.frame->pts = pos;
        if (avcodec_send_frame (e.enc, e.frame) < 0 || ! e.drain())
            return false;
    }

    if (avcodec_send_frame (e.enc, nullptr) < 0 || ! e.drain())
        return false;
    return av_write_trailer (e.out) == 0;
}
} // namespace vxm::test
