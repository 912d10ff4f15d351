/*
 * Feeds the master limiter constants, noise, sines and single spikes, and compares its samples and
 * meters with values worked out by hand. The expected numbers follow from one chain: the wanted
 * gain is held at its minimum over the look-ahead, released exponentially, averaged over the
 * attack window and applied to the delayed input. Buffers go through in blocks, so the delay line
 * and the gain have to carry over from call to call. The last test runs the same chain as a
 * per-sample loop beside the limiter and demands identical floats.
 */
#include "engine/MasterLimiter.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <limits>

using vxm::test::makeNoise;

namespace
{
// Limits b in place in calls of at most block samples; 1000 samples make three calls of 256 and
// one of 232. A one-channel buffer passes nullptr for the right side, which is how the limiter is
// told to run in mono.
void processInBlocks (MasterLimiter& l, juce::AudioBuffer<float>& b, int block = 256)
{
    for (int start = 0; start < b.getNumSamples(); start += block)
    {
        const int n = juce::jmin (block, b.getNumSamples() - start);
        l.process (b.getWritePointer (0, start), b.getNumChannels() > 1 ? b.getWritePointer (1, start) : nullptr, n);
    }
}

juce::AudioBuffer<float> constant (int numSamples, float value, int numChannels = 2)
{
    juce::AudioBuffer<float> b (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, numSamples);
    return b;
}
} // namespace

// The look-ahead is 3 ms rounded up, and at least 8 samples: 44100 Hz gives 132.3, so 133, and
// 2000 Hz gives 6, so 8. The window is the attack in samples, held between 1 and the look-ahead:
// 10 ms at 44100 Hz would be 441 and is held at 133.
TEST (LimiterTiming, LookaheadAndWindowFollowRateAndAttack)
{
    struct Case { double rate; float attackMs; int n, w; };
    const Case cases[] = {
        { 44100, 0.5f, 133, 22 }, { 44100, 10.0f, 133, 133 }, { 48000, 0.5f, 144, 24 },
        { 96000, 2.0f, 288, 192 }, { 2000, 0.5f, 8, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.attackMs) + " ms");
        MasterLimiter l;
        l.prepare (c.rate);
        l.setAttackMs (c.attackMs);
        auto b = constant (64, 0.1f);
        processInBlocks (l, b);
        EXPECT_EQ (l.getLookahead(), c.n);
        EXPECT_EQ (l.getWindow(), c.w);
    }
}

TEST (LimiterTiming, OutputIsExactlyNSamplesLateOnOrOff)
{
    struct Case { const char* name; bool enabled; float amplitude; };
    const Case cases[] = { { "below the ceiling", true, 0.9f }, { "switched off, loud", false, 3.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MasterLimiter l;
        l.prepare (44100.0);
        l.enabled.store (c.enabled);
        const auto input = makeNoise (5000, c.amplitude);
        auto out = input;
        // Blocks of 100 are shorter than the 133 samples of look-ahead, so each sample crosses a
        // call boundary while it waits in the delay line.
        processInBlocks (l, out, 100);
        const int n = l.getLookahead();
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ (out.getMagnitude (ch, 0, n), 0.0f);
            // Exact equality needs a gain of exactly 1, not one merely close to it. ASSERT stops
            // at the first wrong sample instead of reporting thousands.
            for (int i = n; i < out.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (ch, i), input.getSample (ch, i - n));
        }
    }

    // Not prepared: the audio and the meters are left alone.
    MasterLimiter unprepared;
    auto loud = constant (64, 2.0f), copy = loud;
    processInBlocks (unprepared, loud);
    EXPECT_EQ (loud.getSample (1, 63), 2.0f);
    EXPECT_EQ (unprepared.inputPeak.load(), 0.0f);
}

