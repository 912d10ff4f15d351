/*
 * Checks the deck filter sweep against three yardsticks: a library biquad followed by the soft
 * limit, each deck run alone, and the same audio cut into single steps. Each test feeds equal
 * noise to both sides and drives them with the same settings, block by block and in place. The
 * biquad comparison allows a tiny error because its arithmetic differs, while the other two demand
 * equal samples. Filter state carries over from call to call, so both sides must see the same
 * calls in the same order.
 */
#include "dsp/FastMath.h"
#include "dsp/FilterSweepEffect.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

// The sweep runs both channels side by side and limits four samples at a
// time; per 16-sample step it must give what the library's biquad with the
// same coefficients, then the one-sample soft limit, give.
TEST (BudgetDeckFilter, MatchesTheBiquadThenTheSoftLimitSampleBySample)
{
    constexpr double rate = 48000.0;
    constexpr int step = FilterSweepEffect::stepLength;
    const auto input = vxm::test::makeNoise (step * 600, 0.8f, 2, 5);

    for (bool highpass : { false, true })
    {
        SCOPED_TRACE (highpass);
        FilterSweepEffect f;
        f.highpass.store (highpass);
        f.setResonance (6.0f);
        f.setCutoff (400.0f);
        f.prepare ({ rate, 256, 2 });
        f.enabled.store (true);
        juce::dsp::IIR::Filter<float> reference[2];
        // This copies a reference-counted pointer, not the numbers, so the reference filters see
        // coefficients that the sweep writes into that object. Their own delay states stay
        // separate.
        for (auto& r : reference)
            r.coefficients = f.filterLeft.coefficients;

        auto out = input;
        float worst = 0.0f;
        for (int k = 0; k < input.getNumSamples() / step; ++k)
        {
            // The target changes every 50 steps, 5000 Hz at k = 0, 100, 200 and 120 Hz at k = 50,
            // 150, so the cutoff has to travel both up and down.
            if (k % 50 == 0)
                f.setCutoff (k % 100 == 0 ? 5000.0f : 120.0f);
            // Steps 3, 10, 17 and so on are mono. The right reference filter is not run then
            // either, so the sweep must hold its right state still until the next stereo step.
            const int channels = k % 7 == 3 ? 1 : 2;
            float* io[2] = { out.getWritePointer (0, k * step), out.getWritePointer (1, k * step) };
            f.process (juce::dsp::AudioBlock<float> (io, (size_t) channels, (size_t) step));

            // Read after process, so that it uses the resonance this step ended with. A resonance
            // of 6 gives sqrt (3), about 1.73; at 2 or below the divisor stays 1.
            const float compensation = juce::jmax (1.0f, std::sqrt (f.currentQ * 0.5f));
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < step; ++i)
                {
                    // The reference reads from input because out has already been overwritten. It
                    // must run after f.process, when the shared coefficients are those of this
                    // step.
                    const float want = vxm::fastTanh (reference[ch].processSample (input.getSample (ch, k * step + i)) / compensation);
                    worst = juce::jmax (worst, std::abs (out.getSample (ch, k * step + i) - want));
                }
            if (channels == 1)
                for (int i = 0; i < step; ++i)
                    ASSERT_EQ (out.getSample (1, k * step + i), input.getSample (1, k * step + i));
        }
        EXPECT_LT (worst, 1.0e-6f);
    }
}

