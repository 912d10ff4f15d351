/*
 * Checks the delay by feeding it impulses, tones and noise in blocks and measuring when the wet
 * signal returns, how loud it is and how it changes. Most tests go through one helper that writes
 * input and then reads output block by block; the delay keeps its tape and its glides between
 * calls, so successive runs on one object continue the same timeline. Running with empty input is
 * how a test lets time pass. Settings go in through atomics or setters, and one test changes them
 * from a second thread while audio runs.
 */
#include "dsp/DelayProcessor.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using vxm::test::largestStep;
using vxm::test::makeSine;
using vxm::test::peak;
using vxm::test::rms;

namespace
{
using Block = juce::dsp::AudioBlock<float>;

// Feeds input (silence past its end) through the delay in blocks and returns
// the wet output alone.
juce::AudioBuffer<float> run (DelayProcessor& d, const juce::AudioBuffer<float>& input, int numSamples,
                              bool filtered = false, int outChannels = 2, int blockSize = 256)
{
    juce::AudioBuffer<float> out (outChannels, numSamples);
    out.clear();
    // An empty input has no channels, so at least one is allocated to keep the scratch buffer
    // valid.
    juce::AudioBuffer<float> in (juce::jmax (1, input.getNumChannels()), blockSize);
    for (int done = 0; done < numSamples; done += blockSize)
    {
        const int n = juce::jmin (blockSize, numSamples - done);
        // Past the end of the input the difference turns negative and is held at 0. From then on
        // processInput is not called at all, and only process moves the delay on.
        const int avail = juce::jlimit (0, n, input.getNumSamples() - done);
        if (avail > 0)
        {
            in.clear();
            for (int ch = 0; ch < input.getNumChannels(); ++ch)
                in.copyFrom (ch, 0, input, ch, done, avail);
            d.processInput (Block (in).getSubBlock (0, (size_t) n), filtered, 1.0f);
        }
        d.process (Block (out).getSubBlock ((size_t) done, (size_t) n));
    }
    return out;
}

// The buffer ends on the impulse itself, as run supplies the silence after it. At position 0 the
// index of the first echo equals the delay in samples.
juce::AudioBuffer<float> impulse (int channels = 2, int position = 0, float value = 1.0f)
{
    juce::AudioBuffer<float> b (channels, position + 1);
    b.clear();
    for (int ch = 0; ch < channels; ++ch)
        b.setSample (ch, position, value);
    return b;
}

// Compares with exactly 0, so an echo smeared over neighbouring samples would be found early and
// fail the timing checks. A silent channel gives -1.
int firstNonZero (const juce::AudioBuffer<float>& b, int channel)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (b.getSample (channel, i) != 0.0f)
            return i;
    return -1;
}

// A delay with wow and flutter off, so echoes land on whole samples.
void steady (DelayProcessor& d)
{
    d.wowDepth.store (0.0f);
    d.flutterDepth.store (0.0f);
}

float windowPeak (const juce::AudioBuffer<float>& b, int start, int length)
{
    return peak (b, 0, start, juce::jmin (length, b.getNumSamples() - start));
}
} // namespace

//==============================================================================
TEST (DelayProcessorTest, EchoArrivesAfterTheDelayTimeInSamples)
{
    struct Case
    {
        double rate;
        float ms;
        int samples;
    };
    for (auto c : { Case { 44100.0, 2000.0f, 88200 }, Case { 48000.0, 375.0f, 18000 },
                    Case { 96000.0, 1000.0f, 96000 }, Case { 44100.0, 0.01f, 1 } })
    {
        SCOPED_TRACE (c.rate);
        SCOPED_TRACE (c.ms);
        DelayProcessor d;
        steady (d);
        // Stored directly, which goes round the 1 ms floor of setTime. The 0.01 ms case is 0.44
        // samples at 44100 Hz and must still become a delay of one whole sample.
        d.delayMs.store (c.ms);
        d.prepare (c.rate);
        EXPECT_EQ (d.getLineLength(), (int) (4.0 * c.rate));
        EXPECT_EQ (d.targetDelaySamples.load(), c.samples);

        const auto out = run (d, impulse(), c.samples + 64);
        EXPECT_EQ (firstNonZero (out, 0), c.samples);
        EXPECT_EQ (firstNonZero (out, 1), c.samples);
    }
}

