#include "support/DeviceRender.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vxm::test;

namespace
{
constexpr double rate = 48000.0;

// A slow ramp, falling on the right: read backwards by linear interpolation
// it gives back exactly the positions that were read.
juce::AudioBuffer<float> makeRamp (int numSamples)
{
    juce::AudioBuffer<float> b (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const float v = 0.1f + 0.7f * (float) i / (float) numSamples;
        b.setSample (0, i, v);
        b.setSample (1, i, -v);
    }
    return b;
}

// Linear interpolation of one channel at a fractional position.
double readAt (const juce::AudioBuffer<float>& b, int ch, int offset, double position)
{
    const int i0 = (int) std::floor (position);
    const double frac = position - i0;
    return b.getSample (ch, offset + i0) * (1.0 - frac) + b.getSample (ch, offset + i0 + 1) * frac;
}
} // namespace

// REWIND on a playing deck, rendered as the output device renders: the master
// carries the deck's recent audio backwards at its own level, starting with
// the newest sample heard before the press, at every block length.
TEST (SpinBackInTheMix, EitherDeckPlaysBackwardsOnTheMasterFromTheNewestSample)
{
    TempFolder folder;
    const auto track = folder.file ("ramp.wav");
    ASSERT_TRUE (writeAudioFile (track, makeRamp ((int) (4.0 * rate)), rate, 24));

    for (int deck : { 0, 1 })
    {
        for (int block : { 64, 256, 1024 })
        {
            SCOPED_TRACE ("deck " + juce::String (deck + 1) + ", block " + juce::String (block));
            DeviceRender r (rate, block);
            auto& e = r.engine();
            ASSERT_TRUE (e.deckPlayer (deck).loadFile (track));
            deck == 0 ? e.playDeck1() : e.playDeck2();

            const auto before = r.renderSeconds (3.0);
            ASSERT_TRUE (e.startSpinBack (deck));
            const auto after = r.renderSeconds (0.3);

            // The master, before and after the press, on one timeline: deck
            // sample t leaves at master sample t + the linear-phase
            // crossover's and the limiter's delays.
            ASSERT_TRUE (e.crossover.firMode.load());
            const int pressed = before.getNumSamples();
            const int late = CrossoverProcessor::firDelay + e.limiter.getLookahead();
            juce::AudioBuffer<float> master (2, pressed + after.getNumSamples());
            for (int ch = 0; ch < 2; ++ch)
            {
                master.copyFrom (ch, 0, before, ch, 0, pressed);
                master.copyFrom (ch, pressed, after, ch, 0, after.getNumSamples());
            }

            // The first sample of the spin-back repeats the newest one heard.
            for (int ch = 0; ch < 2; ++ch)
            {
                const float newest = master.getSample (ch, pressed + late - 1);
                ASSERT_GT (std::abs (newest), 0.5f);
                EXPECT_FLOAT_EQ (master.getSample (ch, pressed + late), newest);
            }

            // Then backwards from there at eight times normal speed, the speed
            // falling with the held time constant, at full level.
            const double decay = std::exp (-1.0 / (0.32 * rate));
            double speed = -8.0, position = pressed - 1;
            const int spun = after.getNumSamples() - late;
            float worst = 0.0f;
            for (int k = 0; k < spun; ++k)
            {
                speed *= decay;
                for (int ch = 0; ch < 2; ++ch)
                {
                    const double expected = readAt (master, ch, late, position);
                    worst = juce::jmax (worst, (float) std::abs (master.getSample (ch, pressed + late + k) - expected));
                }
                position += speed;
            }
            EXPECT_LT (worst, 1.0e-4f);
        }
    }
}
