/*
 * Checks the VX 2 and VX 1 preset tables, then what the panel does with their rows. Table tests
 * need no panel; the others apply a row and compare the synth's values with the knobs, buttons and
 * caption. The synth keeps the exact value while a stepped knob shows only its nearest step, so
 * the two may differ. Each engine has an index of its own, which the arrows step and wrap.
 * applyFactoryPreset changes the sound and the caption but not the VX 2 index or the name, while
 * loadTransistorPreset sets all of them for VX 1.
 */
#include "panels/siren/SirenTables.h"
#include "SirenPanelTestSupport.h"

#include <cmath>

using namespace vxm::test;
using namespace vxm::siren;

namespace
{
// Gives the first lit shape button, or -1 when none is lit. The search stops before index 4,
// because that button is SUB and lights beside a shape. The tests compare the result with the
// synth's wave, so the buttons must stand in the synth's order.
int selectedWave (const SirenPanel& p)
{
    for (int j = 0; j < 4; ++j)
        if (p.waveButtons[(size_t) j]->selected)
            return j;
    return -1;
}

// Works as selectedWave does, with the result compared to the synth's lfoWave.
int selectedLfoWave (const SirenPanel& p)
{
    for (int j = 0; j < 4; ++j)
        if (p.lfoWaveButtons[(size_t) j]->selected)
            return j;
    return -1;
}
} // namespace

TEST (SirenTables, BothFactoryTablesHoldTheirRowsInOrder)
{
    // ASSERT ends the test here if a table has another size, since the fixed row numbers below
    // could then read past its end.
    ASSERT_EQ (numSirenFactoryPresets, 63);
    ASSERT_EQ (numTransistorPresets, 27);

    EXPECT_STREQ (sirenFactoryPresets[0].name, "ROOTS WAIL");
    EXPECT_STREQ (sirenFactoryPresets[34].name, "MID TWO-TONE FAST");
    EXPECT_STREQ (sirenFactoryPresets[60].name, "Basic Siren");
    EXPECT_STREQ (sirenFactoryPresets[62].name, "ZULU");
    EXPECT_STREQ (transistorPresets[0].name, "CLASSIC WAIL");
    EXPECT_STREQ (transistorPresets[26].name, "PURE TONE MID");

    // Row 60 repeats row 0 under another name.
    const auto& a = sirenFactoryPresets[0];
    const auto& b = sirenFactoryPresets[60];
    // std::tie compares the fields by reference in one go. The name is left out because the two
    // rows differ there.
    EXPECT_EQ (std::tie (a.pitch, a.modRate, a.modDepth, a.tone, a.porta, a.mode, a.wave, a.tremRate, a.tremDepth,
                         a.modDestFlags, a.extended, a.decay, a.subOn, a.lfoWave),
               std::tie (b.pitch, b.modRate, b.modDepth, b.tone, b.porta, b.mode, b.wave, b.tremRate, b.tremDepth,
                         b.modDestFlags, b.extended, b.decay, b.subOn, b.lfoWave));

    // Rows 0..11 and 60 are plain; rows 0..22 and 60 keep the LFO shape.
    for (int i = 0; i < numSirenFactoryPresets; ++i)
    {
        // Row 60 has the values of row 0, which is why it stands outside both ranges.
        EXPECT_EQ (sirenFactoryPresets[i].extended, (i <= 11 || i == 60) ? 0 : 1) << i;
        // -1 means that the row carries no LFO shape. Rows 12..22 show that the two properties are
        // separate: they are extended and still have -1.
        EXPECT_EQ (sirenFactoryPresets[i].lfoWave == -1, i <= 22 || i == 60) << i;
    }

    // A few values read across whole rows.
    const auto& laserMg = sirenFactoryPresets[57];
    EXPECT_STREQ (laserMg.name, "LICKSHOT MG");
    EXPECT_FLOAT_EQ (laserMg.pitch, 360.0f);
    EXPECT_FLOAT_EQ (laserMg.tremRate, 16.0f);
    EXPECT_FLOAT_EQ (laserMg.tremDepth, 0.8f);
    EXPECT_EQ (laserMg.modDestFlags, 5);
    const auto& dipNRise = transistorPresets[12];
    EXPECT_STREQ (dipNRise.name, "DIP N RISE");
    EXPECT_EQ (dipNRise.route, 2);
    EXPECT_FLOAT_EQ (dipNRise.depth, 43.5f);
    EXPECT_FLOAT_EQ (dipNRise.charge, 3000.0f);
    EXPECT_FLOAT_EQ (dipNRise.fall, 6000.0f);
    EXPECT_FLOAT_EQ (dipNRise.volume, 0.66f);

    // The second argument is the answer when no row has the name. Case counts, so "zulu" is not
    // found and gives 11.
    EXPECT_EQ (findSirenFactoryPreset ("ZULU", 11), 62);
    EXPECT_EQ (findSirenFactoryPreset ("zulu", 11), 11);
    EXPECT_EQ (findTransistorPreset ("BELLS ONE", 0), 1);
}

