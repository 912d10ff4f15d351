#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// What the decks, the pads and the analyses accept from an audio file. A
// header can say anything: a rate of a gigahertz, thousands of channels, bit
// depths no reader decodes, or a length the file could never hold. These
// checks run before any audio memory is taken, and decoded samples are made
// finite and bounded before they can reach the mix.
namespace vxm::audiofile
{
// Sample rates the program plays; outside them a file is refused.
constexpr double lowestRate = 8000.0, highestRate = 384000.0;
// The largest frame JUCE's WAV and AIFF readers read in one pass is 5760
// bytes; 64 channels of 32 bits stay well inside it.
constexpr int mostChannels = 64;
// Decoded audio a deck may hold: two channels of float, so three hours at
// 48 kHz still fit, about 1 h 33 min at 96 kHz.
constexpr juce::int64 deckBytes = (juce::int64) 4 << 30;
// Decoded audio a pad may hold, all its channels: about 11 min of stereo at 48 kHz.
constexpr juce::int64 padBytes = (juce::int64) 256 << 20;
// Float files may run hot, but nothing louder than this (+12 dBFS) is real audio.
constexpr float peakLimit = 4.0f;

// A regular file (after links): a pipe would block the reader, a device or a
// folder never ends or never starts.
bool isRegularFile (const juce::File& file);

// The header can be decoded and played: a rate in range, 1 to mostChannels
// channels, audio in it, and for WAV and AIFF a bit depth their readers decode
// (float samples only as 32 bits).
bool isPlayable (const juce::AudioFormatReader& reader);

// A reader for a regular file whose header is playable; nullptr otherwise.
std::unique_ptr<juce::AudioFormatReader> openReader (juce::AudioFormatManager& formats, const juce::File& file);

// Frames the file can really hold. For WAV and AIFF that is what its bytes
// hold after the header (a cut file holds fewer than it declares); for
// compressed formats the declared length, or -1 when no file of this size
// could hold that many frames (the header lies).
juce::int64 framesTheFileHolds (const juce::AudioFormatReader& reader, juce::int64 fileSize);

// True when frames of numChannels float channels fit in budgetBytes.
bool fitsInMemory (juce::int64 frames, int numChannels, juce::int64 budgetBytes) noexcept;

// NaN and infinity become 0; everything else is held to +-peakLimit.
void makeFiniteAndBounded (float* samples, int numSamples) noexcept;

// Reads the reader's first numFrames into dest from its start, a chunk at a
// time, each chunk made finite and bounded. A two-channel dest gets a mono
// file on both channels. False when a read fails.
bool readInto (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& dest, juce::int64 numFrames);

// The same for frames [startFrame, startFrame + numFrames) of the file, into
// the same place in dest.
bool readRange (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& dest, juce::int64 startFrame,
                juce::int64 numFrames);
} // namespace vxm::audiofile
