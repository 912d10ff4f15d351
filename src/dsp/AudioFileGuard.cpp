#include "dsp/AudioFileGuard.h"

#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace vxm::audiofile
{
namespace
{
bool isRawFormat (const juce::AudioFormatReader& reader)
{
    const auto name = reader.getFormatName();
    return name == "WAV file" || name == "AIFF file";
}

// The smallest header before raw frames in these files.
juce::int64 rawHeaderBytes (const juce::AudioFormatReader& reader)
{
    return reader.getFormatName() == "WAV file" ? 44 : 54;
}

// The most frames one byte of a compressed file can carry: a FLAC frame of
// 65535 samples of digital silence takes at least twelve bytes, and no other
// format packs tighter; the smallest MP3 frame carries 576 samples in 72 bytes.
juce::int64 mostFramesPerByte (const juce::AudioFormatReader& reader)
{
    return reader.getFormatName() == "MP3 file" ? 64 : 8192;
}
} // namespace

bool isRegularFile (const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat info {};
    return path.isNotEmpty() && ::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

bool isPlayable (const juce::AudioFormatReader& reader)
{
    const double rate = reader.sampleRate;
    if (! std::isfinite (rate) || rate < lowestRate || rate > highestRate)
        return false;
    if (reader.numChannels < 1 || reader.numChannels > (unsigned int) mostChannels || reader.lengthInSamples <= 0)
        return false;
    // Other depths read as silence, and below 8 bits a frame has no bytes.
    if (isRawFormat (reader))
    {
        const auto bits = reader.bitsPerSample;
        if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return false;
        // A float tag on 16 or 24 bits makes the reader take integer samples
        // for float bit patterns: loud noise, not the music.
        if (reader.usesFloatingPointData && bits != 32)
            return false;
    }
    return true;
}

std::unique_ptr<juce::AudioFormatReader> openReader (juce::AudioFormatManager& formats, const juce::File& file)
{
    if (! isRegularFile (file))
        return nullptr;
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || ! isPlayable (*reader))
        return nullptr;
    return reader;
}

juce::int64 framesTheFileHolds (const juce::AudioFormatReader& reader, juce::int64 fileSize)
{
    const auto declared = reader.lengthInSamples;
    if (isRawFormat (reader))
    {
        const auto frameBytes = (juce::int64) reader.numChannels * (juce::int64) (reader.bitsPerSample / 8);
        if (frameBytes <= 0)
            return 0;
        return juce::jmin (declared, juce::jmax ((juce::int64) 0, fileSize - rawHeaderBytes (reader)) / frameBytes);
    }
    if (fileSize <= 0 || declared / mostFramesPerByte (reader) > fileSize)
        return -1;
    return declared;
}

bool fitsInMemory (juce::int64 frames, int numChannels, juce::int64 budgetBytes) noexcept
{
    if (frames <= 0 || numChannels <= 0)
        return false;
    const auto bytesPerFrame = (juce::int64) numChannels * (juce::int64) sizeof (float);
    return frames <= budgetBytes / bytesPerFrame && frames <= (juce::int64) std::numeric_limits<int>::max();
}

void makeFiniteAndBounded (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        samples[i] = std::isfinite (x) ? juce::jlimit (-peakLimit, peakLimit, x) : 0.0f;
    }
}

bool readInto (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& dest, juce::int64 numFrames)
{
    return readRange (reader, dest, 0, numFrames);
}

bool readRange (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& dest, juce::int64 startFrame,
                juce::int64 numFrames)
{
    constexpr int chunk = 65536;
    if (startFrame < 0)
        return false;
    const auto frames = juce::jmin (startFrame + numFrames, (juce::int64) dest.getNumSamples());
    for (juce::int64 done = startFrame; done < frames;)
    {
        const int n = (int) juce::jmin ((juce::int64) chunk, frames - done);
        if (! reader.read (&dest, (int) done, n, done, true, true))
            return false;
        for (int c = 0; c < dest.getNumChannels(); ++c)
            makeFiniteAndBounded (dest.getWritePointer (c, (int) done), n);
        done += n;
    }
    return true;
}
} // namespace vxm::audiofile