TEST (SirenTables, SnappingAndNearestSteps)
{
    // Semitones are counted from 440 Hz. 330 Hz lies 4.98 semitones below, which rounds to 5, and
    // 440 * 2^(-5/12) = 329.6276. 206 Hz is 13.14 below, rounds to 13 and gives 207.6523.
    EXPECT_NEAR (snapToSemitone (330.0), 329.6276, 1.0e-3);
    EXPECT_NEAR (snapToSemitone (206.0), 207.6523, 1.0e-3);
    EXPECT_NEAR (snapToSemitone (440.0), 440.0, 1.0e-9);
    // Nothing below 1 Hz, and no number out of something that is none.
    EXPECT_TRUE (std::isfinite (snapToSemitone (0.0)));
    // A NaN needs a check of its own, because it compares as neither below nor above a limit.
    EXPECT_TRUE (std::isfinite (snapToSemitone (std::nan (""))));

    // Ties go to the lower step.
    EXPECT_EQ (nearestStep (pitchSteps, 104.0), 1);
    // 104 is the exact middle between steps 1 and 2, so a hundredth more is enough to reach the
    // upper one.
    EXPECT_EQ (nearestStep (pitchSteps, 104.01), 2);
    // 207.65 lies 11.65 Hz above G3 (196 Hz) and 12.35 Hz below A3 (220 Hz), so step 5 wins
    // narrowly.
    EXPECT_EQ (nearestStep (pitchSteps, 207.65), 5);
    EXPECT_EQ (nearestStep (rateSteps, 0.0), 0);
}

// DEEP SLOW WAIL plays G#3 while the stepped knob shows the nearer G3.
TEST_F (SirenPanelTest, Row24SnapsToASemitoneAndShowsTheNearestStep)
{
    panel->applyFactoryPreset (24);
    EXPECT_EQ (synth().engine.load(), DubSirenSynth::engineVx2);
    // The snapped pitch is what sounds. The knob only shows it: if its step were sent on to the
    // synth, 196 Hz would replace 207.65.
    EXPECT_NEAR (synth().pitch.load(), 207.65f, 0.01f);
    EXPECT_DOUBLE_EQ (panel->pitchKnob->slider.getValue(), 5.0);
    EXPECT_EQ (panel->pitchKnob->valueLabel.getText(), "G3");
    // 0.37 Hz is not a step of the rate knob either. The LFO keeps the row's rate while the knob
    // shows step 0, which is 0.33 Hz.
    EXPECT_FLOAT_EQ (synth().modRate.load(), 0.37f);
    EXPECT_DOUBLE_EQ (panel->rateKnob->slider.getValue(), 0.0);
    EXPECT_FLOAT_EQ (synth().modDepth.load(), 10.0f);
    EXPECT_FLOAT_EQ (synth().tone.load(), 0.69f);
    EXPECT_FLOAT_EQ (synth().porta.load(), 0.06f);
    EXPECT_EQ (synth().lfoWave.load(), 2);
    EXPECT_EQ (selectedLfoWave (*panel), 2);
    EXPECT_FLOAT_EQ (synth().decay.load(), 1.9f);
    EXPECT_NEAR (panel->decayKnob->slider.getValue(), 1.9, 1.0e-6);
    EXPECT_EQ (panel->presetButton.getButtonText(), "DEEP SLOW WAIL");
}

