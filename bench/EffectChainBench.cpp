#include "dsp/DelayProcessor.h"
#include "dsp/EQProcessor.h"
#include "dsp/ReverbProcessor.h"
#include "engine/MasterLimiter.h"
#include "support/RealtimeThread.h"
#include "support/RenderMeter.h"

#include <benchmark/benchmark.h>

// A classic file-processing chain built from the program's own stages: a
// tape echo (375 ms, half feedback), the spring reverb, four parametric
// bands (+3 dB at 100 Hz, -2 dB at 1 kHz, +2 dB at 5 kHz, +1 dB at 10 kHz,
// Q 1) with steep shelves standing for a 30 Hz high-pass and a 16 kHz
// low-pass, and the limiter, run over two minutes of 48 kHz stereo pink
// noise in blocks of 64, 256 and 1024 frames. Counters: `rtf` (seconds of
// audio per second of CPU) and `samples_per_s`.
namespace
{
constexpr double rate = 48000.0;
constexpr double seconds = 120.0;

// Pink noise from white through a fixed set of one-pole sections, seeded.
juce::AudioBuffer<float> pinkNoise (int frames)
{
    juce::AudioBuffer<float> b (2, frames);
    juce::Random r (11);
    for (int ch = 0; ch < 2; ++ch)
    {
        float p0 = 0, p1 = 0, p2 = 0, p3 = 0, p4 = 0, p5 = 0, p6 = 0;
        auto* out = b.getWritePointer (ch);
        for (int i = 0; i < frames; ++i)
        {
            const float w = r.nextFloat() * 2.0f - 1.0f;
            p0 = 0.99886f * p0 + w * 0.0555179f;
            p1 = 0.99332f * p1 + w * 0.0750759f;
            p2 = 0.96900f * p2 + w * 0.1538520f;
            p3 = 0.86650f * p3 + w * 0.3104856f;
            p4 = 0.55000f * p4 + w * 0.5329522f;
            p5 = -0.7616f * p5 - w * 0.0168980f;
            out[i] = 0.11f * (p0 + p1 + p2 + p3 + p4 + p5 + p6 + w * 0.5362f);
            p6 = w * 0.115926f;
        }
    }
    return b;
}

void effectChain (benchmark::State& state)
{
    const int block = (int) state.range (0);
    const auto source = pinkNoise ((int) (seconds * rate));

    DelayProcessor echo;
    echo.delayMs.store (375.0f);
    echo.feedback.store (0.5f);
    echo.mix.store (0.7f);
    echo.prepare (rate);

    ReverbProcessor reverb;
    reverb.prepare (rate, block);

    EQProcessor eq;
    const EqBand bands[] { { EqBand::lowShelf, 30.0f, -24.0f, 0.707f, true },  { EqBand::peak, 100.0f, 3.0f, 1.0f, true },
                           { EqBand::peak, 1000.0f, -2.0f, 1.0f, true },       { EqBand::peak, 5000.0f, 2.0f, 1.0f, true },
                           { EqBand::peak, 10000.0f, 1.0f, 1.0f, true },       { EqBand::highShelf, 16000.0f, -24.0f, 0.707f, true } };
    for (size_t i = 0; i < std::size (bands); ++i)
        eq.bands[i] = bands[i];
    for (size_t i = std::size (bands); i < eq.bands.size(); ++i)
        eq.bands[i].enabled = false;
    eq.prepare (rate);

    MasterLimiter limiter;
    limiter.prepare (rate);

    const vxm::bench::ScopedRealtime realtime (80);
    juce::AudioBuffer<float> io (2, block);
    for (auto _ : state)
    {
        vxm::bench::RenderMeter meter (rate, block);
        for (int done = 0; done + block <= source.getNumSamples(); done += block)
        {
            for (int ch = 0; ch < 2; ++ch)
                io.copyFrom (ch, 0, source, ch, done, block);
            meter.begin();
            juce::dsp::AudioBlock<float> b (io);
            echo.processInput (b, false, 1.0f);
            echo.process (b);
            reverb.addToInput (io, block, 0.5f);
            reverb.processStage (io.getArrayOfWritePointers(), 2, 0, block);
            eq.applyPendingCoefficients (false);
            eq.process (io.getArrayOfWritePointers(), 2, 0, block);
            limiter.process (io.getWritePointer (0), io.getWritePointer (1), block);
            meter.end (block);
        }
        state.SetIterationTime (meter.meanBlockSeconds() * (double) meter.blocksRendered());
        state.counters["rtf"] = meter.realTimeFactor();
        state.counters["samples_per_s"] = meter.samplesPerSecond();
    }
    state.counters["realtime_thread"] = realtime.isRealtime() ? 1 : 0;
}
} // namespace

BENCHMARK (effectChain)->Arg (64)->Arg (256)->Arg (1024)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
