/*
 * Drives InputCaptureManager from a fake device and checks what the engine side reads back.
 * stream() runs both sides on one thread along a computed timeline, so block sizes, rates and
 * clock drift give the same order of calls on each run. Ramp and sine sources then make a lost,
 * repeated or misplaced frame visible in the samples. Tests that need finer control work the
 * device themselves: set the rate, prepare the buffers, start, deliver, then pullBlock before
 * readChannel, which reads from the block just pulled.
 */
#include "engine/InputCaptureManager.h"
#include "engine/InputTestSupport.h"
#include "support/Fixtures.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vxm::test;

namespace
{
// Left at its defaults, the two sides differ only in block size, 512 against 256.
struct Stream
{
    double deviceRate = 48000.0; // what the device reports
    double deviceClock = 1.0;    // how fast it really runs against the engine
    int deviceBlock = 512;
    double engineRate = 48000.0;
    int engineBlock = 256;
};

struct Result
{
    juce::AudioBuffer<float> out;
    // Stays -1 when no pull returned a whole block, so tests assert on it before they index from
    // it.
    int firstSample = -1; // first block that carried data
};

// Runs source through a capture manager on a shared timeline: the device
// delivers blocks as its clock says, the engine pulls blocks as its clock says.
Result stream (InputCaptureManager& capture, const Stream& s, const juce::AudioBuffer<float>& source,
               int numOutput, int numChannels, int deviceChannels = -1)
{
    FakeCaptureType type;
    // Without deviceChannels the device has as many channels as are read back; the mono test
    // passes 1 and still reads 8.
    FakeCaptureDevice device (type, { "Fake", deviceChannels > 0 ? deviceChannels : numChannels, { s.deviceRate } });
    juce::BigInteger all;
    all.setRange (0, 8, true);
    device.open (all, {}, s.deviceRate, s.deviceBlock);

    capture.sampleRate.store (s.engineRate);
    capture.prepareBuffers (4 * s.engineBlock);
    device.start (&capture);

    Result r { juce::AudioBuffer<float> (numChannels, numOutput) };
    r.out.clear();
    std::vector<float> scratch ((size_t) s.engineBlock);
    int delivered = 0, rendered = 0;
    while (rendered < numOutput)
    {
        // Moment on the shared timeline when the next device block is complete. With the defaults
        // that is 512 / 48000 = 10.67 ms, so the first engine block (due at 5.33 ms) finds nothing
        // and the second comes after the delivery.
        const double nextDevice = (delivered + s.deviceBlock) / (s.deviceRate * s.deviceClock);
        const int n = juce::jmin (s.engineBlock, numOutput - rendered);
        // On a tie the device goes first, so a block that completes just as the engine block ends
        // can still be used by it.
        if (nextDevice <= (rendered + n) / s.engineRate)
        {
            device.deliver (source, delivered, s.deviceBlock);
            delivered += s.deviceBlock;
            continue;
        }
        // A short pull leaves this stretch of the output at zero, yet the engine's time moves on
        // below; waiting for data here would hide an underrun.
        if (capture.pullBlock (n) == n)
        {
            if (r.firstSample < 0)
                r.firstSample = rendered;
            for (int ch = 0; ch < numChannels; ++ch)
                capture.readChannel (ch, r.out.getWritePointer (ch, rendered), n);
        }
        rendered += n;
    }
    device.stop();
    return r;
}

// Frame 1000 holds 0.01 on the left and -0.49 on the right: a skipped frame breaks the step
// between neighbours, a swapped channel breaks the 0.5 offset.
juce::AudioBuffer<float> ramps (int numSamples)
{
    juce::AudioBuffer<float> b (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        b.setSample (0, i, 1.0e-5f * (float) i);
        b.setSample (1, i, -0.5f + 1.0e-5f * (float) i);
    }
    return b;
}
} // namespace

TEST (InputCapture, BlocksArriveWholeWhateverTheBlockSizes)
{
    // Device and engine blocks of any size at one rate: every frame arrives
    // once and in order, on the right channel.
    const int sizes[][2] = { { 441, 256 }, { 1024, 256 }, { 256, 1024 }, { 64, 512 }, { 256, 256 } };
    for (auto [deviceBlock, engineBlock] : sizes)
    {
        SCOPED_TRACE (juce::String (deviceBlock) + " / " + juce::String (engineBlock));
        InputCaptureManager capture;
        Stream s;
        s.deviceBlock = deviceBlock;
        s.engineBlock = engineBlock;
        const auto source = ramps (50000);
        const auto r = stream (capture, s, source, 40000, 2);

        ASSERT_GE (r.firstSample, 0);
        // Bounds the start-up delay: for 441 and 256 the data must begin before sample 2091.
        EXPECT_LT (r.firstSample, 3 * (deviceBlock + engineBlock));
        const int from = r.firstSample + 8; // past the interpolator's start
        float worst = 0.0f;
        for (int i = from + 1; i < 40000; ++i)
        {
            // A dropped or repeated frame is off by 1.0e-5 here, ten times the limit below.
            worst = juce::jmax (worst, std::abs (r.out.getSample (0, i) - r.out.getSample (0, i - 1) - 1.0e-5f));
            worst = juce::jmax (worst, std::abs (r.out.getSample (1, i) - r.out.getSample (0, i) + 0.5f));
        }
        EXPECT_LT (worst, 1.0e-6f);
        EXPECT_EQ (capture.underruns.load(), 0);
        EXPECT_EQ (capture.resyncs.load(), 0);
    }
}

