#include "look/WaveformDisplay.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
// A stereo track held in memory, read as a file would be.
class MemoryReader : public juce::AudioFormatReader
{
public:
    explicit MemoryReader (juce::int64 length) : juce::AudioFormatReader (nullptr, "memory")
    {
        lengthInSamples = length;
        sampleRate = 44100.0;
        numChannels = 2;
        bitsPerSample = 32;
        usesFloatingPointData = true;
    }

    bool readSamples (int* const* dest, int numDest, int startOffset, juce::int64 start, int num) override
    {
        for (int c = 0; c < numDest; ++c)
            if (auto* out = reinterpret_cast<float*> (dest[c]))
                for (int i = 0; i < num; ++i)
                    out[startOffset + i] = 0.5f * std::sin (0.05f * (float) (start + i) * (float) (c + 1));
        return true;
    }
};
} // namespace

// The band analysis of one minute of stereo audio at 44.1 kHz (reading included).
static void WaveformBandAnalysisOneMinute (benchmark::State& state)
{
    MemoryReader reader (60 * 44100);
    for (auto _ : state)
    {
        auto peaks = WaveformDisplay::analyseBands (reader);
        benchmark::DoNotOptimize (peaks);
    }
    state.SetItemsProcessed (state.iterations() * 60 * 44100);
}
BENCHMARK (WaveformBandAnalysisOneMinute)->Unit (benchmark::kMillisecond);
