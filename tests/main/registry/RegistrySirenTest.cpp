/*
 * Drives the siren rows through their setters and compares three places that must agree: the
 * panel's controls, the synth or echo fields, and the value the getter hands back to a controller.
 * Many rows depend on which engine is in use, so tests pick VX 1 or VX 2 first where it matters. A
 * second fixture removes the siren panel to check which rows can still reach the synth without it.
 */
#include "main/registry/RegistryTestSupport.h"
#include "main/registry/RegistryRows.h"
#include "panels/siren/SirenTables.h"

using namespace vxm::test;

// The siren rows on a main component built without a window.
class RegistrySiren : public RegistryFixture
{
protected:
    // Engine rows act on a press only, so selecting one engine needs no release of the other.
    void useVx2() { set ("siren_engine2", 1.0f); }
    void useVx1() { set ("siren_engine", 1.0f); }
};

// The knob has 12 steps, 0 to 11, and the input is rounded to the nearest: 0.045 * 11 is 0.495 and
// stays on 0, 0.05 * 11 is 0.55 and moves to 1. The getter returns the step reached, so 0.5 reads
// back as 6 / 11, about 0.545.
TEST_F (RegistrySiren, PitchOnVx2LandsOnWholeStepsAndReadsThemBack)
{
    useVx2();
    ASSERT_EQ (synth().engine.load(), DubSirenSynth::engineVx2);
    struct Case
    {
        float x;
        int step;
        float hz;
    };
    const Case cases[] { { 0.0f, 0, 82.41f }, { 0.5f, 6, 220.0f }, { 1.0f, 11, 523.25f },
                         { 0.045f, 0, 82.41f }, { 0.05f, 1, 98.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        set ("siren_pitch", c.x);
        EXPECT_EQ (siren().pitchKnob->slider.getValue(), (double) c.step);
        EXPECT_NEAR (synth().pitch.load(), c.hz, 0.01f);
        EXPECT_NEAR (get ("siren_pitch"), (float) c.step / 11.0f, 1.0e-6f);
    }
}

TEST_F (RegistrySiren, RouteOnVx1TruncatesAtItsThresholds)
{
    useVx1();
    struct Case
    {
        float x;
        int route;
    };
    for (const auto& c : { Case { 0.25f, 0 }, Case { 0.2501f, 1 }, Case { 0.6f, 2 }, Case { 1.0f, 3 } })
    {
        SCOPED_TRACE (c.x);
        set ("siren_route", c.x);
        EXPECT_EQ (synth().transistorRoute.load(), c.route);
        EXPECT_NEAR (get ("siren_route"), (float) c.route / 3.0f, 1.0e-6f);
    }
}

TEST_F (RegistrySiren, DecayIsTheSameOnEitherEngine)
{
    for (const bool vx1 : { false, true })
    {
        SCOPED_TRACE (vx1 ? "VX 1" : "VX 2");
        vx1 ? useVx1() : useVx2();
        // Starting from zero makes the second pass prove something; the first engine already left
        // the decay at 2.505.
        set ("siren_decay", 0.0f);
        set ("siren_decay", 0.5f);
        EXPECT_NEAR (synth().decay.load(), 2.505f, 1.0e-4f);
        EXPECT_NEAR (get ("siren_decay"), 0.5f, 1.0e-4f);
    }
}

TEST_F (RegistrySiren, DriveActsOnlyOnVx1)
{
    useVx2();
    const float before = synth().transistorDrive.load();
    set ("siren_drive", 1.0f);
    EXPECT_EQ (synth().transistorDrive.load(), before);
    // On VX 2 the row reads zero whatever drive the synth has stored, so a controller light stays
    // dark for a control that does nothing.
    EXPECT_EQ (get ("siren_drive"), 0.0f);

    set ("siren_engine", 1.0f);
    set ("siren_drive", 1.0f);
    EXPECT_FLOAT_EQ (synth().transistorDrive.load(), 8.0f);
    EXPECT_FLOAT_EQ (get ("siren_drive"), 1.0f);
    // Zero is what a button sends on release. If it counted as a choice, letting go of the button
    // would undo the press.
    set ("siren_engine", 0.0f);
    EXPECT_EQ (synth().engine.load(), DubSirenSynth::engineVx1) << "a release switches nothing";
}

// While HOLD is latched, the trigger row reports the open gate and not the finger on the button,
// so it still reads 1.0 after the release.
TEST_F (RegistrySiren, TriggerReleaseWhileHoldIsLatchedKeepsTheSirenSounding)
{
    set ("siren_hold", 1.0f);
    set ("siren_trigger", 1.0f);
    set ("siren_trigger", 0.0f);
    EXPECT_TRUE (synth().gate.load());
    EXPECT_EQ (get ("siren_trigger"), 1.0f);
    EXPECT_EQ (get ("siren_hold"), 1.0f);

    // Dropping HOLD closes the gate at once, as the trigger was released before.
    set ("siren_hold", 0.5f);
    EXPECT_FALSE (synth().gate.load()) << "0.5 is off";
    EXPECT_EQ (get ("siren_trigger"), 0.0f);
    EXPECT_EQ (get ("siren_hold"), 0.0f);
}

// The wave rows act as one group: a press selects a shape and clears the previous one, and a
// release changes nothing. Each getter tells whether its shape is selected, so a light stays on
// after the button is let go.
TEST_F (RegistrySiren, AWaveEntryReleasedLeavesItsShapeSelected)
{
    useVx2();
    set ("siren_wave_saw", 1.0f);
    set ("siren_wave_saw", 0.0f);
    EXPECT_EQ (synth().wave.load(), 2);
    EXPECT_TRUE (siren().waveButtons[2]->selected);
    EXPECT_EQ (get ("siren_wave_saw"), 1.0f);
    EXPECT_EQ (get ("siren_wave_sine"), 0.0f);

    set ("siren_wave_tri", 0.5f);
    EXPECT_EQ (get ("siren_wave_saw"), 1.0f) << "0.5 is no press";
    set ("siren_wave_tri", 1.0f);
    EXPECT_EQ (get ("siren_wave_saw"), 0.0f);
    EXPECT_EQ (get ("siren_wave_tri"), 1.0f);

    set ("siren_lfo_pulse", 1.0f);
    EXPECT_EQ (synth().lfoWave.load(), 3);
    EXPECT_EQ (get ("siren_lfo_pulse"), 1.0f);
    EXPECT_EQ (get ("siren_wave_tri"), 1.0f) << "the LFO shapes are a set of their own";
}

// Spin overrides the echo feedback with 1.1 and gives it back to the knob on release. The echo
// starts switched off and the knob at 0.5, which makes both the switching on and the value
// returned to visible.
TEST_F (RegistrySiren, SpinThrowsTheEchoAndLetsItBackOverOnePointSixSeconds)
{
    auto& echo = engine().sirenEcho;
    auto& strip = *siren().echoStrip;
    strip.onButton.setToggleState (false, juce::sendNotificationSync);
    ASSERT_FALSE (echo.enabled.load());
    strip.feedbackKnob->slider.setValue (0.5, juce::sendNotificationSync);
    set ("siren_trigger", 1.0f);
    pump (0.1);

    set ("siren_spin", 1.0f);
    EXPECT_TRUE (echo.enabled.load());
    EXPECT_TRUE (strip.onButton.getToggleState());
    EXPECT_EQ (get ("siren_spin"), 1.0f);
    pump (0.2);
    EXPECT_NEAR (echo.getCurrentFeedback(), 1.1f, 1.0e-3f);

    set ("siren_spin", 0.0f);
    EXPECT_EQ (get ("siren_spin"), 0.0f);
    EXPECT_FLOAT_EQ (echo.feedbackGlide.load(), 1.6f);
    // Half of the 1.6 second glide has passed. A straight line from 1.1 to 0.5 would be at 0.8
    // here, and the bounds of 0.6 and 1.0 leave room for another curve.
    pump (0.8);
    const float halfway = echo.getCurrentFeedback();
    EXPECT_GT (halfway, 0.6f);
    EXPECT_LT (halfway, 1.0f);
    // Together 1.7 seconds since the release, just past the end of the glide.
    pump (0.9);
    EXPECT_NEAR (echo.getCurrentFeedback(), 0.5f, 1.0e-3f);
    EXPECT_TRUE (echo.enabled.load()) << "the echo stays on";
}

TEST_F (RegistrySiren, AToggleMappingSwitchesAmpOnAndOffOnAlternatePresses)
{
    useVx2();
    // Pitch stays routed throughout, so the flag checks also prove that switching amp leaves the
    // other bit alone.
    set ("siren_mod_pitch", 1.0f);
    set ("siren_mod_amp", 0.0f);
    ASSERT_EQ (synth().modDestFlags.load(), DubSirenSynth::destPitch);

    MidiMapping toggle;
    toggle.channel = 0;
    toggle.number = 20;
    toggle.param = "siren_mod_amp";
    // In mode 0 the mapping flips the current state on each press instead of passing the
    // controller's value on.
    toggle.mode = 0;
    mapper().mappings[MidiMapping::keyFor (0, 20)] = toggle;
    const auto press = [this]
    {
        mapper().applyMidiEvent (20, 0, 127, mapper().learnGeneration.load());
        // The release has to be ignored. If it flipped the state as well, every press would end
        // where it began.
        mapper().applyMidiEvent (20, 0, 0, mapper().learnGeneration.load());
    };

    press();
    EXPECT_TRUE (siren().modAmpButton.getToggleState());
    EXPECT_EQ (synth().modDestFlags.load(), DubSirenSynth::destPitch + DubSirenSynth::destAmp);
    EXPECT_EQ (get ("siren_mod_amp"), 1.0f);
    press();
    EXPECT_FALSE (siren().modAmpButton.getToggleState());
    EXPECT_EQ (synth().modDestFlags.load(), DubSirenSynth::destPitch);
    EXPECT_EQ (get ("siren_mod_amp"), 0.0f);
    press();
    EXPECT_EQ (get ("siren_mod_amp"), 1.0f);

    // Both routings off leave no target at all.
    set ("siren_mod_amp", 0.0f);
    set ("siren_mod_pitch", 0.0f);
    EXPECT_EQ (synth().modDestFlags.load(), 0);
    EXPECT_EQ (get ("siren_mod_pitch"), 0.0f);
}

// The arrows step through the list of the engine in use, and each list wraps by its own length:
// from 0 back to 62 on VX 2, and from 26 on to 0 on VX 1.
TEST_F (RegistrySiren, PresetArrowsWrapOnTheEngineInUse)
{
    useVx2();
    siren().currentPresetIndex = 0;
    set ("siren_preset_prev", 1.0f);
    EXPECT_EQ (siren().currentPresetIndex, 62);
    set ("siren_preset_next", 0.0f);
    EXPECT_EQ (siren().currentPresetIndex, 62) << "a release steps nothing";
    set ("siren_preset_next", 1.0f);
    EXPECT_EQ (siren().currentPresetIndex, 0);

    // Loading a transistor preset also switches the engine to VX 1, which is what sends the next
    // arrow press to the other list.
    siren().loadTransistorPreset (26);
    ASSERT_EQ (synth().engine.load(), DubSirenSynth::engineVx1);
    set ("siren_preset_next", 1.0f);
    EXPECT_EQ (siren().transistorPresetIndex, 0);
}

TEST_F (RegistrySiren, ASlotPressStartsTheNoteOnceAndLightsBothDecks)
{
    useVx1();
    int deckPresses = 0;
    for (int d = 0; d < 2; ++d)
        deck (d).onSirenSlotPress = [&deckPresses] (int) { ++deckPresses; };
    // Empty slots play their factory rows.
    for (auto& s : siren().slots)
        s.assigned = false;

    // HOLD is latched so that the release below can show it does not keep a slot's note sounding,
    // unlike the trigger's.
    set ("siren_hold", 1.0f);
    set ("siren_slot1", 1.0f);
    EXPECT_EQ (deckPresses, 0) << "the decks' own press would start the voice again";
    EXPECT_EQ (synth().engine.load(), DubSirenSynth::engineVx2) << "an empty slot plays its factory row";
    EXPECT_EQ (siren().presetButton.getButtonText(), juce::String (vxm::siren::sirenFactoryPresets[1].name));
    EXPECT_TRUE (synth().gate.load());
    EXPECT_EQ (get ("siren_slot1"), 1.0f);
    // Slot 4 reads 1.0 although only slot 1 was pressed, so a slot's getter does not tell which
    // slot is sounding.
    EXPECT_EQ (get ("siren_slot4"), 1.0f);
    for (int d = 0; d < 2; ++d)
        EXPECT_TRUE (deck (d).sirenSlotButtons()[0]->getToggleState()) << d;

    set ("siren_slot1", 0.0f);
    EXPECT_FALSE (synth().gate.load()) << "a release closes the gate past HOLD";
    EXPECT_EQ (get ("siren_slot1"), 0.0f);
    EXPECT_EQ (get ("siren_trigger"), 0.0f);
    for (int d = 0; d < 2; ++d)
        EXPECT_FALSE (deck (d).sirenSlotButtons()[0]->getToggleState()) << d;

    set ("siren_slot3", 1.0f);
    EXPECT_EQ (siren().presetButton.getButtonText(), juce::String (vxm::siren::sirenFactoryPresets[2].name));
    EXPECT_TRUE (deck (1).sirenSlotButtons()[2]->getToggleState());
    set ("siren_slot3", 0.0f);
}

// Every switch-like siren row whose getter reads its state: 0.5 is off.
TEST_F (RegistrySiren, HalfIsOffForEverySwitch)
{
    useVx2();
    for (const char* id : { "siren_manual", "siren_bend", "siren_delaysend", "siren_reverbsend", "siren_sub",
                            "siren_hold", "siren_retrig", "siren_echo_inf", "siren_echo_sync", "siren_mod_pitch",
                            "siren_mod_amp", "siren_trigger" })
    {
        SCOPED_TRACE (id);
        // Each switch is turned on first, so the 0.5 has to turn it off and cannot pass on a
        // switch that was off already.
        set (id, 1.0f);
        EXPECT_EQ (get (id), 1.0f);
        set (id, 0.5f);
        EXPECT_EQ (get (id), 0.0f);
    }
}

// Without the siren panel a few rows write the synth; the rest do nothing.
class RegistrySirenWithoutPanel : public RegistryFixture
{
protected:
    // The base class has built the main component by now, so the rows are already registered when
    // the panel goes and have to look for it at each call.
    RegistrySirenWithoutPanel() { RegistryPanelAccess::dropSirenPanel (*main); }
};

// Without the panel, pitch is continuous: 0.5 gives 1515 Hz, halfway between 30 and 3000, where
// the stepped knob gives 220 on VX 2. Input above 1.0 is clamped, so 2.0 stores 3000 and reads
// back as 1.0.
TEST_F (RegistrySirenWithoutPanel, TheFallbackRowsWriteTheSynth)
{
    ASSERT_EQ (main->getSirenPanel(), nullptr);
    struct Case
    {
        const char* id;
        float x;
        // A pointer to member lets each case name the synth field its row must write.
        std::atomic<float> DubSirenSynth::*field;
        float stored, reads;
    };
    const Case cases[] {
        { "siren_pitch", 0.5f, &DubSirenSynth::pitch, 1515.0f, 0.5f },
        { "siren_pitch", 2.0f, &DubSirenSynth::pitch, 3000.0f, 1.0f },
        { "siren_rate", 1.0f, &DubSirenSynth::modRate, 30.0f, 1.0f },
        { "siren_volume", 1.4f, &DubSirenSynth::volume, 1.0f, 1.0f },
        { "siren_mod_depth", 0.25f, &DubSirenSynth::modDepth, 12.0f, 0.25f },
        { "siren_tone", 0.3f, &DubSirenSynth::tone, 0.3f, 0.3f },
        { "siren_decay", 0.5f, &DubSirenSynth::decay, 2.505f, 0.5f },
        { "siren_wobble", 0.5f, &DubSirenSynth::lfo2Depth, 6.0f, 0.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.x));
        set (c.id, c.x);
        EXPECT_NEAR ((synth().*c.field).load(), c.stored, 1.0e-3f);
        EXPECT_NEAR (get (c.id), c.reads, 1.0e-4f);
    }

    set ("siren_trigger", 1.0f);
    EXPECT_TRUE (synth().gate.load());
    EXPECT_EQ (get ("siren_trigger"), 1.0f);
    set ("siren_trigger", 0.0f);
    EXPECT_FALSE (synth().gate.load());

    // The setter still works here, with mode 1 for on and 2 for off, but the getter has no button
    // to read and returns zero.
    set ("siren_manual", 1.0f);
    EXPECT_EQ (synth().mode.load(), 1);
    EXPECT_EQ (get ("siren_manual"), 0.0f);
    set ("siren_manual", 0.0f);
    EXPECT_EQ (synth().mode.load(), 2);

    set ("siren_bend", 1.0f);
    EXPECT_TRUE (synth().bendHeld.load());
    EXPECT_EQ (get ("siren_bend"), 1.0f);
    set ("siren_sub", 1.0f);
    EXPECT_TRUE (synth().subOn.load());
    EXPECT_EQ (get ("siren_sub"), 1.0f);

    // These values are stored straight into the engine to test the getters alone. Full glide is
    // 0.5, so 0.25 reads as half.
    synth().porta.store (0.25f);
    EXPECT_FLOAT_EQ (get ("siren_glide"), 0.5f) << "read from the synth";
    engine().sirenDelaySend.store (0.4f);
    EXPECT_FLOAT_EQ (get ("siren_dly_send"), 0.4f);
    synth().modDestFlags.store (DubSirenSynth::destAmp);
    EXPECT_EQ (get ("siren_mod_amp"), 1.0f);
    EXPECT_EQ (get ("siren_mod_pitch"), 0.0f);
}

