#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <initializer_list>
#include <vector>

// Music made by the tests for tempo and key analysis, and a reader that
// serves it without a file.
namespace vxm::test
{
// A reader over a buffer in memory.
class BufferReader : public juce::AudioFormatReader
{
public:
    BufferReader (juce::AudioBuffer<float> audio, double rate)
        : juce::AudioFormatReader (nullptr, "Buffer"), buffer (std::move (audio))
    {
        sampleRate = rate;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        lengthInSamples = buffer.getNumSamples();
        numChannels = (unsigned int) buffer.getNumChannels();
    }

    bool readSamples (int* const* dest, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        clearSamplesBeyondAvailableLength (dest, numDestChannels, startOffsetInDestBuffer,
                                           startSampleInFile, numSamples, lengthInSamples);
        const int available = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples,
                                                  lengthInSamples - startSampleInFile);
        for (int c = 0; c < numDestChannels; ++c)
            if (dest[c] != nullptr && c < buffer.getNumChannels() && available > 0)
                std::memcpy (dest[c] + startOffsetInDestBuffer,
                             buffer.getReadPointer (c, (int) startSampleInFile),
                             sizeof (float) * (size_t) available);
        return true;
    }

private:
    juce::AudioBuffer<float> buffer;
};

// Four-on-the-floor: a kick on every beat and a quieter hat on every
// off-beat; optionally a bass note on every beat and steady noise.
inline juce::AudioBuffer<float> makeDrumPattern (double bpm, double rate, double seconds, bool withBassAndNoise)
{
    const int n = (int) (seconds * rate);
    juce::AudioBuffer<float> b (2, n);
    b.clear();
    const double beat = 60.0 / bpm * rate;
    const double bassNotes[] = { 55.0, 65.41, 73.42, 82.41 };
    juce::Random random (7);

    auto add = [&b, n] (int at, int length, auto&& sampleAt)
    {
        for (int i = 0; i < length && at + i < n; ++i)
        {
            const float v = sampleAt (i);
            b.addSample (0, at + i, v);
            b.addSample (1, at + i, v);
        }
    };

    for (int k = 0;; ++k)
    {
        const int start = (int) std::lround (k * beat);
        if (start >= n)
            break;
        add (start, (int) (0.25 * rate), [rate] (int i)
        {
            const double t = i / rate;
            return (float) (0.8 * std::exp (-t / 0.05) * std::sin (juce::MathConstants<double>::twoPi * 55.0 * t));
        });
        add ((int) std::lround ((k + 0.5) * beat), (int) (0.04 * rate), [rate, &random] (int i)
        {
            return (float) (0.12 * std::exp (-(i / rate) / 0.01)) * (random.nextFloat() * 2.0f - 1.0f);
        });
        if (withBassAndNoise)
        {
            const double f = bassNotes[k % 4];
            add (start, (int) (0.9 * beat), [rate, f] (int i)
            {
                const double t = i / rate;
                const double attack = juce::jmin (1.0, t / 0.005);
                return (float) (0.25 * attack * std::exp (-t / 0.3) * std::sin (juce::MathConstants<double>::twoPi * f * t));
            });
        }
    }

    if (withBassAndNoise)
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                b.addSample (ch, i, 0.03f * (random.nextFloat() * 2.0f - 1.0f));
    return b;
}

// Chords of sine tones, one after another, each of equal length. Notes are
// MIDI numbers; every tone keeps one phase through the whole buffer, as a
// held instrument would.
inline juce::AudioBuffer<float> makeChords (const std::vector<std::vector<int>>& chords, double rate, double secondsEach)
{
    const int each = (int) (secondsEach * rate);
    juce::AudioBuffer<float> b (1, each * (int) chords.size());
    b.clear();
    for (size_t c = 0; c < chords.size(); ++c)
        for (int note : chords[c])
        {
            const double f = 440.0 * std::pow (2.0, (note - 69) / 12.0);
            for (int i = (int) c * each; i < (int) (c + 1) * each; ++i)
                b.addSample (0, i, (float) (0.15 * std::sin (juce::MathConstants<double>::twoPi * f * i / rate)));
        }
    return b;
}
} // namespace vxm::test