// Two decks' sweeps side by side in one pass sound exactly as each alone:
// low- and high-pass, cutoffs and resonances gliding and jumping, one deck
// switched off a while, a state reset, a mono deck now and then and odd
// block lengths.
TEST (BudgetDeckFilter, TwoDecksSideBySideSoundExactlyAsEachAlone)
{
    constexpr double rate = 48000.0;
    const int total = (int) (3 * rate);
    const auto inA = vxm::test::makeNoise (total, 0.5f, 2, 31);
    const auto inB = vxm::test::makeNoise (total, 0.7f, 2, 32);

    FilterSweepEffect pairA, pairB, aloneA, aloneB;
    for (auto* f : { &pairA, &pairB, &aloneA, &aloneB })
        f->prepare ({ rate, 256, 2 });
    pairB.highpass.store (true);
    aloneB.highpass.store (true);
    auto pa = inA, pb = inB, sa = inA, sb = inB;

    int start = 0;
    for (int call = 0; start < total; ++call)
    {
        // Lengths run 1, 90, 179 and so on, wrapping at 1100: call 12 gives 1069 and call 13 gives
        // 58. Many exceed the 256 passed to prepare, and juce::jmin trims the last one to the end
        // of the buffer.
        const int n = juce::jmin (total - start, 1 + (call * 89) % 1100);
        // Deck A is off for calls 75 to 99 of each hundred, so the pair also has to run with just
        // one deck sounding.
        const bool onA = (call / 25) % 4 != 3;
        const int channelsB = call % 13 == 6 ? 1 : 2;
        for (auto* f : { &pairA, &aloneA })
        {
            f->enabled.store (onA);
            f->setCutoff (300.0f + 150.0f * (float) (call % 40), call % 17 == 0);
            // Resonance climbs from 0.7 to 3.1 over nine calls, crossing 2, where the level
            // compensation of the first test starts to exceed 1.
            f->setResonance (0.7f + 0.3f * (float) (call % 9));
        }
        for (auto* f : { &pairB, &aloneB })
        {
            f->enabled.store (true);
            f->setCutoff (60.0f + 40.0f * (float) (call % 30));
            f->setResonance (call < 60 ? 2.5f : 7.0f, call == 60);
            // Call 90 falls while deck A is off, so the reset reaches deck B when it is the only
            // one enabled. Both B filters need the request, or their states would part here.
            if (call == 90)
                f->resetState.store (true);
        }

        float* a1[2] = { pa.getWritePointer (0, start), pa.getWritePointer (1, start) };
        float* b1[2] = { pb.getWritePointer (0, start), pb.getWritePointer (1, start) };
        float* a2[2] = { sa.getWritePointer (0, start), sa.getWritePointer (1, start) };
        float* b2[2] = { sb.getWritePointer (0, start), sb.getWritePointer (1, start) };
        FilterSweepEffect::processPair (pairA, juce::dsp::AudioBlock<float> (a1, 2, (size_t) n), pairB,
                                        juce::dsp::AudioBlock<float> (b1, (size_t) channelsB, (size_t) n));
        aloneA.process (juce::dsp::AudioBlock<float> (a2, 2, (size_t) n));
        aloneB.process (juce::dsp::AudioBlock<float> (b2, (size_t) channelsB, (size_t) n));
        // Comparing the gliding values after each call stops the test at the block where they
        // first differ; the audio is compared only once everything has run.
        ASSERT_EQ (pairA.currentCutoff, aloneA.currentCutoff);
        ASSERT_EQ (pairB.currentQ, aloneB.currentQ);
        start += n;
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < total; ++i)
        {
            ASSERT_EQ (pa.getSample (ch, i), sa.getSample (ch, i)) << "deck A channel " << ch << " sample " << i;
            ASSERT_EQ (pb.getSample (ch, i), sb.getSample (ch, i)) << "deck B channel " << ch << " sample " << i;
        }
    // Two silent outputs would also be equal, so this makes sure deck A really produced sound.
    EXPECT_GT (vxm::test::rms (pa, 0), 0.05f);
}

// Long blocks run in several passes through the lane buffer; cut into steps
// of their own they must sound the same, sample for sample: a glide running
// across the passes, a resonance with and without its scale, one and two
// channels, and lengths that end inside a step.
TEST (BudgetDeckFilter, LongBlocksSoundAsStepSizedBlocks)
{
    constexpr double rate = 48000.0;
    constexpr int step = FilterSweepEffect::stepLength;
    struct Case
    {
        int blockLength;
        int channels;
        float resonance;
        bool highpass;
    };
    // By the compensation formula of the first test, resonance 0.7 needs no scale, 3 gives about
    // 1.22 and 8 gives 2. The block length must be a multiple of step, or the last part cut from a
    // block would reach into the next one.
    const Case cases[] = { { 16 * 37, 2, 3.0f, false }, { 16 * 80, 1, 0.7f, false }, { 1024, 2, 0.7f, true },
                           { 16 * 17, 2, 8.0f, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.blockLength);
        const auto input = vxm::test::makeNoise (c.blockLength * 6, 0.6f, 2, 41);
        FilterSweepEffect longBlocks, steps;
        for (auto* f : { &longBlocks, &steps })
        {
            f->highpass.store (c.highpass);
            f->setResonance (c.resonance);
            f->setCutoff (c.highpass ? 200.0f : 6000.0f);
            f->prepare ({ rate, 2048, 2 });
            f->enabled.store (true);
            // Set after prepare, this gives both filters a distance to glide during the blocks:
            // from 6000 down to 150 Hz for low-pass, from 200 up to 2500 Hz for high-pass.
            f->setCutoff (c.highpass ? 2500.0f : 150.0f);
        }
        auto a = input, b = input;
        for (int start = 0; start < input.getNumSamples(); start += c.blockLength)
        {
            float* io[2] = { a.getWritePointer (0, start), a.getWritePointer (1, start) };
            longBlocks.process (juce::dsp::AudioBlock<float> (io, (size_t) c.channels, (size_t) c.blockLength));
            // Covers the same samples as the long block above, one step per call, so any state
            // lost or applied twice between passes shows up as a difference.
            for (int at = start; at < start + c.blockLength; at += step)
            {
                float* part[2] = { b.getWritePointer (0, at), b.getWritePointer (1, at) };
                steps.process (juce::dsp::AudioBlock<float> (part, (size_t) c.channels, (size_t) step));
            }
        }
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "channel " << ch << " sample " << i;
        EXPECT_GT (vxm::test::rms (a, 0), 0.01f);
    }
}