// SHARP has no rate: the LFO idles at 0.01 Hz, the knob shows its first step.
TEST_F (SirenPanelTest, Row9IdlesTheLfoInManualModeWithNoDepth)
{
    panel->applyFactoryPreset (9);
    EXPECT_FLOAT_EQ (synth().modRate.load(), 0.01f);
    EXPECT_DOUBLE_EQ (panel->rateKnob->slider.getValue(), 0.0);
    EXPECT_EQ (panel->rateKnob->valueLabel.getText(), "0.33 Hz");
    EXPECT_TRUE (panel->manualButton.getToggleState());
    // Mode 1 is the manual mode, so a row that sets it must light MANUAL as well.
    EXPECT_EQ (synth().mode.load(), 1);
    EXPECT_FLOAT_EQ (synth().modDepth.load(), 0.0f);
    EXPECT_DOUBLE_EQ (panel->depthKnob->slider.getValue(), 0.0);
    EXPECT_EQ (panel->depthKnob->valueLabel.getText(), "OFF");
    EXPECT_FLOAT_EQ (synth().tremRate.load(), 3.5f);
    EXPECT_FLOAT_EQ (synth().tremDepth.load(), 1.0f);

    panel->applyFactoryPreset (10);
    EXPECT_FLOAT_EQ (synth().modRate.load(), 0.01f);
}

TEST_F (SirenPanelTest, Row2KeepsTheDepthOnTheKnobsLastStep)
{
    panel->applyFactoryPreset (2);
    EXPECT_FLOAT_EQ (synth().modDepth.load(), 24.0f);
    EXPECT_DOUBLE_EQ (panel->depthKnob->slider.getValue(), 24.0);
    EXPECT_EQ (synth().wave.load(), 2);
    EXPECT_EQ (selectedWave (*panel), 2);
    EXPECT_FLOAT_EQ (synth().tone.load(), 1.0f);
    EXPECT_EQ (synth().mode.load(), 4);

    // Every row leaves a whole semitone from 0 to 24 in the synth.
    for (int row = 0; row < numSirenFactoryPresets; ++row)
    {
        panel->applyFactoryPreset (row);
        const float d = synth().modDepth.load();
        // A value equals its own rounding only when it is whole, and a NaN fails here too, since
        // it does not equal itself.
        EXPECT_EQ (d, std::round (d)) << row;
        EXPECT_LE (d, 24.0f) << row;
        EXPECT_GE (synth().pitch.load(), 30.0f) << row;
        EXPECT_LE (synth().pitch.load(), 3000.0f) << row;
    }
}

