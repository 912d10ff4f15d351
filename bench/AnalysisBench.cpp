/*
 * Measures how fast a three-minute track is analysed, how fast its tempo is estimated, and what
 * eight sampler pads cost per block. The input is synthesised with a fixed seed and written to WAV
 * files in the temp folder, so runs on one machine work on the same samples. The track file and
 * the format manager are function-local statics shared by the first two benchmarks, and whichever
 * asks first builds them. Those two open a new reader in every iteration, so opening the file is
 * part of their time. The pad benchmark loads and starts its pads before the timed loop and
 * measures rendering alone.
 */
#include "dsp/BpmSync.h"
#include "dsp/SamplePlayer.h"
#include "dsp/TrackAnalysis.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double trackRate = 44100.0;
constexpr double trackSeconds = 180.0;

// A stereo 16-bit WAV in the temp folder, deleted at exit.
struct TempWav
{
    // An unused name is picked, so a file left by another run is not overwritten.
    TempWav (const juce::String& name, const juce::AudioBuffer<float>& audio, double rate)
        : file (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (name, ".wav"))
    {
        juce::WavAudioFormat wav;
        // The writer owns the raw output stream. Both go at the end of the constructor, which
        // completes the WAV header and closes the file before a reader opens it.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned int) audio.getNumChannels(), 16, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    ~TempWav() { file.deleteFile(); }
    juce::File file;
};

// Three minutes of kick, hat, bass and a held chord at 124 BPM.
juce::AudioBuffer<float> makeTrack()
{
    const int n = (int) (trackSeconds * trackRate);
    juce::AudioBuffer<float> b (2, n);
    // Beat length in samples, about 21338.7. It stays a double because rounding it would shift the
    // tempo a little with every beat.
    const double beat = 60.0 / 124.0 * trackRate;
    const double twoPi = juce::MathConstants<double>::twoPi;
    juce::Random random (1);
    for (int i = 0; i < n; ++i)
    {
        const double inBeat = std::fmod (i, beat) / trackRate;
        // The half-beat offset puts the hat between kicks: at i = 0 this is already half a beat,
        // and it wraps to zero near sample 10669.
        const double inHalf = std::fmod (i + beat / 2, beat) / trackRate;
        const double t = i / trackRate;
        double v = 0.7 * std::exp (-inBeat / 0.05) * std::sin (twoPi * 55.0 * inBeat)
                 + 0.1 * std::exp (-inHalf / 0.01) * (random.nextDouble() * 2.0 - 1.0)
                 + 0.2 * std::sin (twoPi * 110.0 * t)
                 + 0.05 * (std::sin (twoPi * 261.63 * t) + std::sin (twoPi * 329.63 * t) + std::sin (twoPi * 392.0 * t));
        b.setSample (0, i, (float) v);
        b.setSample (1, i, (float) v);
    }
    return b;
}

// Handed out by reference, since the destructor of a copy would delete the file while it is still
// in use.
const TempWav& track()
{
    static const TempWav wav ("vexmoor_bench_track", makeTrack(), trackRate);
    return wav;
}

juce::AudioFormatManager& formats()
{
    static juce::AudioFormatManager m;
    // Called in every iteration, so the formats are registered only while the list is still empty.
    if (m.getNumKnownFormats() == 0)
        m.registerBasicFormats();
    return m;
}
} // namespace

// Opening, decoding and analysing a three-minute WAV as the playlist does.
static void BM_AnalyseThreeMinuteTrack (benchmark::State& state)
{
    const auto& file = track().file;
    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats().createReaderFor (file));
        vxm::TrackAnalysis result;
        vxm::analyseTrack (result, reader.get());
        benchmark::DoNotOptimize (result.bpm);
    }
    // The total is divided by the measured time: 10 iterations in 2 seconds would show 10 * 180 /
    // 2 = 900.
    state.counters["trackSecondsPerSecond"] = benchmark::Counter (trackSeconds * (double) state.iterations(),
                                                                  benchmark::Counter::kIsRate);
    // The 30 is a constant here, not read from the result, so it has to be kept in step by hand
    // with how much analyseTrack decodes.
    state.counters["decodedSecondsPerSecond"] = benchmark::Counter (30.0 * (double) state.iterations(),
                                                                    benchmark::Counter::kIsRate);
}
BENCHMARK (BM_AnalyseThreeMinuteTrack)->Unit (benchmark::kMillisecond);

// The tap-tempo detection's estimate of the same file.
static void BM_EstimateTempoOfThreeMinuteTrack (benchmark::State& state)
{
    const auto& file = track().file;
    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats().createReaderFor (file));
        benchmark::DoNotOptimize (BpmSync::estimateTempo (*reader));
    }
    state.counters["trackSecondsPerSecond"] = benchmark::Counter (trackSeconds * (double) state.iterations(),
                                                                  benchmark::Counter::kIsRate);
}
BENCHMARK (BM_EstimateTempoOfThreeMinuteTrack)->Unit (benchmark::kMillisecond);

// All eight pads sounding at mixed rates, per 256-sample block.
static void BM_EightPadsRender (benchmark::State& state)
{
    juce::AudioBuffer<float> one (2, 48000);
    for (int i = 0; i < one.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            one.setSample (ch, i, 0.5f * (float) std::sin (0.05 * i));
    // Static, so the file is written on the first call only; the library may call this function
    // several times while it settles on an iteration count.
    static const TempWav pad ("vexmoor_bench_pad", one, 48000.0);

    SamplePlayer player;
    player.setSampleRate (48000.0);
    for (int p = 0; p < SamplePlayer::numPads; ++p)
    {
        player.loadFile (p, pad.file);
        // The pad file lasts one second, which the timed loop can outrun, so the pads loop to stay
        // sounding.
        player.pads[(size_t) p].loop.store (true);
        // Rates climb in steps of 0.25 from 0.5: pad 2 plays at 1.0 and pad 7 at 2.25.
        player.pads[(size_t) p].setRate (0.5f + 0.25f * (float) p);
        player.startPad (p);
    }
    juce::AudioBuffer<float> bus (2, 256);
    for (auto _ : state)
    {
        player.renderBlock (bus, 256);
        benchmark::DoNotOptimize (bus.getReadPointer (0));
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * 256);
}
BENCHMARK (BM_EightPadsRender);
