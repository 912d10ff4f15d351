/*
 * Renders one siren voice block after block into a stereo buffer, for each of two engines with and
 * without modulation. The settings are made before prepare and the single trigger comes after it,
 * so the loop times a voice already started, not its start.
 */
#include "dsp/DubSirenSynth.h"

#include <benchmark/benchmark.h>

// Samples per second of each siren voice, with its modulation running or at
// the panel's start values.
namespace
{
void renderSiren (benchmark::State& state, int engine, bool modulated)
{
    constexpr int blockSize = 256;
    DubSirenSynth siren;
    siren.engine = engine;
    // When this is skipped the synth keeps its own defaults, which the StartValues benchmarks
    // measure.
    if (modulated)
    {
        siren.modDestFlags = DubSirenSynth::destPitch | DubSirenSynth::destFilter;
        siren.lfo2Depth = 2.0f;
        siren.wave = 2;
        siren.transistorRoute = 3;
    }
    siren.prepare (48000.0);
    siren.trigger();

    juce::AudioBuffer<float> bus (2, blockSize);
    for (auto _ : state)
    {
        siren.renderBlock (bus, blockSize);
        benchmark::DoNotOptimize (bus.getReadPointer (0));
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
}

// Each wrapper binds an engine and the modulation switch, since BENCHMARK passes only the state.
void BM_SirenVx2 (benchmark::State& state) { renderSiren (state, DubSirenSynth::engineVx2, true); }
void BM_SirenVx1 (benchmark::State& state) { renderSiren (state, DubSirenSynth::engineVx1, true); }
void BM_SirenVx2StartValues (benchmark::State& state) { renderSiren (state, DubSirenSynth::engineVx2, false); }
void BM_SirenVx1StartValues (benchmark::State& state) { renderSiren (state, DubSirenSynth::engineVx1, false); }
} // namespace

BENCHMARK (BM_SirenVx2);
BENCHMARK (BM_SirenVx1);
BENCHMARK (BM_SirenVx2StartValues);
BENCHMARK (BM_SirenVx1StartValues);
