/*
 * Measures four delays working together, the spring reverb, and one delay fed with silence, at 48
 * kHz in stereo blocks of 256. Each pass hands input to a processor first and then asks it to
 * render into a master buffer. The master is reset at the start of every pass, so output does not
 * build up from block to block. Throughput is counted in frames of the master, not in samples per
 * channel or per delay.
 */
#include "dsp/DelayProcessor.h"
#include "dsp/ReverbProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
using Block = juce::dsp::AudioBlock<float>;
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

juce::AudioBuffer<float> noiseBlock()
{
    juce::AudioBuffer<float> b (2, blockSize);
    // A fixed seed gives the same noise, between -0.5 and 0.5, on every call.
    juce::Random r (3);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            b.setSample (ch, i, 0.5f * (r.nextFloat() * 2.0f - 1.0f));
    return b;
}
} // namespace

// The four delays as the engine runs them, per sample of the master.
static void BM_FourDelays (benchmark::State& state)
{
    DelayProcessor mainDelay, vinylDelay, sirenEcho, micEcho;
    for (auto* d : { &mainDelay, &vinylDelay, &sirenEcho, &micEcho })
        d->prepare (rate);
    micEcho.enabled.store (true);
    auto input = noiseBlock();
    juce::AudioBuffer<float> master (2, blockSize), micOut (2, blockSize);

    for (auto _ : state)
    {
        // Puts the dry input back after the last pass rendered into the master, reusing the memory
        // it already has.
        master.makeCopyOf (input, true);
        mainDelay.processInput (Block (input), true, 1.0f);
        // Fed while the master is still the plain copy of the input. After the process calls below
        // it would take in the other delays' output as well.
        vinylDelay.processInput (Block (master), false, 1.0f);
        // The main delay has taken its input for this block by now, and the siren echo takes over
        // its character before handling its own.
        sirenEcho.takeTapeCharacterFrom (mainDelay);
        sirenEcho.processInput (Block (input), false, 0.5f);
        micEcho.takeTapeCharacterFrom (mainDelay, true);
        // The microphone echo renders into its own buffer, so it is not part of the master.
        micEcho.renderEcho (input, micOut, blockSize);
        mainDelay.process (Block (master));
        vinylDelay.process (Block (master));
        sirenEcho.process (Block (master));
        benchmark::DoNotOptimize (master.getReadPointer (0));
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
}
BENCHMARK (BM_FourDelays);

static void BM_SpringReverb (benchmark::State& state)
{
    ReverbProcessor reverb;
    reverb.prepare (rate, blockSize);
    auto input = noiseBlock();
    juce::AudioBuffer<float> master (2, blockSize);

    for (auto _ : state)
    {
        // Starts from silence, so what is in the master afterwards comes from this pass of the
        // reverb alone.
        master.clear();
        reverb.addToInput (input, blockSize, 1.0f);
        reverb.processStage (master.getArrayOfWritePointers(), 2, 0, blockSize);
        benchmark::DoNotOptimize (master.getReadPointer (0));
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
}
BENCHMARK (BM_SpringReverb);

// One delay with nothing coming in, rendering (arg 0) or resting once its
// line has emptied (arg 1), per sample of the master.
static void BM_IdleDelay (benchmark::State& state)
{
    DelayProcessor delay;
    delay.prepare (rate);
    // Set before the warm-up, so the delay can come to rest during it.
    delay.skipWhenSilent = state.range (0) != 0;
    juce::AudioBuffer<float> master (2, blockSize), silence (2, blockSize);
    silence.clear();
    // Past a whole line of silence, so a resting delay rests from the start.
    for (int done = 0; done < (int) (5.0 * rate); done += blockSize)
    {
        // The warm-up makes the same calls as the timed loop: 938 blocks, just over 5 seconds of
        // silence.
        master.clear();
        delay.processInput (Block (silence), true, 1.0f);
        delay.process (Block (master));
    }

    for (auto _ : state)
    {
        master.clear();
        delay.processInput (Block (silence), true, 1.0f);
        delay.process (Block (master));
        benchmark::DoNotOptimize (master.getReadPointer (0));
    }
    // Tells of the last block only. It shows whether a run with arg 1 really measured resting and
    // not rendering.
    state.counters["rested"] = delay.restedLastBlock() ? 1 : 0;
    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
}
BENCHMARK (BM_IdleDelay)->Arg (0)->Arg (1);
