/*
 * Checks how a controller reaches the panel: setMidiValue takes an id with a proportion of 0..1,
 * getMidiValue reads it back, and handleMidiButton takes an id with pressed or released. The
 * values move the panel's own controls, whose handlers pass them to the synth, the echo and the
 * sends. The engine in use decides which knob a shared id such as siren_pitch reaches, so a test
 * picks its engine first. In the other direction syncControlsFromSynth puts the controls where the
 * synth stands, writes nothing back and clears the VX 2 index.
 */
#include "SirenPanelTestSupport.h"

#include <cmath>
#include <limits>

using namespace vxm::test;

TEST_F (SirenPanelTest, MidiPitchMovesTheKnobOfTheEngineInUse)
{
    panel->switchEngine (DubSirenSynth::engineVx2);
    panel->setMidiValue ("siren_pitch", 0.5f);
    // The knob has steps 0..11. Half of 11 is 5.5, which goes up to step 6, A3 at 220 Hz.
    EXPECT_DOUBLE_EQ (panel->pitchKnob->slider.getValue(), 6.0);
    EXPECT_FLOAT_EQ (synth().pitch.load(), 220.0f);

    panel->switchEngine (DubSirenSynth::engineVx1);
    panel->setMidiValue ("siren_pitch", 0.5f);
    EXPECT_DOUBLE_EQ (panel->transistorPanel->frequencyKnob->slider.getValue(), 1120.0);
    EXPECT_FLOAT_EQ (synth().transistorPitch.load(), 1120.0f);
    EXPECT_FLOAT_EQ (synth().pitch.load(), 220.0f);
    EXPECT_EQ (panel->transistorPanel->frequencyKnob->valueLabel.getText(),
               KnobComponent::formatValue (1120.0, "Hz"));

    // The glide and the sends reach the VX 2 knobs on either engine.
    panel->setMidiValue ("siren_glide", 0.5f);
    EXPECT_FLOAT_EQ (synth().porta.load(), 0.25f);
    panel->setMidiValue ("siren_dly_send", 0.7f);
    // The cast matters in an exact comparison: 0.7f widened to double is not the double 0.7.
    EXPECT_DOUBLE_EQ (panel->delaySendKnob->slider.getValue(), (double) 0.7f);
    // back() on an empty container is undefined, so the test ends here if nothing was sent.
    ASSERT_FALSE (delaySends.empty());
    EXPECT_FLOAT_EQ (delaySends.back(), 0.7f);
    EXPECT_FLOAT_EQ (harness->sirenDelaySend.load(), 0.7f);

    // Values that are not numbers move nothing; unknown ids do nothing.
    panel->setMidiValue ("siren_pitch", std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (synth().transistorPitch.load(), 1120.0f);
    panel->setMidiValue ("siren_nothing", 0.3f);
}

TEST_F (SirenPanelTest, MidiRouteTakesTheWholePartOfItsQuarters)
{
    // The travel is split into four quarters, and 0.25 still belongs to the first: it gives route
    // 0, 0.26 gives 1 and 0.6 gives 2. Input outside 0..1 is limited, so 7 gives the last route
    // and -2 the first.
    for (const auto [x, route] : { std::pair { 0.25f, 0 }, std::pair { 0.26f, 1 }, std::pair { 1.0f, 3 },
                                   std::pair { 0.0f, 0 }, std::pair { 0.6f, 2 }, std::pair { 7.0f, 3 },
                                   std::pair { -2.0f, 0 } })
    {
        panel->setMidiValue ("siren_route", x);
        EXPECT_EQ (synth().transistorRoute.load(), route) << x;
        EXPECT_TRUE (panel->transistorPanel->routeCells[(size_t) route]->selected) << x;
        float out = -1.0f;
        ASSERT_TRUE (panel->getMidiValue ("siren_route", out));
        // What reads back is the route's place among 0..3, not the value sent: 0.26 gives route 1
        // and returns 0.333. That value falls in the second quarter again, so sending it back
        // keeps the route.
        EXPECT_FLOAT_EQ (out, (float) route / 3.0f);
    }

    // The VX 1 ids do nothing on engine 0, and report nothing.
    panel->switchEngine (DubSirenSynth::engineVx2);
    panel->setMidiValue ("siren_route", 0.0f);
    panel->setMidiValue ("siren_drive", 0.0f);
    EXPECT_EQ (synth().transistorRoute.load(), 0);
    // 0 was sent, so a drive still at 4 shows that the id was ignored on this engine.
    EXPECT_FLOAT_EQ (synth().transistorDrive.load(), 4.0f);
    float out = 0.0f;
    EXPECT_FALSE (panel->getMidiValue ("siren_drive", out));
    EXPECT_FALSE (panel->getMidiValue ("siren_route", out));
    panel->switchEngine (DubSirenSynth::engineVx1);
    // Reading is stricter than writing here: on VX 1 setMidiValue still moves the glide, but
    // getMidiValue reports nothing for it.
    EXPECT_FALSE (panel->getMidiValue ("siren_glide", out));
    EXPECT_FALSE (panel->getMidiValue ("siren_unknown", out));
}

// Fault mended: every value sent reads back unchanged, DECAY's skewed travel
// on engine 0 included, so soft takeover and the controller lights agree.
TEST_F (SirenPanelTest, ValuesSentReadBackUnchanged)
{
    struct Case
    {
        // The number that switchEngine takes: 0 is VX 2 and 1 is VX 1.
        int engine;
        const char* id;
        float x;
    };
    // The stepped pitch and rate knobs of engine 0 get values that fall on a step, such as 6/11
    // for step 6 of 0..11. Anything between two steps would be rounded and read back changed.
    const Case cases[] = {
        { 0, "siren_decay", 0.0f },      { 0, "siren_decay", 0.1f },     { 0, "siren_decay", 0.25f },
        { 0, "siren_decay", 0.5f },      { 0, "siren_decay", 0.9f },     { 0, "siren_decay", 1.0f },
        { 1, "siren_decay", 0.1f },      { 1, "siren_decay", 0.7f },
        { 0, "siren_pitch", 6.0f / 11.0f }, { 0, "siren_rate", 3.0f / 11.0f }, { 0, "siren_mod_depth", 0.5f },
        { 0, "siren_tone", 0.3f },       { 0, "siren_glide", 0.4f },     { 0, "siren_wob_rate", 0.2f },
        { 0, "siren_wobble", 0.75f },    { 0, "siren_volume", 0.6f },
        { 1, "siren_pitch", 0.3f },      { 1, "siren_rate", 0.1f },      { 1, "siren_mod_depth", 0.5f },
        { 1, "siren_tone", 0.8f },       { 1, "siren_drive", 0.2f },     { 1, "siren_volume", 0.45f },
        { 1, "siren_shape", 0.6f },      { 1, "siren_charge", 0.4f },    { 1, "siren_fall", 0.9f },
    };
    for (const auto& c : cases)
    {
        panel->switchEngine (c.engine);
        panel->setMidiValue (c.id, c.x);
        // -1 is outside the range of a proportion, so an output that was not written cannot pass
        // for a result.
        float out = -1.0f;
        ASSERT_TRUE (panel->getMidiValue (c.id, out)) << c.engine << " " << c.id;
        EXPECT_NEAR (out, c.x, 1.0e-5f) << c.engine << " " << c.id << " " << c.x;
    }

    // DECAY on engine 0 sets seconds linearly: half way is 2.505 s.
    panel->switchEngine (0);
    panel->setMidiValue ("siren_decay", 0.5f);
    EXPECT_NEAR (synth().decay.load(), 2.505f, 1.0e-5f);
}

TEST_F (SirenPanelTest, KnobProportionsIncludeTheSkew)
{
    auto* charge = panel->transistorPanel->chargeKnob.get();
    // The knob is skewed: half its travel is 300 although its top is 12000, so the lower values
    // get most of the room. Both directions must use the same skew, or 0.5 would not read back as
    // 0.5.
    panel->setKnobNormalised (charge, 0.5f);
    EXPECT_NEAR (charge->slider.getValue(), 300.0, 1.0e-6);
    EXPECT_NEAR (synth().transistorCharge.load(), 300.0f, 1.0e-3f);
    float out = 0.0f;
    ASSERT_TRUE (panel->getKnobNormalised (charge, out));
    EXPECT_NEAR (out, 0.5f, 1.0e-6f);

    // A proportion above 1 is limited to 1, the top of the range.
    panel->setKnobNormalised (charge, 4.0f);
    EXPECT_DOUBLE_EQ (charge->slider.getValue(), 12000.0);
    // A null knob is ignored on writing and gives false on reading, so both calls accept one.
    panel->setKnobNormalised (nullptr, 0.5f);
    EXPECT_FALSE (panel->getKnobNormalised (nullptr, out));
}

TEST_F (SirenPanelTest, MidiButtonsPlayLatchAndRelease)
{
    panel->switchEngine (DubSirenSynth::engineVx2);
    auto& s = synth();

    // TRIGGER released while HOLD is latched keeps sounding.
    panel->handleMidiButton ("siren_hold", true);
    EXPECT_TRUE (panel->holdButton.getToggleState());
    EXPECT_TRUE (panel->holdLatched);
    panel->handleMidiButton ("siren_trigger", true);
    EXPECT_TRUE (panel->triggerButton.getToggleState());
    EXPECT_TRUE (s.gate.load());
    panel->handleMidiButton ("siren_trigger", false);
    EXPECT_FALSE (panel->triggerButton.getToggleState());
    EXPECT_TRUE (s.gate.load());

    // HOLD released closes the gate even while TRIGGER is held.
    panel->handleMidiButton ("siren_trigger", true);
    panel->handleMidiButton ("siren_hold", false);
    EXPECT_FALSE (s.gate.load());
    EXPECT_FALSE (panel->holdLatched);
    panel->handleMidiButton ("siren_trigger", false);

    // The note-on restarts the voice: the envelope starts from silence.
    panel->handleMidiButton ("siren_trigger", true);
    // A quarter of a second brings the envelope above 0.9. The second press comes without a
    // release, and only 16 samples, a third of a millisecond, follow it, so a level below 0.1
    // shows a restart and not a slow decay.
    harness.render (48000 / 4);
    ASSERT_GT (s.envelope, 0.9f);
    panel->handleMidiButton ("siren_trigger", true);
    harness.renderBlock (16);
    EXPECT_LT (s.envelope, 0.1f);
    panel->handleMidiButton ("siren_trigger", false);
    EXPECT_FALSE (s.gate.load());
}

TEST_F (SirenPanelTest, MidiToggleIdsSetTheirFlags)
{
    panel->switchEngine (DubSirenSynth::engineVx2);
    auto& s = synth();

    panel->handleMidiButton ("siren_retrig", false); // a value of 0.2
    EXPECT_FALSE (s.lfoRetrig.load());
    EXPECT_FALSE (panel->retrigButton.getToggleState());

    // Straight from the two buttons: both off is no target.
    panel->handleMidiButton ("siren_mod_amp", false);
    panel->handleMidiButton ("siren_mod_pitch", false);
    // Each button controls a bit of its own, so both off leaves 0 and both on give 1 + 4 = 5.
    EXPECT_EQ (s.modDestFlags.load(), 0);
    panel->handleMidiButton ("siren_mod_amp", true);
    panel->handleMidiButton ("siren_mod_pitch", true);
    EXPECT_EQ (s.modDestFlags.load(), 5);

    // MANUAL replaces the mode with 1 and keeps the old one in savedMode, so that switching it off
    // can bring back the 4 set here.
    s.mode = 4;
    panel->handleMidiButton ("siren_manual", true);
    EXPECT_EQ (s.mode.load(), 1);
    EXPECT_EQ (panel->savedMode, 4);
    EXPECT_TRUE (panel->manualButton.getToggleState());
    panel->handleMidiButton ("siren_manual", false);
    EXPECT_EQ (s.mode.load(), 4);

    // BEND and the four ids in the loop below act as held keys: the flag is true from press to
    // release and does not latch.
    panel->handleMidiButton ("siren_bend", true);
    EXPECT_TRUE (s.bendHeld.load());
    panel->handleMidiButton ("siren_bend", false);
    EXPECT_FALSE (s.bendHeld.load());

    // The pairs hold pointers because an atomic cannot be copied, and because each check has to
    // read the synth's flag as it stands after the call.
    for (const auto& [id, flag] : { std::pair { "siren_wailf", &s.fastWailHeld }, std::pair { "siren_wails", &s.slowWailHeld },
                                    std::pair { "siren_rise", &s.riseHeld }, std::pair { "siren_dive", &s.diveHeld } })
    {
        panel->handleMidiButton (id, true);
        EXPECT_TRUE (flag->load()) << id;
        panel->handleMidiButton (id, false);
        EXPECT_FALSE (flag->load()) << id;
    }

    // Switched off first, so the 0.5 at the end must have been stored by switching on.
    panel->handleMidiButton ("siren_delaysend", false);
    EXPECT_FALSE (panel->delaySendButton.getToggleState());
    EXPECT_FLOAT_EQ (harness->sirenDelaySend.load(), 0.0f);
    panel->handleMidiButton ("siren_delaysend", true);
    EXPECT_FLOAT_EQ (harness->sirenDelaySend.load(), 0.5f);
}

TEST_F (SirenPanelTest, MidiShapesAndSubFollowThroughTheRefresh)
{
    panel->switchEngine (DubSirenSynth::engineVx2);
    // A valid row, so that the -1 below can be seen to come from the shape change: the sound is
    // then no longer that of a table row.
    panel->currentPresetIndex = 12;
    panel->handleMidiButton ("siren_wave_saw", true);
    EXPECT_EQ (synth().wave.load(), 2);
    EXPECT_TRUE (panel->waveButtons[2]->selected);
    EXPECT_FALSE (panel->waveButtons[3]->selected);
    EXPECT_EQ (panel->currentPresetIndex, -1);

    panel->handleMidiButton ("siren_sub", true);
    EXPECT_TRUE (synth().subOn.load());
    // SUB is separate from the four shapes, which exclude each other, so SAW at index 2 stays lit
    // beside it.
    EXPECT_TRUE (panel->waveButtons[4]->selected);
    EXPECT_TRUE (panel->waveButtons[2]->selected);
    // This id picks its shape on false too, where siren_engine needs a press.
    panel->handleMidiButton ("siren_lfo_pulse", false);
    EXPECT_EQ (synth().lfoWave.load(), 3);
    EXPECT_TRUE (panel->lfoWaveButtons[3]->selected);

    // After the refresh the next arrow on engine 0 goes to row 0.
    panel->nextPresetButton.onClick();
    // From -1 the next row is 0; had index 12 been kept, it would have been 13.
    EXPECT_EQ (panel->currentPresetIndex, 0);
    EXPECT_EQ (panel->presetButton.getButtonText(), "ROOTS WAIL");
}

TEST_F (SirenPanelTest, MidiEngineIdsSwitchOnlyWhenPressed)
{
    panel->switchEngine (DubSirenSynth::engineVx2);
    panel->holdButton.setToggleState (true, juce::sendNotificationSync);
    ASSERT_TRUE (synth().gate.load());

    panel->handleMidiButton ("siren_engine", false); // a value of 0.5
    EXPECT_EQ (synth().engine.load(), DubSirenSynth::engineVx2);
    // A release must have no side effects either: the gate and the latch stay as they were.
    EXPECT_TRUE (synth().gate.load());
    EXPECT_TRUE (panel->holdLatched);

    // Gives VX 1 a row other than 0, so the caption ALARM FAST further down shows that its index
    // was remembered.
    panel->loadTransistorPreset (5);
    panel->switchEngine (DubSirenSynth::engineVx2);
    // Latched only after the engine changes above, so that the button has an open gate and a latch
    // to release.
    panel->holdButton.setToggleState (true, juce::sendNotificationSync);
    panel->handleMidiButton ("siren_engine", true);
    EXPECT_EQ (synth().engine.load(), DubSirenSynth::engineVx1);
    EXPECT_FALSE (synth().gate.load());
    EXPECT_FALSE (panel->holdLatched);
    EXPECT_FALSE (panel->holdButton.getToggleState());
    EXPECT_TRUE (panel->transistorPanel->isVisible());
    EXPECT_EQ (panel->presetButton.getButtonText(), "ALARM FAST");

    panel->handleMidiButton ("siren_engine2", true);
    EXPECT_EQ (synth().engine.load(), DubSirenSynth::engineVx2);
    EXPECT_TRUE (panel->pitchKnob->isVisible());
}

// Fault mended: the SPIN release stores the long glide before the FDBK value,
// so the echo glides back from the throw instead of jumping.
TEST_F (SirenPanelTest, MidiSpinThrowsAndGlidesBack)
{
    panel->echoStrip->onButton.setToggleState (false, juce::sendNotificationSync);
    panel->echoStrip->feedbackKnob->slider.setValue (0.4, juce::sendNotificationSync);
    // The feedback moves only while audio is rendered, so this half second is needed for it to
    // stand at 0.4 before the throw.
    harness.render (48000 / 2);

    panel->handleMidiButton ("siren_spin", true);
    EXPECT_TRUE (echo().enabled.load());
    EXPECT_TRUE (panel->echoStrip->onButton.getToggleState());
    EXPECT_TRUE (panel->spinButton.getToggleState());
    EXPECT_FLOAT_EQ (echo().feedback.load(), 1.1f);
    EXPECT_FLOAT_EQ (echo().feedbackGlide.load(), 0.05f);
    // Long enough for the 0.05 s glide to finish, so the way back starts from the full 1.1.
    harness.render (48000 / 2);
    EXPECT_NEAR (echo().getCurrentFeedback(), 1.1f, 1.0e-4f);

    panel->handleMidiButton ("siren_spin", false);
    EXPECT_FALSE (panel->spinButton.getToggleState());
    EXPECT_TRUE (echo().enabled.load());
    EXPECT_FLOAT_EQ (echo().feedbackGlide.load(), 1.6f);
    EXPECT_FLOAT_EQ (echo().feedback.load(), 0.4f);
    harness.render (48000 * 3 / 2);
    // This bound tells the two glides apart: with the 0.05 s of the throw still in force, the
    // feedback would have been at 0.4 long before 1.5 s.
    EXPECT_GT (echo().getCurrentFeedback(), 0.41f);
    harness.render (48000 / 10 + 256);
    EXPECT_NEAR (echo().getCurrentFeedback(), 0.4f, 1.0e-4f);
}

TEST_F (SirenPanelTest, RefreshPlacesEveryControlOnTheSynthAndEngine)
{
    panel->switchEngine (DubSirenSynth::engineVx2);
    auto& s = synth();
    // These stores go past the controls, which therefore show old positions until the refresh
    // below.
    s.pitch = 207.65f;
    s.modRate = 5.0f;
    // Above the knob's top of 24, so that the knob has to stop at its end while the synth keeps
    // 40.
    s.modDepth = 40.0f;
    s.tone = 0.2f;
    s.porta = 0.3f;
    s.decay = 1.1f;
    s.volume = 0.5f;
    s.lfo2Rate = 12.0f;
    s.lfo2Depth = 4.0f;
    s.wave = 1;
    s.subOn = true;
    s.lfoWave = 2;
    s.modDestFlags = 5;
    s.mode = 1;
    s.lfoRetrig = false;
    // The two sends are not part of the synth, yet the refresh has to read them as well.
    harness->sirenDelaySend = 0.25f;
    harness->sirenReverbSend = 0.8f;
    // The refresh forgets this row because the values may now be anything, but the caption saved
    // in the next line stays on the button.
    panel->currentPresetIndex = 4;
    const auto caption = panel->presetButton.getButtonText();

    panel->syncControlsFromSynth();
    EXPECT_DOUBLE_EQ (panel->pitchKnob->slider.getValue(), 5.0);
    EXPECT_DOUBLE_EQ (panel->rateKnob->slider.getValue(), 7.0); // 4 and 6 Hz tie: the lower
    EXPECT_DOUBLE_EQ (panel->depthKnob->slider.getValue(), 24.0);
    EXPECT_DOUBLE_EQ (panel->toneKnob->slider.getValue(), (double) 0.2f);
    EXPECT_DOUBLE_EQ (panel->glideKnob->slider.getValue(), (double) 0.3f);
    EXPECT_DOUBLE_EQ (panel->decayKnob->slider.getValue(), (double) 1.1f);
    // 0.5 and 0.25 are exact in float and need no cast, while 0.2f or 0.8f must be compared in
    // their widened form.
    EXPECT_DOUBLE_EQ (panel->outputKnob->slider.getValue(), 0.5);
    EXPECT_DOUBLE_EQ (panel->wobRateKnob->slider.getValue(), 12.0);
    EXPECT_DOUBLE_EQ (panel->delaySendKnob->slider.getValue(), 0.25);
    EXPECT_DOUBLE_EQ (panel->reverbSendKnob->slider.getValue(), (double) 0.8f);
    EXPECT_TRUE (panel->waveButtons[1]->selected);
    EXPECT_TRUE (panel->waveButtons[4]->selected);
    EXPECT_TRUE (panel->lfoWaveButtons[2]->selected);
    EXPECT_TRUE (panel->modPitchButton.getToggleState());
    EXPECT_TRUE (panel->modAmpButton.getToggleState());
    EXPECT_TRUE (panel->manualButton.getToggleState());
    EXPECT_FALSE (panel->retrigButton.getToggleState());
    EXPECT_EQ (panel->currentPresetIndex, -1);
    EXPECT_EQ (panel->presetButton.getButtonText(), caption);
    // Nothing was written back.
    EXPECT_FLOAT_EQ (s.modDepth.load(), 40.0f);
    EXPECT_FLOAT_EQ (s.pitch.load(), 207.65f);
    EXPECT_TRUE (delaySends.empty());
}
