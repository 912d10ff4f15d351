/*
 * Chooses the decoder for an Ogg Vorbis stream by looking at its page layout before any decoding.
 * createReaderFor notes where the stream stands, lets firstAudioSharesSetupPage walk the pages,
 * rewinds, and then hands the stream to FFmpeg or to JUCE's reader. The rewind has to come before
 * either reader, because the walk moves the stream.
 */
#include "platform/OggVorbisFormat.h"

#include "platform/FfmpegAudioReader.h"

#include <cstring>

namespace vxm
{
namespace
{
// Where the three headers end, whatever a comment holds (cover art can take
// many pages); past this the file is left to JUCE's reader.
constexpr int pagesToSearch = 256;
constexpr int vorbisHeaders = 3;
} // namespace

bool firstAudioSharesSetupPage (juce::InputStream& in)
{
    juce::uint32 serial = 0;
    int packetsDone = 0;
    for (int page = 0; page < pagesToSearch; ++page)
    {
        juce::uint8 header[27];
        if (in.read (header, 27) != 27 || std::memcmp (header, "OggS", 4) != 0 || header[4] != 0)
            return false;
        const juce::uint32 pageSerial = (juce::uint32) header[14] | (juce::uint32) header[15] << 8
                                      | (juce::uint32) header[16] << 16 | (juce::uint32) header[17] << 24;
        const int segments = header[26];
        juce::uint8 lacing[255];
        if (in.read (lacing, segments) != segments)
            return false;
        int bodyBytes = 0;
        for (int i = 0; i < segments; ++i)
            bodyBytes += lacing[i];

        if (page == 0)
            serial = pageSerial;
        // Pages of other logical streams, told apart by serial number, are skipped so that their
        // packets do not count as Vorbis headers.
        if (pageSerial == serial)
        {
            // A lacing value under 255 ends a packet.
            for (int i = 0; i < segments; ++i)
            {
                // 255 means the packet goes on in the next segment, perhaps on the next page, so
                // packetsDone carries over between pages.
                if (lacing[i] == 255)
                    continue;
                // With packetsDone at 2 and lacing values 255, 40, 30, the setup header ends at i
                // = 1; 2 < 3, so another packet begins on this page.
                if (++packetsDone == vorbisHeaders)
                    return i + 1 < segments;
            }
        }
        if (! in.setPosition (in.getPosition() + bodyBytes))
            return false;
    }
    return false;
}

OggVorbisFormat::OggVorbisFormat() : juce::AudioFormat ("Ogg-Vorbis file", ".ogg")
{
}

juce::AudioFormatReader* OggVorbisFormat::createReaderFor (juce::InputStream* sourceStream,
                                                           bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    const auto start = sourceStream->getPosition();
    const bool sharedPage = firstAudioSharesSetupPage (*sourceStream);
    if (! sourceStream->setPosition (start))
    {
        if (deleteStreamIfOpeningFails)
            delete sourceStream;
        return nullptr;
    }

    if (sharedPage)
    {
        // The stream has to survive a failed attempt here, since JUCE's reader then gets it from
        // the same start.
        if (auto* reader = createFfmpegReader (sourceStream, false, getFormatName(), "ogg"))
            return reader;
        if (! sourceStream->setPosition (start))
        {
            if (deleteStreamIfOpeningFails)
                delete sourceStream;
            return nullptr;
        }
    }
    return vorbis.createReaderFor (sourceStream, deleteStreamIfOpeningFails);
}
} // namespace vxm
