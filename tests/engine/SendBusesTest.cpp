/*
 * Plays noise on two decks, sets the delay and reverb sends from a parameter, and compares the
 * engine's send buffers sample by sample with sums rebuilt from the decks' own signals. Each
 * parameter set runs the whole body on a fresh engine. The buffers are read straight after the
 * last rendered block, so that both sides of the comparison describe the same 256 samples.
 */
#include "support/EngineHarness.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace vxm::test;

namespace
{
struct SendCase
{
    // The test derives each send's switch from its level being above 0, so 0 also means switched
    // off.
    float d1Delay, d2Delay, d1Verb, d2Verb;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of SendCase;
// otherwise a failing case prints as raw bytes.
void PrintTo (const SendCase& c, std::ostream* os)
{
    *os << "delay " << c.d1Delay << "/" << c.d2Delay << ", reverb " << c.d1Verb << "/" << c.d2Verb;
}

// The send buses hold each deck x its send level, summed deck 1 first, for
// every mix of switched-on sends; the cue at full level carries deck 1 as it
// reached the buses. The IIR crossover adds no latency, so the buses are
// those of this block (the linear-phase one delays them like the deck mix).
class SendBusesTest : public ::testing::TestWithParam<SendCase>
{
};

TEST_P (SendBusesTest, EachBusIsTheDecksTimesTheirLevels)
{
    const auto c = GetParam();
    EngineHarness h (48000.0, 256);
    auto& e = *h;
    e.crossover.firMode.store (false);
    TempFolder folder;
    ASSERT_TRUE (playOnDeck1 (h, folder, makeNoise (48000, 0.5f, 2, 3)));
    const auto two = folder.file ("two.wav");
    ASSERT_TRUE (writeAudioFile (two, makeNoise (48000, 0.4f, 2, 9), h.sampleRate()));
    ASSERT_TRUE (e.deck2Player.loadFile (two));
    e.deck2Player.play();

    e.cueMode.store (1);
    e.setCueDeck (0, true);
    e.cueLevel.store (1.0f);
    e.mainDelay.send1.store (c.d1Delay > 0.0f);
    e.mainDelay.send1Level.store (c.d1Delay);
    e.mainDelay.send2.store (c.d2Delay > 0.0f);
    e.mainDelay.send2Level.store (c.d2Delay);
    e.reverb.deck1SendOn.store (c.d1Verb > 0.0f);
    e.reverb.deck1Send.store (c.d1Verb);
    e.reverb.deck2SendOn.store (c.d2Verb > 0.0f);
    e.reverb.deck2Send.store (c.d2Verb);

    for (int k = 0; k < 20; ++k)
        h.renderBlock();

    const auto& one = e.cueBuffer;
    const auto& deck2 = e.deck2Buffer;
    // With silent decks wrong levels would still compare equal as 0 and 0, so both must be audible
    // first.
    ASSERT_GT (one.getMagnitude (0, 0, 256), 0.01f);
    ASSERT_GT (deck2.getMagnitude (0, 0, 256), 0.01f);

    const auto expectBus = [&] (const juce::AudioBuffer<float>& bus, float g1, float g2, const char* name)
    {
        // A bus that neither deck feeds is left unchecked, whatever it holds.
        if (g1 <= 0.0f && g2 <= 0.0f)
            return;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
            {
                float expected = 0.0f;
                bool first = true;
                if (g1 > 0.0f)
                {
                    expected = one.getSample (ch, i) * g1;
                    first = false;
                }
                if (g2 > 0.0f)
                    expected = first ? deck2.getSample (ch, i) * g2 : expected + deck2.getSample (ch, i) * g2;
                // Equality is exact, so the expected value has to be built from the same float
                // products. Deck samples of 0.2 and 0.1 at levels 0.5 and 0.35 give 0.1 + 0.035 =
                // 0.135.
                ASSERT_EQ (bus.getSample (ch, i), expected) << name << " ch " << ch << " at " << i;
            }
    };
    expectBus (e.delaySendBuffer, c.d1Delay, c.d2Delay, "delay send");
    expectBus (e.reverbSendBuffer, c.d1Verb, c.d2Verb, "reverb send");
}

INSTANTIATE_TEST_SUITE_P (Levels, SendBusesTest,
                          ::testing::Values (SendCase { 0.5f, 0.35f, 0.4f, 0.3f }, // both decks on both sends
                                             SendCase { 0.5f, 0.0f, 0.0f, 0.0f },
                                             SendCase { 0.0f, 0.35f, 0.0f, 0.0f },
                                             SendCase { 0.5f, 0.35f, 0.0f, 0.0f },
                                             SendCase { 0.0f, 0.0f, 0.4f, 0.0f },
                                             SendCase { 0.0f, 0.0f, 0.0f, 0.3f },
                                             SendCase { 0.5f, 0.0f, 0.0f, 0.3f },
                                             SendCase { 0.7f, 0.35f, 0.4f, 0.0f }));
} // namespace
