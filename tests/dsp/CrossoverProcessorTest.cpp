/*
 * Drives the four-band crossover in its two modes, linear-phase kernels and IIR sections, and
 * checks splits, gains, kills, solos, meters, mode switches and real-time behaviour. Most tests
 * build a Prepared, set gains, kills or solos through atomics, run a buffer through in blocks and
 * then measure it. Band behaviour is read as the amplitude of single tones, while unity and bus
 * delay are compared sample for sample. Kernels for a changed split come from a loader thread, so
 * tests that change one poll with settlesTo instead of measuring at once.
 */
#include "dsp/CrossoverProcessor.h"
#include "support/Fixtures.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <complex>
#include <thread>

using vxm::test::makeNoise;
using vxm::test::makeSine;

namespace
{
constexpr double fs = 48000.0;
constexpr int blockSize = 256;

// Works in place and passes on the buffer's own channel count, so a one-channel buffer makes mono
// calls. The last block is cut to what is left.
void processInBlocks (CrossoverProcessor& x, juce::AudioBuffer<float>& b, int block = blockSize)
{
    for (int start = 0; start < b.getNumSamples(); start += block)
        x.process (b.getArrayOfWritePointers(), b.getNumChannels(), start, juce::jmin (block, b.getNumSamples() - start));
}

// Amplitude of one frequency over [start, start + length); exact when the
// window holds whole cycles.
double toneAmplitude (const juce::AudioBuffer<float>& b, int ch, int start, int length, double f)
{
    // Correlates with a complex exponential, so the tone's phase doesn't matter. A sine of
    // amplitude A adds up to A * length / 2, which the factor 2 / length turns back into A; other
    // tones with whole cycles in the window cancel out.
    std::complex<double> acc;
    for (int i = 0; i < length; ++i)
        acc += (double) b.getSample (ch, start + i) * std::polar (1.0, -juce::MathConstants<double>::twoPi * f * (start + i) / fs);
    return 2.0 * std::abs (acc) / length;
}

juce::AudioBuffer<float> sumOfSines (std::initializer_list<double> freqs, int numSamples, float amplitude)
{
    juce::AudioBuffer<float> b (2, numSamples);
    b.clear();
    for (double f : freqs)
    {
        auto s = makeSine (f, fs, numSamples, amplitude);
        for (int ch = 0; ch < 2; ++ch)
            b.addFrom (ch, 0, s, ch, 0, numSamples);
    }
    return b;
}

// Splits and mode are set before prepare, so the tests can measure from the first block without
// waiting for a kernel change.
struct Prepared
{
    explicit Prepared (bool linearPhase, std::array<float, 3> splits = { 90.0f, 200.0f, 4500.0f })
    {
        x.splitHz = splits;
        x.firMode.store (linearPhase);
        x.prepare (fs, blockSize);
    }
    CrossoverProcessor x;
};

// Feeds a steady sine block by block until its amplitude after the
// crossover reaches the expected value, giving the kernel loader thread time.
bool settlesTo (CrossoverProcessor& x, double f, double expected, double tolerance)
{
    // The first half of the 19200 samples lets delay, filters and gain ramps settle, and the
    // second half is measured. The tones used have whole cycles in both, so repeated passes join
    // without a jump.
    const int length = 9600;
    auto sine = makeSine (f, fs, length * 2, 0.5f);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    while (std::chrono::steady_clock::now() < deadline)
    {
        auto b = sine;
        processInBlocks (x, b);
        // Dividing by the input amplitude of 0.5 gives the gain. The first pass within tolerance
        // ends the wait, so a gain that is already right returns at once; false means five seconds
        // went by without one.
        if (std::abs (toneAmplitude (b, 0, length, length, f) / 0.5 - expected) < tolerance)
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return false;
}
} // namespace

//==============================================================================
TEST (CrossoverKernel, UnitGainAtDcSymmetricAroundItsCentre)
{
    // The splits span 20 Hz to 20 kHz, the top one close to the 22050 Hz Nyquist limit of the
    // lowest rate.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (float split : { 20.0f, 90.0f, 200.0f, 4500.0f, 20000.0f })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, split " + juce::String (split));
            std::array<float, CrossoverProcessor::firTaps> taps {};
            CrossoverProcessor::designLowPassKernel (split, rate, taps.data());

            double sum = 0.0;
            for (float t : taps)
                sum += t;
            // The sum of the taps is the gain at 0 Hz, so a steady level passes unchanged.
            EXPECT_NEAR (sum, 1.0, 1.0e-5);
            // Mirrored taps give every frequency the same delay, the centre's, which lets a
            // plainly delayed signal line up with the filtered one.
            for (int n = 0; n < CrossoverProcessor::firDelay; ++n)
                ASSERT_EQ (taps[(size_t) n], taps[(size_t) (CrossoverProcessor::firTaps - 1 - n)]);
            // max_element returns the first of equal values, so an earlier tap that ties with the
            // centre would fail as well.
            EXPECT_EQ (std::max_element (taps.begin(), taps.end()) - taps.begin(), CrossoverProcessor::firDelay);
        }
}

