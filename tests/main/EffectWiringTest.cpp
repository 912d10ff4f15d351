#include "panels/deck/DeckTestSupport.h"
#include "panels/siren/SirenTables.h"
#include "support/RealtimeRender.h"
#include "support/UiTestSupport.h"

#include <chrono>
#include <thread>

#include <cmath>
#include <vector>

using namespace vxm::test;

namespace
{
// The main component's decks wired to its engine and delay and siren panels.
class EffectWiring : public MainFixture
{
protected:
    DelayProcessor& delay() { return engine().mainDelay; }
    DelayPanel& delayPanel() { return *main->getDelayPanel(); }
    SirenPanel& sirenPanel() { return *main->getSirenPanel(); }

    static void turn (KnobComponent& knob, double value) { knob.slider.setValue (value, juce::sendNotificationSync); }

    // The siren sound the synth holds now, as far as a factory row sets it.
    std::vector<float> sirenSound()
    {
        auto& s = engine().siren;
        return { s.pitch.load(), s.modRate.load(), s.modDepth.load(), s.tone.load(), s.porta.load(),
                 (float) s.mode.load(), (float) s.wave.load(), (float) s.modDestFlags.load() };
    }

    // How much each echo of a small impulse keeps of the one before, as the
    // main delay runs now (its line emptied first): the geometric mean over
    // the first four echoes, each measured around its own repeat.
    double decayPerEcho()
    {
        using Block = juce::dsp::AudioBlock<float>;
        auto& d = delay();
        d.prepare (rate);
        const int period = (int) std::lround (d.delayMs.load() * 0.001 * rate);
        constexpr int echoes = 4;
        const int total = period * echoes + period / 2;
        juce::AudioBuffer<float> out (2, total), in (2, block);
        out.clear();
        for (int done = 0; done < total; done += block)
        {
            const int n = juce::jmin (block, total - done);
            in.clear();
            if (done == 0)
                for (int ch = 0; ch < 2; ++ch)
                    in.setSample (ch, 0, 0.25f);
            d.processInput (Block (in).getSubBlock (0, (size_t) n), false, 1.0f);
            d.process (Block (out).getSubBlock ((size_t) done, (size_t) n));
        }
        const auto level = [&] (int k) { return (double) out.getRMSLevel (0, k * period - period / 2, period); };
        return std::cbrt (level (echoes) / level (1));
    }

    // The feedback as the delay panel's closed row says it, "31%".
    juce::String feedbackInRow()
    {
        return delayPanel().summaryText().fromFirstOccurrenceOf ("FB ", false, false).upToFirstOccurrenceOf ("%", true,
                                                                                                               false);
    }

    void renderBlocks (int n)
    {
        juce::AudioBuffer<float> out (2, block);
        for (int i = 0; i < n; ++i)
        {
            out.clear();
            engine().getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, block));
        }
    }
};

// Counts the runs of a std::function member while keeping what it did.
template <typename... Args>
void countCalls (std::function<void (Args...)>& member, int& count)
{
    auto inner = member;
    member = [inner, &count] (Args... args)
    {
        ++count;
        if (inner)
            inner (args...);
    };
}

// The main component's engine, rendered a block at a time for the guard.
struct MainRender
{
    AudioEngine& engine;
    juce::AudioBuffer<float> out { 2, 256 };

    const juce::AudioBuffer<float>& renderBlock()
    {
        out.clear();
        engine.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, out.getNumSamples()));
        return out;
    }
};
} // namespace

//==============================================================================
// KILL, INF, phaser, rewind and meters

TEST_F (EffectWiring, KillOnEitherDeckActsOnTheSameBands)
{
    auto& kill = engine().crossover.bandKill;
    kill[1].store (true);   // BASS, killed elsewhere, is not KILL's

    pressOn (deck (1).killButton);
    EXPECT_TRUE (kill[2].load() && kill[3].load());
    deck (0).onKill (false);
    EXPECT_FALSE (kill[2].load() || kill[3].load());
    pressOn (deck (0).killButton);
    EXPECT_TRUE (kill[2].load() && kill[3].load());
    deck (1).onKill (false);
    EXPECT_FALSE (kill[2].load() || kill[3].load());
    EXPECT_TRUE (kill[1].load());
    EXPECT_FALSE (kill[0].load());
}

