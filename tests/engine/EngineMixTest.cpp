/*
 * Measures the engine's mix from the outside: decks play constant levels from files, and the
 * output samples and meters are compared with gains worked out by hand. It covers the master ramp,
 * the points where meters and cue are tapped, the band kills, preparing again, odd block shapes
 * and the rules of the audio callback. Most of these tests go through startDeck, which renders
 * past the deck's start so that later samples are steady.
 */
#include "support/EngineHarness.h"
#include "support/Fixtures.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>

using vxm::test::EngineHarness;

namespace
{
// A constant signal makes gains readable sample by sample.
juce::AudioBuffer<float> makeDc (float value, int numSamples, int numChannels = 2)
{
    juce::AudioBuffer<float> b (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, numSamples);
    return b;
}

// Holds the temporary folder for the test's files. The engine is a local of the test body, so it
// is destroyed before the folder.
class EngineMix : public ::testing::Test
{
protected:
    vxm::test::TempFolder temp;

    juce::File writeFile (const juce::String& name, const juce::AudioBuffer<float>& b, double rate)
    {
        auto f = temp.file (name);
        EXPECT_TRUE (vxm::test::writeAudioFile (f, b, rate, 24));
        return f;
    }

    // Loads a file into a deck, starts it and renders until it sounds steadily.
    static void startDeck (EngineHarness& h, AudioFilePlayer& player, const juce::File& f)
    {
        // A failed assertion leaves only this helper, not the calling test, which then goes on
        // with a silent deck.
        ASSERT_TRUE (player.loadFile (f));
        player.play();
        // 0.03 s is 1440 samples at 48 kHz. The files last one second, so a test has to finish its
        // measurements within the rest.
        h.render ((int) (0.03 * h.sampleRate()));
    }
};
} // namespace

TEST_F (EngineMix, IdleEngineIsSilentAndMetersAreZero)
{
    EngineHarness h (48000.0, 256);
    const auto out = h.render (48000 / 10);
    // Compared with exactly 0, so even a faint residue from an idle stage fails.
    EXPECT_EQ (vxm::test::peak (out, 0), 0.0f);
    EXPECT_EQ (vxm::test::peak (out, 1), 0.0f);
    EXPECT_EQ (h->outputLevelLeft.load(), 0.0f);
    EXPECT_EQ (h->deckLevel[0].load(), 0.0f);
    EXPECT_EQ (h->radioDisplayLevel.load(), 0.0f);
}

// The engine is never prepared here: the ramp must start out settled at 1, not at 0 or on its way
// up.
TEST_F (EngineMix, MasterGainIsUnityBeforeTheFirstPreparation)
{
    const auto engine = std::make_unique<AudioEngine>();
    EXPECT_EQ (engine->masterGainRamp.getCurrentValue(), 1.0f);
    EXPECT_EQ (engine->masterGainRamp.getTargetValue(), 1.0f);
    EXPECT_FALSE (engine->masterGainRamp.isSmoothing());
}

TEST_F (EngineMix, MasterGainRampIsLinearAndExact)
{
    const double rate = 48000.0;
    EngineHarness h (rate, 256);
    startDeck (h, h->deck2Player, writeFile ("dc.wav", makeDc (0.5f, 48000), rate));

    // Unity leaves samples untouched.
    const auto steady = h.render (512);
    for (int i = 0; i < 512; ++i)
        ASSERT_FLOAT_EQ (steady.getSample (0, i), 0.5f) << i;

    h->masterVolume.store (0.0f);
    // 20 ms at 48 kHz is 960 samples.
    const int length = (int) std::floor (0.02 * rate);
    // The limiter after the master gain delays everything by its look-ahead.
    const int late = h->limiter.getLookahead();
    const auto ramp = h.render (late + length + 512);
    for (int i = 0; i < late; ++i)
        ASSERT_FLOAT_EQ (ramp.getSample (0, i), 0.5f) << i;
    for (int i = 0; i < length; ++i)
    {
        // The first sample has already taken one step, hence i + 1: sample 0 is 0.5 * (1 - 1/960)
        // = 0.49948, sample 479 is 0.25, and sample 959 is exactly 0.
        const float expected = 0.5f * (1.0f - (float) (i + 1) / (float) length);
        ASSERT_NEAR (ramp.getSample (0, late + i), expected, 1.0e-5f) << i;
    }
    EXPECT_EQ (ramp.getSample (0, late + length - 1), 0.0f);
    // Exactly 0 clears.
    EXPECT_EQ (vxm::test::peak (ramp, 0, late + length, 512), 0.0f);
    EXPECT_EQ (vxm::test::peak (ramp, 1, late + length, 512), 0.0f);
}