TEST_F (SirenPanelTest, FactoryRowsSetTheWobbleRetriggerAndShapes)
{
    auto& s = synth();
    // The wobble and retrigger values start out wrong on purpose, so one that the row does not
    // write shows up below.
    s.lfo2On = false;
    s.lfo2Rate = 20.0f;
    s.lfo2Depth = 7.0f;
    s.lfoRetrig = false;
    s.lfoStartPh = 1.5f;
    // Moved without notification, so these controls do not write to the synth. The row has to put
    // both sides right.
    panel->retrigButton.setToggleState (false, juce::dontSendNotification);
    panel->wobbleKnob->slider.setValue (7.0, juce::dontSendNotification);

    panel->applyFactoryPreset (12); // AIR RAID: extended, sub on
    EXPECT_TRUE (s.lfo2On.load());
    EXPECT_FLOAT_EQ (s.lfo2Rate.load(), 5.0f);
    EXPECT_FLOAT_EQ (s.lfo2Depth.load(), 0.0f);
    EXPECT_TRUE (s.lfoRetrig.load());
    EXPECT_FLOAT_EQ (s.lfoStartPh.load(), 0.0f);
    EXPECT_DOUBLE_EQ (panel->wobRateKnob->slider.getValue(), 5.0);
    EXPECT_DOUBLE_EQ (panel->wobbleKnob->slider.getValue(), 0.0);
    EXPECT_TRUE (panel->retrigButton.getToggleState());
    EXPECT_FALSE (panel->manualButton.getToggleState());
    EXPECT_TRUE (s.subOn.load());
    EXPECT_EQ (selectedWave (*panel), 3);
    EXPECT_TRUE (panel->waveButtons[4]->selected);
    EXPECT_FLOAT_EQ (s.decay.load(), 2.5f);

    // DEEP is plain: the sub oscillator stays on while SUB shows off.
    panel->applyFactoryPreset (7);
    // A plain row writes neither the sub oscillator nor the decay, so both are still those of AIR
    // RAID.
    EXPECT_TRUE (s.subOn.load());
    EXPECT_FALSE (panel->waveButtons[4]->selected);
    EXPECT_FLOAT_EQ (s.decay.load(), 2.5f);
}

TEST_F (SirenPanelTest, PlainRowsLeaveTheLfoShapeAlone)
{
    for (int row = 0; row < numSirenFactoryPresets; ++row)
    {
        // Applied anew before each row, so a row without a shape must come out with 3. Row 0 has
        // -1 and expects 3; row 24 has 2 and expects 2.
        panel->applyFactoryPreset (33); // a two-tone: pulse LFO
        ASSERT_EQ (synth().lfoWave.load(), 3);
        panel->applyFactoryPreset (row);
        const int expected = sirenFactoryPresets[row].lfoWave < 0 ? 3 : sirenFactoryPresets[row].lfoWave;
        EXPECT_EQ (synth().lfoWave.load(), expected) << row;
        EXPECT_EQ (selectedLfoWave (*panel), expected) << row;
    }
}

// Fault mended: rows with flags 5 show PITCH and AMP both lit.
TEST_F (SirenPanelTest, RowsWithBothTargetsLightBothButtons)
{
    panel->applyFactoryPreset (11); // DUB
    // The flags are bits, 1 for pitch and 4 for amplitude, so 5 is both and the 4 of GATE is
    // amplitude alone.
    EXPECT_EQ (synth().modDestFlags.load(), 5);
    EXPECT_TRUE (panel->modPitchButton.getToggleState());
    EXPECT_TRUE (panel->modAmpButton.getToggleState());

    panel->applyFactoryPreset (10); // GATE: amplitude only
    EXPECT_EQ (synth().modDestFlags.load(), 4);
    EXPECT_FALSE (panel->modPitchButton.getToggleState());
    EXPECT_TRUE (panel->modAmpButton.getToggleState());
}

TEST_F (SirenPanelTest, FactoryRowCaptionIsWholeAndLeavesIndexAndName)
{
    panel->currentPresetIndex = 5;
    panel->applyFactoryPreset (34);
    EXPECT_EQ (panel->presetButton.getButtonText(), "MID TWO-TONE FAST");
    EXPECT_EQ (panel->currentPresetIndex, 5);
    // The panel starts on VX 1, and the name is still that of its row 0; only the caption went
    // over to the row just applied.
    EXPECT_EQ (panel->currentPresetName, "CLASSIC WAIL");

    // Rows outside the table change nothing.
    synth().pitch = 999.0f;
    // -1 and 63 are the first indices outside the table at either end. 999 Hz is no semitone, so a
    // row that was applied after all would have replaced it.
    panel->applyFactoryPreset (-1);
    panel->applyFactoryPreset (63);
    EXPECT_FLOAT_EQ (synth().pitch.load(), 999.0f);
    EXPECT_EQ (panel->presetButton.getButtonText(), "MID TWO-TONE FAST");
}