TEST_F (EffectWiring, InfiniteHoldGlidesInQuicklyAndOutSlowly)
{
    auto& d = delay();
    // Off when already off leaves the glide alone.
    d.feedbackGlide.store (0.7f);
    deck (0).onInfinite (false);
    EXPECT_FLOAT_EQ (d.feedbackGlide.load(), 0.7f);
    EXPECT_FALSE (d.hold.load());

    pressOn (deck (1).infiniteButton);
    EXPECT_TRUE (d.hold.load());
    EXPECT_FLOAT_EQ (d.feedbackGlide.load(), 0.05f);
    deck (0).onInfinite (false);
    EXPECT_FALSE (d.hold.load());
    EXPECT_FLOAT_EQ (d.feedbackGlide.load(), 2.2f);
}

TEST_F (EffectWiring, PhaserOfEachDeckWithItsRateHeldToRange)
{
    struct Row { int deck; float rate; float stored; };
    for (const auto& r : { Row { 0, 5.0f, 3.0f }, Row { 0, 0.05f, 0.1f }, Row { 1, 1.7f, 1.7f }, Row { 1, 3.0f, 3.0f } })
    {
        SCOPED_TRACE (juce::String (r.rate));
        deck (r.deck).onPhaserRate (r.rate);
        EXPECT_FLOAT_EQ (engine().phaser[r.deck].rate.load(), r.stored);
    }
    // Not a number changes nothing.
    deck (1).onPhaserRate (std::nanf (""));
    EXPECT_FLOAT_EQ (engine().phaser[1].rate.load(), 3.0f);

    pressOn (deck (1).phaserButton);
    EXPECT_TRUE (engine().phaser[1].on.load());
    EXPECT_FALSE (engine().phaser[0].on.load());
    deck (0).onPhaserHold (true);
    EXPECT_TRUE (engine().phaser[0].hold.load());
    EXPECT_FALSE (engine().phaser[1].hold.load());
    deck (0).onPhaserHold (false);
    EXPECT_FALSE (engine().phaser[0].hold.load());
}

TEST_F (EffectWiring, RewindHoldsTheDeckAndSpinsBackOnce)
{
    deck (1).onRewindStart();
    EXPECT_TRUE (engine().spinActive[1].load());
    EXPECT_TRUE (engine().deckPlayer (1).spinHold.load());
    EXPECT_FALSE (engine().spinActive[0].load());
    renderBlocks (1);
    EXPECT_EQ (engine().spinRewind[1].state.load(), 1);

    // A second press without a release: the flags again, the spin-back still one.
    engine().deckPlayer (1).spinHold.store (false);
    deck (1).onRewindStart();
    EXPECT_TRUE (engine().deckPlayer (1).spinHold.load());
    EXPECT_EQ (engine().spinRewind[1].state.load(), 1);

    deck (1).onRewindStop();
    EXPECT_TRUE (engine().spinRewind[1].released.load());
}

TEST_F (EffectWiring, DeckMetersReadTheirDecksLevels)
{
    engine().deckLevelLeft[0].store (0.1f);
    engine().deckLevelRight[0].store (0.2f);
    engine().deckLevelLeft[1].store (0.3f);
    engine().deckLevelRight[1].store (0.4f);
    EXPECT_FLOAT_EQ (deck (0).getDeckLevelLeft(), 0.1f);
    EXPECT_FLOAT_EQ (deck (0).getDeckLevelRight(), 0.2f);
    EXPECT_FLOAT_EQ (deck (1).getDeckLevelLeft(), 0.3f);
    EXPECT_FLOAT_EQ (deck (1).getDeckLevelRight(), 0.4f);
}

//==============================================================================
// The main delay's three views

