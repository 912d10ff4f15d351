/*
 * Feeds generated noise, tones, ramps and level signals through four deck effects and compares the
 * output, and the state they expose, with worked-out numbers. A typical test prepares its own
 * effect, makes a request through an atomic or a method, processes, and only then reads the
 * outcome. Processing works in place, so the helpers cut one buffer into slices and a test can
 * pause at an exact sample. The last test chains all four effects and counts allocations and
 * locks.
 */
#include "dsp/DeckPhaser.h"
#include "dsp/FilterSweepEffect.h"
#include "dsp/SpinRewindEffect.h"
#include "dsp/TapeStopEffect.h"
#include "support/Fixtures.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vxm::test;

namespace
{
constexpr double rate = 48000.0;

// The block is a view into b, so effects write straight into the buffer and b must outlive the
// block. With num at -1 the view runs from start to the end.
juce::dsp::AudioBlock<float> blockOf (juce::AudioBuffer<float>& b, int start = 0, int num = -1)
{
    return juce::dsp::AudioBlock<float> (b).getSubBlock ((size_t) start, (size_t) (num < 0 ? b.getNumSamples() - start : num));
}

// Runs a tape stop on a level signal until it reports stopped; returns the
// samples that took, or -1.
int samplesUntilStopped (TapeStopEffect& t, int limit)
{
    juce::AudioBuffer<float> b (2, 64);
    for (int done = 0; done < limit; done += 64)
    {
        b.clear();
        for (int i = 0; i < 64; ++i)
        {
            // One sample per call lets the stopped flag be read after each sample, so the count is
            // exact; a 64-sample call would only place the stop somewhere in its block.
            t.process (blockOf (b, i, 1));
            if (t.stopped.load())
                return done + i + 1;
        }
    }
    return -1;
}

// Peak of a 0.5 sine after the filter, taken from the second half only, so the first 0.1 s of
// gliding and settling does not count. The filter keeps its state from one call to the next.
float filteredLevel (FilterSweepEffect& f, double frequency)
{
    auto b = makeSine (frequency, rate, 9600, 0.5f);
    f.process (blockOf (b));
    return peak (b, 0, 4800, 4800);
}
} // namespace

//==============================================================================
TEST (TapeStop, IsTransparentUntilArmed)
{
    TapeStopEffect t;
    t.prepare (rate);
    const auto input = makeNoise (4096);
    auto b = input;
    t.process (blockOf (b));
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (b.getSample (ch, i), input.getSample (ch, i));
}

TEST (TapeStop, StopTimesFollowTheChosenSpeed)
{
    struct Case { double factor; double seconds; };
    for (auto c : { Case { TapeStopEffect::fastFactor, 0.4 }, Case { TapeStopEffect::mediumFactor, 0.9 },
                    Case { TapeStopEffect::slowFactor, 1.8 } })
    {
        TapeStopEffect t;
        t.prepare (rate);
        t.speedFactor.store (c.factor);
        t.arm();
        EXPECT_NEAR (samplesUntilStopped (t, (int) (3 * rate)), c.seconds * rate, 2.0) << c.seconds;
        EXPECT_FALSE (t.stopping.load());
    }

    // Armed while standing, a stop starts from 0.01 of normal speed: 9 ms at medium.
    TapeStopEffect t;
    t.prepare (rate);
    // The speed factor keeps its start value here, which has to be the medium one: the 432 samples
    // expected below are 1 % of its 0.9 s.
    t.arm();
    samplesUntilStopped (t, (int) rate);
    t.arm();
    EXPECT_NEAR (samplesUntilStopped (t, (int) rate), 0.009 * rate, 2.0);
}

TEST (TapeStop, SlowsDownToSilenceWithoutTheLevelJumpingBack)
{
    EXPECT_EQ (TapeStopEffect::gainForSpeed (0.0), 0.0f);
    EXPECT_EQ (TapeStopEffect::gainForSpeed (1.0), 1.0f);
    EXPECT_FLOAT_EQ (TapeStopEffect::gainForSpeed (0.5), 0.5f);
    // Continuous and never rising as the speed falls.
    float previous = 1.0f;
    for (double s = 1.0; s >= 0.0; s -= 0.0005)
    {
        const float g = TapeStopEffect::gainForSpeed (s);
        EXPECT_LE (g, previous + 1.0e-6f) << s;
        EXPECT_LT (previous - g, 0.002f) << s;
        previous = g;
    }

    // On a level signal the output falls smoothly and ends in silence.
    TapeStopEffect t;
    t.prepare (rate);
    t.speedFactor.store (TapeStopEffect::fastFactor);
    juce::AudioBuffer<float> b (2, 24000);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), 0.5f, 24000);
    // Both calls write into one buffer, so largestStep also sees the join at sample 4000. The fast
    // stop takes 19200 samples from there and ends near 23200, 100 samples before the stretch that
    // must be silent.
    t.process (blockOf (b, 0, 4000));
    t.arm();
    t.process (blockOf (b, 4000));
    EXPECT_TRUE (t.stopped.load());
    EXPECT_LT (largestStep (b, 0), 0.001f);
    EXPECT_EQ (peak (b, 0, 23300, 700), 0.0f);
}

