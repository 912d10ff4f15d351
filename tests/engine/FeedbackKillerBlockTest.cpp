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