TEST (CrossoverLinearPhase, UnityReturnsTheInputExactly511SamplesLate)
{
    Prepared p (true);
    const auto input = makeNoise (8000, 0.8f);
    auto out = input;

    // Uneven blocks, one longer than the prepared size.
    int start = 0;
    for (int size : { 256, 17, 1, 200, 1000, 256, 3 })
    {
        p.x.process (out.getArrayOfWritePointers(), 2, start, size);
        start += size;
    }
    // The listed sizes add up to 1733, so the last 6267 samples go in as one call, far beyond the
    // prepared 256.
    const int rest = out.getNumSamples() - start;
    p.x.process (out.getArrayOfWritePointers(), 2, start, rest);

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (out.getMagnitude (ch, 0, 511), 0.0f);
        // Exact equality rules out a sum of convolved bands, whose rounding would show: at unity
        // the output has to be a delayed copy.
        for (int i = 511; i < out.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (ch, i), input.getSample (ch, i - 511)) << "channel " << ch << " sample " << i;
    }
}

TEST (CrossoverIIR, UnityIsBitIdenticalAndAnyChangeSwitchesTheBandsIn)
{
    Prepared p (false);
    const auto input = makeNoise (4096, 0.8f);
    auto out = input;
    processInBlocks (p.x, out);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (ch, i), input.getSample (ch, i));

    // 0.06 dB is a factor of about 1.007, which alone would move a sample of 0.8 by under 0.006. A
    // difference above 0.01 therefore also takes the phase shift of the band sections.
    p.x.bandGainDb[2].store (0.06f);
    out = input;
    processInBlocks (p.x, out);
    float diff = 0.0f;
    for (int i = 0; i < out.getNumSamples(); ++i)
        diff = juce::jmax (diff, std::abs (out.getSample (0, i) - input.getSample (0, i)));
    EXPECT_GT (diff, 0.01f);
}

TEST (CrossoverBands, SplitsSitWhereTheyAreSetInBothModes)
{
    // At a split, the band on either side passes half the amplitude.
    for (bool linearPhase : { true, false })
    {
        SCOPED_TRACE (linearPhase ? "linear phase" : "IIR");
        Prepared p (linearPhase, { 200.0f, 1500.0f, 4500.0f });
        // With the lowest band alone, 200 Hz sits on its edge and 1000 Hz well above it.
        p.x.bandSolo[0].store (true);
        EXPECT_TRUE (settlesTo (p.x, 200.0, 0.5, 0.01));
        EXPECT_TRUE (settlesTo (p.x, 1000.0, 0.0, 0.01));
        // Band 0 is released first; two solos together would let both bands through.
        p.x.bandSolo[0].store (false);
        p.x.bandSolo[3].store (true);
        EXPECT_TRUE (settlesTo (p.x, 4500.0, 0.5, 0.01));

        // A split change reaches the IIR sections at the next block and the
        // kernels once their loader has built them.
        p.x.setSplitFrequency (2, 3000.0f);
        // 3000 Hz lies below the old split of 4500 Hz, where the soloed top band passes less than
        // half, so 0.5 shows that the new split is in use.
        EXPECT_TRUE (settlesTo (p.x, 3000.0, 0.5, 0.01));
        EXPECT_TRUE (settlesTo (p.x, 12000.0, 1.0, 0.01));
    }
}