TEST_F (EngineMix, DeckMetersFollowMasterGainOutputMetersFollowOutput)
{
    const double rate = 48000.0;
    EngineHarness h (rate, 256);
    startDeck (h, h->deck1Player, writeFile ("dc.wav", makeDc (0.5f, 48000), rate));

    h.renderBlock();
    EXPECT_NEAR (h->deckLevel[0].load(), 0.5f, 1.0e-4f);
    EXPECT_NEAR (h->deckLevelLeft[0].load(), 0.5f, 1.0e-4f);
    EXPECT_NEAR (h->outputLevelLeft.load(), 0.5f, 1.0e-4f);
    EXPECT_NEAR (h->outputLevelRight.load(), 0.5f, 1.0e-4f);
    EXPECT_EQ (h->deckLevel[1].load(), 0.0f);

    h->masterVolume.store (0.5f);
    // 0.05 s outlasts the 20 ms gain ramp, so the last block's meters see the settled gain. The
    // deck meter halves too, which shows that it is scaled by the master volume.
    h.render ((int) (0.05 * rate));
    EXPECT_NEAR (h->deckLevel[0].load(), 0.25f, 1.0e-4f);
    EXPECT_NEAR (h->outputLevelLeft.load(), 0.25f, 1.0e-4f);
}

TEST_F (EngineMix, CueSplitTapsDeckOneBeforeDeckTwoIsMixedIn)
{
    const double rate = 48000.0;
    EngineHarness h (rate, 256);
    startDeck (h, h->deck1Player, writeFile ("a.wav", makeDc (0.25f, 48000), rate));
    startDeck (h, h->deck2Player, writeFile ("b.wav", makeDc (0.125f, 48000), rate));

    h->cueDeck[0].store (true);
    h->cueLevel.store (0.8f);
    h->cueMode.store (1);
    const auto& out = h.renderBlock();

    // Left: the mono master (both decks); right: the cue, deck 1 only.
    EXPECT_NEAR (out.getSample (0, 100), 0.375f, 1.0e-4f);
    EXPECT_NEAR (out.getSample (1, 100), 0.25f * 0.8f, 1.0e-4f);
    // The output meter, unlike the deck meters, reads after the split and so shows the cue on the
    // right.
    EXPECT_NEAR (h->outputLevelRight.load(), 0.2f, 1.0e-4f);
    // The deck meters read before the split.
    EXPECT_NEAR (h->deckLevel[0].load(), 0.25f, 1.0e-4f);
}

TEST_F (EngineMix, AllBandKillsSilenceTheDecksOnly)
{
    const double rate = 48000.0;
    EngineHarness h (rate, 256);
    startDeck (h, h->deck1Player, writeFile ("a.wav", makeDc (0.25f, 48000), rate));
    for (auto& k : h->crossover.bandKill)
        k.store (true);
    // The kills must cut from the first sample after the look-ahead, with no fade and no filter
    // tail, since the peak there has to be exactly 0.
    const auto out = h.render (2048);
    // Silent once the limiter's look-ahead has let out what it held.
    EXPECT_EQ (vxm::test::peak (out, 0, h->limiter.getLookahead()), 0.0f);
    // The deck itself still plays: its meter shows it.
    EXPECT_GT (h->deckLevel[0].load(), 0.2f);
}

TEST_F (EngineMix, RePreparesAtCommonRates)
{
    EngineHarness h (44100.0, 256);
    // The first pass keeps the harness's rate and changes only the block size; the later ones
    // change the rate.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        h.prepare (rate, 512);
        EXPECT_EQ (h->sampleRate, rate);
        EXPECT_EQ (h->getPreparedBlockSize(), 512);
        EXPECT_EQ (h->deck2Buffer.getNumSamples(), 512);
        EXPECT_EQ (h->cueBuffer.getNumChannels(), 2);
        EXPECT_EQ (h->masterGainRamp.getCurrentValue(), 1.0f);
        EXPECT_FALSE (h->masterGainRamp.isSmoothing());
        // The spin-back ring holds 30 s at whatever rate is set, so it has to be resized:
        // 1,323,000 samples at 44.1 kHz, 2,880,000 at 96 kHz.
        EXPECT_EQ (h->spinRewind[0].ringLength, (int) (30.0 * rate));
        const auto out = h.render (2048);
        EXPECT_FALSE (vxm::test::hasNonFinite (out));
    }
}

