/*
 * Drives a siren panel on an engine prepared at 48 kHz and checks that three sides agree: the
 * controls, the synth's atomic fields and the two send levels kept by the owner. The fixture
 * builds a compact panel before each test body, and tests then move sliders and toggles with
 * synchronous notification, call mouse handlers or onClick by hand, or switch the engine. Send
 * changes take a longer path, from panel through closure to the harness, and are recorded on the
 * way. The timer is ticked by hand, one test renders audio to see the sweep, and the last one
 * sends presses through a native window.
 */
#include "panels/siren/SirenTables.h"
#include "SirenPanelTestSupport.h"

#include <cmath>

using namespace vxm::test;

// What the panel shows after construction is what the engine plays.
TEST_F (SirenPanelTest, ConstructionStartsOnVx1ClassicWailWithTheEchoOnAndCompact)
{
    EXPECT_EQ (synth().engine.load(), DubSirenSynth::engineVx1);
    EXPECT_EQ (panel->presetButton.getButtonText(), "CLASSIC WAIL");
    EXPECT_EQ (panel->currentPresetName, "CLASSIC WAIL");
    EXPECT_EQ (panel->currentPresetIndex, 0);
    EXPECT_EQ (panel->transistorPresetIndex, 0);
    EXPECT_FALSE (synth().gate.load());
    EXPECT_TRUE (echo().enabled.load());
    EXPECT_TRUE (panel->echoStrip->onButton.getToggleState());
    EXPECT_FALSE (panel->expanded);
    EXPECT_EQ (panel->getComponentID(), "siren");

    // VX 1 view, VX 1 row 0 in the synth and on the knobs.
    EXPECT_TRUE (panel->transistorPanel->isVisible());
    EXPECT_FALSE (panel->pitchKnob->isVisible());
    EXPECT_TRUE (panel->transistorEngineButton.getToggleState());
    EXPECT_FALSE (panel->classicEngineButton.getToggleState());
    EXPECT_EQ (synth().transistorRoute.load(), 2);
    EXPECT_FLOAT_EQ (synth().transistorPitch.load(), 250.0f);
    EXPECT_FLOAT_EQ (synth().transistorShape.load(), 0.47f);
    EXPECT_FLOAT_EQ (synth().transistorDrive.load(), 4.0f);
    EXPECT_FLOAT_EQ (synth().volume.load(), 0.7f);
    // The slider got its value from a float, and 0.7f widened to double is off from 0.7 by about
    // 1e-8. That is far beyond what EXPECT_DOUBLE_EQ allows, so the expected value is widened the
    // same way.
    EXPECT_DOUBLE_EQ (panel->transistorPanel->volumeKnob->slider.getValue(), (double) 0.7f);
    EXPECT_TRUE (panel->transistorPanel->routeCells[2]->selected);

    // Nothing went through the owner's closures.
    EXPECT_TRUE (delaySends.empty());
    // build() assigns the closures once the constructor has returned, so these lists hold the
    // calls made from then on.
    EXPECT_TRUE (reverbSends.empty());
    EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
}

