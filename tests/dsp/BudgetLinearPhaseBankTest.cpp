/*
 * Each test streams seeded noise through a bank of three 1023-tap kernels and compares the result
 * with a direct convolution in double precision, or with exact silence. The bank is first
 * prepared, then given kernels by stageKernels, and installStagedNow puts them in use before the
 * first sample. From there the calls walk through the buffers in pieces of changing length, asking
 * either for the three outputs apart or for one weighted sum. Both kinds of call move the same
 * input history on, so the kind and length of a call must not show in the output.
 */
#include "dsp/LinearPhaseBank.h"
#include "support/Fixtures.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>

using vxm::test::makeNoise;

namespace
{
constexpr double rate = 48000.0;
constexpr int taps = 1023;
constexpr int total = 6000;

// Three kernels unlike each other, long enough to span every partition size.
std::array<std::vector<float>, 3> makeKernels (int seed)
{
    // Decaying noise with time constants of 150, 300 and 450 samples. The last tap of the third
    // kernel is still scaled by about 0.1, so a lost late partition shows in the error; the fixed
    // seed makes each run use the same kernels.
    std::array<std::vector<float>, 3> k;
    juce::Random random (seed);
    for (size_t j = 0; j < 3; ++j)
    {
        k[j].resize ((size_t) taps);
        for (int n = 0; n < taps; ++n)
            k[j][(size_t) n] = (random.nextFloat() - 0.5f) * std::exp (-(float) n / (150.0f * (float) (j + 1)));
    }
    return k;
}

// Input before sample 0 counts as silence: output 0 uses a single tap, output 2000 all 1023. The
// result is as long as the input, so the tail that would ring on after it is dropped.
std::vector<double> direct (const std::vector<float>& kernel, const float* x, int n)
{
    std::vector<double> y ((size_t) n, 0.0);
    for (int i = 0; i < n; ++i)
        for (int t = 0; t <= juce::jmin (i, taps - 1); ++t)
            y[(size_t) i] += (double) kernel[(size_t) t] * x[i - t];
    return y;
}

// The pointers only borrow the vectors, so the kernels must outlive their use.
std::array<const float*, 3> pointers (const std::array<std::vector<float>, 3>& k)
{
    return { k[0].data(), k[1].data(), k[2].data() };
}
} // namespace

// The bank must be plain linear convolution with no delay of its own, whatever
// the prepared block and whatever lengths the calls come in, for the outputs
// apart and for their weighted sum.
TEST (BudgetLinearPhaseBank, MatchesDirectConvolutionForAnyPreparedBlockAndCallLengths)
{
    const auto kernels = makeKernels (3);
    const auto input = makeNoise (total, 0.5f, 2, 9);
    std::array<std::array<std::vector<double>, 2>, 3> expected;
    for (size_t k = 0; k < 3; ++k)
        for (int ch = 0; ch < 2; ++ch)
            expected[k][(size_t) ch] = direct (kernels[k], input.getReadPointer (ch), total);
    const std::array<float, 3> weights { 0.5f, -1.25f, 2.0f };

    // 1000 is no power of two and 1 is the shortest block there is; the expected outputs don't
    // depend on this size and are computed once.
    for (int prepared : { 64, 256, 1000, 1 })
    {
        SCOPED_TRACE (prepared);
        // Two banks, because one bank asked both ways would take in the same input twice.
        LinearPhaseBank apart, summed;
        for (auto* bank : { &apart, &summed })
        {
            bank->prepare (rate, prepared, taps);
            ASSERT_TRUE (bank->stageKernels (pointers (kernels)));
            // The comparison starts at sample 0, so the kernels must be in full use by then, with
            // no fade.
            bank->installStagedNow();
        }

        juce::AudioBuffer<float> outs[3] = { { 2, total }, { 2, total }, { 2, total } };
        juce::AudioBuffer<float> sum (2, total);
        int done = 0;
        for (int call = 0; done < total; ++call)
        {
            // Calls 1 to 3 take 38, 75 and 112 samples, so a bank prepared for 64 or for 1 also
            // gets calls longer than it was prepared for.
            const int n = juce::jmin (total - done, call % 4 == 0 ? prepared : 1 + (call * 37) % 300);
            const float* in[2] = { input.getReadPointer (0, done), input.getReadPointer (1, done) };
            float* o0[2] = { outs[0].getWritePointer (0, done), outs[0].getWritePointer (1, done) };
            float* o1[2] = { outs[1].getWritePointer (0, done), outs[1].getWritePointer (1, done) };
            float* o2[2] = { outs[2].getWritePointer (0, done), outs[2].getWritePointer (1, done) };
            // First index the kernel, second the channel.
            float* const* o[3] = { o0, o1, o2 };
            apart.processSeparately (in, 2, n, o);
            float* s[2] = { sum.getWritePointer (0, done), sum.getWritePointer (1, done) };
            summed.processWeighted (in, 2, n, weights, s);
            done += n;
        }

        double worst = 0.0, worstSum = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < total; ++i)
            {
                double want = 0.0;
                for (size_t k = 0; k < 3; ++k)
                {
                    worst = juce::jmax (worst, std::abs (outs[k].getSample (ch, i) - expected[k][(size_t) ch][(size_t) i]));
                    want += weights[k] * expected[k][(size_t) ch][(size_t) i];
                }
                worstSum = juce::jmax (worstSum, std::abs (sum.getSample (ch, i) - want));
            }
        EXPECT_LT (worst, 1.0e-5);
        // The weights' magnitudes add up to 3.75, so errors of 1e-5 in each output may add up to
        // 3.75e-5 in the sum.
        EXPECT_LT (worstSum, 4.0e-5);
    }
}

