#include "engine/FeedbackKiller.h"
#include "support/Fixtures.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vxm::test;

namespace
{
std::vector<float> tone (double hz, double rate, int numSamples, float amplitude)
{
    std::vector<float> v ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        v[(size_t) i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate);
    return v;
}

// Notches that are on (target 1 or still audible).
int activeNotches (const FeedbackKiller& k)
{
    int n = 0;
    for (int i = 0; i < FeedbackKiller::numNotches; ++i)
        if (k.getNotch (i).target > 0.5f || k.getNotch (i).depth >= 0.001f)
            ++n;
    return n;
}

const FeedbackKiller::Notch* notchNear (const FeedbackKiller& k, float hz, float tolerance)
{
    for (int i = 0; i < FeedbackKiller::numNotches; ++i)
    {
        const auto& n = k.getNotch (i);
        if ((n.target > 0.5f || n.depth >= 0.001f) && std::abs (n.frequency - hz) <= tolerance)
            return &n;
    }
    return nullptr;
}

// Feeds samples in engine-sized blocks.
void feed (FeedbackKiller& k, std::vector<float>& v, int block = 256)
{
    for (size_t i = 0; i < v.size(); i += (size_t) block)
        k.process (v.data() + i, (int) juce::jmin ((size_t) block, v.size() - i));
}
} // namespace

TEST (FeedbackKiller, ScansEightyHertzToEightKilohertz)
{
    struct Case
    {
        double rate;
        int bin;
        bool notched;
    };
    const Case cases[] = {
        { 48000.0, 2, false }, { 48000.0, 3, true }, { 48000.0, 168, true }, { 48000.0, 169, false },
        { 44100.0, 3, true }, { 44100.0, 183, true }, { 44100.0, 184, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " bin " + juce::String (c.bin));
        FeedbackKiller k;
        k.prepare (c.rate);
        const float hz = (float) c.bin * k.getBinHz();
        auto v = tone (hz, c.rate, 256 * 12, 0.3f);
        feed (k, v);
        EXPECT_EQ (notchNear (k, hz, 0.01f) != nullptr, c.notched);
        EXPECT_EQ (activeNotches (k), c.notched ? 1 : 0);
    }

    FeedbackKiller k;
    k.prepare (48000.0);
    EXPECT_FLOAT_EQ (k.getBinHz(), 46.875f);
    EXPECT_EQ (k.getLowestBin(), 3);
    EXPECT_EQ (k.getHighestBin(), 168);
}

TEST (FeedbackKiller, TheFourthDetectionPlacesTheNotch)
{
    FeedbackKiller k;
    k.prepare (48000.0);
    auto v = tone (1500.0, 48000.0, 48000, 0.3f);

    // Three analyses: not yet.
    k.process (v.data(), 3 * 256);
    EXPECT_EQ (activeNotches (k), 0);

    // The fourth: a notch at bin 32, 1500 Hz, fading in from 0.01.
    k.process (v.data() + 3 * 256, 256);
    const auto* n = notchNear (k, 1500.0f, 0.01f);
    ASSERT_NE (n, nullptr);
    EXPECT_FLOAT_EQ (n->target, 1.0f);
    EXPECT_LT (n->depth, 0.02f);

    // Full depth about 660 samples later.
    k.process (v.data() + 4 * 256, 640);
    EXPECT_LT (n->depth, 1.0f);
    k.process (v.data() + 4 * 256 + 640, 40);
    EXPECT_GT (n->depth, 0.999f); // held at the top

    // A tone within 5 % refreshes the notch instead of taking a new one.
    auto moved = tone (1530.0, 48000.0, 256 * 40, 0.3f);
    feed (k, moved);
    EXPECT_EQ (activeNotches (k), 1);
    EXPECT_FLOAT_EQ (n->frequency, 1500.0f);
    EXPECT_LT (n->holdCounter, 512);
}

TEST (FeedbackKiller, HoldsThenReleasesAfterTheHowlStops)
{
    FeedbackKiller k;
    k.prepare (48000.0);
    auto v = tone (1500.0, 48000.0, 24000, 0.3f);
    feed (k, v);
    const auto* n = notchNear (k, 1500.0f, 0.01f);
    ASSERT_NE (n, nullptr);

    // After the tone, the history still shows it for a while: find the last
    // trigger, then the hold runs exactly 61440 samples from it.
    float x = 0.0f;
    int sample = 0, lastTrigger = -1;
    while (n->target > 0.5f && sample < 200000)
    {
        x = 0.0f;
        k.process (&x, 1);
        if (n->holdCounter == 1)
            lastTrigger = sample;
        ++sample;
    }
    ASSERT_GE (lastTrigger, 0);
    EXPECT_EQ (sample - lastTrigger, FeedbackKiller::holdSamples);

    // Then it fades out over about 333000 samples and the slot is free again.
    std::vector<float> silence (340000, 0.0f);
    feed (k, silence);
    EXPECT_EQ (activeNotches (k), 0);
}