// Fault mended: the controls no longer start on values that are not in effect.
TEST_F (SirenPanelTest, ShownValuesAgreeWithTheEngineAtConstruction)
{
    // Sends: the engine's 0.5 and 0; the reverb toggle is off at 0 and brings 75 % when switched on.
    EXPECT_DOUBLE_EQ (panel->delaySendKnob->slider.getValue(), 0.5);
    EXPECT_EQ (panel->delaySendKnob->valueLabel.getText(), "50%");
    EXPECT_TRUE (panel->delaySendButton.getToggleState());
    EXPECT_DOUBLE_EQ (panel->reverbSendKnob->slider.getValue(), 0.0);
    EXPECT_FALSE (panel->reverbSendButton.getToggleState());
    panel->reverbSendButton.setToggleState (true, juce::sendNotificationSync);
    // The synchronous notification runs the toggle's handler inside setToggleState, so the send is
    // already recorded here. ASSERT stops the test before back() would read an empty vector.
    ASSERT_EQ (reverbSends.size(), 1u);
    EXPECT_FLOAT_EQ (reverbSends.back(), 0.75f);

    // The VX 2 voice plays what its knobs show.
    EXPECT_FLOAT_EQ (synth().pitch.load(), 220.0f);
    EXPECT_EQ (panel->pitchKnob->valueLabel.getText(), "A3");
    EXPECT_FLOAT_EQ (synth().modRate.load(), 2.0f);
    EXPECT_EQ (panel->rateKnob->valueLabel.getText(), "2.00 Hz");
    EXPECT_FLOAT_EQ (synth().modDepth.load(), 24.0f);
    EXPECT_FLOAT_EQ (synth().tone.load(), 0.5f);
    EXPECT_EQ (synth().mode.load(), 2);
    EXPECT_FLOAT_EQ (synth().tremRate.load(), 0.0f);
    EXPECT_FLOAT_EQ (synth().tremDepth.load(), 0.0f);
    EXPECT_EQ (synth().wave.load(), 3);
    EXPECT_TRUE (panel->waveButtons[3]->selected);
    EXPECT_EQ (synth().lfoWave.load(), 0);
    EXPECT_TRUE (panel->lfoWaveButtons[0]->selected);
    EXPECT_EQ (synth().modDestFlags.load(), DubSirenSynth::destPitch);
    EXPECT_TRUE (synth().lfoRetrig.load());

    // OUTPUT shows the level VX 1's first row set; it and VOLUME follow each other.
    EXPECT_DOUBLE_EQ (panel->outputKnob->slider.getValue(), (double) synth().volume.load());
    // 20 * log10 (0.7) is -3.098, shown with one decimal.
    EXPECT_EQ (panel->outputKnob->valueLabel.getText(), "-3.1 dB");
    panel->transistorPanel->volumeKnob->slider.setValue (0.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (synth().volume.load(), 0.5f);
    // 0.5 and 0.25 are exact in both float and double, so the two knobs can be compared exactly
    // even though the level passes through a float field.
    EXPECT_DOUBLE_EQ (panel->outputKnob->slider.getValue(), 0.5);
    panel->outputKnob->slider.setValue (0.25, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (panel->transistorPanel->volumeKnob->slider.getValue(), 0.25);
    EXPECT_EQ (panel->transistorPanel->volumeKnob->valueLabel.getText(), "0.25");

    // The echo strip shows the echo's own time and feedback.
    EXPECT_NEAR (panel->echoStrip->timeKnob->slider.getValue(), echo().delayMs.load(), 1.0e-3);
    EXPECT_NEAR (panel->echoStrip->feedbackKnob->slider.getValue(), echo().feedback.load(), 1.0e-6);
    // The expected text is cut to whole percent, not rounded. A feedback of 0.35f widens to just
    // under 0.35, and its text would be 34%.
    EXPECT_EQ (panel->echoStrip->feedbackKnob->valueLabel.getText(),
               juce::String ((int) (echo().feedback.load() * 100.0)) + "%");
}

// The levels are written straight to the engine, past the knobs' own limits, because the point is
// how a new panel takes over values it did not set.
TEST_F (SirenPanelTest, EngineValuesOutsideTheirRangesAreClampedOnTheSendKnobs)
{
    harness->sirenDelaySend.store (std::numeric_limits<float>::quiet_NaN());
    harness->sirenReverbSend.store (7.0f);
    // The fixture already built a panel on the engine's first levels. Building again after the
    // stores makes the new panel start from the NaN and the 7.0.
    build();
    // NaN compares false with everything, so where it lands depends on the order of the clamp's
    // comparisons. This pins it to the upper end, the same place as 7.0.
    EXPECT_DOUBLE_EQ (panel->delaySendKnob->slider.getValue(), 1.0);
    EXPECT_DOUBLE_EQ (panel->reverbSendKnob->slider.getValue(), 1.0);
}

// The pitch knob's value is an index into pitchSteps, not a frequency: step 6 reads A3 and writes
// 220 Hz. The names here and the table must stay in the same order.
TEST_F (SirenPanelTest, PitchStepsReadAsNotesAndWriteTheirFrequencies)
{
    const char* names[] = { "E2", "G2", "A2", "C#3", "E3", "G3", "A3", "C#4", "E4", "G4", "A4", "C5" };
    for (int i = 0; i < 12; ++i)
    {
        panel->pitchKnob->slider.setValue (i, juce::sendNotificationSync);
        EXPECT_EQ (panel->pitchKnob->valueLabel.getText(), names[i]) << i;
        EXPECT_FLOAT_EQ (synth().pitch.load(), vxm::siren::pitchSteps[(size_t) i]) << i;
    }
    panel->pitchKnob->slider.setValue (6, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (synth().pitch.load(), 220.0f);
    // Note -5 lies below MIDI note 0 and is named like note 0, C-1. A NaN frequency has no note at
    // all and gets the same bottom name.
    EXPECT_EQ (vxm::siren::noteNameForNote (-5), "C-1");
    EXPECT_EQ (vxm::siren::noteNameForFrequency (std::nan ("")), "C-1");
}

TEST_F (SirenPanelTest, VoiceKnobsWriteTheirFieldsAndShowTheirTexts)
{
    // One knob movement and its two results. The value set and the value written are kept apart
    // because they can differ: the rate knob takes a step index and writes Hz, and a value past
    // the end of a knob is limited first.
    struct Case
    {
        KnobComponent* knob;
        double value;
        const char* text;
        std::atomic<float>* field;
        float written;
    };
    auto& s = synth();
    // Rows sit on both sides of the points where a text replaces the number. Tone reads DARK at
    // 0.05 but 10% at 0.1, and 90% at 0.9 but BRIGHT at 0.95. Output at 0 has no finite decibel
    // value and reads -inf, while 0.75 gives 20 * log10 (0.75) = -2.499, shown as -2.5 dB.
    const Case cases[] = {
        { panel->rateKnob.get(), 0, "0.33 Hz", &s.modRate, 0.33f },
        { panel->rateKnob.get(), 11, "16.00 Hz", &s.modRate, 16.0f },
        { panel->depthKnob.get(), 0, "OFF", &s.modDepth, 0.0f },
        { panel->depthKnob.get(), 48, "24 st", &s.modDepth, 24.0f },  // the knob stops at 24
        { panel->toneKnob.get(), 0.05, "DARK", &s.tone, 0.05f },
        { panel->toneKnob.get(), 0.1, "10%", &s.tone, 0.1f },
        { panel->toneKnob.get(), 0.9, "90%", &s.tone, 0.9f },
        { panel->toneKnob.get(), 0.95, "BRIGHT", &s.tone, 0.95f },
        { panel->glideKnob.get(), 0.004, "OFF", &s.porta, 0.004f },
        { panel->glideKnob.get(), 0.25, "250 ms", &s.porta, 0.25f },
        { panel->decayKnob.get(), 0.015, "SHORT", &s.decay, 0.015f },
        { panel->decayKnob.get(), 4.9, "HOLD", &s.decay, 4.9f },
        { panel->decayKnob.get(), 1.2, "1200 ms", &s.decay, 1.2f },
        { panel->wobRateKnob.get(), 8.0, "8.00 Hz", &s.lfo2Rate, 8.0f },
        { panel->wobbleKnob.get(), 3.0, "3.00 st", &s.lfo2Depth, 3.0f },
        { panel->outputKnob.get(), 0.0, "-inf", &s.volume, 0.0f },
        { panel->outputKnob.get(), 0.75, "-2.5 dB", &s.volume, 0.75f },
    };
    // The rows share one panel and run in order. A slider set to the value it already has sends no
    // change, so a new row should differ from where the knob was left, or it checks the old state.
    for (const auto& c : cases)
    {
        c.knob->slider.setValue (c.value, juce::sendNotificationSync);
        EXPECT_EQ (c.knob->valueLabel.getText(), c.text) << c.knob->getComponentID() << " " << c.value;
        EXPECT_NEAR (c.field->load(), c.written, 1.0e-5) << c.knob->getComponentID() << " " << c.value;
    }

    // Decay's mid travel is half a second.
    EXPECT_NEAR (panel->decayKnob->slider.proportionOfLengthToValue (0.5), 0.5, 1.0e-6);

    // The send knobs truncate to whole percent and pass the level on.
    panel->delaySendKnob->slider.setValue (0.999, juce::sendNotificationSync);
    // 0.999 is 99.9 %, and truncation keeps it at 99%, so 100% is not shown for a level a little
    // below full.
    EXPECT_EQ (panel->delaySendKnob->valueLabel.getText(), "99%");
    ASSERT_FALSE (delaySends.empty());
    EXPECT_FLOAT_EQ (delaySends.back(), 0.999f);
    // The harness level is written by the fixture's closure, which shows that the panel handed the
    // value to its owner.
    EXPECT_FLOAT_EQ (harness->sirenDelaySend.load(), 0.999f);
}

TEST_F (SirenPanelTest, TriggerHoldAndBendDriveTheGate)
{
    // Construction leaves the panel on VX 1, and these gestures are tested with VX 2 playing.
    panel->switchEngine (DubSirenSynth::engineVx2);
    auto& s = synth();

    // The panel is passed as listener so that both mouseDown handlers run, first the button's and
    // then the panel's, as in a real press.
    pressOn (panel->triggerButton, panel.get());
    EXPECT_TRUE (s.gate.load());
    releaseOn (panel->triggerButton, panel.get());
    EXPECT_FALSE (s.gate.load());

    // HOLD latches; TRIGGER while latched keeps sounding after release.
    panel->holdButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (panel->holdLatched);
    EXPECT_TRUE (s.gate.load());
    pressOn (panel->triggerButton, panel.get());
    releaseOn (panel->triggerButton, panel.get());
    EXPECT_TRUE (s.gate.load());
    panel->holdButton.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (s.gate.load());

    // HOLD off while TRIGGER is held silences at once.
    pressOn (panel->triggerButton, panel.get());
    panel->holdButton.setToggleState (true, juce::sendNotificationSync);
    panel->holdButton.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (s.gate.load());
    // Ends the press begun before HOLD was toggled, so the BEND check starts with no button held.
    releaseOn (panel->triggerButton, panel.get());

    // BEND is momentary and is followed through its own bendHeld flag, not through the gate.
    pressOn (panel->bendButton, panel.get());
    EXPECT_TRUE (s.bendHeld.load());
    releaseOn (panel->bendButton, panel.get());
    EXPECT_FALSE (s.bendHeld.load());
}

// A gate closed elsewhere (MIDI, a deck's slot button) un-latches HOLD within one tick.
TEST_F (SirenPanelTest, HoldGoesDarkWhenSomethingElseClosesTheGate)
{
    panel->holdButton.setToggleState (true, juce::sendNotificationSync);
    // A tick with the gate open must leave the latch alone. Without this step, a timer that always
    // dropped HOLD would pass the test too.
    panel->timerCallback();
    EXPECT_TRUE (panel->holdLatched);
    // Writing the field directly bypasses the panel, so holdLatched is still true until the next
    // tick compares it with the gate.
    synth().gate.store (false);
    panel->timerCallback();
    EXPECT_FALSE (panel->holdLatched);
    EXPECT_FALSE (panel->holdButton.getToggleState());
    // Turning the button off must not set the gate again.
    EXPECT_FALSE (synth().gate.load());
}

TEST_F (SirenPanelTest, EngineSwitchSilencesUnlatchesAndShowsTheEnginesControls)
{
    auto& s = synth();
    panel->holdButton.setToggleState (true, juce::sendNotificationSync);
    // These flags are set on the synth directly. A change of engine is expected to clear the two
    // wail holds and to leave riseHeld as it was.
    s.fastWailHeld = true;
    s.slowWailHeld = true;
    s.riseHeld = true;

    panel->switchEngine (DubSirenSynth::engineVx2);
    EXPECT_EQ (s.engine.load(), DubSirenSynth::engineVx2);
    EXPECT_FALSE (s.gate.load());
    EXPECT_FALSE (panel->holdLatched);
    EXPECT_FALSE (panel->holdButton.getToggleState());
    EXPECT_FALSE (s.fastWailHeld.load());
    EXPECT_FALSE (s.slowWailHeld.load());
    EXPECT_TRUE (s.riseHeld.load());
    EXPECT_TRUE (panel->pitchKnob->isVisible());
    EXPECT_TRUE (panel->bendButton.isVisible());
    EXPECT_FALSE (panel->transistorPanel->isVisible());
    EXPECT_TRUE (panel->classicEngineButton.getToggleState());
    // The preset button follows the engine in use, so each engine's preset name comes back when
    // that engine is shown again.
    EXPECT_EQ (panel->presetButton.getButtonText(), "ROOTS WAIL");

    // The lit engine again: silences, but leaves the wail holds.
    panel->holdButton.setToggleState (true, juce::sendNotificationSync);
    s.fastWailHeld = true;
    // Lights the button as a click on it would leave it, but without notification, so that the
    // explicit call below is the one that runs the switch.
    panel->classicEngineButton.setToggleState (true, juce::dontSendNotification);
    panel->switchEngine (DubSirenSynth::engineVx2);
    EXPECT_FALSE (s.gate.load());
    EXPECT_FALSE (panel->holdLatched);
    EXPECT_TRUE (s.fastWailHeld.load());

    panel->switchEngine (DubSirenSynth::engineVx1);
    EXPECT_TRUE (panel->transistorPanel->isVisible());
    EXPECT_EQ (panel->presetButton.getButtonText(), "CLASSIC WAIL");
}

// The level remembered is the one in effect when the toggle went off. Here 0.4 is remembered, the
// knob drops to 0, a move to 0.2 while off does not replace it, and switching on brings back 0.4.
TEST_F (SirenPanelTest, SendTogglesRememberTheLevel)
{
    panel->delaySendKnob->slider.setValue (0.4, juce::sendNotificationSync);
    panel->delaySendButton.setToggleState (false, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (panel->delaySendKnob->slider.getValue(), 0.0);
    EXPECT_FLOAT_EQ (harness->sirenDelaySend.load(), 0.0f);

    // Moving the knob while off changes the send, but the toggle stays off.
    panel->delaySendKnob->slider.setValue (0.2, juce::sendNotificationSync);
    EXPECT_FALSE (panel->delaySendButton.getToggleState());
    EXPECT_FLOAT_EQ (harness->sirenDelaySend.load(), 0.2f);

    panel->delaySendButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (panel->delaySendKnob->slider.getValue(), 0.4);
    EXPECT_FLOAT_EQ (harness->sirenDelaySend.load(), 0.4f);
}

// The fifth wave button is no fifth waveform: it writes wave 0 and turns subOn on. The wave field
// alone therefore cannot tell which button is lit.
TEST_F (SirenPanelTest, WaveAndLfoShapeButtons)
{
    auto& s = synth();
    // No listener is passed, because these buttons act on their own mouseDown.
    pressOn (*panel->waveButtons[4]);
    EXPECT_EQ (s.wave.load(), 0);
    EXPECT_TRUE (s.subOn.load());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (panel->waveButtons[(size_t) i]->selected, i == 4);

    pressOn (*panel->waveButtons[2]);
    EXPECT_EQ (s.wave.load(), 2);
    // Choosing a plain wave must clear subOn, or the sub would carry over from the fifth button.
    EXPECT_FALSE (s.subOn.load());
    EXPECT_FALSE (panel->waveButtons[4]->selected);

    pressOn (*panel->lfoWaveButtons[3]);
    EXPECT_EQ (s.lfoWave.load(), 3);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (panel->lfoWaveButtons[(size_t) i]->selected, i == 3);
}

TEST_F (SirenPanelTest, LfoDestinationsAndManualMode)
{
    auto& s = synth();
    // Manual with a stopped LFO: clicking the lit PITCH leaves manual mode.
    panel->manualButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (s.mode.load(), 1);
    // Rate and depth are written past their knobs, leaving an LFO that is nearly still and has no
    // depth. Leaving manual mode that way would give no audible sweep, so the click is expected to
    // bring 0.5 Hz and 12 semitones.
    s.modRate = 0.01f;
    s.modDepth = 0.0f;
    panel->modPitchButton.setToggleState (true, juce::dontSendNotification);
    // Calling onClick with the toggle already lit imitates a click on the lit member of a radio
    // group, which does not change its state.
    panel->modPitchButton.onClick();
    EXPECT_EQ (s.mode.load(), 2);
    EXPECT_FLOAT_EQ (s.modRate.load(), 0.5f);
    EXPECT_FLOAT_EQ (s.modDepth.load(), 12.0f);
    // The rate knob holds a step index: step 0 is 0.33 Hz and step 1 is 0.5 Hz. The depth knob
    // holds semitones directly.
    EXPECT_DOUBLE_EQ (panel->rateKnob->slider.getValue(), 1.0);
    EXPECT_DOUBLE_EQ (panel->depthKnob->slider.getValue(), 12.0);
    EXPECT_FALSE (panel->manualButton.getToggleState());
    EXPECT_TRUE (panel->modPitchButton.getToggleState());

    // AMP alone: the radio group turns PITCH off, flags 4.
    panel->modAmpButton.onClick();
    EXPECT_EQ (s.modDestFlags.load(), DubSirenSynth::destAmp);
    EXPECT_TRUE (panel->modAmpButton.getToggleState());
    EXPECT_FALSE (panel->modPitchButton.getToggleState());
    panel->modAmpButton.onClick(); // already lit: stays
    EXPECT_EQ (s.modDestFlags.load(), DubSirenSynth::destAmp);
    EXPECT_TRUE (panel->modAmpButton.getToggleState());

    // Both lit, as a load of flags 5 shows them; a click still makes one alone.
    panel->modPitchButton.setToggleState (true, juce::dontSendNotification);
    panel->modAmpButton.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (panel->modPitchButton.getToggleState());
    EXPECT_TRUE (panel->modAmpButton.getToggleState());
    // Works from the toggles to the flags: PITCH is 1 and AMP is 4, so both lit give 5.
    panel->updateModDestination();
    EXPECT_EQ (s.modDestFlags.load(), DubSirenSynth::destPitch | DubSirenSynth::destAmp);
    panel->modPitchButton.onClick();
    EXPECT_EQ (s.modDestFlags.load(), DubSirenSynth::destPitch);
    EXPECT_FALSE (panel->modAmpButton.getToggleState());

    // MAN remembers the mode it interrupted, not one a preset wrote meanwhile.
    s.mode = 5;
    panel->manualButton.setToggleState (true, juce::sendNotificationSync);
    // Stands in for a preset loaded while MAN is on. The mode saved at switch-on was 5, and that
    // is what switching off writes back over the 6.
    s.mode = 6;
    panel->manualButton.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (s.mode.load(), 5);

    panel->retrigButton.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (s.lfoRetrig.load());
}

// MAN restarts the sweep: a finished one-shot rise starts again from the bottom.
TEST_F (SirenPanelTest, ManualToggleRestartsTheSweepInTheRender)
{
    auto& s = synth();
    panel->switchEngine (DubSirenSynth::engineVx2);
    s.mode = 7;
    // With glide and the second LFO's depth at zero, the displayed pitch comes from the base pitch
    // and the sweep alone.
    s.porta = 0.0f;
    s.pitch = 200.0f;
    s.modDepth = 24.0f;
    s.lfo2Depth = 0.0f;
    s.trigger();
    // Three seconds give the one-shot time to reach its top. 24 semitones are two octaves, so 200
    // Hz ends at 200 * 4 = 800 Hz.
    harness.render (48000 * 3);
    EXPECT_NEAR (s.displayPitch.load(), 800.0f, 10.0f);

    // Nothing is rendered between the two toggles, so the render finds mode 7 both before and
    // after. The restart must therefore reach it by something other than a changed mode value.
    panel->manualButton.setToggleState (true, juce::sendNotificationSync);
    panel->manualButton.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (s.mode.load(), 7);
    // 64 samples are about 1.3 ms, too short for the sweep to climb far: 220 Hz is only about 1.7
    // semitones above the bottom.
    harness.renderBlock (64);
    EXPECT_LT (s.displayPitch.load(), 220.0f);
}

TEST_F (SirenPanelTest, PresetBarAndSlotButtonsWaitForTheirActions)
{
    EXPECT_TRUE (panel->presetButton.isVisible());
    // The button stays visible because it carries the preset's name, but it takes no clicks.
    EXPECT_FALSE (panel->presetButton.isEnabled());
    EXPECT_FALSE (panel->prevPresetButton.isVisible());
    EXPECT_FALSE (panel->nextPresetButton.isVisible());
    for (auto& b : panel->slotButtons)
        EXPECT_FALSE (b.isVisible());
    for (auto* b : { &panel->saveButton, &panel->loadButton, &panel->initButton })
        EXPECT_FALSE (b->isVisible());
    // The identifiers are set even on hidden buttons. Slot indices start at 0 and their labels at
    // 1, so index 2 reads SET S3.
    EXPECT_EQ (panel->prevPresetButton.getProperties()["midiParam"].toString(), "siren_preset_prev");
    EXPECT_EQ (panel->nextPresetButton.getComponentID(), "siren_preset_next");
    EXPECT_EQ (panel->slotButtons[2].getButtonText(), "SET S3");
}

TEST_F (SirenPanelTest, TransistorRowsOutsideTheTableAreIgnored)
{
    // 900 is a marker. Row 0 would write 250, so a load that wrongly went through would show.
    synth().transistorPitch = 900.0f;
    panel->loadTransistorPreset (-1);
    // The row count itself is the first index past the end of the table.
    panel->loadTransistorPreset (vxm::siren::numTransistorPresets);
    EXPECT_FLOAT_EQ (synth().transistorPitch.load(), 900.0f);
    EXPECT_EQ (panel->transistorPresetIndex, 0);

    // A VX 1 row switches the engine back without touching HOLD.
    panel->switchEngine (DubSirenSynth::engineVx2);
    panel->holdButton.setToggleState (true, juce::sendNotificationSync);
    // Row 0 holds a drive of 4, so finding 4 afterwards shows that the row was written and not
    // just the engine switched.
    synth().transistorDrive = 7.0f;
    panel->loadTransistorPreset (0);
    EXPECT_EQ (synth().engine.load(), DubSirenSynth::engineVx1);
    EXPECT_TRUE (panel->holdLatched);
    EXPECT_FLOAT_EQ (synth().transistorDrive.load(), 4.0f);
    EXPECT_TRUE (panel->transistorPanel->isVisible());
}

// Real presses through the window: the panel hears TRIGGER as its listener.
TEST_F (SirenPanelTest, TriggerPressesReachThePanelThroughTheWindow)
{
    // Lays the panel out expanded, so that TRIGGER has the bounds from which the press position is
    // taken.
    expand();
    panel->switchEngine (DubSirenSynth::engineVx2);
    panel->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    panel->setVisible (true);
    auto* peer = panel->getPeer();
    ASSERT_NE (peer, nullptr);

    // getBounds is relative to the button's parent. This matches window coordinates as long as the
    // button is a direct child of the panel, which is the window's top component here.
    const auto at = panel->triggerButton.getBounds().getCentre().toFloat();
    const auto send = [peer, at] (juce::ModifierKeys mods)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
    };
    // The framework derives presses from changes in the button state. The first event only brings
    // the pointer over TRIGGER, the second has the left button down, and the third, with no button
    // again, is the release.
    send (juce::ModifierKeys());
    send (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (synth().gate.load());
    send (juce::ModifierKeys());
    EXPECT_FALSE (synth().gate.load());
    // This destroys the window, so peer must not be used afterwards.
    panel->removeFromDesktop();
}
