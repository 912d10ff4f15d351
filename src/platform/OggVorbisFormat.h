#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace vxm
{
// Ogg Vorbis (".ogg"). Files laid out as the format asks are read by JUCE's
// reader, as before. Some encoders put the first audio on the page that ends
// the setup header; the system's Vorbis file library drops that audio while
// still reporting the full length, so such files are decoded through FFmpeg,
// which keeps it. Writing is JUCE's.
class OggVorbisFormat : public juce::AudioFormat
{
public:
    OggVorbisFormat();

    juce::Array<int> getPossibleSampleRates() override { return vorbis.getPossibleSampleRates(); }
    juce::Array<int> getPossibleBitDepths() override { return vorbis.getPossibleBitDepths(); }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }
    juce::StringArray getQualityOptions() override { return vorbis.getQualityOptions(); }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* out, double sampleRate, unsigned int numChannels,
                                              int bitsPerSample, const juce::StringPairArray& metadata,
                                              int qualityIndex) override
    {
        return vorbis.createWriterFor (out, sampleRate, numChannels, bitsPerSample, metadata, qualityIndex);
    }

    using juce::AudioFormat::createWriterFor;

private:
    juce::OggVorbisAudioFormat vorbis;
};

// True when the stream, read from where it stands, is an Ogg Vorbis stream
// whose first audio packet begins on the page that ends its setup header.
// Reads only the first pages; the caller restores the position.
bool firstAudioSharesSetupPage (juce::InputStream& in);
} // namespace vxm