TEST (CrossoverBands, KillsAndSolosOnASineInEachBand)
{
    struct Case
    {
        const char* name;
        // A band is audible when it isn't killed and either no band is soloed or it is soloed
        // itself. Killing the only soloed band silences everything, because its solo still mutes
        // the others.
        std::array<bool, 4> kill, solo, audible;
    };
    const Case cases[] = {
        { "nothing", { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 1, 1, 1, 1 } },
        { "kill SUB", { 1, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 1, 1, 1 } },
        { "kill BASS and HIGH", { 0, 1, 0, 1 }, { 0, 0, 0, 0 }, { 1, 0, 1, 0 } },
        { "solo MID", { 0, 0, 0, 0 }, { 0, 0, 1, 0 }, { 0, 0, 1, 0 } },
        { "solo SUB and HIGH", { 0, 0, 0, 0 }, { 1, 0, 0, 1 }, { 1, 0, 0, 1 } },
        { "solo and kill BASS", { 0, 1, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 0, 0 } },
        { "kill all", { 1, 1, 1, 1 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 } },
    };
    // Whole cycles in the 4800-sample window; each tone deep inside its band,
    // at least three times its nearest split away (after the bilinear warp):
    // the bands add up in phase, so a killed band leaves its neighbours'
    // slopes at its tone.
    const double tones[4] = { 40.0, 600.0, 6000.0, 20000.0 };
    // Four tones of 0.2 peak at 0.8 at most, and one pass measures all bands at once.
    const auto input = sumOfSines ({ tones[0], tones[1], tones[2], tones[3] }, 9600, 0.2f);

    for (bool linearPhase : { true, false })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (linearPhase ? "linear phase, " : "IIR, ") + c.name);
            Prepared p (linearPhase, { 200.0f, 2000.0f, 14000.0f });
            for (size_t b = 0; b < 4; ++b)
            {
                // Set after prepare, so the gains may still ramp at first; the window opens at
                // sample 4800, 100 ms in, long after that.
                p.x.bandKill[b].store (c.kill[b]);
                p.x.bandSolo[b].store (c.solo[b]);
            }
            auto out = input;
            processInBlocks (p.x, out);
            for (size_t b = 0; b < 4; ++b)
                for (int ch = 0; ch < 2; ++ch)
                {
                    const double gain = toneAmplitude (out, ch, 4800, 4800, tones[b]) / 0.2;
                    // An audible band may be off by 1 dB; a silent one must stay below 0.03, about
                    // -30 dB, which leaves room for its neighbours' slopes.
                    if (c.audible[b])
                        EXPECT_NEAR (juce::Decibels::gainToDecibels (gain), 0.0, 1.0) << CrossoverProcessor::bandNames[b];
                    else
                        EXPECT_LT (gain, 0.03) << CrossoverProcessor::bandNames[b];
                }
        }
}

TEST (CrossoverBands, GainLawFromSilenceToBoost)
{
    struct Case { float db; double expected; };
    // The decibel law has a floor: -23.4 dB gives 10^(-23.4 / 20) = 0.0676, but -23.5 dB, which
    // would be 0.0668, gives silence.
    const Case cases[] = { { -40.0f, 0.0 }, { -23.5f, 0.0 }, { -23.4f, 0.0676 }, { -6.0f, 0.5012 }, { 0.0f, 1.0 }, { 6.0f, 1.9953 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.db);
        Prepared p (true, { 200.0f, 1500.0f, 8000.0f });
        p.x.bandGainDb[3].store (c.db);
        // 16 kHz lies an octave above the 8 kHz split, so the top band's gain is all that acts on
        // the tone.
        auto out = makeSine (16000.0, fs, 9600, 0.25f);
        processInBlocks (p.x, out);
        EXPECT_NEAR (toneAmplitude (out, 0, 4800, 4800, 16000.0) / 0.25, c.expected, 0.002);
    }
}

