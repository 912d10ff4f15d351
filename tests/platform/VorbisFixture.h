#pragma once

// Ogg Vorbis fixtures written with libogg and libvorbis, for the tests of the
// Ogg reader and the hostile-file tests.
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstring>

namespace vxm::test
{
constexpr double vorbisFixtureRate = 44100.0;

// A drum-like hit at the very start, then a tone: the hit is what a reader
// dropping the first page loses. Left and right differ.
inline juce::AudioBuffer<float> attackThenTone (int frames)
{
    juce::AudioBuffer<float> b (2, frames);
    juce::Random noise (7);
    for (int i = 0; i < frames; ++i)
    {
        const float hit = i < 6000 ? 0.8f * (noise.nextFloat() * 2.0f - 1.0f) * (1.0f - (float) i / 6000.0f) : 0.0f;
        const float tone = 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 330.0 * i / vorbisFixtureRate);
        b.setSample (0, i, hit + tone);
        b.setSample (1, i, 0.5f * hit - tone);
    }
    return b;
}

// Encodes with libvorbis. With audioOnSetupPage the page ending the headers
// also carries the first audio packets, as some encoders write it; otherwise
// the headers end their page, as the format asks.
inline bool writeVorbis (const juce::File& file, const juce::AudioBuffer<float>& audio, bool audioOnSetupPage)
{
    juce::FileOutputStream out (file);
    if (! out.openedOk() || ! out.setPosition (0) || ! out.truncate().wasOk())
        return false;
    auto write = [&out] (const ogg_page& page)
    {
        out.write (page.header, (size_t) page.header_len);
        out.write (page.body, (size_t) page.body_len);
    };

    vorbis_info info;
    vorbis_info_init (&info);
    if (vorbis_encode_init_vbr (&info, audio.getNumChannels(), (long) vorbisFixtureRate, 0.4f) != 0)
        return false;
    vorbis_comment comment;
    vorbis_comment_init (&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init (&dsp, &info);
    vorbis_block block;
    vorbis_block_init (&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init (&stream, 4242);

    ogg_packet ident, comments, setup;
    vorbis_analysis_headerout (&dsp, &comment, &ident, &comments, &setup);
    ogg_stream_packetin (&stream, &ident);
    ogg_stream_packetin (&stream, &comments);
    ogg_stream_packetin (&stream, &setup);
    ogg_page page;
    // The identification header always has a page of its own.
    while (ogg_stream_flush (&stream, &page) != 0)
    {
        write (page);
        if (audioOnSetupPage)
            break; // the comment and setup headers wait for the first audio
    }

    int audioPackets = 0;
    bool setupPageWritten = ! audioOnSetupPage;
    const int chunk = 1024;
    for (int done = 0;;)
    {
        const int n = juce::jmin (chunk, audio.getNumSamples() - done);
        if (n > 0)
        {
            float** in = vorbis_analysis_buffer (&dsp, n);
            for (int ch = 0; ch < audio.getNumChannels(); ++ch)
                std::memcpy (in[ch], audio.getReadPointer (ch, done), sizeof (float) * (size_t) n);
        }
        vorbis_analysis_wrote (&dsp, juce::jmax (0, n));
        done += juce::jmax (0, n);

        while (vorbis_analysis_blockout (&dsp, &block) == 1)
        {
            vorbis_analysis (&block, nullptr);
            vorbis_bitrate_addblock (&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket (&dsp, &packet) != 0)
            {
                ogg_stream_packetin (&stream, &packet);
                ++audioPackets;
                if (! setupPageWritten)
                {
                    // Three audio packets join the setup header on its page.
                    if (audioPackets == 3 && ogg_stream_flush (&stream, &page) != 0)
                    {
                        write (page);
                        setupPageWritten = true;
                    }
                    continue;
                }
                while (ogg_stream_pageout (&stream, &page) != 0)
                    write (page);
            }
        }
        if (n <= 0)
            break;
    }
    while (ogg_stream_flush (&stream, &page) != 0)
        write (page);

    ogg_stream_clear (&stream);
    vorbis_block_clear (&block);
    vorbis_dsp_clear (&dsp);
    vorbis_comment_clear (&comment);
    vorbis_info_clear (&info);
    out.flush();
    return setupPageWritten && ! out.getStatus().failed();
}
} // namespace vxm::test
