/*
 * Measures the deck effects chained together, each of several alone, two of them as a pair for
 * both decks, and a file player feeding the whole chain. Everything runs at 48 kHz in stereo
 * blocks of 256 samples of seeded noise. DeckChain holds one of each effect and drives their
 * parameters from a block counter, so the work stays varied over a long run. The effects process
 * their buffer in place, which is why some benchmarks refill it before each pass. Each effect is
 * prepared before it processes anything.
 */
#include "dsp/AudioFilePlayer.h"
#include "dsp/DeckPhaser.h"
#include "dsp/FilterSweepEffect.h"
#include "dsp/SpinRewindEffect.h"
#include "dsp/TapeStopEffect.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

// One deck's effects with the state that keeps them busy. The block counter and the effects carry
// over between calls, so one instance has to serve a whole run.
struct DeckChain
{
    FilterSweepEffect filter;
    DeckPhaser phaser;
    TapeStopEffect tapeStop;
    SpinRewindEffect spin;
    int blockCount = 0;

    DeckChain()
    {
        filter.prepare ({ rate, (juce::uint32) blockSize, 2 });
        phaser.prepare (rate);
        tapeStop.prepare (rate);
        spin.prepare (rate);
        filter.enabled.store (true);
        filter.setResonance (3.0f);
        phaser.on.store (true);
    }

    // Every effect working: the filter gliding, the phaser on, the tape stop
    // recording, the spin-back capturing and spinning.
    void process (juce::AudioBuffer<float>& b)
    {
        // The target flips every 32 blocks, about 171 ms. The counter is already incremented when
        // the target is chosen: at the first block 1 / 32 is 0, giving 300 Hz, and 32 blocks later
        // 33 / 32 is 1, giving 3000 Hz.
        if (blockCount++ % 32 == 0)
            filter.setCutoff ((blockCount / 32) % 2 == 0 ? 300.0f : 3000.0f);
        // Starts a new spin whenever the state is back at 0, so the effect does not sit idle for
        // the rest of the run.
        if (spin.state.load() == 0)
            spin.start();
        // A view onto the buffer's own samples, not a copy, so each effect below hears what the
        // one before it left.
        juce::dsp::AudioBlock<float> block (b);
        // Captured before the filter runs, so the spin-back records the dry input and not the
        // processed sound.
        spin.capture (b.getArrayOfReadPointers(), 2, b.getNumSamples());
        filter.process (block);
        phaser.process (block);
        tapeStop.process (block);
        spin.process (block);
    }
};