TEST (DelayProcessorTest, TimeBelowOneMillisecondIsClampedBySetTime)
{
    DelayProcessor d;
    d.prepare (48000.0);
    d.setTime (0.2f);
    EXPECT_EQ (d.delayMs.load(), 1.0f);
    EXPECT_EQ (d.targetDelaySamples.load(), 48);
    d.setTime (5000.0f);
    EXPECT_EQ (d.delayMs.load(), 2000.0f);
    EXPECT_EQ (d.targetDelaySamples.load(), 96000);
}

TEST (DelayProcessorTest, GlideReachesALongTargetExactly)
{
    DelayProcessor d;
    steady (d);
    d.prepare (44100.0);
    d.setTime (2000.0f);
    run (d, {}, 44100);
    // Exact on purpose: a glide that only creeps towards its target would stay a fraction short,
    // and the echo below would come early.
    EXPECT_EQ (d.getSmoothedDelaySamples(), 88200.0);

    // An impulse now comes back exactly 2 s later, not a few samples early.
    const auto out = run (d, impulse(), 88200 + 64);
    EXPECT_EQ (firstNonZero (out, 0), 88200);
}

TEST (DelayProcessorTest, EchoBandTable)
{
    struct Case
    {
        bool low, mid, top;
        bool hpOn;
        float hpHz;
        bool lpOn;
        float lpHz;
    };
    // Splits at 200 and 4500 Hz; a frequency not named keeps its start value.
    const Case cases[] = {
        { true, true, true, false, 280.0f, false, 20000.0f },
        { true, false, true, false, 280.0f, false, 20000.0f },
        { true, true, false, false, 280.0f, true, 4500.0f },
        { true, false, false, false, 280.0f, true, 200.0f },
        { false, true, true, true, 200.0f, false, 20000.0f },
        { false, false, true, true, 4500.0f, false, 20000.0f },
        { false, true, false, true, 200.0f, true, 4500.0f },
        { false, false, false, true, 20000.0f, false, 20000.0f },
    };
    // One high-pass and one low-pass cannot cut out the middle alone, so the row with only mid off
    // leaves both off. With all bands off a 20 kHz high-pass does the muting.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.low) + juce::String ((int) c.mid) + juce::String ((int) c.top));
        // A fresh delay for each row: a frequency the row does not set must show its start value,
        // not what the previous row left.
        DelayProcessor d;
        d.bandLow.store (c.low);
        d.bandMid.store (c.mid);
        d.bandTop.store (c.top);
        d.updateBandFilter();
        EXPECT_EQ (d.hpOn.load(), c.hpOn);
        EXPECT_EQ (d.hpFreq.load(), c.hpHz);
        EXPECT_EQ (d.lpOn.load(), c.lpOn);
        EXPECT_EQ (d.lpFreq.load(), c.lpHz);
    }
}

