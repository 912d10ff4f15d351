/*
 * Checks the deck rows of the registry by setting a row by its id, reading it back and looking at
 * what changed in the engine and the deck panel. One table of cases serves both decks and two
 * situations: with the panel present, and with it taken away, where other readings are expected.
 * Further tests cover the rows that address both decks at once, set directly and through a mapped
 * key. The fixture loads a track into each deck first.
 */
#include "main/registry/RegistryTestSupport.h"

#include <cmath>

using namespace vxm::test;

namespace
{
// One deck row set and read back: with the deck panel there (asynchronous
// rows read after a turn of the message loop), and with it taken away.
struct DeckCase
{
    const char* suffix;
    float x;
    // Expected reading after the set and one turn of the message loop. It is 0 for restart, next
    // and tape_stop although they are set to 1, because they are actions and hold no state.
    float reads;
    // Expected reading after the same set with the panel away. For trim it still follows x, while
    // vol reads 1.0 after being set to 0.3.
    float readsWithoutPanel;
    // What else must hold with the panel there.
    std::function<void (AudioEngine&, PlayerPanel&, int deck)> also;
};

// The order of the cases matters, because they run one after another on the same deck with no
// reset between them. An off case such as phaser at 0 has something to undo only because the on
// case ran before it. For phaser_rate, 0.5 gives 0.1 + 0.5 * 2.9 = 1.55; without the panel the
// reading is that of a rate of 0.2, about 0.034.
const std::vector<DeckCase>& deckCases()
{
    static const std::vector<DeckCase> cases {
        { "vol", 0.3f, 0.3f, 1.0f,
          [] (AudioEngine&, PlayerPanel& p, int) { EXPECT_NEAR (p.volumeSlider.getValue(), 0.3, 1.0e-6); } },
        { "trim", 1.0f, 1.0f, 1.0f,
          [] (AudioEngine& e, PlayerPanel& p, int d)
          {
              // Full travel is +12 dB, and 12 / 20 = 0.6 is the exponent, so the gain is about
              // 3.98. The next case shows that the middle is 0 dB, a gain of 1.
              EXPECT_NEAR (e.deckPlayer (d).trimGain.load(), std::pow (10.0f, 0.6f), 1.0e-3f);
              EXPECT_NEAR (p.trimKnob->slider.getValue(), 12.0, 1.0e-6);
              EXPECT_EQ (p.trimValueLabel.getText(), "+12.0 dB");
          } },
        { "trim", 0.5f, 0.5f, 0.5f,
          [] (AudioEngine& e, PlayerPanel&, int d) { EXPECT_FLOAT_EQ (e.deckPlayer (d).trimGain.load(), 1.0f); } },
        { "filter_on", 1.0f, 1.0f, 0.0f,
          [] (AudioEngine&, PlayerPanel& p, int) { EXPECT_TRUE (p.filterOnButton.getToggleState()); } },
        { "filter", 0.75f, 0.75f, 0.5f,
          [] (AudioEngine& e, PlayerPanel& p, int d)
          {
              // The knob runs from -1 to 1, so 0.75 becomes 2 * 0.75 - 1 = 0.5; the positive side
              // is the high-pass.
              EXPECT_NEAR (p.filterCutoffKnob->slider.getValue(), 0.5, 1.0e-6);
              EXPECT_TRUE (e.filterSweep[d].enabled.load()) << "the knob's handler ran: a high-pass half way";
              EXPECT_TRUE (e.filterSweep[d].highpass.load());
          } },
        { "filter_q", 1.0f, 1.0f, 1.0f,
          [] (AudioEngine& e, PlayerPanel& p, int d)
          {
              EXPECT_FLOAT_EQ (e.filterSweep[d].targetQ.load(), 10.0f);
              EXPECT_NEAR (p.filterResonanceKnob->slider.getValue(), 10.0, 1.0e-6);
          } },
        { "filter_step", 1.0f, 1.0f, 0.0f,
          [] (AudioEngine&, PlayerPanel& p, int) { EXPECT_TRUE (p.filterStepButton.getToggleState()); } },
        { "filter_lp", 1.0f, 1.0f, 0.0f, nullptr },
        { "filter_hp", 1.0f, 1.0f, 0.0f,
          [] (AudioEngine&, PlayerPanel& p, int)
          {
              // Relies on the filter_lp case just before, which switched LP on.
              EXPECT_FALSE (p.filterLowPassButton.getToggleState()) << "the HP lock's own handler let LP go";
          } },
        { "filter_hp", 0.0f, 0.0f, 0.0f, nullptr },
        { "delay_send", 0.4f, 0.4f, 0.4f,
          [] (AudioEngine&, PlayerPanel& p, int) { EXPECT_NEAR (p.delaySendKnob->slider.getValue(), 0.4, 1.0e-6); } },
        { "reverb_send", 0.6f, 0.6f, 0.6f,
          [] (AudioEngine&, PlayerPanel& p, int) { EXPECT_NEAR (p.reverbSendKnob->slider.getValue(), 0.6, 1.0e-6); } },
        { "delay_on", 1.0f, 1.0f, 1.0f,
          [] (AudioEngine&, PlayerPanel& p, int) { EXPECT_TRUE (p.delaySendButton.getToggleState()); } },
        { "reverb_on", 1.0f, 1.0f, 1.0f,
          [] (AudioEngine&, PlayerPanel& p, int) { EXPECT_TRUE (p.reverbSendButton.getToggleState()); } },
        { "phaser_rate", 0.5f, 0.5f, (0.2f - 0.1f) / 2.9f,
          [] (AudioEngine& e, PlayerPanel&, int d) { EXPECT_NEAR (e.phaser[d].rate.load(), 1.55f, 1.0e-5f); } },
        { "phaser", 1.0f, 1.0f, 1.0f,
          [] (AudioEngine&, PlayerPanel& p, int) { EXPECT_TRUE (p.phaserButton.getToggleState()); } },
        { "phaser", 0.0f, 0.0f, 0.0f,
          [] (AudioEngine&, PlayerPanel& p, int)
          {
              EXPECT_FALSE (p.phaserButton.getToggleState());
              EXPECT_TRUE ((bool) p.phaserRateKnob->slider.getProperties()["ringDimmed"]) << "the rate knob dims";
              EXPECT_NEAR (p.phaserRateKnob->slider.getValue(), 1.55, 1.0e-5) << "without moving";
          } },
        { "pitch", 0.0f, 0.0f, 0.5f,
          [] (AudioEngine& e, PlayerPanel& p, int d)
          {
              // The slider and the player use opposite signs: the bottom of the travel shows -18
              // and gives the player +18.
              EXPECT_NEAR (p.pitchSlider.getValue(), -18.0, 1.0e-6);
              EXPECT_FLOAT_EQ (e.deckPlayer (d).pitchPercent.load(), 18.0f);
          } },
        { "cue", 1.0f, 1.0f, 0.0f,
          [] (AudioEngine& e, PlayerPanel&, int d) { EXPECT_TRUE (e.cueDeck[d].load()); } },
        { "cue", 0.0f, 0.0f, 0.0f,
          [] (AudioEngine& e, PlayerPanel&, int d) { EXPECT_FALSE (e.cueDeck[d].load()); } },
        { "dub", 1.0f, 1.0f, 0.0f,
          [] (AudioEngine&, PlayerPanel& p, int) { EXPECT_TRUE (p.intensityTimeMode) << "the delay knob edits the time"; } },
        { "dub", 0.0f, 0.0f, 0.0f,
          [] (AudioEngine&, PlayerPanel& p, int) { EXPECT_FALSE (p.intensityTimeMode); } },
        { "throw", 1.0f, 1.0f, 0.0f, nullptr },
        { "throw", 0.0f, 0.0f, 0.0f, nullptr },
        { "phase", 1.0f, 1.0f, 0.0f,
          [] (AudioEngine& e, PlayerPanel& p, int d)
          {
              // The phaser case before this left the button off, so the hold alone lights it, and
              // the release in the next case must put it out again.
              EXPECT_TRUE (p.phaserButton.getToggleState()) << "PHASER shows on for the hold";
              EXPECT_TRUE (e.phaser[d].hold.load());
          } },
        { "phase", 0.0f, 0.0f, 0.0f,
          [] (AudioEngine& e, PlayerPanel& p, int d)
          {
              EXPECT_FALSE (p.phaserButton.getToggleState()) << "back to what it showed before";
              EXPECT_FALSE (e.phaser[d].hold.load());
          } },
        { "rewind", 1.0f, 1.0f, 0.0f,
          [] (AudioEngine&, PlayerPanel& p, int) { EXPECT_TRUE (p.rewindButton.getToggleState()); } },
        { "restart", 1.0f, 0.0f, 0.0f, nullptr },
        { "next", 1.0f, 0.0f, 0.0f, nullptr },
        { "loop", 1.0f, 1.0f, 1.0f,
          [] (AudioEngine& e, PlayerPanel&, int d) { EXPECT_TRUE (e.deckPlayer (d).looping.load()); } },
        { "playstop", 0.0f, 0.0f, 0.0f, nullptr },
        { "tape_stop", 1.0f, 0.0f, 0.0f,
          [] (AudioEngine& e, PlayerPanel&, int d) { EXPECT_TRUE (e.tapeStopPending[d].load()) << "a stop was armed"; } },
    };
    return cases;
}

class RegistryDecks : public RegistryFixture
{
protected:
    RegistryDecks()
    {
        for (int d = 0; d < 2; ++d)
            loadNow (d, "deck" + juce::String (d + 1) + ".wav");
    }