TEST (CrossoverBands, GainsRampWithA2msTimeConstant)
{
    // DC lies wholly in SUB: after the kill the output is the ramp itself.
    Prepared p (true);
    juce::AudioBuffer<float> dc (2, 4096);
    dc.clear();
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (dc.getWritePointer (ch), 1.0f, 4096);
    // This pass gets the kernel delay of 511 samples over with, so the level is steady at 1 before
    // the kill.
    processInBlocks (p.x, dc);
    ASSERT_NEAR (dc.getSample (0, 4095), 1.0f, 1.0e-4f);

    p.x.bandKill[0].store (true);
    // The buffer was processed in place and starts with the delay's silence, so it is filled
    // again.
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (dc.getWritePointer (ch), 1.0f, 4096);
    processInBlocks (p.x, dc);

    // 96 samples. The gain shrinks by exp(-1/96), about 0.9896, a sample: the first output is
    // above 0.98, sample 95 has had 96 steps and sits at 0.368, and after ten time constants less
    // than 0.0001 is left.
    const int tau = (int) (0.002 * fs);
    // The fall shows from the first sample in spite of the kernels' delay, so the gain has to act
    // after the filtering.
    EXPECT_GT (dc.getSample (0, 0), 0.98f);                      // no step
    EXPECT_NEAR (dc.getSample (0, tau - 1), std::exp (-1.0f), 0.01f);
    EXPECT_LT (std::abs (dc.getSample (0, 10 * tau)), 1.0e-4f);
    // The steepest step is the first, about 0.0104.
    EXPECT_LT (vxm::test::largestStep (dc, 0), 0.02f);
}

TEST (CrossoverMeters, SilentBandsFallAndAudibleBandsShowTheOutputPeak)
{
    for (bool linearPhase : { true, false })
    {
        SCOPED_TRACE (linearPhase ? "linear phase" : "IIR");
        Prepared p (linearPhase);
        p.x.bandGainDb[2].store (1.0f); // keeps the IIR bands switched in
        auto loud = makeSine (1000.0, fs, 4096, 0.5f);
        processInBlocks (p.x, loud);
        const float before = p.x.bandLevel[0].load();
        // A 1000 Hz tone is far outside SUB, yet its meter reads high: an audible band shows the
        // peak of the whole output, not its own share.
        EXPECT_GT (before, 0.3f);

        p.x.bandKill[0].store (true);
        // A few blocks for the killed band's gain to drop below 0.001.
        auto b = makeSine (1000.0, fs, blockSize * 4, 0.5f);
        // Four blocks are 1024 samples, more than ten time constants of the gain ramp. Falling to
        // 0.001 takes about 6.9 of them, or 663 samples, so three blocks would just do and two
        // would not.
        processInBlocks (p.x, b);

        for (int block = 0; block < 3; ++block)
        {
            const float sub = p.x.bandLevel[0].load();
            auto one = makeSine (1000.0, fs, blockSize, 0.5f);
            p.x.process (one.getArrayOfWritePointers(), 2, 0, blockSize);
            // A silent band's meter falls by a fixed factor per block whatever its length in time:
            // from 0.5 to 0.425 and then 0.361.
            EXPECT_FLOAT_EQ (p.x.bandLevel[0].load(), sub * 0.85f);
            // The louder of the two channels counts, and all audible bands have to show this same
            // value.
            const float outPeak = juce::jmax (one.getMagnitude (0, 0, blockSize), one.getMagnitude (1, 0, blockSize));
            for (size_t band = 1; band < 4; ++band)
                EXPECT_FLOAT_EQ (p.x.bandLevel[band].load(), outPeak);
        }
    }
}

