#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <vector>

// Tempo from the onsets of a file's energy envelope, shared by tap-tempo
// detection and the playlist's track analysis. Any thread.
namespace vxm::tempo
{
constexpr int frameSize = 512;
constexpr double lowestBpm = 70.0, highestBpm = 170.0;

// The beat lags searched, in frames of 512 samples.
struct LagRange
{
    double framesPerMinute = 0.0;
    int lagMin = 1, lagMax = 0;
};

LagRange lagRange (double sampleRate, juce::int64 numSamples);

// Halves while above 170, doubles while below 70.
double foldTempo (double bpm) noexcept;

// The first numSamples the analyses read: at most the given seconds.
juce::int64 leadingSamples (const juce::AudioFormatReader& reader, double seconds) noexcept;

// Reads the first numSamples in blocks (multiples of 512) and hands each
// block's mono mix (mean of the channels) to use. False when a read fails.
bool readMono (juce::AudioFormatReader& reader, juce::int64 numSamples,
               const std::function<void (const float* mono, int count)>& use);

// Mean square of every whole frame of a mono stream. Throws std::bad_alloc
// when the frame table cannot be had.
class EnergyFrames
{
public:
    explicit EnergyFrames (juce::int64 numSamples);
    void add (const float* mono, int count);
    const std::vector<double>& get() const noexcept { return energy; }

private:
    std::vector<double> energy;
    double sum = 0.0;
    int filled = 0;
};

// fpm / the lag whose onset autocorrelation is largest (ties keep the shorter
// lag), folded. 0 when no lag can be searched or no onsets correlate (as in
// silence): there is no tempo to report then.
double tempoFromEnergy (const std::vector<double>& energy, const LagRange& lags);
} // namespace vxm::tempo