    // Deck indexes count from 0 and ids from 1, so id (0, "vol") gives "d1_vol".
    static juce::String id (int deck, const char* suffix) { return juce::String (deck == 0 ? "d1_" : "d2_") + suffix; }
};
} // namespace

TEST_F (RegistryDecks, EveryRowSetsAndReadsBackThroughTheDeck)
{
    for (int d = 0; d < 2; ++d)
        for (const auto& c : deckCases())
        {
            SCOPED_TRACE (id (d, c.suffix) + " at " + juce::String (c.x));
            set (id (d, c.suffix), c.x);
            // Some rows finish their work through the message loop, so a reading taken before this
            // turn could still be the old one.
            turn();
            EXPECT_NEAR (get (id (d, c.suffix)), c.reads, 1.0e-4f);
            // Cases built with nullptr hold an empty function, and calling one would throw.
            if (c.also)
                c.also (engine(), deck (d), d);
        }
}

TEST_F (RegistryDecks, WithoutItsPanelEachRowStoresWhatItStoresAndReadsItsFallback)
{
    for (int d = 0; d < 2; ++d)
    {
        // Taken before the panel goes away, as the vol case sets 0.3 in the meantime and the
        // slider must not follow.
        const double volumeShown = deck (d).volumeSlider.getValue();
        {
            // The inner block ends the absence, so the panel is back before the checks below look
            // at its controls.
            RegistryPanelAbsence absent (*main, d == 0 ? RegistryPanelAbsence::deck1 : RegistryPanelAbsence::deck2);
            for (const auto& c : deckCases())
            {
                SCOPED_TRACE (id (d, c.suffix) + " at " + juce::String (c.x));
                set (id (d, c.suffix), c.x);
                // Read at once, without a turn, because no panel has to catch up.
                EXPECT_NEAR (get (id (d, c.suffix)), c.readsWithoutPanel, 1.0e-4f);
            }
        }
        // Nothing reached the panel that was away.
        turn();
        EXPECT_FALSE (deck (d).filterOnButton.getToggleState());
        EXPECT_EQ (deck (d).volumeSlider.getValue(), volumeShown);
        EXPECT_FALSE (deck (d).rewindButton.getToggleState());
    }
}