void deckEffects (benchmark::State& state)
{
    DeckChain chain;
    juce::AudioBuffer<float> b (2, blockSize);
    juce::Random random (1);
    for (auto _ : state)
    {
        // The chain overwrites its input, so fresh noise is made for every block. This happens
        // inside the timed loop and is part of the result.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                b.setSample (ch, i, random.nextFloat() - 0.5f);
        chain.process (b);
        benchmark::DoNotOptimize (b.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}

// Each deck effect alone on noise, so a change to one shows plainly.
juce::AudioBuffer<float> noiseBlock()
{
    juce::AudioBuffer<float> b (2, blockSize);
    // The seed is fixed, so every call returns the same block, with samples between -0.5 and 0.5.
    juce::Random random (3);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            b.setSample (ch, i, random.nextFloat() - 0.5f);
    return b;
}

void deckPhaser (benchmark::State& state)
{
    DeckPhaser phaser;
    phaser.prepare (rate);
    phaser.on.store (true);
    phaser.rate.store (2.0f);
    auto b = noiseBlock();
    for (auto _ : state)
    {
        phaser.process (juce::dsp::AudioBlock<float> (b));
        benchmark::DoNotOptimize (b.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}

void deckFilterSweep (benchmark::State& state)
{
    FilterSweepEffect filter;
    filter.prepare ({ rate, (juce::uint32) blockSize, 2 });
    filter.enabled.store (true);
    filter.setResonance (3.0f);
    auto b = noiseBlock();
    int count = 0;
    for (auto _ : state)
    {
        // The same 32-block alternation as in DeckChain, with a local count, so each run begins at
        // 300 Hz.
        if (count++ % 32 == 0)
            filter.setCutoff ((count / 32) % 2 == 0 ? 300.0f : 3000.0f);
        filter.process (juce::dsp::AudioBlock<float> (b));
        benchmark::DoNotOptimize (b.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}

// Both decks' phasers and filter sweeps side by side, as the graph runs them.
void deckPhaserPair (benchmark::State& state)
{
    DeckPhaser phasers[2];
    // Arg 0: at a track's ordinary level, where the feedback's limit stays in
    // its series range; 1: at full level, where it leaves it now and then.
    auto source = noiseBlock();
    // Noise peaks fall to about 0.05 for argument 0 and stay near 0.5 for argument 1.
    source.applyGain (state.range (0) == 0 ? 0.1f : 1.0f);
    juce::AudioBuffer<float> b1 (source), b2 (source);
    for (auto& p : phasers)
    {
        p.prepare (rate);
        p.on.store (true);
        p.rate.store (2.0f);
    }
    // Replaces the 2.0 set in the loop, so the two phasers do not run in step.
    phasers[1].rate.store (0.7f);
    for (auto _ : state)
    {
        // Both buffers are refilled on each pass because the pair works in place; otherwise the
        // level would drift from the one the argument chose. The copies are timed too.
        for (int ch = 0; ch < 2; ++ch)
        {
            b1.copyFrom (ch, 0, source, ch, 0, blockSize);
            // The second deck gets the channels swapped, so the two decks have different input
            // without a second noise source.
            b2.copyFrom (ch, 0, source, 1 - ch, 0, blockSize);
        }
        DeckPhaser::processPair (phasers[0], juce::dsp::AudioBlock<float> (b1), phasers[1], juce::dsp::AudioBlock<float> (b2));
        benchmark::DoNotOptimize (b1.getReadPointer (0));
        benchmark::DoNotOptimize (b2.getReadPointer (0));
    }
    // Counts one block per pass although two decks are rendered, so a pass compares with two
    // passes of deckPhaser, not one.
    state.SetItemsProcessed (state.iterations() * blockSize);
}

void deckFilterSweepPair (benchmark::State& state)
{
    FilterSweepEffect filters[2];
    auto b1 = noiseBlock(), b2 = noiseBlock();
    for (auto& f : filters)
    {
        f.prepare ({ rate, (juce::uint32) blockSize, 2 });
        f.enabled.store (true);
        f.setResonance (3.0f);
    }
    int count = 0;
    for (auto _ : state)
    {
        // The counter moves once per pass, outside the inner loop, so both filters get the same
        // target in the same block.
        if (count++ % 32 == 0)
            for (auto& f : filters)
                f.setCutoff ((count / 32) % 2 == 0 ? 300.0f : 3000.0f);
        FilterSweepEffect::processPair (filters[0], juce::dsp::AudioBlock<float> (b1), filters[1], juce::dsp::AudioBlock<float> (b2));
        benchmark::DoNotOptimize (b1.getReadPointer (0));
        benchmark::DoNotOptimize (b2.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}

// Argument 0: passing the deck through; 1: stopping over and over.
void deckTapeStop (benchmark::State& state)
{
    TapeStopEffect tapeStop;
    tapeStop.prepare (rate);
    tapeStop.speedFactor.store (TapeStopEffect::slowFactor);
    auto b = noiseBlock();
    for (auto _ : state)
    {
        // With argument 1 a stop is armed on the first pass and again once the last one has ended.
        // With argument 0 the effect is not armed at all.
        if (state.range (0) == 1 && ! tapeStop.stopping.load())
        {
            tapeStop.reset();
            tapeStop.arm();
        }
        tapeStop.process (juce::dsp::AudioBlock<float> (b));
        benchmark::DoNotOptimize (b.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}

// Writes a noise file, plays it through AudioFilePlayer with pitch and volume set, and runs each
// block through the chain. The inner scopes fix the order: the writer closes the file before the
// player loads it, and the player is gone before the file is deleted and the message system is
// released.
void deckRender (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce; // the player's timer needs the message system
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("vexmoor-bench", ".wav", false);
    {
        // 960000 frames, which last about 21.8 seconds at the 44.1 kHz written in the header. The
        // file's rate differs from the player's 48 kHz, so the two are not matched sample for
        // sample.
        juce::AudioBuffer<float> noise (2, (int) rate * 20);
        juce::Random random (2);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (ch, i, random.nextFloat() - 0.5f);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 2, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (noise, 0, noise.getNumSamples());
    }

    {
        AudioFilePlayer player;
        player.prepareToPlay (blockSize, rate);
        player.loadFile (file);
        player.pitchPercent.store (3.0f);
        player.volume.store (0.8f);
        player.play();
        DeckChain chain;
        juce::AudioBuffer<float> b (2, blockSize);

        for (auto _ : state)
        {
            if (! player.isRunning())
            {
                // Rewinding is kept out of the measured time, as it is not part of rendering a
                // block.
                state.PauseTiming();
                player.stop(); // at the end: rewind and go again
                player.play();
                state.ResumeTiming();
            }
            player.getNextAudioBlock (juce::AudioSourceChannelInfo (&b, 0, blockSize));
            chain.process (b);
            benchmark::DoNotOptimize (b.getReadPointer (0));
        }
        state.SetItemsProcessed (state.iterations() * blockSize);
    }
    file.deleteFile();
}
} // namespace

// Items are samples: items_per_second is the deck's render rate in samples per second.
BENCHMARK (deckEffects);
BENCHMARK (deckRender);
BENCHMARK (deckPhaser);
BENCHMARK (deckFilterSweep);
// Each Arg registers a separate run, and the function reads its value through state.range (0).
BENCHMARK (deckPhaserPair)->Arg (0)->Arg (1);
BENCHMARK (deckFilterSweepPair);
BENCHMARK (deckTapeStop)->Arg (0)->Arg (1);
