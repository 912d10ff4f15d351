/*
 * Exercises the siren panel's four sound slots from store to recall. A store copies synth fields
 * and knob values into a SirenSlot record and reports the slot number; a recall bounds that
 * record, writes it to both voices of the synth, sets the controls to match and passes on the two
 * effect sends. The fixture collects these reports in slotsAssigned, delaySends and reverbSends,
 * which keep growing, so a test that counts a later recall's sends clears them first. Slot indexes
 * run from 0 to 3, while the names S1 to S4 start at one.
 */
#include "panels/siren/SirenTables.h"
#include "SirenPanelTestSupport.h"

#include <cmath>
#include <limits>

using namespace vxm::test;

namespace
{
// Both constants serve the clamping test below. A NaN compares false with every bound, so a plain
// minimum and maximum would not reliably catch it.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();
} // namespace

// Store S2 on 330 Hz and 4 Hz, move both, recall with force.
TEST_F (SirenPanelTest, StoredSlotComesBackWithForce)
{
    // A fresh panel shows VX 1, so switching first proves that the slot records the engine in use.
    panel->switchEngine (DubSirenSynth::engineVx2);
    // The slider value is a step number, not a frequency: step 8 stands for 330 Hz. The
    // synchronous notification runs the knob's callback before the next line.
    panel->pitchKnob->slider.setValue (8.0, juce::sendNotificationSync); // 330 Hz
    panel->rateKnob->slider.setValue (7.0, juce::sendNotificationSync);  // 4 Hz
    panel->slotButtons[1].onClick();

    EXPECT_TRUE (panel->slots[1].assigned);
    EXPECT_FLOAT_EQ (panel->slots[1].pitch, 330.0f);
    EXPECT_FLOAT_EQ (panel->slots[1].rate, 4.0f);
    EXPECT_EQ (panel->slots[1].engine, DubSirenSynth::engineVx2);
    ASSERT_EQ (slotsAssigned.size(), 1u);
    EXPECT_EQ (slotsAssigned[0], 1);
    EXPECT_EQ (panel->lastAssignedSlot, 1);
    // Storing marks the slot as last assigned but does not make it the current one.
    EXPECT_EQ (panel->currentSlot, -1);

    // Both knobs move away from the stored steps, so the checks below can only pass if the recall
    // restores them.
    panel->pitchKnob->slider.setValue (2.0, juce::sendNotificationSync);
    panel->rateKnob->slider.setValue (11.0, juce::sendNotificationSync);
    panel->recallSlot (1, true);
    // The record keeps the nominal 330 Hz, but a recall snaps the pitch to the nearest note: E4,
    // 440 * 2^(-5/12) = 329.63 Hz.
    EXPECT_NEAR (synth().pitch.load(), 329.63f, 0.01f);
    EXPECT_FLOAT_EQ (synth().modRate.load(), 4.0f);
    EXPECT_DOUBLE_EQ (panel->pitchKnob->slider.getValue(), 8.0);
    EXPECT_DOUBLE_EQ (panel->rateKnob->slider.getValue(), 7.0);
    EXPECT_EQ (panel->pitchKnob->valueLabel.getText(), "E4");
    EXPECT_EQ (panel->currentSlot, 1);

    // Again without force: the current slot is left as it plays now.
    panel->pitchKnob->slider.setValue (0.0, juce::sendNotificationSync);
    const float playing = synth().pitch.load();
    // The forced recall above has already sent a delay level; without this the emptiness check
    // below would fail.
    delaySends.clear();
    // Slot 1 is still current although the knob has moved, so an unforced recall returns without
    // touching synth, knob or send. Force is what brings the stored pitch back.
    panel->recallSlot (1, false);
    EXPECT_FLOAT_EQ (synth().pitch.load(), playing);
    EXPECT_DOUBLE_EQ (panel->pitchKnob->slider.getValue(), 0.0);
    EXPECT_TRUE (delaySends.empty());
    panel->recallSlot (1, true);
    EXPECT_NEAR (synth().pitch.load(), 329.63f, 0.01f);
}