TEST (LimiterCeiling, NeverExceededOverMinutesOfLoudNoiseAndSpikes)
{
    MasterLimiter l;
    l.prepare (44100.0);
    juce::Random random (42);
    juce::AudioBuffer<float> block (2, 512);
    float worst = 0.0f;
    float ceiling = l.ceiling.load();
    bool finite = true;

    // Three minutes, with levels, settings and the ceiling moving every few seconds.
    const int blocks = 3 * 60 * 44100 / 512;
    float level = 1.0f;
    for (int k = 0; k < blocks; ++k)
    {
        // 400 blocks of 512 are about 4.6 s. The ceiling returns to 0.977 at every third change
        // and otherwise lands between 0.3 and 1.0, so it can drop while loud samples are still in
        // the delay line.
        if (k % 400 == 0)
        {
            l.setAttackMs (0.1f + 20.0f * random.nextFloat());
            l.setReleaseMs (10.0f + 500.0f * random.nextFloat());
            ceiling = k % 1200 == 0 ? 0.977f : 0.3f + 0.7f * random.nextFloat();
            l.ceiling.store (ceiling);
        }
        // The level wanders by up to 10 % a block, held between 0.05 and 8, so both an idle and a
        // hard-working limiter are covered.
        level = juce::jlimit (0.05f, 8.0f, level * (0.9f + 0.2f * random.nextFloat()));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                float v = level * (2.0f * random.nextFloat() - 1.0f);
                if (random.nextInt (3000) == 0)
                    v = (random.nextBool() ? 1.0f : -1.0f) * 20.0f * random.nextFloat(); // lone spike
                block.setSample (ch, i, v);
            }
        l.process (block.getWritePointer (0), block.getWritePointer (1), 512);
        for (int ch = 0; ch < 2; ++ch)
        {
            const float p = block.getMagnitude (ch, 0, 512);
            // jmax keeps worst when p is NaN, because the comparison is false, so non-finite
            // output needs a flag of its own.
            finite = finite && std::isfinite (p);
            // The delay line still holds samples judged against the last
            // ceiling for one look-ahead; they too stay under the new one.
            worst = juce::jmax (worst, p / ceiling);
        }
    }
    EXPECT_TRUE (finite);
    EXPECT_LE (worst, 1.0f);
}

// The spike of 2.0 asks for a gain of 0.977 / 2 = 0.4885. It enters at 1000 and leaves at 1000 +
// n. From its entry the averaged gain falls in w equal steps, 22 at 0.5 ms and 88 at 2 ms, and is
// then held until the spike is out.
TEST (LimiterCeiling, SpikeComesOutAtTheCeilingAfterALinearRampOverTheWindow)
{
    for (float attack : { 0.5f, 2.0f })
    {
        SCOPED_TRACE (attack);
        MasterLimiter l;
        l.prepare (44100.0);
        l.setAttackMs (attack);
        auto b = constant (3000, 0.5f);
        b.setSample (0, 1000, 2.0f);
        b.setSample (1, 1000, -2.0f);
        processInBlocks (l, b);

        const int n = l.getLookahead(), w = l.getWindow();
        const float g = 0.977f / 2.0f;
        EXPECT_NEAR (b.getSample (0, 1000 + n), 0.977f, 1.0e-6f);
        EXPECT_NEAR (b.getSample (1, 1000 + n), -0.977f, 1.0e-6f);
        EXPECT_LE (std::abs (b.getSample (0, 1000 + n)), 0.977f);

        // Gain met by the input sample j, seen at the output N samples later.
        auto gainOf = [&] (int j) { return b.getSample (0, j + n) / 0.5f; };
        // Output sample 999 is the last one made before the spike enters, so its gain is still 1.
        // After w more samples the window holds nothing but reduced values and the gain has
        // reached g.
        EXPECT_FLOAT_EQ (gainOf (999 - n), 1.0f);
        EXPECT_NEAR (gainOf (999 - n + w), g, 1.0e-6f);
        for (int j = 999 - n; j < 999 - n + w; ++j)
            EXPECT_GT (gainOf (j), gainOf (j + 1));
        // Halfway down, with w = 22, 11 of the averaged values are 0.4885 and 11 are 1, which
        // gives 0.74425.
        EXPECT_NEAR (gainOf (999 - n + w / 2), 1.0f - (1.0f - g) * (float) (w / 2) / (float) w, 1.0e-5f);
    }
}

