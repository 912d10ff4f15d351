/*
 * Checks the deck phaser against a plain scalar model, its two-lane tanh against the single one,
 * and two decks processed together against each deck alone. The model keeps its own fade, sweep
 * phase, feedback and all-pass states, and advances them in the order the sound depends on. Both
 * sides get the same switches, rates and block lengths on separate copies of the noise. Control
 * state has to match exactly after every block; audio may differ slightly from the model, but not
 * between paired and single decks.
 */
#include "dsp/DeckPhaser.h"
#include "dsp/FastMath.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The phaser as a plain per-sample loop over one channel after the other:
// the fast one, with its lanes and coefficients worked out ahead, must sound
// the same.
struct ReferencePhaser
{
    float fs = 48000.0f, lfoPhase = 0.0f, feedback = 0.0f, mix = 0.0f;
    // State kept between blocks: x and y hold each all-pass stage's last input and output, fb the
    // limited feedback sample, and prev and leak the filter that keeps a constant offset out of
    // the feedback.
    float x[2][8] {}, y[2][8] {}, fb[2] {}, prev[2] {}, leak[2] {};

    static float coefficientAt (float phase, float sampleRate)
    {
        // Callers pass a phase below 1 plus an offset of at most 0.25, so subtracting once is
        // enough to wrap it.
        if (phase >= 1.0f)
            phase -= 1.0f;
        // Sweeps exponentially from 200 Hz at the sine's low point, through about 837 Hz in the
        // middle, to about 3500 Hz at the top.
        float f = 200.0f * std::exp2 (4.13f * (0.5f + 0.5f * std::sin (6.2832f * phase)));
        f = juce::jlimit (20.0f, 18000.0f, f);
        const float t = std::tan (juce::MathConstants<float>::pi * f / sampleRate);
        // At 48 kHz, 3500 Hz gives about -0.62, but 200 Hz would give -0.974 and is held at -0.95.
        // The limit takes hold below roughly 392 Hz.
        return juce::jlimit (-0.95f, 0.95f, (t - 1.0f) / (t + 1.0f));
    }

    void process (float* const* io, int numChannels, int n, bool on, float rate)
    {
        const float target = on ? 1.0f : 0.0f;
        // Once faded out, the block is left untouched, and phase, feedback and stage states stay
        // frozen until the phaser is switched on again.
        if (target == 0.0f && mix <= 0.0001f)
        {
            mix = 0.0f;
            return;
        }
        const float increment = juce::jlimit (0.1f, 3.0f, rate) / fs;
        // A full fade takes 40 ms, which is 1920 samples at 48 kHz.
        const float fadeStep = 1.0f / (0.04f * fs);
        float from[2] {}, to[2] {};
        for (int i = 0; i < n; ++i)
        {
            // The clamps make the fade land exactly on 0 or 1; when mix already equals the target,
            // the second branch leaves it there.
            mix = mix < target ? juce::jmin (target, mix + fadeStep) : juce::jmax (target, mix - fadeStep);
            if (i % 8 == 0)
            {
                // The phase eight samples on, where this stretch of interpolation ends. It may
                // pass 1, hence the floor below.
                const float ahead = lfoPhase + 8.0f * increment;
                for (int side = 0; side < 2; ++side)
                {
                    const float offset = side == 0 ? 0.0f : 0.25f;
                    // The first stretch of a block starts from the current phase, because the
                    // previous block may have ended partway through its eight samples. Later
                    // stretches begin where the last one ended, so the coefficient has no jump.
                    from[side] = i == 0 ? coefficientAt (lfoPhase + offset, fs) : to[side];
                    to[side] = coefficientAt (ahead - std::floor (ahead) + offset, fs);
                }
            }
            const float along = (float) (i % 8) / 8.0f;
            lfoPhase += increment;
            if (lfoPhase >= 1.0f)
                lfoPhase -= 1.0f;
            // Closes a thousandth of the gap to 0.72 per sample, so from zero it reaches about
            // 0.455 after 1000 samples. It runs once per sample, outside the channel loop, so mono
            // and stereo blocks advance it alike.
            feedback += (0.72f - feedback) * 0.001f;
            const float wet = mix * 0.45f;
            for (int c = 0; c < numChannels; ++c)
            {
                const float a = from[c] + (to[c] - from[c]) * along;
                const float input = io[c][i];
                // Uses fb from the previous sample, since this sample's value is known only after
                // all eight stages.
                float u = input + feedback * fb[c];
                for (int s = 0; s < 8; ++s)
                {
                    // First-order all-pass. The old x and y must be read here before the next two
                    // lines replace them, and each output feeds the following stage.
                    const float out = (x[c][s] - a * y[c][s]) + a * u;
                    x[c][s] = u;
                    y[c][s] = out;
                    u = out;
                }
                // Adds up changes in the wet signal with a slow leak, so a steady offset dies away
                // instead of circulating. The tanh then bounds what returns to the input.
                leak[c] = leak[c] * 0.999f + (u - prev[c]);
                prev[c] = u;
                fb[c] = vxm::fastTanh (leak[c]);
                io[c][i] = input * (1.0f - wet) + u * wet;
            }
        }
    }
};
} // namespace