TEST_F (SirenPanelTest, StoreTakesEveryFieldAndTheOutputKnobsLevel)
{
    // These values go straight into the synth without passing a control, so the store has to read
    // them from the synth's own fields.
    auto& s = synth();
    s.modDestFlags = 5;
    s.wave = 2;
    s.lfoWave = 3;
    s.mode = 6;
    s.subOn = true;
    s.tremRate = 4.0f;
    s.tremDepth = 0.5f;
    s.lfo2On = false;
    s.lfo2Rate = 9.0f;
    s.lfo2Depth = 2.0f;
    s.lfoRetrig = false;
    s.lfoStartPh = 1.25f;
    s.transistorPitch = 500.0f;
    s.transistorShape = 0.3f;
    s.transistorDrive = 6.0f;
    s.transistorRoute = 3;
    // These four values are set through the controls, whose callbacks have finished by the time of
    // the store.
    panel->glideKnob->slider.setValue (0.2, juce::sendNotificationSync);
    panel->decayKnob->slider.setValue (1.5, juce::sendNotificationSync);
    panel->reverbSendKnob->slider.setValue (0.4, juce::sendNotificationSync);

    // VX 1 shown: the level is the VX 2 OUTPUT knob's, not VOLUME's.
    ASSERT_EQ (s.engine.load(), DubSirenSynth::engineVx1);
    // Neither callback runs, so the synth's volume follows neither knob. The 0.3 expected in the
    // record can then only come from the OUTPUT slider itself, and 0.9 would show that the wrong
    // knob was read.
    panel->outputKnob->slider.setValue (0.3, juce::dontSendNotification);
    panel->transistorPanel->volumeKnob->slider.setValue (0.9, juce::dontSendNotification);
    panel->storeSlot (3);

    const auto& r = panel->slots[3];
    EXPECT_FLOAT_EQ (r.volume, 0.3f);
    EXPECT_FLOAT_EQ (r.porta, 0.2f);
    EXPECT_FLOAT_EQ (r.decay, 1.5f);
    EXPECT_FLOAT_EQ (r.reverbSend, 0.4f);
    // Nothing above sets the delay send: 0.5 is the level a fresh panel starts with.
    EXPECT_FLOAT_EQ (r.delaySend, 0.5f);
    EXPECT_EQ (r.modFlags, 5);
    EXPECT_EQ (r.wave, 2);
    EXPECT_EQ (r.lfoWave, 3);
    EXPECT_EQ (r.mode, 6);
    EXPECT_TRUE (r.subOn);
    EXPECT_FLOAT_EQ (r.tremRate, 4.0f);
    EXPECT_FALSE (r.lfo2On);
    EXPECT_FLOAT_EQ (r.lfo2Rate, 9.0f);
    EXPECT_FALSE (r.lfoRetrig);
    EXPECT_FLOAT_EQ (r.lfoStartPh, 1.25f);
    EXPECT_EQ (r.engine, DubSirenSynth::engineVx1);
    // The record's zb fields hold the transistor voice under other names; transistorShape, for
    // one, is kept as zbPW. They are stored whichever engine is shown.
    EXPECT_FLOAT_EQ (r.zbPitch, 500.0f);
    EXPECT_FLOAT_EQ (r.zbPW, 0.3f);
    EXPECT_FLOAT_EQ (r.zbDrive, 6.0f);
    EXPECT_EQ (r.zbRoute, 3);

    // Out of range: nothing.
    panel->storeSlot (4);
    panel->storeSlot (-1);
    // The one entry is from storeSlot (3): a refused index must not be reported either.
    EXPECT_EQ (slotsAssigned, std::vector<int> { 3 });
}

// The flash of a store ends at the first paint after 1500 ms.
TEST_F (SirenPanelTest, StoreStartsTheSlotFlash)
{
    juce::uint32 now = 1000;
    // The panel asks this function for the time, so the test moves the clock by changing now
    // instead of sleeping.
    panel->millisecondClock = [&now] { return now; };
    expand();
    panel->storeSlot (2);
    EXPECT_EQ (panel->lastAssignedSlot, 2);
    // 1000 at the store plus the 1500 ms of the flash gives 2500.
    EXPECT_EQ (panel->assignFlashUntil, 2500u);
    // One millisecond past the end. Nothing changes yet, as the expiry is noticed while painting.
    now = 2501;
    juce::Image image (juce::Image::ARGB, panel->getWidth(), panel->getHeight(), true);
    juce::Graphics g (image);
    // Painting into an image runs the paint code at once and needs no window.
    panel->paintEntireComponent (g, true);
    EXPECT_EQ (panel->lastAssignedSlot, -1);
}

