/*
 * Two tests hold the EQ's single pass against a chain of JUCE IIR filters, one per slot and
 * channel, and demand bit-equal output. Gains are set, coefficients made and then applied before
 * the reference filters take the coefficient pointers, so both sides compute with the same
 * numbers. Each block then goes through the EQ in one buffer and through the filters, slot after
 * slot, in another; both buffers start as copies of the same noise. The slot order matters,
 * because float rounding changes when filters swap places.
 */
#include "dsp/EQProcessor.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

// The EQ runs all its bands in one pass over the samples; that must be exactly
// what each band's filter gives when it processes the block on its own, band
// after band, including bands switched off and on again and mono blocks.
TEST (BudgetEq, CascadeGivesExactlyWhatTheBandFiltersGiveOneAfterAnother)
{
    EQProcessor eq;
    eq.prepare (48000.0);
    for (int b = 0; b < EQProcessor::numParametric; ++b)
    {
        eq.bands[(size_t) b].gainDb = (b % 2 == 0 ? 4.0f : -6.0f);
        eq.makeParametricCoefficients (b);
    }
    for (int b = 0; b < EQProcessor::numGraphic; ++b)
    {
        // Flat bands are strewn among the others so that the chain has gaps: bands 0 to 5 get -2,
        // 0, 3, -2, 3 and 0 dB.
        eq.graphicGains[(size_t) b] = b % 4 == 1 ? 0.0f : (b % 3 == 0 ? -2.0f : 3.0f);
        eq.makeGraphicCoefficients (b);
    }
    eq.applyPendingCoefficients (true);

    // Reference filters sharing the EQ's coefficient objects, with their own state.
    std::array<std::array<juce::dsp::IIR::Filter<float>, EQProcessor::numSlots>, 2> reference;
    for (int ch = 0; ch < 2; ++ch)
        for (int slot = 0; slot < EQProcessor::numSlots; ++slot)
        {
            auto* bank = slot < EQProcessor::numParametric ? (ch == 0 ? eq.parametricL.filters.data() : eq.parametricR.filters.data())
                                                            : (ch == 0 ? eq.graphicL.filters.data() : eq.graphicR.filters.data());
            const int index = slot < EQProcessor::numParametric ? slot : slot - EQProcessor::numParametric;
            // The pointer is shared and not fetched again, so the later changes to band 2 reach
            // the reference only if the EQ writes them into this same object.
            reference[(size_t) ch][(size_t) slot].coefficients = bank[index].coefficients;
            // Clears the history and sizes it for the order of the coefficients just assigned.
            reference[(size_t) ch][(size_t) slot].reset();
        }

    const auto input = vxm::test::makeNoise (20000, 0.5f, 2, 8);
    auto out = input, want = input;
    int start = 0;
    for (int call = 0; start < input.getNumSamples(); ++call)
    {
        // Lengths run 1, 98, 195 and so on, at most 512, and the last is cut to what is left. The
        // first 21 calls cover at most 10752 of the 20000 samples, so both switches of band 2 are
        // reached.
        const int n = juce::jmin (input.getNumSamples() - start, 1 + (call * 97) % 512);
        // Calls 3, 10, 17 and so on are mono. Both sides then skip the right channel, whose
        // samples must stay as the input and whose filter state must wait for the next stereo
        // block.
        const int channels = call % 7 == 3 ? 1 : 2;
        if (call == 10)
        {
            eq.bands[2].gainDb = 0.0f; // off for a while
            eq.makeParametricCoefficients (2);
        }
        if (call == 20)
        {
            eq.bands[2].gainDb = -5.0f;
            eq.makeParametricCoefficients (2);
        }
        eq.applyPendingCoefficients (true);

        eq.process (out.getArrayOfWritePointers(), channels, start, n);
        for (int slot = 0; slot < EQProcessor::numSlots; ++slot)
        {
            // A skipped filter keeps its state from the last block it ran, so a band that comes
            // back has to resume in the EQ from that same state.
            if (! eq.isBandActive (slot))
                continue;
            for (int ch = 0; ch < channels; ++ch)
            {
                float* p[1] = { want.getWritePointer (ch, start) };
                // The filter handles a single channel, so the block wraps one channel's stretch of
                // the buffer in place.
                juce::dsp::AudioBlock<float> block (p, 1, (size_t) n);
                reference[(size_t) ch][(size_t) slot].process (juce::dsp::ProcessContextReplacing<float> (block));
            }
        }
        start += n;
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (ch, i), want.getSample (ch, i)) << "channel " << ch << " sample " << i;
    // Two silent buffers would match as well; this makes sure that sound came through.
    EXPECT_GT (vxm::test::rms (out, 0), 0.1f);
}