// The levels show that a set reaches both decks while a get asks deck 1 alone: with deck 2 moved
// to 0.8, both_vol still reads 0.3.
TEST_F (RegistryDecks, BothDeckRowsDriveDeckOneThenDeckTwoAndReadDeckOne)
{
    set ("both_vol", 0.3f);
    turn();
    EXPECT_NEAR (engine().deck1Player.volume.load(), 0.3f, 1.0e-6f);
    EXPECT_NEAR (engine().deck2Player.volume.load(), 0.3f, 1.0e-6f);

    set ("d2_vol", 0.8f);
    turn();
    EXPECT_NEAR (get ("both_vol"), 0.3f, 1.0e-6f) << "deck 1 only";

    // Deck 1's CUE goes on and deck 2's off; then deck 2's on and deck 1's off.
    set ("both_cue", 1.0f);
    EXPECT_FALSE (engine().cueDeck[0].load());
    EXPECT_TRUE (engine().cueDeck[1].load());
    EXPECT_TRUE (deck (1).cueButton.getToggleState());
    EXPECT_FALSE (deck (0).cueButton.getToggleState());
    // Reads 0 right after being set to 1, since switching on deck 2's CUE took deck 1's away.
    EXPECT_EQ (get ("both_cue"), 0.0f);
}

// The key toggles from what both_playstop reads, which is deck 1's state, and writes the opposite
// to both decks. Two decks in different states therefore end up the same. Calling timerCallback by
// hand once with the key down and once with it up makes one press without waiting for the timer.
TEST_F (RegistryDecks, ABothDecksKeyReadsDeckOneAndSetsBoth)
{
    auto& keys = mapper();
    bool down = false;
    keys.environment.isKeyDown = [&down] (int code) { return down && code == 'b'; };
    keys.environment.isForeground = [] { return true; };
    keys.environment.isTextFieldFocused = [] { return false; };
    keys.keyMappings = { { 'b', "both_playstop" } };
    const auto tap = [&]
    {
        down = true;
        keys.timerCallback();
        down = false;
        keys.timerCallback();
    };

    // Deck 1 plays, deck 2 does not: the key reads on and sets both off.
    engine().exclusivePlay.store (false);
    // With vinyl stops on, the decks would still be slowing down when the 0.1 s rendered below is
    // over.
    main->vinylStopMode = false;
    set ("d1_playstop", 1.0f);
    tap();
    // The stop is carried out in the audio callback, so some audio has to be rendered before the
    // players can report it.
    renderPeak (0.1);
    EXPECT_FALSE (engine().deck1Player.isPlaying());
    EXPECT_FALSE (engine().deck2Player.isPlaying());

    // Deck 1 stopped, deck 2 playing: the key sets both on.
    set ("d2_playstop", 1.0f);
    // Deck 1 reads off, so the key sends on to both; for deck 2, already playing, that changes
    // nothing.
    tap();
    renderPeak (0.1);
    EXPECT_TRUE (engine().deck1Player.isPlaying());
    EXPECT_TRUE (engine().deck2Player.isPlaying());
}