TEST (FeedbackKiller, ModesSetRatioAndCeiling)
{
    // M equal tones three bins apart: each stands 511 / (1.5 M) above the
    // mean power, a level fixed without noise.
    struct Case
    {
        int mode, tones;
        bool notched;
    };
    const Case cases[] = {
        { 0, 12, true }, { 0, 30, false }, // 28.4 and 11.4 against 14
        { 1, 30, true }, { 1, 45, false }, // 11.4 and 7.6 against 9
        { 2, 45, true }, { 2, 70, false }, // 7.6 and 4.9 against 6
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mode) + " with " + juce::String (c.tones) + " tones");
        FeedbackKiller k;
        k.prepare (48000.0);
        k.mode.store (c.mode);
        std::vector<float> v (256 * 24, 0.0f);
        for (int t = 0; t < c.tones; ++t)
        {
            const double hz = (3 + 3 * t) * (double) k.getBinHz();
            for (size_t i = 0; i < v.size(); ++i)
                v[i] += 0.004f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (double) i / 48000.0 + t);
        }
        feed (k, v);
        EXPECT_EQ (activeNotches (k) > 0, c.notched);
    }

    const float ceilings[] = { 0.95f, 0.85f, 0.75f };
    for (int mode = 0; mode < 3; ++mode)
    {
        SCOPED_TRACE (mode);
        FeedbackKiller k;
        k.prepare (48000.0);
        k.mode.store (mode);
        // 50 Hz lies below the scan: only the limiter acts.
        auto v = tone (50.0, 48000.0, 48000, 1.0f);
        feed (k, v);
        float top = 0.0f;
        for (size_t i = 24000; i < v.size(); ++i)
            top = juce::jmax (top, std::abs (v[i]));
        EXPECT_NEAR (top, ceilings[mode], 0.005f);
        EXPECT_EQ (activeNotches (k), 0);
    }
}

TEST (FeedbackKiller, NotchesAHowlAsItBuildsUpAndReleasesIt)
{
    // Over a quiet noise floor, a 1500 Hz howl starts at t0 and grows by
    // 6 dB every 100 ms for a second, then stops.
    const double rate = 48000.0;
    const int t0 = 24000, howlEnd = t0 + 48000, length = howlEnd + 400000;
    auto noise = makeNoise (length, 0.002f, 1, 7);
    std::vector<float> in ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        float amp = 0.0f;
        if (i >= t0 && i < howlEnd)
            amp = juce::jmin (0.5f, 0.02f * std::pow (2.0f, (float) (i - t0) / 4800.0f));
        in[(size_t) i] = noise.getSample (0, i) + amp * (float) std::sin (juce::MathConstants<double>::twoPi * 1500.0 * i / rate);
    }

    FeedbackKiller k;
    k.prepare (rate);
    auto out = in;
    const FeedbackKiller::Notch* n = nullptr;
    int full = -1, released = -1;
    for (int i = 0; i < length; i += 256)
    {
        k.process (out.data() + i, juce::jmin (256, length - i));
        if (n == nullptr)
            n = notchNear (k, 1500.0f, 1.0f);
        if (n != nullptr && full < 0 && n->depth > 0.999f)
            full = i + 256;
        if (full >= 0 && released < 0 && n->target < 0.5f)
            released = i + 256;
    }
    ASSERT_NE (n, nullptr);
    EXPECT_EQ (activeNotches (k), 0); // faded out by the end

    // Four analyses and a 660-sample fade, give or take a hop of alignment.
    ASSERT_GE (full, 0);
    EXPECT_LE (full - t0, 5 * 256 + 680);
    EXPECT_GT (full - t0, 3 * 256 + 660);

    // The hold runs from the last sight of the howl, at most a window after it ended.
    EXPECT_GE (released - howlEnd, FeedbackKiller::holdSamples);
    EXPECT_LE (released - howlEnd, FeedbackKiller::holdSamples + FeedbackKiller::fftSize + 256);

    // While it howled the tone was taken out; the noise beside it was not.
    auto level = [&] (const std::vector<float>& v, double hz)
    {
        double re = 0.0, im = 0.0;
        for (int i = howlEnd - 4800; i < howlEnd; ++i)
        {
            re += v[(size_t) i] * std::cos (juce::MathConstants<double>::twoPi * hz * i / rate);
            im += v[(size_t) i] * std::sin (juce::MathConstants<double>::twoPi * hz * i / rate);
        }
        return std::sqrt (re * re + im * im);
    };
    EXPECT_LT (level (out, 1500.0), 0.1 * level (in, 1500.0));
    EXPECT_NEAR (level (out, 3000.0), level (in, 3000.0), 0.2 * level (in, 3000.0));
}

TEST (FeedbackKiller, SilenceAndUnpreparedUseAreHarmless)
{
    FeedbackKiller unprepared;
    std::vector<float> v { 0.5f, -0.5f, 1.5f };
    unprepared.process (v.data(), 3);
    EXPECT_EQ (v[2], 1.5f);

    FeedbackKiller k;
    k.prepare (48000.0);
    std::vector<float> zeros (48000, 0.0f);
    feed (k, zeros);
    EXPECT_EQ (activeNotches (k), 0);
    EXPECT_EQ (*std::max_element (zeros.begin(), zeros.end()), 0.0f);
}

TEST (FeedbackKiller, ProcessesWithoutAllocating)
{
    FeedbackKiller k;
    k.prepare (48000.0);
    auto v = tone (1500.0, 48000.0, 48000, 0.8f);
    RealtimeGuard guard;
    feed (k, v);
    EXPECT_EQ (guard.allocations(), 0u);
    EXPECT_EQ (guard.locks(), 0u);
    EXPECT_FALSE (std::any_of (v.begin(), v.end(), [] (float x) { return ! std::isfinite (x); }));
}
