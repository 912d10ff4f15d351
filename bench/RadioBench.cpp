/*
 * Measures the radio path in two stages: the resampler alone on a fixed sine, then a whole engine
 * block fed from the radio ring. The samples are computed here, and the second benchmark fills the
 * ring and sets the radio flags by hand.
 */
#include "engine/AudioEngine.h"
#include "engine/RadioStreamer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

// The radio thread's resampling of one 4096-frame read, 44.1 kHz stereo to 48 kHz.
static void BM_RadioResampleRead (benchmark::State& state)
{
    // Input frames consumed per output frame: 0.91875.
    const double step = 44100.0 / 48000.0;
    std::vector<float> input (4096 * 2);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = (float) std::sin ((double) i * 0.01);
    // 4096 / 0.91875 gives 4458 output frames, and 16 are added as spare.
    std::vector<RadioStreamer::Frame> out ((size_t) (4096 / step) + 16);
    RadioStreamer::Resampler resampler;
    resampler.reset();

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (resampler.process (input.data(), 4096, 2, step, out.data(), (int) out.size()));
        benchmark::ClobberMemory();
    }
    // Counts input frames, not the roughly 4458 that come out.
    state.SetItemsProcessed ((int64_t) state.iterations() * 4096);
}
BENCHMARK (BM_RadioResampleRead);

// One engine block with deck 1 playing the radio ring.
static void BM_EngineBlockWithRadio (benchmark::State& state)
{
    constexpr int blockSize = 256;
    auto engine = std::make_unique<AudioEngine>();
    engine->prepareToPlay (blockSize, 48000.0);
    engine->radioMode.store (true);
    engine->radio.audioStarted.store (true);

    std::vector<RadioStreamer::Frame> refill (48000);
    for (size_t i = 0; i < refill.size(); ++i)
    {
        const auto v = 0.3f * (float) std::sin ((double) i * 0.05);
        refill[i] = { v, v };
    }
    juce::AudioBuffer<float> out (2, blockSize);

    for (auto _ : state)
    {
        // Tops up before the engine pulls, so that a full block is waiting; 48000 frames hold 187
        // whole blocks, and the occasional push is part of the measured time.
        if (engine->radio.ring.availableToRead() < (size_t) blockSize)
            engine->radio.ring.push (refill.data(), refill.size());
        engine->getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, blockSize));
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
}
BENCHMARK (BM_EngineBlockWithRadio);
