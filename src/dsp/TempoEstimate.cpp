/*
 * Estimates tempo by finding the lag at which a file's energy rises best line up with themselves.
 * readMono streams mono blocks to a callback, EnergyFrames turns them into one value per 512
 * samples, and tempoFromEnergy scores the lags that lagRange allows. lagRange must be given the
 * same sample count as was read, since it caps the lags by that length.
 */
#include "dsp/TempoEstimate.h"

#include "dsp/AudioFileGuard.h"

#include <cmath>
#include <limits>

namespace vxm::tempo
{
namespace
{
// Clamps before casting, because converting a double too large for int is undefined.
int toLag (double frames) noexcept
{
    return frames >= (double) std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : (int) frames;
}
} // namespace

// At 44100 Hz there are about 5168 frames per minute, so 180 and 60 bpm give lags 28 and 86. The
// numSamples / 1024 cap keeps a lag within half the frames; 20480 samples cap it at 20, below
// lagMin, which tempoFromEnergy answers with 0.
LagRange lagRange (double sampleRate, juce::int64 numSamples)
{
    LagRange r;
    r.framesPerMinute = sampleRate / frameSize * 60.0;
    r.lagMin = juce::jmax (1, toLag (r.framesPerMinute / 180.0));
    r.lagMax = (int) juce::jmin ((juce::int64) toLag (r.framesPerMinute / 60.0), numSamples / 1024);
    return r;
}

double foldTempo (double bpm) noexcept
{
    // The negated test also catches NaN; infinity has to stop here because halving it would never
    // end the loop below.
    if (! (bpm > 0.0) || ! std::isfinite (bpm))
        return 0.0;
    while (bpm > highestBpm)
        bpm *= 0.5;
    while (bpm < lowestBpm)
        bpm *= 2.0;
    return bpm;
}

juce::int64 leadingSamples (const juce::AudioFormatReader& reader, double seconds) noexcept
{
    const double limit = seconds * reader.sampleRate;
    if (! (limit > 0.0))
        return 0;
    // Compared as doubles, so a huge product is never cast to an integer.
    if (limit < (double) reader.lengthInSamples)
        return (juce::int64) limit;
    return reader.lengthInSamples;
}

bool readMono (juce::AudioFormatReader& reader, juce::int64 numSamples,
               const std::function<void (const float* mono, int count)>& use)
{
    constexpr int block = 32 * frameSize;
    const int chans = (int) reader.numChannels;
    if (chans <= 0)
        return false;

    juce::AudioBuffer<float> channels (chans, block);
    std::vector<float> mono ((size_t) block);
    const float scale = 1.0f / (float) chans;

    for (juce::int64 done = 0; done < numSamples;)
    {
        const int count = (int) juce::jmin ((juce::int64) block, numSamples - done);
        if (! reader.read (channels.getArrayOfWritePointers(), chans, done, count))
            return false;
        juce::FloatVectorOperations::copy (mono.data(), channels.getReadPointer (0), count);
        for (int c = 1; c < chans; ++c)
            juce::FloatVectorOperations::add (mono.data(), channels.getReadPointer (c), count);
        if (chans > 1)
            juce::FloatVectorOperations::multiply (mono.data(), scale, count);
        audiofile::makeFiniteAndBounded (mono.data(), count);
        use (mono.data(), count);
        done += count;
    }
    return true;
}

EnergyFrames::EnergyFrames (juce::int64 numSamples)
{
    energy.reserve ((size_t) juce::jmax ((juce::int64) 0, numSamples / frameSize));
}

// The partial sum carries over between calls, so block borders need not fall on frame borders. A
// last frame that never fills is not stored.
void EnergyFrames::add (const float* mono, int count)
{
    for (int i = 0; i < count; ++i)
    {
        sum += (double) mono[i] * (double) mono[i];
        if (++filled == frameSize)
        {
            energy.push_back (sum / frameSize);
            sum = 0.0;
            filled = 0;
        }
    }
}

double tempoFromEnergy (const std::vector<double>& energy, const LagRange& lags)
{
    const int frames = (int) energy.size();
    if (lags.lagMin > lags.lagMax || frames < 2)
        return 0.0;

    std::vector<double> onset ((size_t) frames, 0.0);
    // Falling energy counts as zero, so decays do not score; the first frame has no predecessor
    // and stays 0.
    for (int k = 1; k < frames; ++k)
        onset[(size_t) k] = juce::jmax (0.0, energy[(size_t) k] - energy[(size_t) k - 1]);

    int bestLag = lags.lagMin;
    double bestScore = 0.0;
    for (int lag = lags.lagMin; lag <= lags.lagMax && lag < frames; ++lag)
    {
        double sum = 0.0;
        for (int i = 0; i < frames - lag; ++i)
            sum += onset[(size_t) i] * onset[(size_t) (i + lag)];
        // Longer lags have fewer pairs, so the mean rather than the sum keeps their scores
        // comparable.
        const double score = sum / (double) (frames - lag);
        if (score > bestScore)
        {
            bestScore = score;
            bestLag = lag;
        }
    }
    if (! (bestScore > 0.0))
        return 0.0;
    return foldTempo (lags.framesPerMinute / bestLag);
}
} // namespace vxm::tempo
