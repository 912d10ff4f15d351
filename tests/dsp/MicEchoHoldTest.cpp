#include "dsp/DelayProcessor.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

// INF on the microphone's echo: while held the loop keeps what it has and
// takes nothing new; released, it decays again.
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

struct MicEcho
{
    MicEcho()
    {
        d.prepare (rate);
        d.wowDepth.store (0.0f);
        d.flutterDepth.store (0.0f);
        d.setTime (100.0f);
        d.setFeedback (0.3f);
        out.setSize (2, block);
    }

    // Renders seconds of the echo fed with source (looped), returning the
    // peak of the echo over the last 100 ms.
    float run (const juce::AudioBuffer<float>& source, double seconds)
    {
        const int blocks = (int) (seconds * rate / block);
        float lastPeak = 0.0f;
        const int tail = (int) (0.1 * rate / block);
        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<float> in (2, block);
            const int at = (pos % (source.getNumSamples() / block)) * block;
            for (int ch = 0; ch < 2; ++ch)
                in.copyFrom (ch, 0, source, juce::jmin (ch, source.getNumChannels() - 1), at, block);
            ++pos;
            out.clear();
            d.renderEcho (in, out, block);
            if (b >= blocks - tail)
                lastPeak = juce::jmax (lastPeak, out.getMagnitude (0, block));
        }
        return lastPeak;
    }

    DelayProcessor d;
    juce::AudioBuffer<float> out;
    int pos = 0;
};
} // namespace

TEST (MicEchoHold, AHeldEchoRingsOnWithoutNewInput)
{
    const auto burst = vxm::test::makeNoise (block * 8, 0.5f, 2, 3);
    juce::AudioBuffer<float> silence (2, block);
    silence.clear();

    // Without INF the echo of a burst dies away.
    MicEcho free;
    free.run (burst, 0.05);
    EXPECT_LT (free.run (silence, 2.0), 1.0e-4f);

    // Held just after the burst it rings on.
    MicEcho held;
    held.run (burst, 0.05);
    held.d.setHold (true);
    const float early = held.run (silence, 0.5);
    const float late = held.run (silence, 2.0);
    EXPECT_GT (early, 0.05f);
    EXPECT_GT (late, 0.25f * early);

    // New input is shut out: loud input while held changes nothing much.
    MicEcho fed;
    fed.run (burst, 0.05);
    fed.d.setHold (true);
    fed.run (silence, 0.5);
    MicEcho quiet;
    quiet.run (burst, 0.05);
    quiet.d.setHold (true);
    quiet.run (silence, 0.5);
    const auto loud = vxm::test::makeNoise (block * 8, 0.9f, 2, 7);
    fed.run (loud, 0.5);
    quiet.run (silence, 0.5);
    float worst = 0.0f;
    for (int i = 0; i < block; ++i)
        worst = juce::jmax (worst, std::abs (fed.out.getSample (0, i) - quiet.out.getSample (0, i)));
    EXPECT_LT (worst, 1.0e-3f);

    // Let go with the long glide, it decays again.
    held.d.setHold (false);
    EXPECT_FLOAT_EQ (held.d.feedbackGlide.load(), 2.2f);
    held.run (silence, 3.0);
    EXPECT_LT (held.run (silence, 3.0), 0.05f * early);
}
