/*
 * Times the crossover, the equaliser and the limiter one at a time on stereo noise. Each benchmark
 * prepares its processor before the timed loop, then has it work in place on one buffer, so an
 * iteration's output is the next one's input. Memory is clobbered after each block so that the
 * compiler keeps the sample writes.
 */
#include "dsp/CrossoverProcessor.h"
#include "dsp/EQProcessor.h"
#include "engine/MasterLimiter.h"

#include <benchmark/benchmark.h>


// Throughput of the master section's processors, in stereo sample frames per
// second, at 48 kHz in blocks of 512.
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

juce::AudioBuffer<float> noiseBlock()
{
    juce::AudioBuffer<float> b (2, blockSize);
    // The fixed seed gives every run the same noise; samples lie within -0.5 to 0.5.
    juce::Random r (3);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            b.setSample (ch, i, 0.5f * (r.nextFloat() * 2.0f - 1.0f));
    return b;
}

void crossover (benchmark::State& state, bool linearPhase)
{
    CrossoverProcessor x;
    x.firMode.store (linearPhase);
    x.bandGainDb[1].store (-3.0f); // the IIR mode's full band path
    x.prepare (rate, blockSize);
    auto b = noiseBlock();
    for (auto _ : state)
    {
        x.process (b.getArrayOfWritePointers(), 2, 0, blockSize);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
}

// BENCHMARK passes only the state, so these two wrappers fix the mode.
void crossoverLinearPhase (benchmark::State& state) { crossover (state, true); }
void crossoverIIR (benchmark::State& state) { crossover (state, false); }

void eqAllBands (benchmark::State& state)
{
    EQProcessor eq;
    for (auto& band : eq.bands)
        band.gainDb = 3.0f;
    eq.graphicGains.fill (-2.0f);
    eq.prepare (rate);
    auto b = noiseBlock();
    for (auto _ : state)
    {
        // Inside the timed loop, so its cost counts towards each block.
        eq.applyPendingCoefficients (false);
        eq.process (b.getArrayOfWritePointers(), 2, 0, blockSize);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
}

void limiter (benchmark::State& state)
{
    MasterLimiter l;
    l.prepare (rate);
    auto b = noiseBlock();
    // Lifts the peaks from 0.5 to about 2.0, twice full scale, before the first block.
    b.applyGain (4.0f);
    for (auto _ : state)
    {
        l.process (b.getWritePointer (0), b.getWritePointer (1), blockSize);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
}
} // namespace

BENCHMARK (crossoverLinearPhase);
BENCHMARK (crossoverIIR);
BENCHMARK (eqAllBands);
BENCHMARK (limiter);