TEST_F (EffectWiring, DelayTimeMirrorsShowWhatTheDelayTook)
{
    struct Row
    {
        const char* name;
        float reported;
        float delayMs;      // what the delay takes
        bool otherInTime;   // deck 2's knob in TIME mode
        double otherKnob;   // what deck 2's knob then shows
    };
    // A reported 2500 ms gives the delay 2000 ms and every view 2000.
    const Row rows[] = {
        { "500 ms, deck 2 in TIME", 500.0f, 500.0f, true, 500.0 },
        { "2500 ms is held to 2000 and shown so", 2500.0f, 2000.0f, true, 2000.0 },
        { "700 ms, deck 2 in FEEDBACK shows the feedback", 700.0f, 700.0f, false, 0.31 },
    };
    deck (0).setIntensityKnobMode (true);
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        deck (1).setIntensityKnobMode (r.otherInTime);
        if (! r.otherInTime)
            deck (1).intensityKnob->slider.setValue (0.5, juce::dontSendNotification);
        deck (0).onDelayTimeChanged (r.reported);
        EXPECT_FLOAT_EQ (delay().delayMs.load(), r.delayMs);
        EXPECT_DOUBLE_EQ (deck (1).intensityKnob->slider.getValue(), r.otherKnob);
        // The delay panel's TIME knob has its own, shorter travel.
        EXPECT_DOUBLE_EQ (delayPanel().timeKnob->slider.getValue(),
                          juce::jmin ((double) r.delayMs, delayPanel().timeKnob->slider.getMaximum()));
    }
    deck (1).setIntensityKnobMode (false);

    // Through deck 1's own knob, with no report back.
    int panelReports = 0, otherReports = 0;
    countCalls (delayPanel().onFeedbackChanged, panelReports);
    countCalls (deck (1).onDelayTimeChanged, otherReports);
    deck (1).setIntensityKnobMode (true);
    turn (*deck (0).intensityKnob, 640.0);
    EXPECT_FLOAT_EQ (delay().delayMs.load(), 640.0f);
    EXPECT_DOUBLE_EQ (deck (1).intensityKnob->slider.getValue(), 640.0);
    EXPECT_DOUBLE_EQ (delayPanel().timeKnob->slider.getValue(), 640.0);
    EXPECT_TRUE (delayPanel().timeKnob->valueLabel.getText().startsWith ("640"));
    EXPECT_EQ (panelReports, 0);
    EXPECT_EQ (otherReports, 0);

    // In SYNC the delay panel's TIME knob keeps its note division.
    delayPanel().setTimeSyncMode (true);
    const double division = delayPanel().timeKnob->slider.getValue();
    deck (0).onDelayTimeChanged (900.0f);
    EXPECT_DOUBLE_EQ (delayPanel().timeKnob->slider.getValue(), division);
    delayPanel().setTimeSyncMode (false);
}

TEST_F (EffectWiring, FeedbackMirrorsDoNotEcho)
{
    int panelReports = 0, deckReports[2] { 0, 0 };
    countCalls (delayPanel().onFeedbackChanged, panelReports);
    countCalls (deck (0).onDelayFeedbackChanged, deckReports[0]);
    countCalls (deck (1).onDelayFeedbackChanged, deckReports[1]);

    // The delay panel's FEEDBACK at 0.9 reaches both decks in FEEDBACK mode.
    turn (*delayPanel().feedbackKnob, 0.9);
    EXPECT_FLOAT_EQ (delay().feedback.load(), 0.9f);
    for (int d = 0; d < 2; ++d)
    {
        EXPECT_DOUBLE_EQ (deck (d).intensityKnob->slider.getValue(), 0.9);
        EXPECT_EQ (deck (d).intensityKnob->valueLabel.getText(), "90%");
    }
    // The panel's own knob still reads what was turned, not the float the delay holds.
    EXPECT_DOUBLE_EQ (delayPanel().feedbackKnob->slider.getValue(), 0.9);
    EXPECT_EQ (delayPanel().feedbackKnob->valueLabel.getText(), "90%");
    EXPECT_EQ (panelReports, 1);
    EXPECT_EQ (deckReports[0] + deckReports[1], 0);

    // A deck in TIME mode keeps its knob.
    deck (1).setIntensityKnobMode (true);
    const double time = deck (1).intensityKnob->slider.getValue();
    turn (*delayPanel().feedbackKnob, 0.4);
    EXPECT_DOUBLE_EQ (deck (0).intensityKnob->slider.getValue(), 0.4);
    EXPECT_DOUBLE_EQ (deck (1).intensityKnob->slider.getValue(), time);
    deck (1).setIntensityKnobMode (false);

    // A deck's feedback reaches the other deck and the delay panel, once.
    panelReports = 0;
    turn (*deck (1).intensityKnob, 0.75);
    EXPECT_FLOAT_EQ (delay().feedback.load(), 0.75f);
    EXPECT_DOUBLE_EQ (deck (0).intensityKnob->slider.getValue(), 0.75);
    EXPECT_DOUBLE_EQ (delayPanel().feedbackKnob->slider.getValue(), 0.75);
    EXPECT_EQ (deckReports[1], 1);
    EXPECT_EQ (deckReports[0], 0);
    EXPECT_EQ (panelReports, 0);
}