TEST (TapeStop, ResetAndArmRequestsLandInTheOrderMade)
{
    TapeStopEffect t;
    t.prepare (rate);
    juce::AudioBuffer<float> b (2, 256);

    t.arm();
    t.requestReset();
    b.clear();
    t.process (blockOf (b));
    EXPECT_FALSE (t.stopping.load());
    EXPECT_EQ (t.speed, 1.0);

    t.requestReset();
    t.arm();
    t.process (blockOf (b));
    EXPECT_TRUE (t.stopping.load());
    EXPECT_LT (t.speed, 1.0);

    // Preparing again (a device restart) keeps the performer's stop time.
    t.speedFactor.store (TapeStopEffect::slowFactor);
    t.prepare (44100.0);
    EXPECT_EQ (t.speedFactor.load(), TapeStopEffect::slowFactor);
}

//==============================================================================
namespace
{
// Feeds a spin-back 1 s of a rising ramp, starts it and runs it to the end.
struct SpinRun
{
    int samples = -1;
    float firstOut = 0.0f, laterOut = 0.0f;
};

SpinRun runSpin (bool releaseAtOnce)
{
    SpinRewindEffect s;
    s.prepare (rate);
    juce::AudioBuffer<float> ramp (2, (int) rate);
    for (int i = 0; i < ramp.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            ramp.setSample (ch, i, (float) i / (float) rate);
    s.capture (ramp.getArrayOfReadPointers(), 2, ramp.getNumSamples());

    SpinRun run;
    if (! s.start())
        return run;
    if (releaseAtOnce)
        s.release();

    juce::AudioBuffer<float> b (2, 256);
    for (int done = 0; done < (int) (4 * rate); done += 256)
    {
        b.clear();
        s.process (blockOf (b));
        if (done == 0)
            run.firstOut = b.getSample (0, 10);
        // This block starts about 0.107 s into the spin. From eight times normal speed, slowing
        // with a time constant of 0.32 s, the held spin has gone back some 0.73 s, so the ramp
        // reads near 0.27.
        if (done == 256 * 20)
            run.laterOut = b.getSample (0, 10);
        if (s.finished.load())
        {
            // The block it ends in is silent from that sample on.
            int last = 255;
            // If the whole block is silent the scan halts at index 0. The count is then short by
            // less than one block of 256, within the 480 samples (0.01 s) the duration checks
            // allow.
            while (last > 0 && b.getSample (0, last) == 0.0f)
                --last;
            run.samples = done + last + 1;
            return run;
        }
    }
    return run;
}
} // namespace

TEST (SpinRewind, PlaysBackwardsForTheHeldOrReleasedTime)
{
    const auto held = runSpin (false);
    // An exponential slowdown reaches a thousandth of its start after ln(1000), about 6.91, time
    // constants: 2.21 s at 0.32 s while held, 0.55 s at 0.08 s when released.
    EXPECT_NEAR (held.samples / rate, std::log (1000.0) * 0.32, 0.01);
    // Backwards from the newest sample: the rising ramp comes out falling.
    EXPECT_NEAR (held.firstOut, 1.0f, 0.01f);
    EXPECT_LT (held.laterOut, held.firstOut - 0.3f);

    const auto released = runSpin (true);
    EXPECT_NEAR (released.samples / rate, std::log (1000.0) * 0.08, 0.01);
}

// REWIND silences the deck at once, so the block captured after the press
// is silence: the spin-back starts from the newest sample before it.
TEST (SpinRewind, StartsWithTheNewestSampleCapturedBeforeThePress)
{
    for (int block : { 64, 256, 1024 })
    {
        SCOPED_TRACE (block);
        SpinRewindEffect s;
        s.prepare (rate);
        juce::AudioBuffer<float> heard (2, 16384);
        // The i + 1 keeps even the oldest sample off zero, and the power of two keeps the values
        // exact in float: the newest is 0.5. The right side is negated, so swapped channels would
        // show.
        for (int i = 0; i < heard.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                heard.setSample (ch, i, (ch == 0 ? 1.0f : -1.0f) * (float) (i + 1) / 32768.0f);
        s.capture (heard.getArrayOfReadPointers(), 2, heard.getNumSamples());

        ASSERT_TRUE (s.start());
        juce::AudioBuffer<float> held (2, block);
        held.clear();
        s.capture (held.getArrayOfReadPointers(), 2, block);
        s.process (blockOf (held));

        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ (held.getSample (ch, 0), heard.getSample (ch, 16383));
            // Then backwards at eight times normal speed.
            const double step = 8.0 * std::exp (-1.0 / (0.32 * rate));
            EXPECT_NEAR (held.getSample (ch, 1), (ch == 0 ? 1.0 : -1.0) * (16384.0 - step) / 32768.0, 1.0e-6);
            // In the 1024 block the last output lies some 7900 samples back, where the ramp still
            // reads about 0.26. Anything above 0.1 therefore cannot be the silence captured after
            // the press.
            EXPECT_GT (std::abs (held.getSample (ch, block - 1)), 0.1f);
        }
    }
}

TEST (SpinRewind, EndsIdleAndPassesTheDeckAgain)
{
    SpinRewindEffect s;
    s.prepare (rate);
    ASSERT_TRUE (s.start());
    EXPECT_TRUE (s.start()); // a second press while spinning changes nothing
    s.release();
    juce::AudioBuffer<float> b (2, 256);
    for (int i = 0; i < 200 && ! s.finished.load(); ++i)
        s.process (blockOf (b));
    EXPECT_TRUE (s.finished.load());
    EXPECT_EQ (s.state.load(), 0);

    auto input = makeNoise (256);
    auto out = input;
    s.process (blockOf (out));
    EXPECT_EQ (out.getSample (1, 100), input.getSample (1, 100));
}

TEST (SpinRewind, StartBeforePreparationIsRefused)
{
    SpinRewindEffect s;
    EXPECT_FALSE (s.start());
    EXPECT_EQ (s.state.load(), 0);
    auto b = makeNoise (64);
    const auto input = b;
    s.process (blockOf (b)); // nothing to do, nothing divided by a zero length
    EXPECT_EQ (b.getSample (0, 5), input.getSample (0, 5));
}

//==============================================================================
TEST (FilterSweep, GlidesFortyPercentOfTheWayEverySixteenSamples)
{
    FilterSweepEffect f;
    f.prepare ({ rate, 256, 2 });
    f.enabled.store (true);
    f.setCutoff (200.0f);

    auto b = makeNoise (48);
    // The glide starts from 20000 Hz. Each step leaves 60 % of the distance: 200 + 0.6 * 19800 =
    // 12080, then 200 + 0.6 * 11880 = 7328.
    f.process (blockOf (b, 0, 16));
    EXPECT_NEAR (f.currentCutoff, 12080.0f, 0.01f);
    f.process (blockOf (b, 16, 16));
    EXPECT_NEAR (f.currentCutoff, 7328.0f, 0.01f);
    EXPECT_EQ (f.cutoffHz.load(), 200.0f);

    // A jump with a cleared memory starts the next block at the target.
    f.highpass.store (true);
    // Without the jump this slice would only glide to 1000 + 0.6 * 6328 = 4796.8. Both flags must
    // be down afterwards, or the next block would repeat the work.
    f.setCutoff (1000.0f, true);
    f.resetState.store (true);
    f.process (blockOf (b, 32, 16));
    EXPECT_EQ (f.currentCutoff, 1000.0f);
    EXPECT_FALSE (f.coeffsDirty.load());
    EXPECT_FALSE (f.resetState.load());
}

TEST (FilterSweep, LowAndHighPassShapeTheSpectrum)
{
    struct Case { bool highpass; float cutoff; double passed, stopped; };
    for (auto c : { Case { false, 1000.0f, 100.0, 10000.0 }, Case { true, 1000.0f, 10000.0, 100.0 } })
    {
        FilterSweepEffect f;
        f.highpass.store (c.highpass);
        f.setCutoff (c.cutoff);
        f.prepare ({ rate, 256, 2 });
        f.enabled.store (true);
        EXPECT_GT (filteredLevel (f, c.passed), 0.4f) << c.highpass;
        EXPECT_LT (filteredLevel (f, c.stopped), 0.02f) << c.highpass;
    }

    // Resonance 10 is tamed by sqrt(5) before the soft limit; off passes untouched.
    FilterSweepEffect resonant;
    resonant.setCutoff (1000.0f);
    resonant.setResonance (10.0f);
    resonant.prepare ({ rate, 256, 2 });
    resonant.enabled.store (true);
    // 0.5 * 10 / 2.236 is 2.236, whose tanh is about 0.977; without the soft limit the tone would
    // peak at more than twice full scale.
    const float atCutoff = filteredLevel (resonant, 1000.0);
    EXPECT_NEAR (atCutoff, std::tanh (0.5f * 10.0f / std::sqrt (5.0f)), 0.05f);

    FilterSweepEffect off;
    off.prepare ({ rate, 256, 2 });
    auto b = makeNoise (512);
    const auto input = b;
    off.process (blockOf (b));
    EXPECT_EQ (b.getSample (0, 300), input.getSample (0, 300));
}

TEST (FilterSweep, TheTopCutoffStaysStableAtLowSampleRates)
{
    for (double fs : { 22050.0, 32000.0, 44100.0 })
    {
        FilterSweepEffect f;
        f.prepare ({ fs, 256, 2 });
        f.enabled.store (true);
        f.setResonance (4.0f);
        f.setCutoff (20000.0f, true);
        auto b = makeNoise ((int) fs);
        f.process (blockOf (b));
        EXPECT_FALSE (hasNonFinite (b)) << fs;
        EXPECT_LE (peak (b, 0), 1.0f) << fs;
        // The lower bound fails a filter that stays finite only by going silent.
        EXPECT_GT (rms (b, 0, (int) fs / 2), 0.05f) << fs;
    }
}

//==============================================================================
TEST (Phaser, FadesInAndOutOverFortyMilliseconds)
{
    DeckPhaser p;
    p.prepare (rate);
    const int fade = (int) (0.04 * rate);

    auto input = makeNoise (fade * 3);
    auto b = input;
    p.process (blockOf (b, 0, 256)); // off: bypassed
    EXPECT_EQ (b.getSample (0, 100), input.getSample (0, 100));

    p.on.store (true);
    // The fade is 1920 samples. Stopping 10 short shows the mix still on its way; the 20 that
    // follow run past the end, where it has to halt at 1.
    p.process (blockOf (b, 256, fade - 10));
    EXPECT_LT (p.mix, 1.0f);
    p.process (blockOf (b, 256 + fade - 10, 20));
    EXPECT_FLOAT_EQ (p.mix, 1.0f);
    EXPECT_FALSE (hasNonFinite (b));
    EXPECT_NE (b.getSample (0, 2500), b.getSample (1, 2500)); // the sides sweep apart

    p.on.store (false);
    p.process (blockOf (b, 0, fade));
    EXPECT_LE (p.mix, 0.0001f);
    b = input;
    p.process (blockOf (b, 0, 512));
    EXPECT_EQ (p.mix, 0.0f);
    EXPECT_EQ (b.getSample (1, 400), input.getSample (1, 400));

    // On and off within 20 ms: up to half and back down at the same rate.
    p.hold.store (true);
    p.process (blockOf (b, 0, fade / 2));
    EXPECT_NEAR (p.mix, 0.5f, 0.001f);
    p.hold.store (false);
    p.process (blockOf (b, 0, fade / 2 - 5));
    EXPECT_GT (p.mix, 0.0f);
    p.process (blockOf (b, 0, 10));
    EXPECT_LE (p.mix, 0.0001f);
}

TEST (Phaser, RateIsHeldBetweenATenthAndThreeHertz)
{
    for (auto [asked, used] : { std::pair { 5.0f, 3.0f }, std::pair { 0.0f, 0.1f }, std::pair { 1.0f, 1.0f } })
    {
        DeckPhaser p;
        p.prepare (rate);
        p.on.store (true);
        p.rate.store (asked);
        auto b = makeNoise (4800);
        p.process (blockOf (b));
        // The phase counts cycles from 0. The 4800 samples are 0.1 s, so 3 Hz gives 0.3, and no
        // case reaches a full cycle where it would wrap.
        EXPECT_NEAR (p.lfoPhase, used * 4800.0f / (float) rate, 1.0e-4f) << asked;
    }
}

TEST (DeckEffects, ProcessWithoutAllocatingOrLocking)
{
    FilterSweepEffect f;
    DeckPhaser p;
    TapeStopEffect t;
    SpinRewindEffect s;
    f.prepare ({ rate, 256, 2 });
    p.prepare (rate);
    t.prepare (rate);
    s.prepare (rate);
    f.enabled.store (true);
    p.on.store (true);
    auto b = makeNoise (256);

    // Made only after the prepare calls and makeNoise, whose allocations would otherwise be
    // counted.
    RealtimeGuard guard;
    for (int i = 0; i < 200; ++i)
    {
        if (i == 10)
        {
            f.setCutoff (300.0f);
            f.resetState.store (true);
            // At the medium 0.9 s this stop needs about 169 blocks, so the reset requested after
            // block 150 lands while it is still running. The spin is not released and needs 2.2 s,
            // so it outlasts the loop.
            t.arm();
            s.start();
        }
        s.capture (b.getArrayOfReadPointers(), 2, 256);
        f.process (blockOf (b));
        p.process (blockOf (b));
        t.process (blockOf (b));
        s.process (blockOf (b));
        if (i == 150)
            t.requestReset();
    }
    EXPECT_EQ (guard.allocations(), 0u);
    EXPECT_EQ (guard.locks(), 0u);
}