TEST (LimiterRelease, GainAndMeterRecoverWithTheReleaseTime)
{
    for (float releaseMs : { 50.0f, 200.0f })
    {
        SCOPED_TRACE (releaseMs);
        MasterLimiter l;
        l.prepare (48000.0);
        l.setReleaseMs (releaseMs);
        // 24 samples are a 0.5 ms attack at 48000 Hz. The attack is left at its default here, so
        // another default would shift the expected curve.
        const int n = l.getLookahead(), w = 24;
        // The time constant in samples, at 48 samples per millisecond: 50 ms gives 2400.
        const double tau = releaseMs * 48.0;
        const float g = 0.977f / 2.0f;

        auto loud = constant (2048, 2.0f);
        processInBlocks (l, loud);
        EXPECT_NEAR (l.gainReduction.load(), 1.0f - g, 1.0e-5f);

        // Blocks of silence: each block's meter is the reduction at its start.
        float previous = 1.0f;
        for (int k = 0; k < (int) (2.5 * tau / 256); ++k)
        {
            auto quiet = constant (256, 0.0f);
            processInBlocks (l, quiet);
            const float meter = l.gainReduction.load();
            EXPECT_LE (meter, previous);
            previous = meter;

            // The release starts late: the last loud sample holds the minimum for n more samples,
            // and the average trails by about w / 2. At 50 ms, block 1 starts 256 - 144 - 12 = 100
            // samples into the release, so 0.5115 * exp (-100 / 2400) = 0.491 is expected. Block 0
            // still reads the full 0.5115.
            const double elapsed = 256.0 * k - n - w / 2.0;
            const double expected = elapsed <= 0 ? 1.0 - g : (1.0 - g) * std::exp (-elapsed / tau);
            ASSERT_NEAR (meter, expected, 0.01) << "block " << k;
        }
    }
}

// Switching off turns the wanted gain to 1 but keeps applying the gain, so the output climbs from
// 0.977 to 2.0 at the release rate. An immediate bypass would jump by about 1.02, a hundred times
// the step allowed here.
TEST (LimiterRelease, SwitchingOffWhileReducingGlidesBackWithoutAStep)
{
    MasterLimiter l;
    l.prepare (44100.0);
    auto b = constant (4410, 2.0f);
    processInBlocks (l, b);
    EXPECT_NEAR (b.getSample (0, 4409), 0.977f, 1.0e-5f);

    l.enabled.store (false);
    auto after = constant (2 * 44100, 2.0f);
    processInBlocks (l, after);
    EXPECT_LT (vxm::test::largestStep (after, 0), 0.01f);
    EXPECT_NEAR (after.getSample (0, 0), 0.977f, 0.01f);
    EXPECT_EQ (after.getSample (0, 2 * 44100 - 1), 2.0f); // fully released, not stalled short of unity
}

TEST (LimiterChannels, MonoLeavesTheRightLineAloneAndStereoIsLinked)
{
    MasterLimiter l;
    l.prepare (44100.0);
    const int n = l.getLookahead();

    auto mono = constant (1000, 2.0f, 1);
    processInBlocks (l, mono);
    EXPECT_LE (mono.getMagnitude (0, 0, 1000), 0.977f);
    EXPECT_NEAR (mono.getSample (0, 999), 0.977f, 1.0e-5f);

    // The right line never saw the mono block: its first N samples are silence.
    auto stereo = constant (1000, 0.5f);
    // The mono block had the same left level and left the gain settled at 0.4885. The stereo peak
    // of 2.0 keeps it there, so the right's 0.5 comes out as 0.24425.
    juce::FloatVectorOperations::fill (stereo.getWritePointer (0), 2.0f, 1000);
    processInBlocks (l, stereo);
    EXPECT_EQ (stereo.getMagnitude (1, 0, n), 0.0f);
    // Linked: the quiet right channel is pulled down with the loud left.
    EXPECT_NEAR (stereo.getSample (1, 999), 0.5f * 0.977f / 2.0f, 1.0e-5f);
}

TEST (LimiterMeters, DescribeTheLastBlock)
{
    MasterLimiter l;
    l.prepare (44100.0);
    auto b = constant (2000, 0.5f);
    b.setSample (1, 500, -4.0f);
    // One call for all 2000 samples, because the meters start afresh with each call: in blocks of
    // 256 the spike at 500 would no longer show at the end.
    processInBlocks (l, b, 2000);
    EXPECT_FLOAT_EQ (l.inputPeak.load(), 4.0f);
    EXPECT_FLOAT_EQ (l.outputPeak.load(), 0.977f);
    EXPECT_NEAR (l.gainReduction.load(), 1.0f - 0.977f / 4.0f, 1.0e-5f);

    // A call without samples still resets the meters, so a peak from an earlier block does not
    // linger.
    l.process (b.getWritePointer (0), b.getWritePointer (1), 0);
    EXPECT_EQ (l.inputPeak.load(), 0.0f);
    EXPECT_EQ (l.outputPeak.load(), 0.0f);
    EXPECT_EQ (l.gainReduction.load(), 0.0f);
}