// Both decks' delay knobs show the feedback that runs whatever set it last, so
// touching one by the smallest step never changes how fast the echoes die.
TEST_F (EffectWiring, DeckFeedbackKnobsShowTheFeedbackInForce)
{
    const auto session = folder.file ("feedback.vxm");
    const auto midi = [this] (const char* id, float x) { main->getMidiMapper().params.at (id).setter (x); };
    struct Row
    {
        const char* name;
        std::function<void()> event;
        float feedback;   // what the delay then runs
    };
    const Row rows[] = {
        { "start-up", [] {}, 0.31f },
        { "factory preset SLAPBACK", [this] { delayPanel().loadFactoryPreset (0); }, 0.18f },
        { "factory preset ROCKERS 1/4 reads 58, not 57", [this] { delayPanel().loadFactoryPreset (7); }, 0.58f },
        { "preset stepped by MIDI", [midi] { midi ("delay_preset_next", 1.0f); }, 0.95f },
        { "MIDI feedback at 0.6 of its travel", [midi] { midi ("delay_feedback", 0.6f); }, 0.69f },
        { "delay panel INIT", [this] { delayPanel().resetToInit(); }, 0.31f },
        { "session load",
          [this, session]
          {
              turn (*delayPanel().feedbackKnob, 0.53);
              ASSERT_EQ (main->saveSessionToFile (session), "");
              delay().setFeedback (1.1f);
              ASSERT_TRUE (main->loadSessionFromFile (session));
          },
          0.53f },
        { "reset to defaults", [this] { delay().setFeedback (1.1f); main->resetToDefaults(); }, 0.31f },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        r.event();
        ASSERT_FLOAT_EQ (delay().feedback.load(), r.feedback);
        const auto percent = juce::String ((int) std::lround (r.feedback * 100.0f)) + "%";
        EXPECT_EQ (feedbackInRow(), percent);
        EXPECT_EQ (delayPanel().feedbackKnob->valueLabel.getText(), percent);
        for (int d = 0; d < 2; ++d)
        {
            SCOPED_TRACE (d);
            // Deck 1's touch below has moved deck 2's knob with the delay.
            auto& knob = *deck (d).intensityKnob;
            EXPECT_NEAR (knob.slider.getValue(), delay().feedback.load(), 0.0005);
            EXPECT_EQ (knob.valueLabel.getText(), feedbackInRow());

            // The smallest touch (a thousandth, one step in FEEDBACK) keeps
            // the echoes' decay where it was.
            const double before = decayPerEcho();
            turn (knob, knob.slider.getValue() + 0.001);
            const double after = decayPerEcho();
            EXPECT_NEAR (after / before, 1.0, 0.03) << "decay per echo " << before << " -> " << after;
        }
    }

    // While DUB IT holds deck 1's knob on the time, a preset's time shows
    // there and its feedback on deck 2.
    deck (0).setIntensityKnobMode (true);
    delayPanel().loadFactoryPreset (4);   // DUB THROW: 440 ms, 90 %
    EXPECT_DOUBLE_EQ (deck (0).intensityKnob->slider.getValue(), 440.0);
    EXPECT_EQ (deck (0).intensityKnob->valueLabel.getText(), "440 ms");
    EXPECT_EQ (deck (1).intensityKnob->valueLabel.getText(), "90%");
    deck (0).setIntensityKnobMode (false);
}

TEST_F (EffectWiring, EchoBandsAgreeBetweenDecksAndDelayPanel)
{
    int panelReports = 0, deckReports = 0;
    countCalls (delayPanel().onBandsChanged, panelReports);
    countCalls (deck (0).onEchoBandsChanged, deckReports);
    countCalls (deck (1).onEchoBandsChanged, deckReports);

    // Deck 1's MID off: the delay panel's MID goes dark without being told.
    ASSERT_TRUE (delayPanel().bandMidButton.getToggleState());
    pressOn (deck (0).echoMidButton);
    EXPECT_FALSE (delay().bandMid.load());
    EXPECT_FALSE (delayPanel().bandMidButton.getToggleState());
    EXPECT_EQ (deckReports, 1);
    EXPECT_EQ (panelReports, 0);

    // The delay panel's MID on lights MID on both decks, without their reports.
    pressOn (delayPanel().bandMidButton);
    EXPECT_TRUE (delay().bandMid.load());
    EXPECT_TRUE (deck (0).echoMidButton.getToggleState());
    EXPECT_TRUE (deck (1).echoMidButton.getToggleState());
    EXPECT_EQ (panelReports, 1);
    EXPECT_EQ (deckReports, 1);

    pressOn (delayPanel().bandLowButton);
    EXPECT_TRUE (deck (0).echoLowButton.getToggleState() && deck (1).echoLowButton.getToggleState());
    pressOn (deck (1).echoHighButton);
    EXPECT_FALSE (delayPanel().bandTopButton.getToggleState());
    EXPECT_FALSE (delay().bandTop.load());
}