TEST_F (SirenPanelTest, RecallWritesTheWholeSoundAndItsControls)
{
    // Fields not set here keep the defaults of SirenSlot.
    SirenSlot r;
    r.assigned = true;
    r.depth = 40.0f;
    r.wave = 2;
    r.subOn = true;
    r.lfoWave = 2;
    r.modFlags = 5;
    r.mode = 1;
    r.decay = 2.0f;
    r.delaySend = 0.2f;
    r.reverbSend = 0.6f;
    r.volume = 0.4f;
    r.lfo2Rate = 8.0f;
    r.lfo2Depth = 3.0f;
    r.lfoRetrig = false;
    r.engine = 0;
    r.zbPitch = 700.0f;
    r.zbRoute = 1;
    panel->slots[0] = r;
    ASSERT_EQ (panel->savedMode, -1);

    panel->recallSlot (0, false);
    auto& s = synth();
    // The record's engine numbers are 0 for VX 2 and 1 for VX 1. The panel starts on VX 1, so this
    // recall also has to switch the view.
    EXPECT_EQ (s.engine.load(), DubSirenSynth::engineVx2);
    EXPECT_TRUE (panel->pitchKnob->isVisible());
    // The synth takes the full 40, while the knob can only show 24. If the knob's callback ran
    // after the synth was written, it would pull the sound down to 24.
    EXPECT_FLOAT_EQ (s.modDepth.load(), 40.0f);
    EXPECT_DOUBLE_EQ (panel->depthKnob->slider.getValue(), 24.0);
    EXPECT_EQ (s.wave.load(), 2);
    EXPECT_TRUE (s.subOn.load());
    // With the sub on, the fifth button stands for the sound: wave 2 still reaches the synth, but
    // its own button stays dark.
    for (int j = 0; j < 4; ++j)
        EXPECT_FALSE (panel->waveButtons[(size_t) j]->selected) << j;
    EXPECT_TRUE (panel->waveButtons[4]->selected);
    EXPECT_TRUE (panel->lfoWaveButtons[2]->selected);
    // Flags 5 are the bits 1 and 4, one for each of these two targets.
    EXPECT_TRUE (panel->modPitchButton.getToggleState());
    EXPECT_TRUE (panel->modAmpButton.getToggleState());
    EXPECT_TRUE (panel->manualButton.getToggleState());
    // Recalling mode 1 turns the manual button on and moves savedMode off the -1 asserted before
    // the recall.
    EXPECT_EQ (panel->savedMode, 2);
    EXPECT_FALSE (panel->retrigButton.getToggleState());
    EXPECT_FLOAT_EQ (s.decay.load(), 2.0f);
    EXPECT_FLOAT_EQ (s.volume.load(), 0.4f);
    // The record holds a float. Widened to double, 0.4f is about 0.400000006, too far from the
    // literal 0.4 for this comparison, hence the cast.
    EXPECT_DOUBLE_EQ (panel->outputKnob->slider.getValue(), (double) 0.4f);
    EXPECT_DOUBLE_EQ (panel->wobRateKnob->slider.getValue(), (double) 8.0f);
    EXPECT_DOUBLE_EQ (panel->delaySendKnob->slider.getValue(), (double) 0.2f);
    // Comparing the whole list also proves that each send goes out once: a knob callback firing as
    // well would add a second entry.
    EXPECT_EQ (delaySends, std::vector<float> { 0.2f });
    EXPECT_EQ (reverbSends, std::vector<float> { 0.6f });
    // The transistor voice is written too, although the record selects VX 2.
    EXPECT_FLOAT_EQ (s.transistorPitch.load(), 700.0f);
    EXPECT_EQ (s.transistorRoute.load(), 1);

    // The sound is no factory row: the box names none.
    EXPECT_EQ (panel->presetButton.getButtonText(), "");
    EXPECT_EQ (panel->currentPresetIndex, -1);
    EXPECT_EQ (panel->transistorPresetIndex, -1);

    // Unassigned and out-of-range slots are ignored.
    panel->slots[2].assigned = false;
    // Force skips only the check for the current slot; an unassigned one is still refused.
    panel->recallSlot (2, true);
    panel->recallSlot (7, true);
    EXPECT_EQ (panel->currentSlot, 0);
}

