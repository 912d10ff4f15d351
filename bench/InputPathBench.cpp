#include "engine/FeedbackKiller.h"
#include "engine/InputCaptureManager.h"
#include "engine/InputTestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

// The input path as the full graph drives it: an eight-channel interface,
// lines on 1-4 and the microphone on 5, and the feedback killer on a voice
// whose harmonics keep every notch busy.

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

juce::AudioBuffer<float> voice (double rate, int numSamples)
{
    juce::AudioBuffer<float> b (1, numSamples);
    double formant = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / rate;
        const double buzz = std::fmod (t * 140.0, 1.0) - 0.5;
        const double target = std::sin (twoPi * (500.0 + 400.0 * std::sin (twoPi * 3.0 * t)) * t);
        formant += 0.2 * (target - formant);
        b.setSample (0, i, (float) (0.3 * (0.6 * buzz + 0.4 * formant)));
    }
    return b;
}
} // namespace

static void feedbackKillerVoice (benchmark::State& state)
{
    FeedbackKiller k;
    k.prepare (48000.0);
    const auto source = voice (48000.0, 48000 * 4);
    std::vector<float> block (256);
    int read = 0;
    for (auto _ : state)
    {
        if (read + 256 > source.getNumSamples())
            read = 0;
        std::copy_n (source.getReadPointer (0, read), 256, block.data());
        read += 256;
        k.process (block.data(), 256);
        benchmark::DoNotOptimize (block.data());
    }
    state.SetItemsProcessed (state.iterations() * 256);
}
BENCHMARK (feedbackKillerVoice);

// Eight channels in, five of them read each 256-frame block; the argument is
// the device's rate (the same as the engine's, or 44.1 kHz resampled).
static void captureEightChannels (benchmark::State& state)
{
    const double deviceRate = (double) state.range (0);
    InputCaptureManager capture;
    capture.sampleRate.store (48000.0);
    capture.prepareBuffers (4 * 256);

    vxm::test::FakeCaptureType type;
    vxm::test::FakeCaptureDevice device (type, { "Fake", 8, { deviceRate } });
    juce::BigInteger all;
    all.setRange (0, 8, true);
    device.open (all, {}, deviceRate, 512);
    device.start (&capture);

    juce::AudioBuffer<float> source (8, 48000);
    juce::Random random (3);
    for (int ch = 0; ch < 8; ++ch)
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample (ch, i, 0.5f * random.nextFloat() - 0.25f);

    std::vector<float> dest (256);
    int delivered = 0;
    double deviceTime = 0.0, engineTime = 0.0;
    for (auto _ : state)
    {
        // The device's side runs on its own thread in the program.
        engineTime += 256.0 / 48000.0;
        while (deviceTime < engineTime + 0.01)
        {
            if (delivered + 256 > source.getNumSamples())
                delivered = 0;
            device.deliver (source, delivered, 256);
            delivered += 256;
            deviceTime += 256.0 / deviceRate;
        }
        const auto start = std::chrono::steady_clock::now();
        capture.pullBlock (256);
        for (int ch = 0; ch < 5; ++ch)
            capture.readChannel (ch, dest.data(), 256);
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize (dest.data());
    }
    device.stop();
    state.SetItemsProcessed (state.iterations() * 256);
}
BENCHMARK (captureEightChannels)->Arg (48000)->Arg (44100)->UseManualTime();
