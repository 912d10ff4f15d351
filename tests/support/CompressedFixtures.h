#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

// Compressed audio fixtures encoded at test time with FFmpeg's own encoders.
namespace vxm::test
{
enum class Codec
{
    aac,  // MPEG-4 file with AAC
    alac, // MPEG-4 file with Apple Lossless
    mp3   // MPEG layer 3 stream
};

// Encodes the buffer (1 or 2 channels) and writes it to file; false when the
// encoder is missing or any step fails.
bool writeCompressedFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, Codec codec);

// A constant-bit-rate MP3 (192 kb/s) of the given length: piece encoded into
// scratch, its frames repeated. Encoding a long track whole would take minutes.
bool writeLongMp3 (const juce::File& file, const juce::File& scratch, const juce::AudioBuffer<float>& piece,
                   double sampleRate, double seconds);
} // namespace vxm::test