// Whatever reaches the master (a damaged file, a runaway stage), nothing
// non-finite leaves the limiter, nothing passes its ceiling, and the samples
// after the bad ones come through as usual: a NaN or infinity counts as
// silence, an absurd finite value is limited and released.
TEST (LimiterHostileSamples, NothingNonFiniteOrOverTheCeilingLeavesAndItRecovers)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // burst counts the bad samples in a row. Without bothChannels only channel 0 gets them; mono
    // runs a single channel with no right pointer.
    struct Case
    {
        const char* name;
        float value;
        int burst;
        bool bothChannels, mono, enabled;
    };
    const Case cases[] = {
        { "one NaN", nan, 1, true, false, true },
        { "NaN on the left only", nan, 1, false, false, true },
        { "a burst of NaN", nan, 300, true, false, true },
        { "one +Inf", inf, 1, true, false, true },
        { "a burst of -Inf", -inf, 100, false, false, true },
        { "NaN, mono", nan, 50, true, true, true },
        { "NaN, limiter off", nan, 10, true, false, false },
        { "Inf, limiter off", inf, 10, true, false, false },
        { "one 1e30", 1.0e30f, 1, true, false, true },
        { "a burst of -1e30", -1.0e30f, 200, false, false, true },
        { "3e37", 3.0e37f, 20, true, false, true },
        { "the largest float", std::numeric_limits<float>::max(), 5, true, false, true },
        { "1e30, mono", 1.0e30f, 5, true, true, true },
    };

    const double rate = 48000.0;
    const int bad = 10000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MasterLimiter l;
        l.prepare (rate);
        l.enabled.store (c.enabled);
        const int n = l.getLookahead();
        const float ceiling = l.ceiling.load();

        const int channels = c.mono ? 1 : 2;
        // A 0.5 sine stays under the ceiling, so the limiter has nothing to do by itself and a
        // departure from the delayed input comes from the bad samples.
        const auto input = vxm::test::makeSine (997.0, rate, (int) (1.5 * rate), 0.5f, channels);
        auto out = input;
        for (int i = bad; i < bad + c.burst; ++i)
            for (int ch = 0; ch < (c.bothChannels ? channels : 1); ++ch)
                out.setSample (ch, i, c.value);
        processInBlocks (l, out);

        EXPECT_FALSE (vxm::test::hasNonFinite (out));
        EXPECT_TRUE (std::isfinite (l.inputPeak.load()) && std::isfinite (l.outputPeak.load())
                     && std::isfinite (l.gainReduction.load()));
        if (c.enabled)
            for (int ch = 0; ch < channels; ++ch)
                EXPECT_LE (out.getMagnitude (ch, 0, out.getNumSamples()), ceiling);

        // Before the bad samples reach the output nothing has changed.
        for (int ch = 0; ch < channels; ++ch)
            for (int i = n; i < bad; ++i)
                ASSERT_EQ (out.getSample (ch, i), input.getSample (ch, i - n)) << i;

        // A non-finite sample counts as 0 for the peak too, so it asks for no reduction and the
        // samples behind it match exactly. A finite 1e30 pulls the gain down to about 1e-30, which
        // then needs the release time, hence the tolerance in the other branch.
        if (! std::isfinite (c.value))
        {
            // Silence meanwhile, and the very next finite sample comes through untouched.
            for (int ch = 0; ch < (c.bothChannels ? channels : 1); ++ch)
                EXPECT_EQ (out.getMagnitude (ch, bad + n, c.burst), 0.0f);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = bad + c.burst + n; i < out.getNumSamples(); ++i)
                    ASSERT_EQ (out.getSample (ch, i), input.getSample (ch, i - n)) << i;
        }
        else
        {
            // Released: the last quarter second is the input again.
            const int from = out.getNumSamples() - (int) (0.25 * rate);
            // The check starts at sample 60000, about a second after the burst has left the delay
            // line.
            for (int ch = 0; ch < channels; ++ch)
                for (int i = from; i < out.getNumSamples(); ++i)
                    ASSERT_NEAR (out.getSample (ch, i), input.getSample (ch, i - n), 1.0e-3f) << i;
        }
    }
}

