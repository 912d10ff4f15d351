#include "platform/M4aAudioFormat.h"

#include "platform/FfmpegAudioReader.h"
#include "platform/OggVorbisFormat.h"

namespace vxm
{
M4aAudioFormat::M4aAudioFormat() : juce::AudioFormat ("M4A file", ".m4a .mp4")
{
}

juce::AudioFormatReader* M4aAudioFormat::createReaderFor (juce::InputStream* sourceStream,
                                                          bool deleteStreamIfOpeningFails)
{
    // Only the MPEG-4 demuxer: these files are nothing else.
    return createFfmpegReader (sourceStream, deleteStreamIfOpeningFails, "M4A file", "mov");
}

void registerPlatformFormats (juce::AudioFormatManager& manager)
{
    // JUCE's basic formats in their order, with this platform's Ogg Vorbis
    // in place of JUCE's own, then MPEG-4. The first format that takes a file
    // reads it, so the replacement must sit where the original did.
    manager.clearFormats();
    manager.registerFormat (new juce::WavAudioFormat(), true);
    manager.registerFormat (new juce::AiffAudioFormat(), false);
    manager.registerFormat (new juce::FlacAudioFormat(), false);
    manager.registerFormat (new OggVorbisFormat(), false);
    manager.registerFormat (new juce::MP3AudioFormat(), false);
    manager.registerFormat (new M4aAudioFormat(), false);
}
} // namespace vxm