// Weights that are all zero leave the sum exactly silent.
TEST (BudgetLinearPhaseBank, ZeroWeightsGiveExactSilence)
{
    const auto kernels = makeKernels (4);
    LinearPhaseBank bank;
    bank.prepare (rate, 256, taps);
    ASSERT_TRUE (bank.stageKernels (pointers (kernels)));
    bank.installStagedNow();
    const auto input = makeNoise (2048, 0.5f, 2, 2);
    // JUCE leaves a new buffer's contents undefined, so the zeros have to be written by the bank.
    juce::AudioBuffer<float> out (2, 2048);
    for (int done = 0; done < 2048; done += 256)
    {
        const float* in[2] = { input.getReadPointer (0, done), input.getReadPointer (1, done) };
        float* o[2] = { out.getWritePointer (0, done), out.getWritePointer (1, done) };
        bank.processWeighted (in, 2, 256, { 0.0f, 0.0f, 0.0f }, o);
    }
    EXPECT_EQ (out.getMagnitude (0, 2048), 0.0f);
}

// New kernels arrive at a partition boundary and cross-fade in linearly over
// 50 ms, so a split change never clicks; no allocation on the way.
TEST (BudgetLinearPhaseBank, NewKernelsCrossFadeInOverFiftyMilliseconds)
{
    constexpr int block = 256;
    const auto a = makeKernels (5), b = makeKernels (6);
    LinearPhaseBank bank;
    bank.prepare (rate, block, taps);
    ASSERT_TRUE (bank.stageKernels (pointers (a)));
    bank.installStagedNow();

    // The fade starts at sample 2048 and takes 2400 samples, so it is over at 4448 and the last
    // 1552 samples test the new kernels alone.
    const int switchAt = 8 * block, fade = (int) (0.05 * rate);
    const auto input = makeNoise (total, 0.5f, 1, 4);
    juce::AudioBuffer<float> out (1, total);
    std::size_t allocations = 0;
    for (int done = 0; done < total; done += block)
    {
        const int n = juce::jmin (block, total - done);
        // Staged on a block boundary just before the call, so the fade is expected from that
        // call's first sample. The guard is created further down and doesn't count what staging
        // allocates.
        if (done == switchAt)
            ASSERT_TRUE (bank.stageKernels (pointers (b)));
        const float* in[1] = { input.getReadPointer (0, done) };
        float* o0[1] = { out.getWritePointer (0, done) };
        float* unused[1] = { nullptr };
        float* const* o[3] = { o0, unused, unused };
        vxm::test::RealtimeGuard guard;
        bank.processWeighted (in, 1, n, { 1.0f, 0.0f, 0.0f }, o[0]);
        // Frees count too, so letting go of the old kernels inside the call would also fail the
        // test.
        allocations += guard.allocations() + guard.frees();
    }
    EXPECT_EQ (allocations, 0u);

    const auto fromA = direct (a[0], input.getReadPointer (0), total);
    // Convolved over the whole input, not just from the switch: the new kernels must also act on
    // the samples that came in before they arrived.
    const auto fromB = direct (b[0], input.getReadPointer (0), total);
    // The fade is the program's linear ramp from 0 to 1, one step a sample.
    vxm::LinearRamp ramp;
    vxm::prepareRamp (ramp, fade, 0.0f);
    ramp.setTargetValue (1.0f);
    double worst = 0.0;
    for (int i = 0; i < total; ++i)
    {
        // The ramp is only stepped from the switch on. Around sample 3248, halfway, the output
        // should be about half of each convolution.
        const double t = i < switchAt ? 0.0 : (double) ramp.getNextValue();
        const double want = i < switchAt ? fromA[(size_t) i] : (1.0 - t) * fromA[(size_t) i] + t * fromB[(size_t) i];
        worst = juce::jmax (worst, std::abs (out.getSample (0, i) - want));
    }
    EXPECT_LT (worst, 1.0e-5);
}