TEST (InputCapture, FollowsAClockThatDrifts)
{
    // Without correction a 0.1 % fast device overflows the queue and a slow
    // one runs it dry within seconds; with it, 30 s flow without a break.
    for (double clock : { 1.001, 0.999 })
    {
        SCOPED_TRACE (clock);
        InputCaptureManager capture;
        Stream s;
        s.deviceClock = clock;
        s.deviceBlock = 441;
        const int seconds = 30;
        // One percent to spare, because the fast device uses up 0.1 % more frames than the engine
        // renders: 1441440 against 1440000.
        const auto source = makeSine (1000.0, 48000.0, (int) (48000 * seconds * 1.01), 0.5f);
        const auto r = stream (capture, s, source, 48000 * seconds, 2);

        ASSERT_GE (r.firstSample, 0);
        EXPECT_EQ (capture.underruns.load(), 0);
        EXPECT_EQ (capture.resyncs.load(), 0);
        EXPECT_EQ (capture.droppedDeviceBlocks.load(), 0);

        // The first second is left out, since the jump from start-up silence into the tone would
        // count as a step.
        juce::AudioBuffer<float> tail (1, 48000 * (seconds - 1));
        tail.copyFrom (0, 0, r.out, 0, 48000, tail.getNumSamples());
        // Steepest slope of the sine, about 0.065 per sample. A break in the stream would tend to
        // jump further; the 5 % margin also covers the drifted pitch.
        const float maxStep = juce::MathConstants<float>::twoPi * 1000.0f * 0.5f / 48000.0f;
        EXPECT_LT (largestStep (tail, 0), 1.05f * maxStep);
        // The tone keeps its pitch as the device hears it.
        EXPECT_NEAR (estimateFrequency (tail, 0, 48000.0), 1000.0 * clock, 1.0);
    }
}

TEST (InputCapture, ResamplesADeviceAtAnotherRate)
{
    InputCaptureManager capture;
    Stream s;
    s.deviceRate = 44100.0;
    s.deviceBlock = 512;
    // The tone is made at the device's rate: passed on unconverted, it would come out near 1088 Hz
    // instead of 1000.
    const auto source = makeSine (1000.0, 44100.0, 44100 * 3, 0.5f);
    const auto r = stream (capture, s, source, 48000 * 2, 2);

    ASSERT_GE (r.firstSample, 0);
    juce::AudioBuffer<float> tail (1, 48000);
    tail.copyFrom (0, 0, r.out, 0, 48000, 48000);
    EXPECT_NEAR (estimateFrequency (tail, 0, 48000.0), 1000.0, 1.0);
    EXPECT_NEAR (rms (tail, 0), 0.5f / std::sqrt (2.0f), 0.01f);
    EXPECT_LT (largestStep (tail, 0), 1.05f * juce::MathConstants<float>::twoPi * 1000.0f * 0.5f / 48000.0f);
    EXPECT_EQ (capture.underruns.load(), 0);
}

TEST (InputCapture, ChannelsOfSmallInterfaces)
{
    // Mono: the one channel fills the first two; the rest read silence.
    InputCaptureManager capture;
    juce::AudioBuffer<float> source (1, 20000);
    for (int i = 0; i < source.getNumSamples(); ++i)
        source.setSample (0, i, 0.25f);
    Stream s;
    const auto r = stream (capture, s, source, 8192, 8, 1);
    ASSERT_GE (r.firstSample, 0);
    const int i = 8000;
    EXPECT_FLOAT_EQ (r.out.getSample (0, i), 0.25f);
    EXPECT_FLOAT_EQ (r.out.getSample (1, i), 0.25f);
    for (int ch = 2; ch < 8; ++ch)
        EXPECT_EQ (r.out.getSample (ch, i), 0.0f) << ch;
}

