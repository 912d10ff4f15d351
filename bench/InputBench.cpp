/*
 * Measures the feedback killer alone, the capture path alone, and whole engine blocks with the
 * microphone and line inputs on or off. No hardware is involved: BenchDevice only describes a
 * device, and the benchmarks call the capture callback themselves. Two clocks counted in seconds,
 * one for the device and one for the engine, decide when the next device block is due, so
 * 441-frame blocks at 44.1 kHz meet 256-frame blocks at 48 kHz in the right proportion. The test
 * signal is a 1500 Hz tone in faint noise, and its phase runs on across blocks.
 */
#include "engine/AudioEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// The microphone chain's costs, per 256-sample block at 48 kHz.

namespace
{
// A stereo input at 44.1 kHz in 441-frame blocks, fed by hand.
struct BenchDevice : juce::AudioIODevice
{
    // The getters have to agree with what the benchmarks push: 441 frames, two inputs, 44.1 kHz. A
    // change here needs the same change in the callback calls and in the deviceTime steps.
    BenchDevice() : juce::AudioIODevice ("bench", "bench") {}
    juce::StringArray getOutputChannelNames() override { return {}; }
    juce::StringArray getInputChannelNames() override { return { "1", "2" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 441 }; }
    int getDefaultBufferSize() override { return 441; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    // The callback is not kept, so nothing arrives unless a benchmark delivers it.
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 441; }
    double getCurrentSampleRate() override { return 44100.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return {}; }
    // A bit mask: 3 sets bits 0 and 1, which makes both input channels active.
    juce::BigInteger getActiveInputChannels() const override { return 3; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
};
} // namespace

static void feedbackKiller (benchmark::State& state)
{
    FeedbackKiller k;
    k.prepare (48000.0);
    k.mode.store (2);
    std::vector<float> block (256);
    juce::Random random (1);
    double phase = 0.0;
    for (auto _ : state)
    {
        // A howl in noise keeps all six notches busy after a while.
        for (auto& x : block)
        {
            // Phase is counted in cycles: 1500 / 48000 is 1 / 32, so a cycle takes 32 samples and
            // a block holds exactly 8. Keeping it outside the loop avoids a click at each block's
            // start.
            phase += 1500.0 / 48000.0;
            x = 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * phase) + 0.01f * (random.nextFloat() - 0.5f);
        }
        // Works on the block in place, which is why the signal is made anew on every pass. Making
        // it is part of the measured time.
        k.process (block.data(), (int) block.size());
        benchmark::DoNotOptimize (block.data());
    }
    state.SetItemsProcessed (state.iterations() * (int64_t) block.size());
}
BENCHMARK (feedbackKiller);

// Device blocks of 441 frames at 44.1 kHz in, engine blocks of 256 at 48 kHz out.
static void captureRing (benchmark::State& state)
{
    InputCaptureManager capture;
    capture.sampleRate.store (48000.0);
    // The rate and the buffers, with room for four engine blocks, are set before the device is
    // announced and the first samples come in.
    capture.prepareBuffers (4 * 256);

    BenchDevice device;
    capture.audioDeviceAboutToStart (&device);

    std::vector<float> left (441, 0.1f), right (441, -0.1f), dest (256);
    const float* inputs[] = { left.data(), right.data() };
    double deviceTime = 0.0, engineTime = 0.0;
    for (auto _ : state)
    {
        engineTime += 256.0 / 48000.0;
        // Keeps the device at least 20 ms ahead of the engine, so a pull finds samples waiting.
        // The first pass pushes three blocks (0, 10 and 20 ms are below 25.3), the second one (30
        // is below 30.7) and the third none (40 is above 36). On average that is about 0.53 device
        // blocks per pass.
        while (deviceTime < engineTime + 0.02)
        {
            capture.audioDeviceIOCallbackWithContext (inputs, 2, nullptr, 0, 441, {});
            deviceTime += 441.0 / 44100.0;
        }
        // One pull per engine block, and then each channel is read from it.
        capture.pullBlock (256);
        capture.readChannel (0, dest.data(), 256);
        capture.readChannel (1, dest.data(), 256);
        benchmark::DoNotOptimize (dest.data());
    }
    state.SetItemsProcessed (state.iterations() * 256);
}
BENCHMARK (captureRing);

// Whole engine blocks with the microphone on (capture, gain, high-pass,
// feedback killer, gate and clip) against the engine with every input off.
static void microphoneChain (benchmark::State& state)
{
    auto engine = std::make_unique<AudioEngine>();
    // The engine is prepared before the device is announced to its capture and before any input is
    // switched on.
    engine->prepareToPlay (256, 48000.0);
    auto& in = engine->inputs;
    in.gateOn.store (true);
    in.hpfOn.store (true);
    engine->feedbackKiller.enabled.store (true);
    BenchDevice device;
    engine->inputCapture.audioDeviceAboutToStart (&device);
    engine->inputCapture.isOpen.store (true); // stands in for an opened device
    in.inputRunning.store (true);
    // 0: every input off (the rest of the engine alone), 1: the mic, 2: mic and line 1.
    in.micOn.store (state.range (0) >= 1);
    in.line1On.store (state.range (0) >= 2);

    std::vector<float> left (441), right (441);
    juce::Random random (2);
    const float* inputs[] = { left.data(), right.data() };
    juce::AudioBuffer<float> out (2, 256);
    double deviceTime = 0.0, engineTime = 0.0, phase = 0.0;
    for (auto _ : state)
    {
        engineTime += 256.0 / 48000.0;
        // The same 20 ms lead as in captureRing. Device blocks are made and pushed even for
        // argument 0, so that run carries this cost too, and the difference between the runs is
        // down to the inputs.
        while (deviceTime < engineTime + 0.02)
        {
            for (size_t i = 0; i < left.size(); ++i)
            {
                // Steps at the device's rate, not the engine's, so the tone is 1500 Hz as the
                // device delivers it.
                phase += 1500.0 / 44100.0;
                left[i] = 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * phase) + 0.01f * (random.nextFloat() - 0.5f);
                // The right channel is the left one inverted, so the two inputs do not carry
                // identical samples.
                right[i] = -left[i];
            }
            engine->inputCapture.audioDeviceIOCallbackWithContext (inputs, 2, nullptr, 0, 441, {});
            deviceTime += 441.0 / 44100.0;
        }
        out.clear();
        engine->getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, 256));
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
    // Takes back the flag set by hand above before the engine is destroyed, as no real device was
    // opened. The local device is destroyed first, being declared after the engine.
    engine->inputCapture.isOpen.store (false);
    state.SetItemsProcessed (state.iterations() * 256);
}
BENCHMARK (microphoneChain)->Arg (0)->Arg (1)->Arg (2);