// Odd block lengths, mono blocks between stereo ones, rate changes, fades in
// and out and a loud passage that drives the feedback into its soft limit.
TEST (BudgetDeckPhaser, SoundsLikeThePlainPerSampleLoop)
{
    constexpr double rate = 48000.0;
    auto input = vxm::test::makeNoise ((int) (6 * rate), 0.4f, 2, 11);
    input.applyGain (0, (int) (2 * rate), (int) rate, 4.0f);

    DeckPhaser fast;
    fast.prepare (rate);
    ReferencePhaser reference;
    auto a = input, b = input;

    float worst = 0.0f;
    int start = 0;
    for (int call = 0; start < input.getNumSamples(); ++call)
    {
        const int n = juce::jmin (input.getNumSamples() - start, 1 + (call * 131) % 1500);
        const int channels = call % 9 == 4 ? 1 : 2;
        // On for 80 calls, then off for 40. The off stretch is far longer than the fade, so the
        // frozen state and the restart from it are covered too.
        const bool on = (call / 40) % 3 != 2;
        const float lfoRate = call < 60 ? 3.0f : 0.7f;
        fast.on.store (on);
        fast.rate.store (lfoRate);

        float* pa[2] = { a.getWritePointer (0, start), a.getWritePointer (1, start) };
        float* pb[2] = { b.getWritePointer (0, start), b.getWritePointer (1, start) };
        fast.process (juce::dsp::AudioBlock<float> (pa, (size_t) channels, (size_t) n));
        reference.process (pb, channels, n, on, lfoRate);
        // These values come from simple per-sample recurrences, so they must agree to the bit,
        // whereas the audio below gets a tolerance.
        ASSERT_EQ (fast.mix, reference.mix);
        ASSERT_EQ (fast.lfoPhase, reference.lfoPhase);
        // Settled blocks keep the feedback as it is; it must still follow the plain loop.
        ASSERT_EQ (fast.feedback, reference.feedback);
        start += n;
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    // The limit scales with the reference's peak, so a peak of 2 allows 2e-5.
    EXPECT_LT (worst, 1.0e-5f * vxm::test::peak (b, 0));
    // Needed as well, because juce::jmax keeps the old value when the new one is NaN, so a NaN
    // would not raise worst.
    EXPECT_FALSE (vxm::test::hasNonFinite (a));
}

// The two-lane tanh against the one-lane one, across the series, the
// exponential range and past where tanh rounds to one, both signs.
TEST (BudgetDeckPhaser, PairTanhFollowsTheSingleOne)
{
    float worst = 0.0f;
    // Steps are about 1e-6 near zero and then grow to 0.01 percent of x, giving some 71,000 points
    // spread over small and large values.
    for (float x = 0.0f; x < 12.0f; x = x * 1.0001f + 1.0e-6f)
    {
        const auto t = vxm::fastTanh (vxm::FloatPair { x, -x });
        const float want = vxm::fastTanh (x);
        ASSERT_EQ (t[1], -t[0]) << x;
        // Relative error; the tiny floor avoids dividing zero by zero at x = 0.
        worst = juce::jmax (worst, std::abs (t[0] - want) / juce::jmax (want, 1.0e-30f));
    }
    EXPECT_LT (worst, 4.0e-7f);
    const auto far = vxm::fastTanh (vxm::FloatPair { 40.0f, -1.0e30f });
    EXPECT_EQ (far[0], 1.0f);
    EXPECT_EQ (far[1], -1.0f);
}

// Two decks side by side in one pass sound exactly as each deck alone: fades
// in and out at different moments, different rates, hold, a mono deck now and
// then, odd block lengths and a loud passage on one deck only.
TEST (BudgetDeckPhaser, TwoDecksSideBySideSoundExactlyAsEachAlone)
{
    constexpr double rate = 48000.0;
    const int total = (int) (5 * rate);
    auto inA = vxm::test::makeNoise (total, 0.4f, 2, 21);
    auto inB = vxm::test::makeNoise (total, 0.3f, 2, 22);
    inB.applyGain ((int) rate, (int) rate, 5.0f);

    DeckPhaser pairA, pairB, aloneA, aloneB;
    for (auto* p : { &pairA, &pairB, &aloneA, &aloneB })
        p->prepare (rate);
    auto pa = inA, pb = inB, sa = inA, sb = inB;

    int start = 0;
    for (int call = 0; start < total; ++call)
    {
        const int n = juce::jmin (total - start, 1 + (call * 97) % 1300);
        // A is off for calls 30 to 59 of each 90 and B for 135 to 179 of each 180, so the run
        // covers both on, either one alone, and both off at calls 135 to 149.
        const bool onA = (call / 30) % 3 != 1, onB = (call / 45) % 4 != 3;
        // Holds deck B for the last five calls of each fifty; its phase is compared after every
        // call below.
        const bool holdB = call % 50 > 44;
        const float rateA = call < 80 ? 2.5f : 0.4f, rateB = call < 40 ? 0.9f : 3.0f;
        const int channelsB = call % 11 == 5 ? 1 : 2;
        for (auto* p : { &pairA, &aloneA })
        {
            p->on.store (onA);
            p->rate.store (rateA);
        }
        for (auto* p : { &pairB, &aloneB })
        {
            p->on.store (onB);
            p->hold.store (holdB);
            p->rate.store (rateB);
        }

        float* a1[2] = { pa.getWritePointer (0, start), pa.getWritePointer (1, start) };
        float* b1[2] = { pb.getWritePointer (0, start), pb.getWritePointer (1, start) };
        float* a2[2] = { sa.getWritePointer (0, start), sa.getWritePointer (1, start) };
        float* b2[2] = { sb.getWritePointer (0, start), sb.getWritePointer (1, start) };
        DeckPhaser::processPair (pairA, juce::dsp::AudioBlock<float> (a1, 2, (size_t) n), pairB,
                                 juce::dsp::AudioBlock<float> (b1, (size_t) channelsB, (size_t) n));
        aloneA.process (juce::dsp::AudioBlock<float> (a2, 2, (size_t) n));
        aloneB.process (juce::dsp::AudioBlock<float> (b2, (size_t) channelsB, (size_t) n));
        ASSERT_EQ (pairA.mix, aloneA.mix);
        ASSERT_EQ (pairB.mix, aloneB.mix);
        ASSERT_EQ (pairB.lfoPhase, aloneB.lfoPhase);
        start += n;
    }

    // Exact equality is fair here because both sides run DeckPhaser itself, unlike the comparison
    // with the plain loop.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < total; ++i)
        {
            ASSERT_EQ (pa.getSample (ch, i), sa.getSample (ch, i)) << "deck A channel " << ch << " sample " << i;
            ASSERT_EQ (pb.getSample (ch, i), sb.getSample (ch, i)) << "deck B channel " << ch << " sample " << i;
        }
    EXPECT_GT (vxm::test::rms (pb, 0), 0.1f);
}