TEST (CrossoverBands, IIRMonoBlocksUseOnlyTheFirstChannelSections)
{
    // The same left channel into both, the right silent in one and absent in
    // the other: the second channel's sections must be left at rest by mono
    // blocks, so a stereo block afterwards comes out the same in both.
    Prepared mono (false), silentRight (false);
    for (auto* x : { &mono.x, &silentRight.x })
        x->bandGainDb[1].store (3.0f);

    auto m = makeNoise (2048, 0.5f, 1, 7);
    juce::AudioBuffer<float> s (2, 2048);
    s.clear();
    s.copyFrom (0, 0, m, 0, 0, 2048);
    processInBlocks (mono.x, m);
    processInBlocks (silentRight.x, s);

    // The same stereo noise goes into both. The left sections have seen the same input so far, so
    // a difference would come from the right ones, which have been fed zeros in one crossover and
    // skipped in the other.
    auto a = makeNoise (1024, 0.5f, 2, 9), b = a;
    processInBlocks (mono.x, a);
    processInBlocks (silentRight.x, b);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "channel " << ch << " sample " << i;
}

TEST (CrossoverFaults, KernelsThatCannotBeAllocatedLeaveTheOldOnesInUse)
{
    Prepared p (true, { 200.0f, 1500.0f, 4500.0f });
    p.x.bandSolo[0].store (true);
    // Confirms that the kernels split at 200 Hz before memory is taken away.
    ASSERT_TRUE (settlesTo (p.x, 200.0, 0.5, 0.01));

    // Starts as true, so the false expected below can only come from the call.
    bool designed = true;
    {
        // The guard's scope holds just the call under test, because the measuring afterwards needs
        // memory for its own buffers.
        vxm::test::FailingAllocations noMemory;
        EXPECT_NO_THROW (designed = p.x.designFIR());
    }
    EXPECT_FALSE (designed);

    // The IIR sections move to the new split; the kernels stay where they were.
    {
        vxm::test::FailingAllocations noMemory;
        EXPECT_NO_THROW (p.x.setSplitFrequency (0, 400.0f));
    }
    // settlesTo accepts the first pass that fits, so the pause gives a kernel change that should
    // not happen time to show. Split at 400 Hz, the low band would pass far more than half of 200
    // Hz.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_TRUE (settlesTo (p.x, 200.0, 0.5, 0.01));
    p.x.firMode.store (false);
    // In IIR mode the same band is at half amplitude at 400 Hz, so the two modes now stand on
    // different splits.
    EXPECT_TRUE (settlesTo (p.x, 400.0, 0.5, 0.01));
}