// Fault mended: out-of-range and non-finite record values are bounded before
// any synth field, engine send or control sees them.
TEST_F (SirenPanelTest, RecallClampsEveryRecordValue)
{
    SirenSlot r;
    r.assigned = true;
    r.mode = 40;
    r.wave = -3;
    r.porta = 9.0f;
    panel->slots[1] = r;
    panel->recallSlot (1, true);
    // Finite values move to the nearer end of their range: mode 40 becomes 7, wave -3 becomes 0
    // and a glide of 9.0 becomes 0.5.
    EXPECT_EQ (synth().mode.load(), 7);
    EXPECT_EQ (synth().wave.load(), 0);
    EXPECT_FLOAT_EQ (synth().porta.load(), 0.5f);
    EXPECT_DOUBLE_EQ (panel->glideKnob->slider.getValue(), 0.5);

    SirenSlot h;
    h.assigned = true;
    h.pitch = notANumber;
    h.rate = infinity;
    h.depth = -infinity;
    h.volume = 3.0f;
    h.delaySend = 50.0f;
    h.reverbSend = notANumber;
    h.modFlags = 0;
    h.lfoWave = 9;
    h.decay = notANumber;
    h.lfo2Rate = 1000.0f;
    h.lfoStartPh = -1.0f;
    h.engine = 7;
    h.zbPitch = 1.0e6f;
    h.zbDepth = notANumber;
    h.zbCharge = 0.0f;
    h.zbPW = 2.0f;
    h.zbTone = -5.0f;
    h.zbDrive = infinity;
    h.zbRoute = 9;
    panel->slots[2] = h;
    // The recall of slot 1 above has left its own sends in both lists.
    delaySends.clear();
    reverbSends.clear();
    panel->recallSlot (2, true);

    auto& s = synth();
    EXPECT_NEAR (s.pitch.load(), 146.83f, 0.01f); // the fresh 150 Hz, snapped
    // A non-finite value falls back to the field's default instead of an end of the range:
    // infinity gives a rate of 0.35, and minus infinity gives a depth of 24.
    EXPECT_FLOAT_EQ (s.modRate.load(), 0.35f);
    EXPECT_FLOAT_EQ (s.modDepth.load(), 24.0f);
    EXPECT_FLOAT_EQ (s.volume.load(), 1.0f);
    EXPECT_FLOAT_EQ (s.decay.load(), 0.3f);
    // Flags 0 would leave the modulation without a target, so they become 1.
    EXPECT_EQ (s.modDestFlags.load(), 1);
    EXPECT_EQ (s.lfoWave.load(), 3);
    EXPECT_FLOAT_EQ (s.lfo2Rate.load(), 30.0f);
    EXPECT_FLOAT_EQ (s.lfoStartPh.load(), 0.0f);
    EXPECT_EQ (delaySends, std::vector<float> { 1.0f });
    EXPECT_EQ (reverbSends, std::vector<float> { 0.0f });
    // The level kept by the harness is bounded as well as the one sent: 50 arrives as 1.
    EXPECT_FLOAT_EQ (harness->sirenDelaySend.load(), 1.0f);
    EXPECT_EQ (s.engine.load(), DubSirenSynth::engineVx1);
    EXPECT_FLOAT_EQ (s.transistorPitch.load(), 2200.0f);
    EXPECT_FLOAT_EQ (s.transistorDepth.load(), 17.5f);
    EXPECT_FLOAT_EQ (s.transistorCharge.load(), 5.0f);
    EXPECT_FLOAT_EQ (s.transistorShape.load(), 0.97f);
    EXPECT_FLOAT_EQ (s.transistorTone.load(), 500.0f);
    // An infinite drive gives the default 4, not the top of the range; the store test above keeps
    // a drive of 6.
    EXPECT_FLOAT_EQ (s.transistorDrive.load(), 4.0f);
    EXPECT_EQ (s.transistorRoute.load(), 3);
    EXPECT_TRUE (panel->transistorPanel->routeCells[3]->selected);

    // Flags keep only the synth's target bits.
    SirenSlot f;
    f.assigned = true;
    // 13 is 8 + 4 + 1; the mask drops the 8 and leaves 5.
    f.modFlags = 13;
    panel->slots[3] = f;
    panel->recallSlot (3, true);
    EXPECT_EQ (s.modDestFlags.load(), 5);
}