//==============================================================================
// Siren slots

TEST_F (EffectWiring, UnassignedSlotsPlayFactoryRowsAndRestartTheVoice)
{
    auto& siren = engine().siren;
    auto& slots = sirenPanel().slots;
    for (auto& s : slots)
        s.assigned = false;

    const auto pressSlot = [this] (int deckIndex, juce::Button& slotButton)
    {
        auto& panel = deck (deckIndex);
        const auto e = mouseAt (slotButton, { 4.0f, 4.0f });
        panel.mouseDown (e);
    };
    const auto releaseSlot = [this] (int deckIndex, juce::Button& slotButton)
    {
        auto& panel = deck (deckIndex);
        panel.mouseUp (mouseAt (slotButton, { 4.0f, 4.0f }));
    };

    // Each row as the siren panel applies it.
    sirenPanel().applyFactoryPreset (1);
    const auto row1 = sirenSound();
    sirenPanel().applyFactoryPreset (2);
    const auto row2 = sirenSound();
    ASSERT_NE (row1, row2);
    sirenPanel().applyFactoryPreset (0);

    struct Row { int deck; int slot; std::vector<float> sound; };
    const Row rows[] = { { 0, 0, row1 }, { 1, 2, row2 }, { 0, 1, row2 }, { 1, 3, row2 } };
    for (const auto& r : rows)
    {
        SCOPED_TRACE ("S" + juce::String (r.slot + 1));
        siren.gate.store (false);
        renderBlocks (1);
        siren.retrigger.store (false);
        pressSlot (r.deck, *deck (r.deck).sirenSlotButtons()[(size_t) r.slot]);
        EXPECT_EQ (sirenSound(), r.sound);
        EXPECT_TRUE (siren.gate.load());
        // The voice starts afresh at the audio thread's next block.
        renderBlocks (1);
        EXPECT_TRUE (siren.retrigger.load());
        // Any slot's release silences the siren, whoever started it.
        releaseSlot (1 - r.deck, *deck (1 - r.deck).sirenSlotButtons()[1]);
        EXPECT_FALSE (siren.gate.load());
    }
}

TEST_F (EffectWiring, RestartSirenLeavesTheRenderStateToTheAudioThread)
{
    auto& siren = engine().siren;
    // The VX 2 voice leaves the retrigger flag up for the panel to see.
    siren.engine.store (DubSirenSynth::engineVx2);
    main->restartSiren();
    renderBlocks (20);
    ASSERT_TRUE (siren.gate.load());
    const float envelope = siren.envelope;
    ASSERT_GT (envelope, 0.0f);
    siren.retrigger.store (false);

    // While it sounds: nothing of the voice changes until the next block.
    main->restartSiren();
    EXPECT_EQ (siren.envelope, envelope);
    EXPECT_TRUE (siren.gate.load());
    renderBlocks (1);
    EXPECT_TRUE (siren.retrigger.load());
    siren.gate.store (false);
}