TEST (CrossoverRealtime, NoAllocationOrLockWhileSplitsChange)
{
    for (bool linearPhase : { true, false })
    {
        SCOPED_TRACE (linearPhase ? "linear phase" : "IIR");
        Prepared p (linearPhase);
        p.x.bandGainDb[1].store (2.0f);
        // One block goes round and round in place, so the 2 dB boost can pile up to some 300 dB
        // over 150 passes. That is about 1e15 and within float range; many more passes would not
        // be.
        auto block = makeNoise (blockSize, 0.5f);
        std::size_t allocations = 0, locks = 0;

        // Long enough for kernels to be built and cross-faded in.
        for (int i = 0; i < 150; ++i)
        {
            // Splits change at passes 0, 30, 60, 90 and 120, outside the guard, so what
            // setSplitFrequency allocates or locks isn't counted.
            if (i % 30 == 0)
                p.x.setSplitFrequency (i / 30 % 3, 100.0f + 50.0f * (float) i);
            {
                vxm::test::RealtimeGuard guard;
                p.x.process (block.getArrayOfWritePointers(), 2, 0, blockSize);
                allocations += guard.allocations();
                locks += guard.locks();
            }
            // Gives the loader thread time to hand over kernels, so the guarded calls include the
            // ones that take them in.
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        EXPECT_EQ (allocations, 0u);
        EXPECT_EQ (locks, 0u);
        EXPECT_FALSE (vxm::test::hasNonFinite (block));
    }
}

//==============================================================================
namespace
{
// Whether a tone sits far enough from a split for a band's slope to leave it
// alone: the IIR sections fall by octaves (after the bilinear warp), the
// kernels over a fixed width in hertz.
bool clearOfSplit (bool linearPhase, double tone, double split)
{
    if (linearPhase)
        return std::abs (tone - split) >= 300.0;
    // The bilinear transform squeezes frequencies towards Nyquist, so the ratio is taken between
    // tangents. A 20 kHz tone is only twice a 10 kHz split, but the warped ratio is about 4.9 and
    // counts as clear.
    const double pi = juce::MathConstants<double>::pi;
    const double ratio = std::tan (pi * tone / fs) / std::tan (pi * split / fs);
    return ratio >= 3.0 || ratio <= 1.0 / 3.0;
}
} // namespace

TEST (CrossoverBands, EachFaderMovesOnlyItsOwnBand)
{
    // Whole cycles of each tone in the 4800-sample window.
    const double tones[] = { 30.0, 150.0, 1000.0, 8000.0, 20000.0 };
    constexpr float amplitude = 0.1f;
    const auto input = sumOfSines ({ tones[0], tones[1], tones[2], tones[3], tones[4] }, 24000, amplitude);
    // Measures the last 4800 of 24000 samples, 400 ms after the start, when ramps and filters have
    // settled.
    auto levelsDb = [&] (CrossoverProcessor& x)
    {
        auto out = input;
        processInBlocks (x, out);
        std::array<double, 5> db {};
        for (size_t t = 0; t < 5; ++t)
            db[t] = juce::Decibels::gainToDecibels (toneAmplitude (out, 0, 19200, 4800, tones[t]) / amplitude);
        return db;
    };

    for (bool linearPhase : { true, false })
        for (std::array<float, 3> splits : { std::array<float, 3> { 90.0f, 200.0f, 4500.0f }, { 90.0f, 200.0f, 10000.0f } })
        {
            const juce::String where = juce::String (linearPhase ? "linear phase" : "IIR") + ", splits "
                                       + juce::String (splits[0]) + "/" + juce::String (splits[1]) + "/" + juce::String (splits[2]);
            Prepared flat (linearPhase, splits);
            // Later levels are taken relative to this run with all faders at 0 dB, so only the
            // effect of the move is judged.
            const auto reference = levelsDb (flat.x);
            // Edges of each band; SUB reaches down to 0 Hz and HIGH up to Nyquist.
            const double lower[4] = { 0.0, splits[0], splits[1], splits[2] };
            // The sample rate stands in as HIGH's upper edge, above every tone used, so no tone
            // falls outside at the top.
            const double upper[4] = { splits[0], splits[1], splits[2], fs };

            struct Move { int band; float db; }; // band -1: every fader
            for (const Move move : { Move { 0, -12.0f }, { 1, -12.0f }, { 2, -12.0f }, { 3, -12.0f }, { 0, 12.0f },
                                     { 1, 12.0f }, { 2, 12.0f }, { 3, 12.0f }, { -1, -12.0f } })
            {
                // A new crossover for each move, so no filter state or earlier gain carries over.
                Prepared p (linearPhase, splits);
                for (int b = 0; b < 4; ++b)
                    if (move.band < 0 || move.band == b)
                        p.x.bandGainDb[(size_t) b].store (move.db);
                const auto moved = levelsDb (p.x);

                for (size_t t = 0; t < 5; ++t)
                {
                    const double f = tones[t];
                    double expected = 0.0;
                    // When all faders move together, the bands still add up as before and every
                    // tone should move by the same amount, so closeness to a split doesn't matter.
                    bool judged = move.band < 0;
                    if (move.band >= 0)
                    {
                        const auto b = (size_t) move.band;
                        const bool inside = f > lower[b] && f < upper[b];
                        const bool clearOfLower = b == 0 || clearOfSplit (linearPhase, f, lower[b]);
                        const bool clearOfUpper = b == 3 || clearOfSplit (linearPhase, f, upper[b]);
                        // Inside the moved band both edges must be far enough away; outside, only
                        // the edge facing the tone counts. With BASS moved from 90 to 200 Hz, the
                        // 1000 Hz tone is held against 200 Hz and must not move, while 150 Hz is
                        // too near both edges to be judged.
                        judged = inside ? clearOfLower && clearOfUpper : (f <= lower[b] ? clearOfLower : clearOfUpper);
                        expected = inside ? move.db : 0.0;
                    }
                    else
                    {
                        expected = move.db;
                    }
                    if (judged)
                        EXPECT_NEAR (moved[t] - reference[t], expected, 0.5)
                            << where << ": " << (move.band < 0 ? "every band" : CrossoverProcessor::bandNames[(size_t) move.band])
                            << " at " << move.db << " dB, tone " << f << " Hz";
                }
            }
        }
}

TEST (CrossoverModes, SwitchingWhilePlayingNeverClicksAndBusesFollowTheOutput)
{
    // At unity the output is the input, delayed by the kernels' latency or
    // not: a bus delayed like the output must match it sample for sample,
    // before, during and after each switch, and no switch may step.
    for (bool unity : { true, false })
    {
        SCOPED_TRACE (unity ? "bands at unity" : "a band at -6 dB");
        Prepared p (true);
        if (! unity)
            p.x.bandGainDb[1].store (-6.0f);
        // 96000 samples are exactly 375 blocks, so every call can take a full block.
        constexpr int length = 48000 * 2;
        const auto input = sumOfSines ({ 110.0, 440.0 }, length, 0.4f);
        auto out = input, bus = input;
        // The largest step two sines of 0.4 can make when both cross zero together, about 0.029. A
        // switch that jumped between the delayed and the undelayed signal would be likely to
        // exceed it.
        const float steepest = (float) (juce::MathConstants<double>::twoPi * (110.0 + 440.0) * 0.4 / fs);

        int switches = 0;
        for (int start = 0; start < length; start += blockSize)
        {
            // A switch every 0.3 s, and one half-way through a fade.
            const int block = start / blockSize;
            // Blocks 20, 76, 132 and so on up to 356 switch the mode, and block 24 switches back
            // just 1024 samples after the first, making eight in all.
            if (block % 56 == 20 || block == 24)
            {
                p.x.firMode.store (! p.x.firMode.load());
                ++switches;
            }
            p.x.process (out.getArrayOfWritePointers(), 2, start, blockSize);
            float* busChannels[2] = { bus.getWritePointer (0, start), bus.getWritePointer (1, start) };
            // The bus gets the same stretch right after the output, so both go through the same
            // point of a running fade.
            p.x.delayLikeOutput (0, busChannels, 2, blockSize);
        }
        ASSERT_GE (switches, 6);

        // The first kernel latency is the start-up silence of the delayed path.
        juce::AudioBuffer<float> settled (2, length - 1024);
        for (int ch = 0; ch < 2; ++ch)
            settled.copyFrom (ch, 0, out, ch, 1024, length - 1024);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_LT (vxm::test::largestStep (settled, ch), steepest * 1.1f) << "channel " << ch;

        // With a band at -6 dB the output is filtered and no longer a delayed input, so only the
        // step check applies. At unity the match covers the start-up silence too.
        if (unity)
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                    ASSERT_EQ (bus.getSample (ch, i), out.getSample (ch, i)) << "channel " << ch << " sample " << i;
    }
}

TEST (CrossoverModes, ASwitchSettlesOnTheNewModeWithinAFewBlocks)
{
    for (bool toLinearPhase : { true, false })
    {
        SCOPED_TRACE (toLinearPhase ? "IIR to linear phase" : "linear phase to IIR");
        Prepared p (! toLinearPhase);
        const auto input = makeNoise (48000, 0.5f);
        auto out = input;
        // Changed after prepare, so the switch has to happen while blocks are being processed.
        p.x.firMode.store (toLinearPhase);
        processInBlocks (p.x, out);
        // After 100 ms the output is the new mode's own: the delayed input or the input.
        const int lag = toLinearPhase ? CrossoverProcessor::firDelay : 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 4800; i < out.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (ch, i), input.getSample (ch, i - lag)) << "channel " << ch << " sample " << i;
    }
}
