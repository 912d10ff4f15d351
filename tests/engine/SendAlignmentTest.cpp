#include "support/EngineHarness.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using vxm::test::EngineHarness;

// Echoes and the reverb follow the dry sound by their own times whatever the
// crossover's mode: its linear-phase kernels hold the deck mix back, and what
// the deck sends feed must wait as long.
namespace
{
constexpr double deviceRate = 48000.0;
constexpr int burstAt = 24000;

// A 2 kHz burst of 2 ms under a Hann window, alone in half a second of silence.
juce::AudioBuffer<float> makeBurst (int length)
{
    juce::AudioBuffer<float> b (2, length);
    b.clear();
    const int n = 96;
    for (int i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (n - 1));
        const float x = (float) (0.5 * w * std::sin (juce::MathConstants<double>::twoPi * 2000.0 * i / deviceRate));
        for (int ch = 0; ch < 2; ++ch)
            b.setSample (ch, burstAt + i, x);
    }
    return b;
}

enum class Source { deck, pad };
enum class Send { none, delay, reverb };

// The master output of a burst played from the source, with one send on.
juce::AudioBuffer<float> renderBurst (bool linearPhase, Source source, Send send, float delayMs, int length)
{
    vxm::test::TempFolder folder;
    EngineHarness h (deviceRate, 256);
    auto& e = *h;
    e.crossover.firMode.store (linearPhase);
    e.mainDelay.wowDepth.store (0.0f);
    e.mainDelay.flutterDepth.store (0.0f);
    e.mainDelay.setTime (delayMs);
    // Prepared again so the delay starts at its time rather than gliding there.
    h.prepare (deviceRate, 256);

    const auto burst = makeBurst (length);
    if (source == Source::deck)
    {
        if (! vxm::test::playOnDeck1 (h, folder, burst))
            return {};
        e.mainDelay.send1.store (send == Send::delay);
        e.reverb.deck1SendOn.store (send == Send::reverb);
        e.reverb.deck1Send.store (1.0f);
    }
    else
    {
        const auto f = folder.file ("pad.wav");
        if (! vxm::test::writeAudioFile (f, burst, deviceRate, 32) || ! e.samplePlayer.loadFile (0, f))
            return {};
        e.padDelaySend.store (send == Send::delay ? 1.0f : 0.0f);
        // The pads reach the reverb through the largest deck send.
        e.reverb.deck2SendOn.store (send == Send::reverb);
        e.reverb.deck2Send.store (1.0f);
        e.samplePlayer.startPad (0);
    }
    return h.render (length);
}

int peakIndex (const juce::AudioBuffer<float>& b, int from, int to)
{
    int at = from;
    for (int i = from; i < to; ++i)
        if (std::abs (b.getSample (0, i)) > std::abs (b.getSample (0, at)))
            at = i;
    return at;
}

int firstAbove (const juce::AudioBuffer<float>& b, int from, float threshold)
{
    for (int i = from; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (0, i)) > threshold)
            return i;
    return -1;
}

juce::AudioBuffer<float> difference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    auto d = a;
    for (int ch = 0; ch < 2; ++ch)
        d.addFrom (ch, 0, b, ch, 0, b.getNumSamples(), -1.0f);
    return d;
}
} // namespace

TEST (SendAlignment, TheFirstEchoFollowsTheDrySoundByTheDelayTimeInBothCrossoverModes)
{
    for (Source source : { Source::deck, Source::pad })
        for (float delayMs : { 375.0f, 538.0f })
            for (bool linearPhase : { true, false })
            {
                SCOPED_TRACE (juce::String (source == Source::deck ? "deck, " : "pad, ") + juce::String (delayMs) + " ms, "
                              + (linearPhase ? "linear phase" : "IIR"));
                const int length = burstAt + (int) (deviceRate * 1.5);
                const auto dry = renderBurst (linearPhase, source, Send::none, delayMs, length);
                const auto withEcho = renderBurst (linearPhase, source, Send::delay, delayMs, length);
                ASSERT_EQ (withEcho.getNumSamples(), length);
                const auto wet = difference (withEcho, dry);

                const int dryAt = peakIndex (dry, 0, burstAt + 2400);
                ASSERT_GT (std::abs (dry.getSample (0, dryAt)), 0.1f);
                const int delay = (int) std::lround (delayMs * deviceRate / 1000.0);
                const int echoAt = peakIndex (wet, dryAt + delay - 2400, dryAt + delay + 2400);
                ASSERT_GT (std::abs (wet.getSample (0, echoAt)), 0.01f);
                // The tape's filters may smear the burst by a fraction of a millisecond.
                EXPECT_NEAR ((echoAt - dryAt) * 1000.0 / deviceRate, delayMs, 0.5);
                // Nothing of the echo comes before it.
                EXPECT_LT (wet.getMagnitude (0, dryAt, delay - 480), 0.002f);
            }
}

TEST (SendAlignment, TheReverbStartsAsLongAfterTheDrySoundInBothCrossoverModes)
{
    for (Source source : { Source::deck, Source::pad })
    {
        SCOPED_TRACE (source == Source::deck ? "deck" : "pad");
        int lag[2] {};
        for (bool linearPhase : { true, false })
        {
            const int length = burstAt + 24000;
            const auto dry = renderBurst (linearPhase, source, Send::none, 375.0f, length);
            const auto wet = difference (renderBurst (linearPhase, source, Send::reverb, 375.0f, length), dry);
            const int dryStart = firstAbove (dry, 0, 0.001f);
            const int wetStart = firstAbove (wet, 0, 0.001f);
            ASSERT_GT (dryStart, 0);
            ASSERT_GT (wetStart, 0);
            lag[linearPhase ? 1 : 0] = wetStart - dryStart;
        }
        EXPECT_GE (lag[0], 0);
        EXPECT_NEAR (lag[1], lag[0], 2) << "linear phase " << lag[1] << " samples, IIR " << lag[0];
    }
}