namespace
{
// The limiter's arithmetic one sample at a time, written plainly: the
// processor's passes must give exactly its samples and meters.
struct PlainLimiter
{
    // pos is the slot of the delay lines and of the gain ring that is read and then overwritten.
    // head and count mark a circular queue kept in minValues and minIndices. window starts at 1 to
    // agree with sum = 1.0, a single value from a ring full of ones.
    int n = 0, pos = 0, window = 1, head = 0, count = 0;
    juce::int64 counter = 0;
    // env and sum are doubles: a slow release moves env by tiny steps, which in float would round
    // away before env reached 1.
    double sum = 1.0, env = 1.0, rate = 48000.0;
    std::vector<float> lineL, lineR, ring, minValues;
    std::vector<juce::int64> minIndices;
    float inPeak = 0.0f, outPeak = 0.0f, reduction = 0.0f;

    // Positions, counter and envelope are not reset, so this has to run on a fresh object.
    void prepare (double sampleRate)
    {
        rate = sampleRate;
        n = juce::jmax (8, (int) std::ceil (rate * 0.003));
        lineL.assign ((size_t) n, 0.0f);
        lineR.assign ((size_t) n, 0.0f);
        ring.assign ((size_t) n, 1.0f);
        // One slot more than the look-ahead, because a sample counts from its entry up to and
        // including the moment it leaves, n + 1 samples in all.
        minValues.assign ((size_t) n + 1, 1.0f);
        minIndices.assign ((size_t) n + 1, 0);
    }

    // A comparison with NaN is false and infinity is above the largest float, so both become 0;
    // the largest float itself passes.
    static float finite (float v) { return std::abs (v) <= std::numeric_limits<float>::max() ? v : 0.0f; }

    void process (float* left, float* right, int numSamples, float limit, bool on, double coef, float attack)
    {
        // Milliseconds times samples per millisecond: 0.5 at 44100 Hz is 22.05, so 22. The ring
        // holds n values, so a window cannot be longer, and it cannot be 0 because the sum is
        // divided by it.
        int w = (int) std::lround (attack * (rate * 0.001));
        w = w > 0 ? juce::jmin (w, n) : 1;
        // The running sum belongs to the old width, so it is built again from the w values before
        // pos. Adding n before the modulo keeps the index from going negative.
        if (w != window)
        {
            window = w;
            sum = 0.0;
            for (int k = 1; k <= w; ++k)
                sum += ring[(size_t) ((pos - k + n) % n)];
        }
        const int capacity = n + 1;
        inPeak = outPeak = reduction = 0.0f;
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = finite (left[i]);
            const float y = right != nullptr ? finite (right[i]) : x;
            const float peak = juce::jmax (std::abs (x), std::abs (y));
            // A peak exactly at the limit is left alone. When off, the wanted gain is 1, so a
            // reduction under way is released and not dropped.
            const float g = (on && peak > limit) ? limit / peak : 1.0f;
            // Indices counter - n to counter count, so the gain for a sample still holds when that
            // sample leaves the line. One index is added per sample, so at most one expires and an
            // if is enough.
            if (count > 0 && minIndices[(size_t) head] < counter - n)
            {
                head = (head + 1) % capacity;
                --count;
            }
            // An older value that is not smaller than g can never be the minimum again, as g
            // outlives it. What remains rises from head to tail: 0.6, 0.9 followed by 0.8 becomes
            // 0.6, 0.8, and the head is the minimum.
            while (count > 0 && minValues[(size_t) ((head + count - 1) % capacity)] >= g)
                --count;
            const int tail = (head + count) % capacity;
            minValues[(size_t) tail] = g;
            minIndices[(size_t) tail] = counter++;
            ++count;
            const float m = minValues[(size_t) head];
            // Down at once, up exponentially: from 0.5 towards 1 with a coef of 0.9 the next value
            // is 0.55.
            env = (double) m < env ? (double) m : env * coef + (1.0 - coef) * m;
            // The sum takes the rounded float that goes into the ring, so the amount subtracted w
            // samples later is the amount added now.
            const float stored = (float) env;
            // This has to read the ring before the next line writes it: when w equals n, the value
            // leaving the window sits in slot pos itself.
            sum += (double) stored - (double) ring[(size_t) ((pos - w + n) % n)];
            ring[(size_t) pos] = stored;
            const float gain = juce::jlimit (0.0f, 1.0f, (float) (sum / w));
            // The slot still holds the sample from n steps ago; it must be read before x replaces
            // it.
            float outL = lineL[(size_t) pos] * gain;
            lineL[(size_t) pos] = x;
            // Catches rounding in the average and samples that entered under a higher limit. When
            // off, loud samples pass unclamped.
            if (on)
                outL = juce::jlimit (-limit, limit, outL);
            left[i] = outL;
            float o = std::abs (outL);
            if (right != nullptr)
            {
                float outR = lineR[(size_t) pos] * gain;
                lineR[(size_t) pos] = y;
                if (on)
                    outR = juce::jlimit (-limit, limit, outR);
                right[i] = outR;
                o = juce::jmax (o, std::abs (outR));
            }
            inPeak = juce::jmax (inPeak, peak);
            outPeak = juce::jmax (outPeak, o);
            reduction = juce::jmax (reduction, 1.0f - gain);
            pos = (pos + 1) % n;
        }
    }
};
} // namespace

