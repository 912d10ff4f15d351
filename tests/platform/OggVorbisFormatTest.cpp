// Ogg Vorbis files whose first audio shares the page that ends the setup
// header: made here with libogg and libvorbis, then played on a deck as
// FFmpeg decodes them. Files laid out as usual keep JUCE's reader.
#include "dsp/AudioFilePlayer.h"
#include "platform/M4aAudioFormat.h"
#include "platform/OggVorbisFormat.h"
#include "platform/VorbisFixture.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

// FFmpeg's headers are plain C and do not declare this themselves; without it the C++ names would
// not link.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdio>

using namespace vxm::test;

namespace
{
constexpr double rate = vorbisFixtureRate;

// Every frame FFmpeg decodes from the file, in order, as float.
juce::AudioBuffer<float> decodeWithFfmpeg (const juce::File& file)
{
    juce::AudioBuffer<float> result;
    AVFormatContext* format = nullptr;
    // A failed open frees the context itself, so returning here leaks nothing.
    if (avformat_open_input (&format, file.getFullPathName().toRawUTF8(), nullptr, nullptr) < 0)
        return result;
    const AVCodec* codec = nullptr;
    // Any failure leaves the index negative and the decoder null, which skips the decoding and
    // ends in an empty buffer.
    const int index = avformat_find_stream_info (format, nullptr) >= 0
                          ? av_find_best_stream (format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0)
                          : -1;
    AVCodecContext* decoder = index >= 0 ? avcodec_alloc_context3 (codec) : nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<std::vector<float>> channels;
    // Only planar float is accepted, because the cast and the plane per channel below rely on it.
    if (decoder != nullptr && avcodec_parameters_to_context (decoder, format->streams[index]->codecpar) >= 0
        && avcodec_open2 (decoder, codec, nullptr) >= 0 && decoder->sample_fmt == AV_SAMPLE_FMT_FLTP)
    {
        channels.resize ((size_t) decoder->ch_layout.nb_channels);
        // Takes every frame that is ready. The decoder returns nonzero when it wants more input or
        // has finished, which ends the loop.
        auto drain = [&]
        {
            while (avcodec_receive_frame (decoder, frame) == 0)
            {
                for (size_t ch = 0; ch < channels.size(); ++ch)
                {
                    const auto* samples = reinterpret_cast<const float*> (frame->extended_data[ch]);
                    channels[ch].insert (channels[ch].end(), samples, samples + frame->nb_samples);
                }
                av_frame_unref (frame);
            }
        };
        while (av_read_frame (format, packet) >= 0)
        {
            // Packets of other streams are not decoded, but they still have to be released below.
            if (packet->stream_index == index)
                avcodec_send_packet (decoder, packet);
            av_packet_unref (packet);
            drain();
        }
        // A null packet tells the decoder that the input has ended, so it hands out the frames it
        // was still holding. Without it the end of the track could be missing.
        avcodec_send_packet (decoder, nullptr);
        drain();
    }
    if (! channels.empty())
    {
        // Each frame adds the same number of samples to every channel, so the first one's size
        // holds for all.
        result.setSize ((int) channels.size(), (int) channels[0].size());
        for (size_t ch = 0; ch < channels.size(); ++ch)
            result.copyFrom ((int) ch, 0, channels[ch].data(), (int) channels[ch].size());
    }
    // These calls accept null pointers, so one clean-up serves both success and a decoder that was
    // never made.
    av_frame_free (&frame);
    av_packet_free (&packet);
    avcodec_free_context (&decoder);
    avformat_close_input (&format);
    return result;
}

juce::AudioBuffer<float> decodeWithJuce (const juce::File& file)
{
    juce::OggVorbisAudioFormat vorbis;
    // The reader takes over the stream, and the true has it deleted even when no reader is made.
    std::unique_ptr<juce::AudioFormatReader> reader (vorbis.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> b ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&b, 0, b.getNumSamples(), 0, true, true);
    return b;
}

// The deck's decoded track, through the deck's own formats.
juce::AudioBuffer<float> decodeOnDeck (const juce::File& file)
{
    // The deck is needed only for its registered formats; nothing is loaded or played on it. A
    // track that fails to decode becomes an empty buffer, which the callers' sample counts catch.
    AudioFilePlayer deck;
    auto track = AudioFilePlayer::decode (deck.formatManager, file);
    return track != nullptr ? track->audio : juce::AudioBuffer<float>();
}

// Returns the first sample where the buffers differ at all, or -1 when they are equal. If one
// merely ends sooner, the shorter length is the answer: 100 samples against the same 100 and 20
// more gives 100. Two empty buffers are equal, and channel counts are not compared.
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    const int n = juce::jmin (a.getNumSamples(), b.getNumSamples());
    for (int i = 0; i < n; ++i)
        for (int ch = 0; ch < juce::jmin (a.getNumChannels(), b.getNumChannels()); ++ch)
            if (a.getSample (ch, i) != b.getSample (ch, i))
                return i;
    return a.getNumSamples() == b.getNumSamples() ? -1 : n;
}

