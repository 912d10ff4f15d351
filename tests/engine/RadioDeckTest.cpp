#include "support/EngineHarness.h"
#include "support/Fixtures.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>

using vxm::test::EngineHarness;

namespace
{
// 750 Hz at 48 kHz: exactly four periods per 256-frame block, peak sample = amplitude.
constexpr double toneHz = 750.0;

void pushTone (RadioStreamer& radio, int frames, float amplitude)
{
    std::vector<RadioStreamer::Frame> f ((size_t) frames);
    for (int i = 0; i < frames; ++i)
    {
        const auto v = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * toneHz * i / 48000.0);
        f[(size_t) i] = { v, v };
    }
    ASSERT_EQ (radio.ring.push (f.data(), f.size()), f.size());
}

void pushConstant (RadioStreamer& radio, int frames, float value)
{
    std::vector<RadioStreamer::Frame> f ((size_t) frames, RadioStreamer::Frame { value, value });
    ASSERT_EQ (radio.ring.push (f.data(), f.size()), f.size());
}

float blockRms (const juce::AudioBuffer<float>& b, int ch) { return b.getRMSLevel (ch, 0, b.getNumSamples()); }
} // namespace

TEST (RadioDeck, SilentUntilStartedThenPlaysAtSevenTenthsTimesVolumeAndAutoGain)
{
    EngineHarness h (48000.0, 256);
    auto& radio = h->radio;
    pushTone (radio, 600 * 256, 0.5f);
    h->radioMode.store (true);
    h->radioVolume.store (0.5f);

    // Buffering: silence, and nothing is taken from the ring.
    EXPECT_EQ (vxm::test::peak (h.render (10 * 256), 0), 0.0f);
    EXPECT_EQ (radio.ring.availableToRead(), (size_t) 600 * 256);

    radio.audioStarted.store (true);
    double expectedGain = 1.0;
    for (int block = 1; block <= 500; ++block)
    {
        const auto& out = h.renderBlock();
        // The envelope follows the block peak (0.7 x 0.5) at once: target 0.7 / 0.35 = 2.
        expectedGain += (2.0 - expectedGain) * 0.0015;
        // Later stages delay the mix a little: look well past the start.
        if (block == 20 || block == 500)
        {
            SCOPED_TRACE (block);
            const double expectedRms = 0.7 * 0.5 * expectedGain * 0.5 / std::sqrt (2.0);
            EXPECT_NEAR (blockRms (out, 0), expectedRms, expectedRms * 0.02);
            EXPECT_NEAR (blockRms (out, 1), expectedRms, expectedRms * 0.02);
        }
    }
    EXPECT_NEAR (h->radioAutoGain.load(), expectedGain, 1e-3);
    EXPECT_NEAR (h->radioPeakEnvelope.load(), 0.35f, 1e-3);
    // The level follows the left peak; the display shows it times the gain applied.
    EXPECT_NEAR (radio.level.load(), 0.35f, 1e-3);
    EXPECT_NEAR (h->radioDisplayLevel.load(), 0.5 * expectedGain * 0.35, 2e-3);

    h->radioMode.store (false);
    h.renderBlock();
    EXPECT_EQ (h->radioDisplayLevel.load(), 0.0f);
}

TEST (RadioDeck, AutoGainRaisesQuietStationsUpToThreeAndFallsBackNeverBelowOne)
{
    EngineHarness h (48000.0, 256);
    auto& radio = h->radio;
    h->radioMode.store (true);
    radio.audioStarted.store (true);

    // Envelope 0.1 (0.7 x 1/7): the gain heads for 3 at 0.15 % of the gap per block.
    pushTone (radio, 3000 * 256, 1.0f / 7.0f);
    double expected = 1.0;
    for (int block = 0; block < 3000; ++block)
    {
        h.renderBlock();
        expected += (3.0 - expected) * 0.0015;
    }
    EXPECT_NEAR (h->radioAutoGain.load(), expected, 2e-3);
    EXPECT_LE (h->radioAutoGain.load(), 3.0f);

    // Loud material (envelope 0.84): back towards 1, never below.
    pushTone (radio, 4000 * 256, 1.2f);
    float previous = h->radioAutoGain.load();
    for (int block = 0; block < 4000; ++block)
    {
        h.renderBlock();
        const float g = h->radioAutoGain.load();
        ASSERT_LE (g, previous);
        ASSERT_GE (g, 1.0f);
        previous = g;
    }
    EXPECT_LT (previous, 1.01f);
}