// Two rules meet in prepare. The vinyl delay is put back to its fixed role, while the mic and
// siren echoes get defaults only until sessionLoaded is set.
TEST_F (EngineMix, RePreparingForcesVinylDelayRoleAndKeepsSessionEchoes)
{
    EngineHarness h (48000.0, 256);
    h->vinylDelay.delayMs.store (900.0f);
    h->vinylDelay.mix.store (0.2f);
    h.prepare (44100.0, 256);
    EXPECT_FLOAT_EQ (h->vinylDelay.delayMs.load(), 375.0f);
    EXPECT_FLOAT_EQ (h->vinylDelay.mix.load(), 1.0f);
    EXPECT_FLOAT_EQ (h->micEcho.mix.load(), 0.85f);
    EXPECT_FALSE (h->micEcho.enabled.load());

    // Once a session has set the echoes, a device restart keeps them.
    h->inputs.sessionLoaded = true;
    h->micEcho.enabled.store (true);
    h->sirenEcho.mix.store (0.4f);
    h.prepare (96000.0, 256);
    EXPECT_TRUE (h->micEcho.enabled.load());
    EXPECT_FLOAT_EQ (h->sirenEcho.mix.load(), 0.4f);
}

TEST_F (EngineMix, BlockLongerThanPreparedIsRenderedInPieces)
{
    const double rate = 48000.0;
    EngineHarness h (rate, 128);
    startDeck (h, h->deck1Player, writeFile ("a.wav", makeDc (0.25f, 48000), rate));

    // Four times the prepared size. Every sample is checked, so a gap or a repeat where two pieces
    // join would show.
    const auto& out = h.renderBlock (4 * 128);
    ASSERT_EQ (out.getNumSamples(), 512);
    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR (out.getSample (0, i), 0.25f, 1.0e-4f) << i;
    // Buses were not grown on the audio thread.
    EXPECT_EQ (h->deck2Buffer.getNumSamples(), 128);
}

// Calls prepareToPlay and getNextAudioBlock directly, so that it can pass in a buffer with a
// single channel.
TEST_F (EngineMix, MonoRegionUsesFirstChannelForBoth)
{
    const double rate = 48000.0;
    auto engine = std::make_unique<AudioEngine>();
    engine->prepareToPlay (256, rate);
    auto f = writeFile ("a.wav", makeDc (0.25f, 48000), rate);
    ASSERT_TRUE (engine->deck1Player.loadFile (f));
    engine->deck1Player.play();

    juce::AudioBuffer<float> mono (1, 256);
    for (int i = 0; i < 20; ++i)
    {
        // The same buffer is handed in each time, so the previous block is wiped first. Twenty
        // blocks are about 0.1 s, enough for the deck to settle at its level.
        mono.clear();
        engine->getNextAudioBlock (juce::AudioSourceChannelInfo (&mono, 0, 256));
    }
    EXPECT_NEAR (engine->outputLevelLeft.load(), 0.25f, 1.0e-4f);
    // Compared exactly, because both meters must come from the same channel.
    EXPECT_EQ (engine->outputLevelLeft.load(), engine->outputLevelRight.load());
}

TEST_F (EngineMix, CallbackNeitherAllocatesNorLocks)
{
    const double rate = 48000.0;
    EngineHarness h (rate, 256);
    startDeck (h, h->deck1Player, writeFile ("a.wav", vxm::test::makeSine (220.0, rate, 48000), rate));
    startDeck (h, h->deck2Player, writeFile ("b.wav", vxm::test::makeSine (330.0, rate, 48000), rate));

    // Every stage the engine has switched on.
    h->mainDelay.send1.store (true);
    h->mainDelay.send2.store (true);
    h->reverb.deck1SendOn.store (true);
    h->reverb.deck2SendOn.store (true);
    // The stop and spin flags are set directly, without the commands that normally raise them.
    h->stopActive[0].store (true);
    h->spinActive[1].store (true);
    h->cueDeck[0].store (true);
    h->cueMode.store (1);
    h->siren.gate.store (true);
    h->sirenReverbSend.store (0.5f);
    h->masterVolume.store (0.7f);

    h.render (1024); // let first-use work happen outside the guard

    vxm::test::RealtimeGuard guard;
    // The 80 guarded blocks end about halfway through the one-second files, so neither deck runs
    // out during the count.
    for (int i = 0; i < 64; ++i)
        h.renderBlock();
    // Changed while the guard is counting, so the switch between cue modes is covered as well as
    // the second mode itself.
    h->cueMode.store (2);
    for (int i = 0; i < 16; ++i)
        h.renderBlock();
    EXPECT_EQ (guard.allocations(), 0u) << "the audio callback allocated";
    EXPECT_EQ (guard.locks(), 0u) << "the audio callback took a mutex (JUCE's AudioTransportSource and "
                                     "BufferingAudioSource lock inside getNextAudioBlock)";
}