// A file that cannot be opened answers false, the same as an ordinary layout.
bool sharesSetupPage (const juce::File& file)
{
    juce::FileInputStream in (file);
    return in.openedOk() && vxm::firstAudioSharesSetupPage (in);
}
} // namespace

TEST (OggVorbisFormat, AudioOnTheSetupHeadersPagePlaysOnADeckAsFfmpegDecodesIt)
{
    TempFolder temp;
    const auto file = temp.file ("crash.ogg");
    const auto source = attackThenTone ((int) rate * 2);
    ASSERT_TRUE (writeVorbis (file, source, true));
    // Proves that the fixture has the unusual layout; otherwise the deck could match FFmpeg
    // without the special case being used.
    ASSERT_TRUE (sharesSetupPage (file));

    const auto reference = decodeWithFfmpeg (file);
    ASSERT_EQ (reference.getNumChannels(), 2);
    // FFmpeg keeps the whole hit: the fixture is the audio, in place.
    ASSERT_NEAR (reference.getNumSamples(), source.getNumSamples(), 2048);
    EXPECT_GT (peak (reference, 0, 0, 2000), 0.4f);

    // The system's library alone loses the start of this file.
    EXPECT_NE (firstDifference (decodeWithJuce (file), reference), -1);

    const auto deck = decodeOnDeck (file);
    ASSERT_EQ (deck.getNumChannels(), 2);
    // Checked before the samples, so a wrong length is reported as such and not only as a
    // difference at the shorter end.
    EXPECT_EQ (deck.getNumSamples(), reference.getNumSamples());
    EXPECT_EQ (firstDifference (deck, reference), -1) << "the deck departs from FFmpeg here";
}

TEST (OggVorbisFormat, FilesWithTheirHeadersOnPagesOfTheirOwnKeepJucesSamples)
{
    TempFolder temp;
    const auto source = attackThenTone ((int) rate * 2);
    const auto ours = temp.file ("plain.ogg");
    ASSERT_TRUE (writeVorbis (ours, source, false));
    const auto juces = temp.file ("juce.ogg");
    ASSERT_TRUE (writeAudioFile (juces, source, rate));

    // One file comes from the fixture's writer with the usual layout and one from the common test
    // writer, so the result does not hang on a single encoder's paging.
    for (const auto& file : { ours, juces })
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        EXPECT_FALSE (sharesSetupPage (file));
        const auto expected = decodeWithJuce (file);
        // Without this, two failed decodes would compare as equal and pass.
        ASSERT_GT (expected.getNumSamples(), 0);
        const auto deck = decodeOnDeck (file);
        EXPECT_EQ (deck.getNumSamples(), expected.getNumSamples());
        EXPECT_EQ (firstDifference (deck, expected), -1);
    }
}

TEST (OggVorbisFormat, TheLayoutCheckReadsOnlyOggPages)
{
    TempFolder temp;
    const auto text = temp.file ("text.ogg");
    ASSERT_TRUE (text.replaceWithText ("not an ogg file at all, though named so"));
    EXPECT_FALSE (sharesSetupPage (text));

    // Cut inside the first page's header, and inside the second's.
    const auto whole = temp.file ("whole.ogg");
    // Written with the shared page, so the uncut file has the layout looked for and only the cut
    // can make the answer false.
    ASSERT_TRUE (writeVorbis (whole, attackThenTone (20000), true));
    juce::MemoryBlock data;
    ASSERT_TRUE (whole.loadFileAsData (data));
    // An Ogg page header has 27 fixed bytes, so 20 ends inside the first. That page takes 27 + 1 +
    // 30 = 58 bytes with Vorbis's identification header, so 60 leaves two bytes of the second.
    for (size_t keep : { (size_t) 20, (size_t) 60 })
    {
        const auto cut = temp.file ("cut" + juce::String ((int) keep) + ".ogg");
        ASSERT_TRUE (cut.replaceWithData (data.getData(), keep));
        EXPECT_FALSE (sharesSetupPage (cut)) << keep;
    }
}