// The pass splits the chain of active bands into groups of vectors; every
// split, short block and mono block must still give what the filters give.
TEST (BudgetEq, EveryNumberOfActiveBandsGivesWhatTheFiltersGive)
{
    for (const int active : { 1, 3, 4, 5, 8, 16, 17, 20, 21, 24, 33, 36, 37, 39 })
    {
        EQProcessor eq;
        eq.prepare (44100.0);
        for (int slot = 0; slot < EQProcessor::numSlots; ++slot)
        {
            // With 5 active, slots 0 to 4 get 3, -4, 3, -4 and 3 dB and the rest stay at 0.
            const float gain = slot < active ? (slot % 2 == 0 ? 3.0f : -4.0f) : 0.0f;
            if (slot < EQProcessor::numParametric)
            {
                eq.bands[(size_t) slot].gainDb = gain;
                eq.makeParametricCoefficients (slot);
            }
            else
            {
                eq.graphicGains[(size_t) (slot - EQProcessor::numParametric)] = gain;
                eq.makeGraphicCoefficients (slot - EQProcessor::numParametric);
            }
        }
        eq.applyPendingCoefficients (true);

        std::array<std::array<juce::dsp::IIR::Filter<float>, EQProcessor::numSlots>, 2> reference;
        for (int ch = 0; ch < 2; ++ch)
            for (int slot = 0; slot < EQProcessor::numSlots; ++slot)
            {
                auto* bank = slot < EQProcessor::numParametric ? (ch == 0 ? eq.parametricL.filters.data() : eq.parametricR.filters.data())
                                                                : (ch == 0 ? eq.graphicL.filters.data() : eq.graphicR.filters.data());
                const int index = slot < EQProcessor::numParametric ? slot : slot - EQProcessor::numParametric;
                reference[(size_t) ch][(size_t) slot].coefficients = bank[index].coefficients;
                reference[(size_t) ch][(size_t) slot].reset();
            }

        const auto input = vxm::test::makeNoise (6000, 0.5f, 2, 11);
        auto out = input, want = input;
        int start = 0;
        for (int call = 0; start < input.getNumSamples(); ++call)
        {
            // Blocks shorter and longer than a group's depth.
            const int n = juce::jmin (input.getNumSamples() - start, 1 + (call * 37) % 300);
            const int channels = call % 5 == 2 ? 1 : 2;
            eq.process (out.getArrayOfWritePointers(), channels, start, n);
            // The bound is the intended count, not what the EQ reports as active, so a slot run or
            // skipped by mistake shows up too.
            for (int slot = 0; slot < active; ++slot)
                for (int ch = 0; ch < channels; ++ch)
                {
                    float* p[1] = { want.getWritePointer (ch, start) };
                    juce::dsp::AudioBlock<float> block (p, 1, (size_t) n);
                    reference[(size_t) ch][(size_t) slot].process (juce::dsp::ProcessContextReplacing<float> (block));
                }
            start += n;
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (ch, i), want.getSample (ch, i)) << active << " bands, channel " << ch << " sample " << i;
    }
}