TEST_F (SirenPanelTest, DefaultSlotsHoldTheStartUpSounds)
{
    // Filling the slots plays none of them, so there is no current slot afterwards.
    panel->initDefaultSlots();
    for (const auto& s : panel->slots)
        EXPECT_TRUE (s.assigned);
    EXPECT_EQ (panel->currentSlot, -1);

    const auto& s1 = panel->slots[0];
    EXPECT_EQ (s1.engine, 1);
    EXPECT_FLOAT_EQ (s1.porta, 0.25f);
    EXPECT_FLOAT_EQ (s1.volume, 0.7f);
    EXPECT_FLOAT_EQ (s1.zbPitch, 250.0f);
    EXPECT_FLOAT_EQ (s1.zbFall, 440.0f);
    EXPECT_EQ (s1.zbRoute, 2);

    const auto& s2 = panel->slots[1];
    EXPECT_FLOAT_EQ (s2.pitch, 277.0f);
    EXPECT_FLOAT_EQ (s2.rate, 2.62f);
    EXPECT_FLOAT_EQ (s2.depth, 16.0f);
    EXPECT_FLOAT_EQ (s2.decay, 0.45f);
    EXPECT_EQ (s2.wave, 2);
    EXPECT_EQ (s2.lfoWave, 1);
    EXPECT_EQ (s2.engine, 1);
    EXPECT_FLOAT_EQ (s2.zbPitch, 255.0f);
    EXPECT_FLOAT_EQ (s2.zbRate, 7.2f);
    EXPECT_EQ (s2.zbRoute, 1);
    EXPECT_FLOAT_EQ (s2.zbDrive, 4.0f);
    EXPECT_FLOAT_EQ (s2.volume, 0.62f);

    const auto& s3 = panel->slots[2];
    EXPECT_EQ (s3.mode, 7);
    EXPECT_EQ (s3.modFlags, 5);
    EXPECT_FLOAT_EQ (s3.tremRate, 8.0f);
    EXPECT_EQ (s3.engine, 0);
    // A VX 2 sound carries values for the transistor voice as well, since a recall writes both.
    EXPECT_FLOAT_EQ (s3.zbPitch, 250.0f);

    const auto& s4 = panel->slots[3];
    EXPECT_FLOAT_EQ (s4.rate, 16.0f);
    EXPECT_FLOAT_EQ (s4.porta, 0.0f);
    EXPECT_EQ (s4.wave, 1);
    EXPECT_EQ (s4.engine, 0);

    // S1 from the VX 2 view: VX 1 with CLASSIC WAIL, the VX 2 voice written too.
    panel->applyFactoryPreset (5);
    // No force is needed: no slot is current yet, and the recall of S3 further down names a
    // different slot from S1.
    panel->recallSlot (0, false);
    EXPECT_EQ (synth().engine.load(), DubSirenSynth::engineVx1);
    EXPECT_TRUE (panel->transistorPanel->isVisible());
    EXPECT_DOUBLE_EQ (panel->transistorPanel->frequencyKnob->slider.getValue(), 250.0);
    EXPECT_DOUBLE_EQ (panel->transistorPanel->fallKnob->slider.getValue(), 440.0);
    // 146.83 Hz is D3, the note to which the default pitch of 150 Hz snaps.
    EXPECT_NEAR (synth().pitch.load(), 146.83f, 0.01f);
    EXPECT_FLOAT_EQ (synth().porta.load(), 0.25f);

    // S3 applies its flags 5 and lights both targets.
    panel->recallSlot (2, false);
    EXPECT_EQ (synth().engine.load(), DubSirenSynth::engineVx2);
    EXPECT_TRUE (panel->modPitchButton.getToggleState());
    EXPECT_TRUE (panel->modAmpButton.getToggleState());
}

// A VX 1 sound stored into S3, then the application's reset: S3 is VX 2 again.
TEST_F (SirenPanelTest, ResetSlotsReplaceAStoredVx1Sound)
{
    panel->initDefaultSlots();
    // initDefaultSlots changes the records but not the playing engine, so the store below captures
    // a VX 1 sound.
    ASSERT_EQ (synth().engine.load(), DubSirenSynth::engineVx1);
    panel->storeSlot (2);
    EXPECT_EQ (panel->slots[2].engine, 1);
    panel->initDefaultSlots();
    panel->recallSlot (2, true);
    EXPECT_EQ (synth().engine.load(), DubSirenSynth::engineVx2);
}