// A VX 2 row on the VX 1 engine switches engines without releasing HOLD; the
// VX 1 voice, the sends and the level are left alone.
TEST_F (SirenPanelTest, Vx2RowOnVx1SwitchesEngineAndKeepsHold)
{
    // The notification runs the button's handler, which sets the latch and opens the gate. The
    // panel is still on VX 1 here.
    panel->holdButton.setToggleState (true, juce::sendNotificationSync);
    ASSERT_TRUE (synth().gate.load());
    // A marker in the VX 1 voice; it must still be there after the VX 2 row.
    synth().transistorPitch = 600.0f;
    const float volume = synth().volume.load();

    panel->applyFactoryPreset (3);
    EXPECT_EQ (synth().engine.load(), DubSirenSynth::engineVx2);
    // Here a row differs from the siren_engine button, which drops the latch and closes the gate
    // when it changes engines.
    EXPECT_TRUE (panel->holdLatched);
    EXPECT_TRUE (synth().gate.load());
    EXPECT_TRUE (panel->pitchKnob->isVisible());
    EXPECT_FALSE (panel->transistorPanel->isVisible());
    EXPECT_TRUE (panel->classicEngineButton.getToggleState());
    EXPECT_FLOAT_EQ (synth().transistorPitch.load(), 600.0f);
    EXPECT_FLOAT_EQ (synth().volume.load(), volume);
    // The lists collect the send levels that the panel passes on, so empty lists mean that the row
    // sent none.
    EXPECT_TRUE (delaySends.empty());
    EXPECT_TRUE (reverbSends.empty());
}

TEST_F (SirenPanelTest, Vx1RowsSetTheTransistorVoiceWithDriveFour)
{
    // Moved away from 4 first, so the 4 read below must have been set by loading the row.
    panel->transistorPanel->driveKnob->slider.setValue (7.5, juce::sendNotificationSync);
    const float vx2Pitch = synth().pitch.load();
    panel->loadTransistorPreset (12);
    auto& s = synth();
    EXPECT_EQ (panel->transistorPresetIndex, 12);
    EXPECT_EQ (s.transistorRoute.load(), 2);
    EXPECT_FLOAT_EQ (s.transistorPitch.load(), 50.0f);
    EXPECT_FLOAT_EQ (s.transistorDepth.load(), 43.5f);
    EXPECT_FLOAT_EQ (s.transistorRate.load(), 0.05f);
    EXPECT_FLOAT_EQ (s.transistorCharge.load(), 3000.0f);
    EXPECT_FLOAT_EQ (s.transistorFall.load(), 6000.0f);
    EXPECT_FLOAT_EQ (s.transistorTone.load(), 3800.0f);
    EXPECT_FLOAT_EQ (s.transistorDrive.load(), 4.0f);
    EXPECT_DOUBLE_EQ (panel->transistorPanel->driveKnob->slider.getValue(), 4.0);
    EXPECT_FLOAT_EQ (s.volume.load(), 0.66f);
    EXPECT_FLOAT_EQ (s.pitch.load(), vx2Pitch);
    // Index, name and caption move together here, as they do not with applyFactoryPreset.
    EXPECT_EQ (panel->currentPresetName, "DIP N RISE");
    EXPECT_EQ (panel->presetButton.getButtonText(), "DIP N RISE");
}

