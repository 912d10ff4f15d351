#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace vxm
{
// A reader that decodes the first audio stream of a container through FFmpeg,
// as 32-bit float. demuxer is FFmpeg's name for the container ("mov", "ogg"):
// only that one is tried. Returns nullptr when the stream cannot be decoded;
// the stream is then deleted only when deleteStreamIfOpeningFails says so.
juce::AudioFormatReader* createFfmpegReader (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails,
                                             const juce::String& formatName, const char* demuxer);
} // namespace vxm