TEST (DelayProcessorTest, AllBandsOffSilencesFilteredInputAndStaysStableAtEveryRate)
{
    // The 20 kHz high-pass is above Nyquist at the lower rates: it must be held
    // below it rather than blow up.
    for (double rate : { 22050.0, 32000.0, 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const auto sine = makeSine (500.0, rate, (int) (0.2 * rate), 0.8f);

        DelayProcessor filtered;
        steady (filtered);
        filtered.bandMid.store (false);
        filtered.bandTop.store (false);
        filtered.updateBandFilter();
        filtered.setTime (100.0f);
        filtered.prepare (rate);
        const auto out = run (filtered, sine, (int) (0.6 * rate), true);

        // The control run has the same settings but passes false for filtered, so the band filter
        // is left out. It proves that the echo is there, so the silence above must come from the
        // filter.
        DelayProcessor plain;
        steady (plain);
        plain.setTime (100.0f);
        plain.bandMid.store (false);
        plain.bandTop.store (false);
        plain.updateBandFilter();
        plain.prepare (rate);
        const auto dry = run (plain, sine, (int) (0.6 * rate), false);

        EXPECT_FALSE (vxm::test::hasNonFinite (out));
        EXPECT_GT (peak (dry, 0), 0.5f);
        EXPECT_LT (peak (out, 0), 0.01f * peak (dry, 0));
    }
}

TEST (DelayProcessorTest, FeedbackDecaysEchoByEcho)
{
    DelayProcessor d;
    steady (d);
    d.saturation.store (0.0f);
    d.setTime (100.0f);
    d.feedback.store (0.5f);
    d.prepare (48000.0);

    const auto burst = makeSine (700.0, 48000.0, 960, 0.5f);
    const auto out = run (d, burst, 48000 * 6 / 10);
    const int D = 4800;
    // The 960-sample burst is much shorter than D, so window k holds echo k alone. The 28800
    // samples rendered are six windows, just enough for the last ratio, window 5 over window 4.
    // Saturation is off because it would make the ratio depend on level.
    for (int k = 1; k < 5; ++k)
    {
        const float ratio = windowPeak (out, (k + 1) * D, D) / windowPeak (out, k * D, D);
        EXPECT_NEAR (ratio, 0.5f, 0.04f) << "echo " << k;
    }
}

TEST (DelayProcessorTest, FeedbackAboveUnityIsSoftLimited)
{
    DelayProcessor d;
    d.setTime (50.0f);
    d.feedback.store (1.15f);
    d.saturation.store (0.0f);
    d.prepare (48000.0);
    // 5 s at 50 ms are 100 passes round the loop; at 1.15 each, an unlimited signal would grow
    // more than a millionfold.
    const auto out = run (d, vxm::test::makeNoise (4800, 1.0f), 48000 * 5);
    EXPECT_FALSE (vxm::test::hasNonFinite (out));
    // Once the input has passed, the loop sustains under the tanh ceiling of 0.92.
    EXPECT_GT (peak (out, 0, 48000 * 4), 0.2f);
    EXPECT_LE (peak (out, 0, 9600), 1.0f);
}

TEST (DelayProcessorTest, SetFeedbackIsAppliedByTheAudioThread)
{
    DelayProcessor d;
    d.prepare (48000.0);
    d.setFeedback (0.9f);
    // The setter leaves the current value alone; it moves only while blocks run. The glide takes
    // 50 ms, so after 1200 samples (25 ms) it is half way, at 0.605.
    EXPECT_FLOAT_EQ (d.getCurrentFeedback(), 0.31f);

    run (d, {}, 1200);
    EXPECT_NEAR (d.getCurrentFeedback(), 0.31f + (0.9f - 0.31f) * 0.5f, 0.01f);
    run (d, {}, 1200);
    EXPECT_FLOAT_EQ (d.getCurrentFeedback(), 0.9f);

    d.setFeedback (3.0f);
    EXPECT_FLOAT_EQ (d.feedback.load(), 1.15f);
}

TEST (DelayProcessorTest, HoldRepeatsWithoutNewInputAndReturnsSlowly)
{
    constexpr double rate = 48000.0;
    DelayProcessor d;
    steady (d);
    d.setTime (250.0f);
    d.prepare (rate);
    // The 12000 samples are exactly one delay time, so the tone fills the whole loop before hold
    // starts.
    run (d, makeSine (700.0, rate, 12000, 0.4f), 12000);

    d.setHold (true);
    run (d, {}, 240);
    EXPECT_GT (d.getCurrentInputGain(), 0.0f);
    EXPECT_LT (d.getCurrentFeedback(), 1.0f);
    run (d, {}, 240);
    EXPECT_EQ (d.getCurrentInputGain(), 0.0f) << "input muted within 10 ms";
    run (d, {}, 1920);
    EXPECT_EQ (d.getCurrentFeedback(), 1.0f) << "feedback at 1.0 within 50 ms";

    // New material does not reach the tape while held, and the loop holds.
    const auto held = run (d, vxm::test::makeNoise (4800, 1.0f), (int) (5 * rate));
    // Both windows are one loop long, so they compare the same material 19 passes apart. A loop
    // gain of just 0.98 would have dropped to 0.68 by then and fail the 0.8 below.
    const float early = rms (held, 0, 0, 12000);
    const float late = rms (held, 0, (int) (4.75 * rate), 12000);
    EXPECT_GT (late, early * 0.8f);
    EXPECT_LT (peak (held, 0), 0.75f);

    d.setHold (false);
    // The return takes 2.2 s in a straight line: half way after 1.1 s, not quite there after 2.1
    // s, and done by 2.3 s.
    run (d, {}, (int) (1.1 * rate));
    EXPECT_NEAR (d.getCurrentFeedback(), (1.0f + 0.31f) * 0.5f, 0.01f);
    run (d, {}, (int) (1.0 * rate));
    EXPECT_GT (d.getCurrentFeedback(), 0.31f);
    run (d, {}, (int) (0.2 * rate));
    EXPECT_FLOAT_EQ (d.getCurrentFeedback(), 0.31f);
}

TEST (DelayProcessorTest, HoldIgnoresInputFedAfterTheFade)
{
    DelayProcessor d;
    steady (d);
    d.setTime (20.0f);
    d.prepare (48000.0);
    d.setHold (true);
    // These 10 ms let the input gain fade to 0 first. The tape is still empty, so any output later
    // on could only come from the noise.
    run (d, {}, 480);
    const auto out = run (d, vxm::test::makeNoise (48000, 1.0f), 96000);
    EXPECT_EQ (peak (out, 0), 0.0f);
    EXPECT_EQ (peak (out, 1), 0.0f);
}

TEST (DelayProcessorTest, HoldScalesTheWetBy085)
{
    constexpr double rate = 48000.0;
    DelayProcessor normal, held;
    for (auto* d : { &normal, &held })
    {
        steady (*d);
        d->setTime (200.0f);
        d->prepare (rate);
        run (*d, makeSine (500.0, rate, 9600, 0.4f), 9600);
    }
    held.setHold (true);
    // 2400 samples are a quarter of the 200 ms delay, so both sides still play the first echo, and
    // the raised feedback of the held one cannot yet be heard.
    const float a = rms (run (normal, {}, 2400), 0);
    const float b = rms (run (held, {}, 2400), 0);
    EXPECT_NEAR (b / a, 0.85f, 0.03f);
}

TEST (DelayProcessorTest, SampleAndHoldWithoutDepthKeepsTheDelayTime)
{
    DelayProcessor d;
    steady (d);
    d.setTime (50.0f);
    d.sandHOn.store (true);
    d.sandHRate.store (20.0f);
    d.sandHDepth.store (0.0f);
    d.prepare (48000.0);
    run (d, {}, 48000);
    EXPECT_EQ (d.sandHDelaySamples.load(), 2400);
    const auto out = run (d, impulse(), 2464);
    EXPECT_EQ (firstNonZero (out, 0), 2400);

    // With depth the time jumps around the set time, within the depth.
    d.sandHDepth.store (40.0f);
    // A set keeps distinct values only, so its size tells how many different times came up. The
    // depth of 40 ms is 1920 samples, which allows 480 to 4320.
    juce::SortedSet<int> seen;
    for (int k = 0; k < 40; ++k)
    {
        run (d, {}, 2400);
        const int s = d.sandHDelaySamples.load();
        EXPECT_GE (s, 2400 - 1920);
        EXPECT_LE (s, 2400 + 1920);
        seen.add (s);
    }
    EXPECT_GT (seen.size(), 10);
}

TEST (DelayProcessorTest, MonoBlockGetsTheLeftWetOnly)
{
    for (int side : { 0, 1 })
    {
        SCOPED_TRACE (side);
        DelayProcessor d;
        steady (d);
        d.setTime (10.0f);
        d.prepare (48000.0);
        juce::AudioBuffer<float> in (2, 32);
        in.clear();
        in.setSample (side, 0, 1.0f);
        // 1024 samples cover the echoes at 480 and 960. With the impulse on the right nothing may
        // appear, so the mono output is no sum and the feedback does not cross sides.
        const auto out = run (d, in, 1024, false, 1);
        EXPECT_EQ (firstNonZero (out, 0), side == 0 ? 480 : -1);
    }
}

TEST (DelayProcessorTest, DisabledDelayKeepsItsTape)
{
    DelayProcessor d;
    steady (d);
    d.setTime (100.0f);
    d.feedback.store (0.0f);
    d.prepare (48000.0);
    run (d, impulse(), 2400);

    d.enabled.store (false);
    // Half of the 4800-sample delay has passed when the pause begins. The full second spent here
    // must not use up the other half.
    const auto off = run (d, impulse(), 48000);
    EXPECT_EQ (peak (off, 0), 0.0f);

    // The echo that was due during the pause comes once the delay is back on.
    d.enabled.store (true);
    const auto on = run (d, {}, 4800);
    EXPECT_EQ (firstNonZero (on, 0), 4800 - 2400);
}

TEST (DelayProcessorTest, ParameterChangesDoNotClick)
{
    constexpr double rate = 48000.0;
    DelayProcessor d;
    steady (d);
    d.setTime (100.0f);
    d.setFeedback (0.3f);
    d.prepare (rate);
    // 24000 samples are 220 whole cycles and the 4800-sample delay is 44, so the echo runs in
    // phase with the tone. A quarter cycle is about 27 samples.
    const auto tone = makeSine (440.0, rate, (int) rate, 0.5f);
    // The changes land near a crest of the echo, where a jump would show most.
    const int split = 24000 + 27;
    const auto before = run (d, tone, split);
    const float natural = largestStep (before, 0);

    juce::AudioBuffer<float> rest (2, 24000);
    for (int ch = 0; ch < 2; ++ch)
        rest.copyFrom (ch, 0, tone, ch, split, 24000);
    d.mix.store (0.1f);
    d.output.store (0.5f);
    d.setFeedback (1.0f);
    const auto after = run (d, rest, 24000);
    // The step between the two buffers is measured by hand, since largestStep sees only one buffer
    // at a time.
    const float across = std::abs (after.getSample (0, 0) - before.getSample (0, split - 1));
    EXPECT_LT (juce::jmax (across, largestStep (after, 0)), natural * 1.5f);
}

TEST (DelayProcessorTest, ResetToDefaultsRestoresTheInitState)
{
    DelayProcessor d;
    d.prepare (48000.0);
    d.setTime (900.0f);
    // Hold has to be on before the reset: it is what makes the feedback return over 2.2 s.
    d.setHold (true);
    d.sandHOn.store (true);
    d.bandLow.store (true);
    d.updateBandFilter();
    d.saturation.store (3.0f);
    d.wowRate.store (2.5f);
    d.send1.store (true);

    d.resetToDefaults();
    EXPECT_EQ (d.delayMs.load(), 375.0f);
    EXPECT_EQ (d.targetDelaySamples.load(), 18000);
    EXPECT_EQ (d.sandHDelaySamples.load(), 18000);
    EXPECT_FALSE (d.hold.load());
    EXPECT_FLOAT_EQ (d.feedbackGlide.load(), 2.2f) << "a held loop returns slowly";
    EXPECT_FALSE (d.sandHOn.load());
    EXPECT_FALSE (d.send1.load());
    EXPECT_TRUE (d.hpOn.load());
    EXPECT_EQ (d.hpFreq.load(), d.bandSplitLow.load());
    EXPECT_EQ (d.saturation.load(), 1.5f);
    EXPECT_EQ (d.wowRate.load(), 2.5f) << "wow and flutter are kept";
}

TEST (DelayProcessorTest, EchoesTakeTheMainDelaysTapeCharacterClamped)
{
    DelayProcessor main, echo;
    main.prepare (48000.0);
    echo.prepare (48000.0);
    main.mix.store (1.4f);
    main.damp.store (2.0f);
    main.wowRate.store (9.0f);
    main.flutterDepth.store (3.0f);
    main.saturation.store (12.0f);
    main.hpFreq.store (12000.0f);
    main.hpOn.store (true);
    main.setTime (900.0f);
    echo.setTime (500.0f);

    // The source values lie above the limits on purpose and must arrive clamped. The echo keeps
    // its own time, and takes the high-pass only when the second argument is true.
    echo.takeTapeCharacterFrom (main);
    EXPECT_EQ (echo.mix.load(), 1.0f);
    EXPECT_EQ (echo.damp.load(), 1.0f);
    EXPECT_EQ (echo.wowRate.load(), 3.0f);
    EXPECT_EQ (echo.flutterDepth.load(), 0.5f);
    EXPECT_EQ (echo.saturation.load(), 4.0f);
    EXPECT_EQ (echo.delayMs.load(), 500.0f);
    EXPECT_FALSE (echo.hpOn.load());

    echo.takeTapeCharacterFrom (main, true);
    EXPECT_EQ (echo.hpFreq.load(), 8000.0f);
    EXPECT_TRUE (echo.hpOn.load());
}

TEST (DelayProcessorTest, InlineEchoWritesEightTenthsOfTheMicAndReturnsAfterD)
{
    DelayProcessor d;
    steady (d);
    d.setTime (375.0f);
    d.feedback.store (0.3f);
    d.mix.store (0.85f);
    d.prepare (48000.0);

    juce::AudioBuffer<float> mic (2, 256), out (2, 256), all (2, 18432);
    all.clear();
    for (int done = 0; done < all.getNumSamples(); done += 256)
    {
        mic.clear();
        if (done == 0)
            mic.setSample (0, 0, 1.0f);
        // Called in 256-sample blocks, so the echo at 18000 falls inside the 71st. The impulse is
        // on the left only, and the right must stay silent.
        d.renderEcho (mic, out, 256);
        for (int ch = 0; ch < 2; ++ch)
            all.copyFrom (ch, done, out, ch, 0, 256);
    }
    EXPECT_EQ (firstNonZero (all, 0), 18000);
    EXPECT_EQ (firstNonZero (all, 1), -1);
    EXPECT_GT (peak (all, 0), 0.05f);
    // The write gain of 0.8 times the mix of 0.85 gives 0.68 as the ceiling for the first echo.
    EXPECT_LT (peak (all, 0), 0.8f * 0.85f);
}

TEST (DelayProcessorTest, FilterUpdatesFromAnotherThreadAreSafe)
{
    DelayProcessor d;
    d.setTime (30.0f);
    d.prepare (44100.0);
    std::atomic<bool> stop { false };
    std::thread writer ([&]
    {
        // The bits of k switch low, top and damp at different paces, so their combinations take
        // turns. The tape low-pass steps from 1000 to 19000 Hz, and the feedback goes up to 1.1,
        // past unity.
        for (int k = 0; ! stop.load(); ++k)
        {
            d.bandLow.store ((k & 1) != 0);
            d.bandTop.store ((k & 2) != 0);
            d.updateBandFilter();
            d.tapeLPFreq.store (1000.0f + (float) (k % 19) * 1000.0f);
            d.updateBandFilters();
            d.damp.store ((k & 4) != 0 ? 0.5f : 0.0f);
            d.updateToneFilter();
            d.setFeedback ((float) (k % 12) * 0.1f);
        }
    });
    const auto out = run (d, vxm::test::makeNoise (44100, 0.8f), 44100, true);
    stop.store (true);
    // Joined before the checks, because destroying a thread that is still joinable ends the
    // program, and because the writer uses d and stop by reference.
    writer.join();
    EXPECT_FALSE (vxm::test::hasNonFinite (out));
    EXPECT_LT (peak (out, 0), 1.4f);
}