TEST (InputCapture, ReadingWithoutDataOrOutsideTheChannels)
{
    InputCaptureManager capture;
    capture.sampleRate.store (48000.0);
    capture.prepareBuffers (4 * 256);

    // No source here contains 7.0, so it tells a buffer left alone from one that was cleared. Both
    // happen: without data the buffer is untouched, while a bad channel after a pull gets silence.
    std::vector<float> dest (256, 7.0f);
    EXPECT_EQ (capture.pullBlock (256), 0);
    EXPECT_FALSE (capture.readChannel (0, dest.data(), 256));
    EXPECT_EQ (dest[0], 7.0f); // untouched without data

    Stream s;
    const auto r = stream (capture, s, ramps (20000), 4096, 2);
    ASSERT_GE (r.firstSample, 0);
    // stream() stopped the device: data is gone again.
    EXPECT_FALSE (capture.hasNewData());

    FakeCaptureType type;
    FakeCaptureDevice device (type, { "Fake", 2 });
    juce::BigInteger two;
    two.setRange (0, 2, true);
    device.open (two, {}, 48000.0, 256);
    device.start (&capture);
    const auto src = ramps (4096);
    for (int b = 0; b < 8; ++b)
        device.deliver (src, b * 256, 256);
    ASSERT_EQ (capture.pullBlock (256), 256);
    // Channels 0 to 7 can be read, so -1 and 8 are the nearest indices outside.
    for (int channel : { -1, 8, 1000 })
    {
        std::fill (dest.begin(), dest.end(), 7.0f);
        EXPECT_FALSE (capture.readChannel (channel, dest.data(), 256));
        EXPECT_EQ (dest[100], 0.0f) << channel;
    }
    // More than one engine block: the rest is silence.
    std::vector<float> longer (600, 7.0f);
    // The result is true although only 256 frames were pulled, so it doesn't promise that all 600
    // samples are input.
    EXPECT_TRUE (capture.readChannel (0, longer.data(), 600));
    EXPECT_EQ (longer[599], 0.0f);
    // A device block longer than the queue is dropped whole.
    juce::AudioBuffer<float> huge (2, InputCaptureManager::ringFrames + 1);
    huge.clear();
    // One frame over the queue's length is enough, and the counter goes up by one for the block,
    // not by its frames.
    device.deliver (huge, 0, huge.getNumSamples());
    EXPECT_EQ (capture.droppedDeviceBlocks.load(), 1);
    device.stop();
}

TEST (InputCapture, ARestartDropsWhatTheLastRunLeft)
{
    InputCaptureManager capture;
    capture.sampleRate.store (48000.0);
    capture.prepareBuffers (4 * 256);
    FakeCaptureType type;
    FakeCaptureDevice device (type, { "Fake", 1 });
    juce::BigInteger one;
    one.setBit (0);
    device.open (one, {}, 48000.0, 256);

    juce::AudioBuffer<float> old (1, 4096), fresh (1, 4096);
    old.clear();
    for (int i = 0; i < 4096; ++i)
        old.setSample (0, i, 0.9f);
    fresh.clear();

    // Nothing is pulled during this run, so its 2048 frames of 0.9 are still unread when the
    // device stops.
    device.start (&capture);
    for (int b = 0; b < 8; ++b)
        device.deliver (old, b * 256, 256);
    device.stop();
    device.start (&capture);
    for (int b = 0; b < 8; ++b)
        device.deliver (fresh, b * 256, 256);

    std::vector<float> dest (256);
    ASSERT_EQ (capture.pullBlock (256), 256);
    ASSERT_TRUE (capture.readChannel (0, dest.data(), 256));
    // The second run delivers only zeros, so a positive peak can only come from the first.
    EXPECT_EQ (*std::max_element (dest.begin(), dest.end()), 0.0f);
    device.stop();
}

TEST (InputCapture, NeitherSideAllocatesOrLocks)
{
    InputCaptureManager capture;
    capture.sampleRate.store (48000.0);
    capture.prepareBuffers (4 * 256);
    FakeCaptureType type;
    FakeCaptureDevice device (type, { "Fake", 2, { 44100.0 } });
    juce::BigInteger two;
    two.setRange (0, 2, true);
    device.open (two, {}, 44100.0, 441);
    device.start (&capture);
    const auto src = makeSine (440.0, 44100.0, 44100, 0.5f);
    std::vector<float> dest (256);

    // Warm up the device's scratch outside the guard.
    device.deliver (src, 0, 441);
    // Starts after the source, the destination and the first delivery, whose allocations must not
    // count.
    RealtimeGuard guard;
    int delivered = 441;
    for (int b = 0; b < 100; ++b)
    {
        // Keeps the device ahead of the pull: at b = 0 it must reach 10.67 ms, so the 441 frames
        // already sent (10 ms) are topped up to 882.
        while (delivered / 44100.0 < (b + 2) * 256 / 48000.0)
        {
            device.deliver (src, delivered, 441);
            delivered += 441;
        }
        capture.pullBlock (256);
        capture.readChannel (0, dest.data(), 256);
    }
    EXPECT_EQ (guard.allocations(), 0u);
    EXPECT_EQ (guard.locks(), 0u);
    device.stop();
}