// Blocks of every length across the delay line's wrap, loud and quiet
// passages, hostile samples, mono blocks, switching off and on, a moving
// attack and release: the same samples and meters as the plain loop.
TEST (LimiterPasses, GiveExactlyWhatThePlainLoopGives)
{
    for (const double rate : { 8000.0, 44100.0, 48000.0 })
    {
        MasterLimiter limiter;
        limiter.prepare (rate);
        PlainLimiter plain;
        plain.prepare (rate);

        auto input = makeNoise (30000, 1.0f, 2, 5);
        for (int i = 0; i < input.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                // Quiet (the limiter at rest), loud and silent in turns, with a
                // few hostile samples.
                const int phase = (i / 3000) % 3;
                // Stretches of 3000 samples take turns at 0.3, 3.0 and 0 times the noise, so the
                // limiter goes from rest through reduction to release and round again.
                float v = input.getSample (ch, i) * (phase == 0 ? 0.3f : (phase == 1 ? 3.0f : 0.0f));
                if (i % 4001 == 7)
                    v = std::numeric_limits<float>::quiet_NaN();
                if (i % 5003 == 11)
                    v = -std::numeric_limits<float>::infinity();
                input.setSample (ch, i, v);
            }
        auto got = input, want = input;

        int start = 0;
        for (int call = 0; start < input.getNumSamples(); ++call)
        {
            // Lengths run 1, 54, 107 and on to 372, then 25: some calls are shorter than the delay
            // line and others wrap it several times.
            const int len = juce::jmin (input.getNumSamples() - start, 1 + (call * 53) % 400);
            const bool stereo = call % 6 != 4;
            limiter.enabled.store (call % 9 != 5);
            limiter.setAttackMs (call % 13 == 6 ? 2.0f : 0.5f);
            limiter.setReleaseMs (call % 7 == 3 ? 30.0f : 120.0f);

            limiter.process (got.getWritePointer (0, start), stereo ? got.getWritePointer (1, start) : nullptr, len);
            // The plain loop takes its coefficients from the limiter, so both work with the same
            // floats and the comparison covers the processing alone.
            plain.process (want.getWritePointer (0, start), stereo ? want.getWritePointer (1, start) : nullptr, len,
                           limiter.ceiling.load(), limiter.enabled.load(), limiter.releaseCoef.load(), limiter.attackMs.load());

            // Comparing the meters after each call names the first call that differs, before the
            // samples are compared at the end.
            ASSERT_EQ (limiter.inputPeak.load(), plain.inPeak) << rate << " Hz, call " << call;
            ASSERT_EQ (limiter.outputPeak.load(), plain.outPeak) << rate << " Hz, call " << call;
            ASSERT_EQ (limiter.gainReduction.load(), plain.reduction) << rate << " Hz, call " << call;
            start += len;
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (got.getSample (ch, i), want.getSample (ch, i)) << rate << " Hz, channel " << ch << " sample " << i;
    }
}