// INIT is VX 2 row 0 without touching the index or the name.
TEST_F (SirenPanelTest, InitAppliesRootsWailKeepingIndexAndName)
{
    // Index 17 and row 40 both differ from row 0, so it can be seen what INIT changes, the sound
    // and the caption, and what it leaves.
    panel->currentPresetIndex = 17;
    panel->applyFactoryPreset (40);
    // Calling an empty std::function throws, so the handler is tested for being set first.
    ASSERT_TRUE (panel->initButton.onClick != nullptr);
    panel->initButton.onClick();
    EXPECT_EQ (synth().engine.load(), DubSirenSynth::engineVx2);
    EXPECT_EQ (panel->presetButton.getButtonText(), "ROOTS WAIL");
    EXPECT_EQ (panel->currentPresetIndex, 17);
    EXPECT_EQ (panel->currentPresetName, "CLASSIC WAIL");
    EXPECT_NEAR (synth().pitch.load(), 220.0f, 1.0e-3f);
    EXPECT_FLOAT_EQ (synth().modRate.load(), 1.5f);
    EXPECT_FLOAT_EQ (synth().modDepth.load(), 18.0f);
    EXPECT_EQ (synth().mode.load(), 2);
    EXPECT_EQ (synth().modDestFlags.load(), 1);
}

TEST_F (SirenPanelTest, ArrowsStepTheTableOfTheEngineInUse)
{
    ASSERT_TRUE (panel->prevPresetButton.isVisible());
    ASSERT_TRUE (panel->nextPresetButton.isVisible());

    // Engine 1: from the last row next wraps to the first; VX 2 index untouched.
    panel->loadTransistorPreset (26);
    // 9 belongs to the VX 2 table and must come through both VX 1 steps unchanged.
    panel->currentPresetIndex = 9;
    panel->nextPresetButton.onClick();
    EXPECT_EQ (panel->transistorPresetIndex, 0);
    EXPECT_EQ (panel->presetButton.getButtonText(), "CLASSIC WAIL");
    panel->prevPresetButton.onClick();
    EXPECT_EQ (panel->transistorPresetIndex, 26);
    EXPECT_EQ (panel->currentPresetIndex, 9);

    // Engine 0: previous from row 0 wraps to ZULU; the VX 1 index stays.
    panel->switchEngine (DubSirenSynth::engineVx2);
    panel->currentPresetIndex = 0;
    panel->prevPresetButton.onClick();
    EXPECT_EQ (panel->currentPresetIndex, 62);
    EXPECT_EQ (panel->presetButton.getButtonText(), "ZULU");
    EXPECT_EQ (panel->transistorPresetIndex, 26);

    // From no row: previous gives SINE WAIL, next gives row 0.
    panel->currentPresetIndex = -1;
    // The step is added to -1 before the wrap: -1 - 1 = -2, and -2 + 63 = 61. One step forward
    // gives -1 + 1 = 0.
    panel->stepPreset (-1);
    EXPECT_EQ (panel->currentPresetIndex, 61);
    EXPECT_EQ (panel->presetButton.getButtonText(), "SINE WAIL");
    panel->currentPresetIndex = -1;
    panel->stepPreset (1);
    EXPECT_EQ (panel->currentPresetIndex, 0);
    EXPECT_EQ (panel->presetButton.getButtonText(), "ROOTS WAIL");
}

TEST_F (SirenPanelTest, PresetNameFollowsTheEngineInUse)
{
    // This row has to be remembered while the other engine is in use; its name, BELLS THREE, comes
    // back below.
    panel->loadTransistorPreset (3);
    // No current row (the voice was set from outside): no name, not row 0's.
    panel->currentPresetIndex = -1;
    panel->switchEngine (DubSirenSynth::engineVx2);
    EXPECT_EQ (panel->currentPresetName, "");
    EXPECT_EQ (panel->presetButton.getButtonText(), "");
    panel->currentPresetIndex = 0;
    // VX 2 is already in use, yet the call still takes name and caption afresh from the index.
    panel->switchEngine (DubSirenSynth::engineVx2);
    EXPECT_EQ (panel->presetButton.getButtonText(), "ROOTS WAIL");
    panel->switchEngine (DubSirenSynth::engineVx1);
    EXPECT_EQ (panel->currentPresetName, "BELLS THREE");
    // An index past the end is limited to the last row, 62, and shows ZULU, while -1 stands for no
    // row and gives an empty name.
    panel->currentPresetIndex = 99;
    panel->switchEngine (DubSirenSynth::engineVx2);
    EXPECT_EQ (panel->currentPresetName, "ZULU");
}
