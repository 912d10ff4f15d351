#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace vxm
{
// Reads AAC and ALAC audio in MPEG-4 files (".m4a", ".mp4") through FFmpeg.
// Read only: the program never writes these files.
class M4aAudioFormat : public juce::AudioFormat
{
public:
    M4aAudioFormat();

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

    using juce::AudioFormat::createWriterFor;
};

// Makes the manager read what the program plays: JUCE's basic formats, with
// this platform's Ogg Vorbis reader in place of JUCE's, and MPEG-4 audio.
// Called after registerBasicFormats; it sets the whole list again.
void registerPlatformFormats (juce::AudioFormatManager& manager);
} // namespace vxm