TEST (RadioDeck, UnderrunsPlaySilenceAndCountAsSilence)
{
    EngineHarness h (48000.0, 256);
    auto& radio = h->radio;
    h->radioMode.store (true);
    radio.silenceSeconds.store (14.9f); // left over from an earlier playback
    radio.audioStarted.store (true);

    pushConstant (radio, 100, 0.2f);
    juce::AudioBuffer<float> out (2, 5 * 256);
    auto renderInto = [&] (int at)
    {
        const auto& block = h.renderBlock();
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, at, block, ch, 0, 256);
    };
    renderInto (0);
    const float played = 0.7f * 0.2f * h->radioAutoGain.load();
    EXPECT_EQ (radio.silenceSeconds.load(), 0.0f);
    renderInto (256);

    for (int block = 0; block < 3; ++block)
        renderInto (512 + 256 * block);

    // The 100 frames, then silence (later stages may delay them a little).
    int first = 0;
    while (first < out.getNumSamples() && out.getSample (0, first) == 0.0f)
        ++first;
    ASSERT_LE (first + 100, out.getNumSamples());
    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const bool sounding = i >= first && i < first + 100;
        ASSERT_NEAR (out.getSample (0, i), sounding ? played : 0.0f, 1e-4f) << i;
        ASSERT_NEAR (out.getSample (1, i), sounding ? played : 0.0f, 1e-4f) << i;
    }
    for (int block = 0; block < 6; ++block)
        h.renderBlock();
    EXPECT_NEAR (radio.silenceSeconds.load(), 10 * 256 / 48000.0, 1e-5);

    // Playback goes on as soon as frames arrive; sound ends the silence.
    pushConstant (radio, 256, 0.2f);
    const float levelBefore = radio.level.load();
    h.renderBlock();
    EXPECT_EQ (radio.silenceSeconds.load(), 0.0f);
    EXPECT_NEAR (radio.level.load(), 0.85f * levelBefore + 0.15f * 0.7f * 0.2f, 1e-5f);

    // A new playback does not inherit the old count.
    radio.audioStarted.store (false);
    h.renderBlock();
    radio.silenceSeconds.store (14.9f);
    radio.audioStarted.store (true);
    h.renderBlock();
    EXPECT_NEAR (radio.silenceSeconds.load(), 256 / 48000.0, 1e-5);
}

TEST (RadioDeck, ResetRequestedByTheRadioThreadDropsOnlyOldFrames)
{
    EngineHarness h (48000.0, 256);
    auto& radio = h->radio;
    h->radioMode.store (true);
    radio.audioStarted.store (true);

    pushConstant (radio, 1000, 0.25f);
    radio.ring.discardWritten(); // a reconnection
    pushConstant (radio, 3000, -0.5f);
    EXPECT_EQ (radio.ring.availableToRead(), 3000u);

    h.renderBlock();
    EXPECT_EQ (radio.ring.availableToRead(), 3000u - 256u);
    const auto out = h.render (3 * 256);
    // The old frames were positive: none of them may be heard.
    EXPECT_LE (juce::FloatVectorOperations::findMaximum (out.getReadPointer (0), out.getNumSamples()), 0.0f);
    EXPECT_NEAR (out.getSample (0, out.getNumSamples() - 1), -0.35f * h->radioAutoGain.load(), 5e-3f);
}

TEST (RadioDeck, ScopeHoldsThirtyTwoPointsPerBlockOldestFirst)
{
    EngineHarness h (48000.0, 256);
    auto& radio = h->radio;
    h->radioMode.store (true);
    radio.audioStarted.store (true);

    // A slow ramp, small enough that the automatic gain stays at 1.
    std::vector<RadioStreamer::Frame> f (20 * 256);
    for (size_t i = 0; i < f.size(); ++i)
        f[i] = { (float) i * 1.0e-6f, 0.0f };
    radio.ring.push (f.data(), f.size());

    for (int block = 0; block < 20; ++block)
        h.renderBlock();
    EXPECT_EQ (h->radioScopeWrite.load(), (20 * 32) % 512);

    float scope[512];
    h->copyRadioScope (scope);
    // Oldest first: the last 512 points are frames 8 apart, ending at the last block.
    const int firstFrame = 20 * 256 - 512 * 8;
    for (int k = 0; k < 512; ++k)
        ASSERT_NEAR (scope[k], 0.7f * (float) (firstFrame + 8 * k) * 1.0e-6f, 1e-7f) << k;
}

TEST (RadioDeck, PlayingTheRadioNeitherAllocatesNorLocks)
{
    EngineHarness h (48000.0, 256);
    auto& radio = h->radio;
    h->radioMode.store (true);
    pushTone (radio, 50 * 256, 0.3f);
    h.renderBlock(); // not started yet
    radio.audioStarted.store (true);

    vxm::test::RealtimeGuard guard;
    for (int block = 0; block < 40; ++block)
        h.renderBlock();
    radio.ring.discardWritten();
    for (int block = 0; block < 20; ++block)
        h.renderBlock(); // a reset and underruns
    EXPECT_EQ (guard.allocations(), 0u);
    EXPECT_EQ (guard.locks(), 0u);
}
