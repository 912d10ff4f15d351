#include "engine/ExternalInputs.h"
#include "engine/FeedbackKiller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Howls that come in one by one until every slot is taken, peaks that push
// the limiter, then noise alone while the notches hold, let go and fade out.
std::vector<float> howlsComingAndGoing (double rate)
{
    const double howls[] = { 700.0, 1500.0, 2300.0, 3100.0, 4200.0, 5300.0, 6100.0 };
    const int n = (int) (rate * 12.0);
    std::vector<float> v ((size_t) n);
    juce::Random random (9);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        double x = 0.02 * (random.nextFloat() - 0.5f);
        if (t < 2.5)
            for (size_t h = 0; h < std::size (howls); ++h)
                if (t > 0.3 * (double) h)
                    x += 0.15 * std::sin (juce::MathConstants<double>::twoPi * howls[h] * t);
        v[(size_t) i] = (float) x;
    }
    return v;
}
} // namespace

TEST (FeedbackKillerBlocks, AnyBlockSizeGivesTheSameSamples)
{
    // Analysis points, busy and idle slots, the hold running out and the
    // fade below audibility fall at other places within each block size's
    // blocks; the result must not depend on them.
    const auto input = howlsComingAndGoing (48000.0);
    std::vector<float> reference;
    std::vector<FeedbackKiller::Notch> referenceNotches;
    int mostOn = 0;
    for (int block : { 256, 1, 5, 64, 255, 1000, 4096 })
    {
        SCOPED_TRACE (block);
        FeedbackKiller k;
        k.prepare (48000.0);
        k.mode.store (2);
        auto v = input;
        for (size_t i = 0; i < v.size(); i += (size_t) block)
        {
            k.process (v.data() + i, (int) juce::jmin ((size_t) block, v.size() - i));
            if (block == 256)
            {
                int on = 0;
                for (int s = 0; s < FeedbackKiller::numNotches; ++s)
                    on += k.getNotch (s).depth >= 0.001f ? 1 : 0;
                mostOn = juce::jmax (mostOn, on);
            }
        }

        if (reference.empty())
        {
            reference = v;
            for (int s = 0; s < FeedbackKiller::numNotches; ++s)
            {
                referenceNotches.push_back (k.getNotch (s));
                EXPECT_LT (k.getNotch (s).depth, 0.001f) << "slot " << s << " should have faded out";
            }
            continue;
        }
        int differ = 0;
        for (size_t i = 0; i < v.size(); ++i)
            differ += v[i] != reference[i] ? 1 : 0;
        EXPECT_EQ (differ, 0);
        for (int s = 0; s < FeedbackKiller::numNotches; ++s)
        {
            const auto& a = k.getNotch (s);
            const auto& b = referenceNotches[(size_t) s];
            EXPECT_EQ (a.depth, b.depth);
            EXPECT_EQ (a.z1, b.z1);
            EXPECT_EQ (a.frequency, b.frequency);
        }
    }
    EXPECT_EQ (mostOn, FeedbackKiller::numNotches);
}

TEST (FeedbackKillerBlocks, ALeadSectionInThePassMatchesItRunFirst)
{
    // The microphone's high-pass rides in the notches' pass; it must give
    // what the dsp module's filter gives over each block before the killer,
    // whether the block holds the analysis point, starts or ends on it, or
    // is shorter than a step of the lanes.
    const auto input = howlsComingAndGoing (48000.0);
    const auto c = ExternalInputs::designHighPass (110.0f, 48000.0);
    for (int block : { 256, 1, 5, 64, 255, 257, 1000 })
    {
        SCOPED_TRACE (block);
        FeedbackKiller alone, together;
        for (auto* k : { &alone, &together })
        {
            k->prepare (48000.0);
            k->mode.store (2);
        }
        juce::dsp::IIR::Filter<float> filter (new juce::dsp::IIR::Coefficients<float> (c[0], c[1], c[2], 1.0f, c[3], c[4]));
        filter.prepare ({ 48000.0, (juce::uint32) block, 1 });
        FeedbackKiller::LeadSection section { c[0], c[1], c[2], c[3], c[4] };

        auto a = input, b = input;
        int differ = 0;
        for (size_t i = 0; i < a.size(); i += (size_t) block)
        {
            const int n = (int) juce::jmin ((size_t) block, a.size() - i);
            float* channels[] = { a.data() + i };
            juce::dsp::AudioBlock<float> samples (channels, 1, (size_t) n);
            filter.process (juce::dsp::ProcessContextReplacing<float> (samples));
            alone.process (a.data() + i, n);

            together.process (b.data() + i, n, &section);
            juce::dsp::util::snapToZero (section.z1);
            juce::dsp::util::snapToZero (section.z2);
            for (int j = 0; j < n; ++j)
                differ += a[i + (size_t) j] != b[i + (size_t) j] ? 1 : 0;
        }
        EXPECT_EQ (differ, 0);
        for (int s = 0; s < FeedbackKiller::numNotches; ++s)
        {
            EXPECT_EQ (alone.getNotch (s).frequency, together.getNotch (s).frequency);
            EXPECT_EQ (alone.getNotch (s).depth, together.getNotch (s).depth);
        }
    }
}