TEST_F (RegistrySirenWithoutPanel, TheOtherRowsDoNothingAndReadZero)
{
    const int engineBefore = synth().engine.load();
    for (const auto& r : sirenRegistryRows())
    {
        const juce::String id (r.id);
        // These four have a fallback of their own, checked in the test above.
        if (id == "siren_trigger" || id == "siren_bend" || id == "siren_sub" || id == "siren_manual")
            continue;
        set (id, 1.0f);
        set (id, 0.0f);
    }
    // The engine rows were pressed in the loop too, and without the panel they must not switch
    // anything.
    EXPECT_EQ (synth().engine.load(), engineBefore);
    for (const char* id : { "siren_hold", "siren_spin", "siren_wave_saw", "siren_echo_time", "siren_echo_inf",
                            "siren_drive", "siren_slot1", "siren_delaysend", "siren_route" })
        EXPECT_EQ (get (id), 0.0f) << id;
}

TEST_F (RegistrySiren, EchoStripAndSendsFollowTheirControls)
{
    auto& strip = *siren().echoStrip;
    set ("siren_echo_time", 0.5f);
    EXPECT_NEAR (strip.timeKnob->slider.getValue(), 300.0, 0.5) << "half the travel is the midpoint";
    EXPECT_NEAR (engine().sirenEcho.delayMs.load(), 300.0f, 0.5f);
    EXPECT_NEAR (get ("siren_echo_time"), 0.5f, 1.0e-4f);
    set ("siren_echo_fb", 1.0f);
    // The knob stops at 0.95, below the 1.1 that spin reaches, so the knob alone cannot make the
    // echo grow.
    EXPECT_FLOAT_EQ (engine().sirenEcho.feedback.load(), 0.95f);
    EXPECT_FLOAT_EQ (get ("siren_echo_fb"), 1.0f);

    int clicks = 0;
    // The original handler is kept and called from the counter, because it is what passes the
    // state on to the echo.
    const auto handler = strip.infButton.onClick;
    strip.infButton.onClick = [&clicks, handler] { ++clicks; handler(); };
    set ("siren_echo_inf", 1.0f);
    // 0.7 is above one half and so means on again; a controller that repeats its value must not
    // restart the hold.
    set ("siren_echo_inf", 0.7f);
    EXPECT_EQ (clicks, 1) << "the same state again runs no handler";
    EXPECT_TRUE (engine().sirenEcho.hold.load());
    set ("siren_echo_inf", 0.0f);
    EXPECT_FALSE (engine().sirenEcho.hold.load());
    // Leaving the endless echo sets a glide of 2.2, longer than the 1.6 after a spin.
    EXPECT_FLOAT_EQ (engine().sirenEcho.feedbackGlide.load(), 2.2f);

    set ("siren_dly_send", 0.6f);
    EXPECT_FLOAT_EQ ((float) siren().delaySendKnob->slider.getValue(), 0.6f);
    EXPECT_FLOAT_EQ (engine().sirenDelaySend.load(), 0.6f);
    EXPECT_FLOAT_EQ (get ("siren_dly_send"), 0.6f);
    set ("siren_rvb_send", 0.25f);
    EXPECT_FLOAT_EQ (get ("siren_rvb_send"), 0.25f);

    useVx1();
    set ("siren_wobble", 0.5f);
    set ("siren_glide", 1.0f);
    EXPECT_FLOAT_EQ (synth().lfo2Depth.load(), 6.0f) << "the VX 2 knobs serve both engines";
    EXPECT_FLOAT_EQ (synth().porta.load(), 0.5f);
    EXPECT_FLOAT_EQ (get ("siren_glide"), 1.0f);
    EXPECT_FLOAT_EQ (get ("siren_wobble"), 0.5f);
}