TEST_F (EffectWiring, StoredSlotFlashesOnBothDecksAndRecallsWithoutRewriting)
{
    auto& siren = engine().siren;
    // The deck's SET menu answered "SET S3".
    std::function<void (int)> answer;
    deck (1).showSlotMenu = [&] (const juce::PopupMenu&, juce::Component&, std::function<void (int)> chosen)
    {
        answer = std::move (chosen);
    };
    const auto before = juce::Time::getMillisecondCounter();
    pressOn (deck (1).sirenSlot3Button, true);
    ASSERT_TRUE (answer != nullptr);
    answer (1);
    const auto after = juce::Time::getMillisecondCounter();
    EXPECT_TRUE (sirenPanel().slots[2].assigned);
    for (int d = 0; d < 2; ++d)
    {
        SCOPED_TRACE (d);
        EXPECT_EQ (deck (d).slotFlashIndex, 2);
        EXPECT_GE (deck (d).slotFlashUntilMs, before + 1100);
        EXPECT_LE (deck (d).slotFlashUntilMs, after + 1100);
    }

    // Stored in the siren panel itself: the decks flash too; other slots do nothing.
    deck (0).slotFlashIndex = -1;
    sirenPanel().storeSlot (0);
    EXPECT_EQ (deck (0).slotFlashIndex, 0);
    EXPECT_EQ (deck (1).slotFlashIndex, 0);
    sirenPanel().onSlotAssigned (4);
    sirenPanel().onSlotAssigned (-1);
    EXPECT_EQ (deck (0).slotFlashIndex, 0);

    // An assigned slot: the first press recalls it, the second only restarts.
    const auto pressS3 = [this]
    {
        deck (0).mouseDown (mouseAt (deck (0).sirenSlot3Button, { 4.0f, 4.0f }));
    };
    sirenPanel().applyFactoryPreset (5);
    pressS3();
    const auto stored = sirenSound();
    siren.tone.store (0.123f);
    siren.gate.store (false);
    pressS3();
    EXPECT_FLOAT_EQ (siren.tone.load(), 0.123f);
    EXPECT_TRUE (siren.gate.load());
    siren.tone.store (stored[3]);
    siren.gate.store (false);
}

// A slot played from either deck, by MIDI or from the compact player's menu
// puts its sound in force: the preset box names the first factory row the
// voice then holds exactly, or nothing, as after a session load.
TEST_F (EffectWiring, SlotsNameTheSoundTheyPutInForce)
{
    auto& siren = sirenPanel();
    // S1 set to BELLS THREE from deck 2's SET menu.
    siren.loadTransistorPreset (vxm::siren::findTransistorPreset ("BELLS THREE", 3));
    std::function<void (int)> answer;
    deck (1).showSlotMenu = [&] (const juce::PopupMenu&, juce::Component&, std::function<void (int)> chosen)
    {
        answer = std::move (chosen);
    };
    pressOn (deck (1).sirenSlot1Button, true);
    ASSERT_TRUE (answer != nullptr);
    answer (1);
    // S4 set to BELLS THREE with its pitch moved: no row any more.
    engine().siren.transistorPitch.store (333.0f);
    siren.storeSlot (3);

    const auto pressSlot = [this] (int d, int slot)
    {
        deck (d).mouseDown (mouseAt (*deck (d).sirenSlotButtons()[(size_t) slot], { 4.0f, 4.0f }));
    };
    struct Row
    {
        const char* name;
        std::function<void()> play;
        const char* shown;
    };
    // Each slot differs from the one played before, so each is recalled.
    const Row rows[] = {
        { "deck 1's S1", [&] { pressSlot (0, 0); }, "BELLS THREE" },
        { "deck 2's S3, the start-up VX 2 ALARM", [&] { pressSlot (1, 2); }, "ALARM" },
        { "deck 2's S1", [&] { pressSlot (1, 0); }, "BELLS THREE" },
        { "deck 1's S2, the start-up BELLS ONE", [&] { pressSlot (0, 1); }, "BELLS ONE" },
        { "the compact player's S1 (recalled with force)", [&] { siren.recallSlot (0, true); }, "BELLS THREE" },
        { "MIDI's S4, a sound that is no row", [this] { main->getMidiMapper().params.at ("siren_slot4").setter (1.0f); },
          "" },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        // The box stepped back to CLASSIC WAIL first.
        siren.loadTransistorPreset (0);
        ASSERT_EQ (siren.presetButton.getButtonText(), "CLASSIC WAIL");
        r.play();
        EXPECT_EQ (siren.presetButton.getButtonText(), r.shown);
        engine().siren.gate.store (false);
    }
    // The arrows step on from the row in force.
    siren.recallSlot (0, true);
    siren.nextPresetButton.onClick();
    EXPECT_EQ (siren.presetButton.getButtonText(), vxm::siren::transistorPresets[4].name);
}

//==============================================================================
// Pads