// Kernels weighted zero skip their share of the work; when their weight comes
// back, the partitions that went by while it was zero must still count, and
// mixing the weighted and the separate calls must not lose a partition.
TEST (BudgetLinearPhaseBank, WeightsThatComeAndGoStayPlainConvolution)
{
    const auto kernels = makeKernels (5);
    const auto input = makeNoise (total, 0.5f, 2, 11);
    std::array<std::array<std::vector<double>, 2>, 3> expected;
    for (size_t k = 0; k < 3; ++k)
        for (int ch = 0; ch < 2; ++ch)
            expected[k][(size_t) ch] = direct (kernels[k], input.getReadPointer (ch), total);
    // Every kernel has rows with weight zero and rows where it returns, alone or with others.
    const std::array<float, 3> weightTable[] = { { 0.0f, 0.0f, 0.0f }, { 0.0f, 1.5f, 0.0f }, { 0.5f, 0.0f, -1.0f },
                                                 { 0.0f, 0.0f, 0.0f }, { 0.5f, -1.25f, 2.0f }, { 1.0f, 0.0f, 0.0f } };

    for (int prepared : { 64, 256 })
    {
        SCOPED_TRACE (prepared);
        LinearPhaseBank bank;
        bank.prepare (rate, prepared, taps);
        ASSERT_TRUE (bank.stageKernels (pointers (kernels)));
        bank.installStagedNow();

        double worst = 0.0;
        // Six channels: kernel k on channel ch lands in 2k + ch, while a weighted sum uses just
        // the first two.
        juce::AudioBuffer<float> outs (6, total);
        int done = 0;
        for (int call = 0; done < total; ++call)
        {
            // Several partitions go by under each row, some calls of odd length.
            const int n = juce::jmin (total - done, call % 3 == 0 ? prepared : 1 + (call * 53) % 200);
            // The row follows the position at the call's start and holds for the whole call.
            // Prepared for 64, a row lasts 192 samples and the table starts again at 1152. New
            // weights are expected in full from the call's first sample.
            const auto& w = weightTable[(size_t) (done / (3 * prepared)) % std::size (weightTable)];
            const float* in[2] = { input.getReadPointer (0, done), input.getReadPointer (1, done) };
            // Calls 6, 13, 20 and so on ask for all three outputs and leave the row's weights
            // aside.
            const bool apart = call % 7 == 6;
            if (apart)
            {
                float* o0[2] = { outs.getWritePointer (0, done), outs.getWritePointer (1, done) };
                float* o1[2] = { outs.getWritePointer (2, done), outs.getWritePointer (3, done) };
                float* o2[2] = { outs.getWritePointer (4, done), outs.getWritePointer (5, done) };
                float* const* o[3] = { o0, o1, o2 };
                bank.processSeparately (in, 2, n, o);
            }
            else
            {
                float* s[2] = { outs.getWritePointer (0, done), outs.getWritePointer (1, done) };
                bank.processWeighted (in, 2, n, w, s);
            }
            // Checked call by call, because channels 0 and 1 hold a sum after one call and the
            // first kernel's output after another.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = done; i < done + n; ++i)
                {
                    if (apart)
                    {
                        for (size_t k = 0; k < 3; ++k)
                            worst = juce::jmax (worst, std::abs (outs.getSample ((int) (2 * k) + ch, i)
                                                                 - expected[k][(size_t) ch][(size_t) i]));
                        continue;
                    }
                    double want = 0.0;
                    for (size_t k = 0; k < 3; ++k)
                        want += w[k] * expected[k][(size_t) ch][(size_t) i];
                    worst = juce::jmax (worst, std::abs (outs.getSample (ch, i) - want));
                }
            done += n;
        }
        EXPECT_LT (worst, 4.0e-5);
    }
}