TEST_F (EffectWiring, PadPlayStartsOnlyLoadedPads)
{
    auto& pads = engine().samplePlayer;
    deck (0).onPadPlay (5);
    EXPECT_FALSE (pads.pads[5].playing.load());
    EXPECT_FALSE (pads.pads[5].startRequest.load());
    deck (1).onPadPlay (8);
    deck (1).onPadPlay (-1);
    EXPECT_FALSE (pads.anyPlaying());

    ASSERT_TRUE (pads.loadFile (5, tone ("pad.wav", 330.0, 0.5)));
    deck (1).onPadPlay (5);
    EXPECT_TRUE (pads.pads[5].playing.load());
    renderBlocks (8);
    EXPECT_GT (pads.pads[5].position.load(), 0);
    // A second play restarts it from the beginning.
    const auto playedBefore = pads.pads[5].position.load();
    deck (0).onPadPlay (5);
    renderBlocks (1);
    EXPECT_LT (pads.pads[5].position.load(), playedBefore);
}

TEST_F (EffectWiring, PadBusVolumeAndDelaySend)
{
    auto& e = engine();
    turn (*deck (0).padVolumeKnob, 0.3);
    EXPECT_FLOAT_EQ (e.samplePlayer.volume.load(), 0.3f);
    deck (1).onPadMasterVolume (1.7f);
    EXPECT_FLOAT_EQ (e.samplePlayer.volume.load(), 1.0f);

    turn (*deck (1).padDelaySendKnob, 0.7);
    EXPECT_FLOAT_EQ (e.padDelaySend.load(), 0.7f);

    // The toggle: nothing when off, the deck's own knob when on.
    struct Row { int deck; bool on; float expected; };
    for (const auto& r : { Row { 1, false, 0.0f }, Row { 1, true, 0.7f }, Row { 0, true, 0.5f }, Row { 0, false, 0.0f } })
    {
        SCOPED_TRACE (juce::String (r.deck) + (r.on ? " on" : " off"));
        if (deck (r.deck).padDelaySendButton.getToggleState() == r.on)
            pressOn (deck (r.deck).padDelaySendButton);
        pressOn (deck (r.deck).padDelaySendButton);
        ASSERT_EQ (deck (r.deck).padDelaySendButton.getToggleState(), r.on);
        EXPECT_FLOAT_EQ (e.padDelaySend.load(), r.expected);
    }

    // A deck without its knob sends 0.5 when switched on.
    deck (1).padDelaySendKnob.reset();
    deck (1).onPadDelaySendToggle (true);
    EXPECT_FLOAT_EQ (e.padDelaySend.load(), 0.5f);
    deck (1).onPadDelaySendToggle (false);
    EXPECT_FLOAT_EQ (e.padDelaySend.load(), 0.0f);
}

//==============================================================================
// The audio thread while the controls and their mirrors move

TEST_F (EffectWiring, AudioThreadStaysCleanWhileControlsAndMirrorsRun)
{
    MainRender render { engine() };
    ASSERT_TRUE (engine().samplePlayer.loadFile (2, tone ("pad.wav", 220.0, 0.3)));
    deck (0).setIntensityKnobMode (true);

    const auto run = renderOnAudioThreadWhile (render, [&]
    {
        for (int i = 0; i < 60; ++i)
        {
            const double t = i / 60.0;
            turn (*deck (0).intensityKnob, 100.0 + 1500.0 * t);
            turn (*deck (1).intensityKnob, 0.2 + 0.8 * t);
            turn (*delayPanel().feedbackKnob, 0.9 - 0.5 * t);
            pressOn (deck (i % 2).echoLowButton);
            pressOn (delayPanel().bandTopButton);
            pressOn (deck (i % 2).killButton);
            pressOn (deck (1 - i % 2).infiniteButton);
            pressOn (deck (i % 2).phaserButton);
            turn (*deck (i % 2).phaserRateKnob, 0.1 + 2.9 * t);
            pressOn (deck (i % 2).filterOnButton);
            turn (*deck (i % 2).filterCutoffKnob, -1.0 + 2.0 * t);
            pressOn (deck (i % 2).padDelaySendButton);
            deck (i % 2).onPadPlay (2);
            pressOn (deck (i % 2).dubButton);
            pressOn (deck (1 - i % 2).throwButton);
            deck (i % 2).mouseDown (mouseAt (deck (i % 2).sirenSlot2Button, { 4.0f, 4.0f }));
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
            deck (i % 2).mouseUp (mouseAt (deck (i % 2).sirenSlot2Button, { 4.0f, 4.0f }));
        }
    });
    expectAudioThreadClean (run);
    EXPECT_TRUE (run.finite);
}
