// What MIDI and keys reach through the "siren_" ids, and the refresh that
// follows changes made behind the controls' backs.
#include "panels/siren/SirenPanel.h"

#include "panels/siren/SirenTables.h"

#include <cmath>

namespace
{
// Changes only how the button looks: with dontSendNotification its click and state callbacks don't
// run, so the caller must make the matching synth change itself.
void showState (juce::Button& b, bool on)
{
    b.setToggleState (on, juce::dontSendNotification);
    b.repaint();
}

// Inverse of lo + span * x, limited to 0..1; span must not be zero. With lo 40 and span 2160, a
// value of 1120 gives 1080 / 2160 = 0.5.
float proportion (double value, double lo, double span) noexcept
{
    return (float) juce::jlimit (0.0, 1.0, (value - lo) / span);
}
} // namespace

//==============================================================================
void SirenPanel::handleMidiButton (const juce::String& id, bool pressed)
{
    const auto sweepRestart = [this] { synth.restartSweep(); };
    // Reads the toggle states, so the pressed button must be updated with showState before this is
    // called. Both on stores the sum of the two flags.
    const auto destinationFromButtons = [this]
    {
        // Straight from the two buttons: both off gives no target.
        synth.modDestFlags.store ((modPitchButton.getToggleState() ? DubSirenSynth::destPitch : 0)
                                  + (modAmpButton.getToggleState() ? DubSirenSynth::destAmp : 0));
    };

    if (id == "siren_trigger")
    {
        showState (triggerButton, pressed);
        if (pressed)
        {
            synth.restartVoice();
            synth.trigger();
        }
        else if (! holdLatched)
        {
            // With hold latched, letting go of the trigger leaves the gate as it is; siren_hold
            // then closes it on release.
            synth.gate.store (false);
        }
    }
    else if (id == "siren_spin")
    {
        // The panel's own press and release: the glide is stored before the
        // feedback both ways, so the echo glides back from the throw.
        if (pressed)
            spinPressed();
        else
            spinReleased();
        // Set after the call, so spinPressed and spinReleased start with the value from before
        // this event.
        spinHeld = pressed;
        showState (spinButton, pressed);
    }
    else if (id == "siren_delaysend")
    {
        // Unlike the other buttons, this one does its work through its own callbacks, which run
        // before the call returns. Setting the state it already has notifies nobody, so a repeated
        // press changes nothing.
        delaySendButton.setToggleState (pressed, juce::sendNotificationSync);
    }
    else if (id == "siren_reverbsend")
    {
        reverbSendButton.setToggleState (pressed, juce::sendNotificationSync);
    }
    else if (id == "siren_hold")
    {
        showState (holdButton, pressed);
        // The latch is what the siren_trigger branch tests on release. Switching hold off closes
        // the gate whether or not the trigger is still down.
        holdLatched = pressed;
        if (pressed)
            synth.trigger();
        else
            synth.gate.store (false);
    }
    else if (id == "siren_retrig")
    {
        showState (retrigButton, pressed);
        synth.lfoRetrig.store (pressed);
    }
    else if (id == "siren_manual")
    {
        showState (manualButton, pressed);
        if (pressed)
        {
            // Kept so that the release can go back to it; mode 1 is the manual one, which
            // syncControlsFromSynth also uses to light the button.
            savedMode = synth.mode.load();
            synth.mode.store (1);
        }
        else
        {
            // A negative savedMode means there is nothing to go back to, and mode 2 is used.
            // Otherwise the value is held to 1..7: 5 returns as 5, 0 becomes 1.
            synth.mode.store (savedMode >= 0 ? juce::jlimit (1, 7, savedMode) : 2);
        }
        // Runs on press and release alike, since both have just changed the mode.
        sweepRestart();
    }
    else if (id == "siren_mod_pitch")
    {
        showState (modPitchButton, pressed);
        destinationFromButtons();
    }
    else if (id == "siren_mod_amp")
    {
        showState (modAmpButton, pressed);
        destinationFromButtons();
    }
    else if (id == "siren_bend")
    {
        showState (bendButton, pressed);
        synth.bendHeld.store (pressed);
    }
    else if (id == "siren_sub")
    {
        synth.subOn.store (pressed);
        // Redraws the wave buttons, which depend on the sub state too. As a side effect the
        // current preset index is cleared.
        syncControlsFromSynth();
    }
    else if (id.startsWith ("siren_wave_") || id.startsWith ("siren_lfo_"))
    {
        // The position in this list is the number stored in the synth, so the order matters:
        // "siren_lfo_saw" stores 2 in lfoWave. An unknown ending gives -1 and is dropped. The
        // pressed flag plays no part, so a release stores the same shape again.
        const juce::StringArray shapes { "sine", "tri", "saw", "pulse" };
        const bool lfo = id.startsWith ("siren_lfo_");
        const int shape = shapes.indexOf (id.fromFirstOccurrenceOf (lfo ? "siren_lfo_" : "siren_wave_", false, false));
        if (shape < 0)
            return;
        (lfo ? synth.lfoWave : synth.wave).store (shape);
        syncControlsFromSynth();
    }
    else if (id == "siren_engine" || id == "siren_engine2")
    {
        if (! pressed)
            return;
        // Gate, hold button and latch are cleared together before the engine changes. A latch left
        // set would make the next trigger release skip closing the gate.
        synth.gate.store (false);
        holdButton.setToggleState (false, juce::dontSendNotification);
        holdLatched = false;
        changeEngine (id == "siren_engine" ? DubSirenSynth::engineVx1 : DubSirenSynth::engineVx2);
        updatePresetName();
    }
    else if (id == "siren_wailf")
    {
        // This flag and the three after it follow the control directly, true while it is down and
        // false on release.
        synth.fastWailHeld.store (pressed);
    }
    else if (id == "siren_wails")
    {
        synth.slowWailHeld.store (pressed);
    }
    else if (id == "siren_rise")
    {
        synth.riseHeld.store (pressed);
    }
    else if (id == "siren_dive")
    {
        synth.diveHeld.store (pressed);
    }
}

void SirenPanel::setMidiValue (const juce::String& id, float value)
{
    // Outside values are not trusted: nothing that is not a number moves a knob.
    if (! std::isfinite (value))
        return;
    const double x = value;

    // The ids listed here return at once. Others fall through to the shared list below, which is
    // how the two send ids work with either engine.
    if (synth.engine.load() == DubSirenSynth::engineVx1 && transistorPanel != nullptr)
    {
        auto& z = *transistorPanel;
        // Each linear mapping is low end plus span times x, and getMidiValue must use the same
        // pair. Here 0.5 gives 1120, which reads back as 0.5.
        if (id == "siren_pitch") { moveKnob (z.frequencyKnob.get(), 40.0 + 2160.0 * x); return; }
        if (id == "siren_rate") { moveKnob (z.speedKnob.get(), 0.03 + 29.97 * x); return; }
        if (id == "siren_mod_depth") { moveKnob (z.depthKnob.get(), 44.0 * x); return; }
        if (id == "siren_tone") { moveKnob (z.toneKnob.get(), 500.0 + 7500.0 * x); return; }
        if (id == "siren_drive") { moveKnob (z.driveKnob.get(), 1.0 + 7.0 * x); return; }
        if (id == "siren_volume") { moveKnob (z.volumeKnob.get(), x); return; }
        if (id == "siren_decay") { moveKnob (z.decayKnob.get(), 0.01 + 4.99 * x); return; }
        if (id == "siren_shape") { moveKnob (z.shapeKnob.get(), 0.08 + 0.89 * x); return; }
        // Charge and fall follow the knob's own travel, including any skew, instead of a linear
        // span.
        if (id == "siren_charge") { setKnobNormalised (z.chargeKnob.get(), value); return; }
        if (id == "siren_fall") { setKnobNormalised (z.fallKnob.get(), value); return; }
        if (id == "siren_route")
        {
            // Truncation splits 0..1 into four nearly equal bands: 0.5 gives 1.9995 and so route
            // 1, while 1.0 gives 3.999 and so route 3. The inner limit keeps a huge finite input
            // within what an int can hold; the outer one keeps the result in 0..3.
            synth.transistorRoute.store (juce::jlimit (0, 3, (int) (3.999 * juce::jlimit (-1.0, 2.0, x))));
            // The route is written straight to the synth with no knob involved, so its cells have
            // to be refreshed here.
            z.updateRouteCells();
            return;
        }
    }

    // Pitch and rate run on a 0 to 11 scale here, matching the step tables used in
    // syncControlsFromSynth, not in the direct units of the branch above.
    if (id == "siren_pitch") moveKnob (pitchKnob.get(), 11.0 * x);
    else if (id == "siren_rate") moveKnob (rateKnob.get(), 11.0 * x);
    else if (id == "siren_mod_depth") moveKnob (depthKnob.get(), 24.0 * x);
    else if (id == "siren_tone") moveKnob (toneKnob.get(), x);
    else if (id == "siren_glide") moveKnob (glideKnob.get(), 0.5 * x);
    else if (id == "siren_decay") moveKnob (decayKnob.get(), 0.01 + 4.99 * x);
    else if (id == "siren_wob_rate") moveKnob (wobRateKnob.get(), 0.1 + 29.9 * x);
    else if (id == "siren_wobble") moveKnob (wobbleKnob.get(), 12.0 * x);
    else if (id == "siren_volume") moveKnob (outputKnob.get(), x);
    else if (id == "siren_dly_send" || id == "siren_rvb_send")
    {
        const bool delay = id == "siren_dly_send";
        auto* knob = delay ? delaySendKnob.get() : reverbSendKnob.get();
        moveKnob (knob, x);
        // The engine gets the knob's value, which its range bounds.
        const auto& report = delay ? onDelaySendChanged : onReverbSendChanged;
        // The slider is read back after the move, so the callback hears the knob's value and not
        // the raw x. Without a knob or a callback nothing is reported.
        if (knob != nullptr && report)
            report ((float) knob->slider.getValue());
    }
}

bool SirenPanel::getMidiValue (const juce::String& id, float& out) const
{
    // Undoes a linear mapping of setMidiValue. A missing knob returns false and leaves out
    // untouched.
    const auto linear = [&out] (const KnobComponent* knob, double lo, double span)
    {
        if (knob == nullptr)
            return false;
        out = proportion (knob->slider.getValue(), lo, span);
        return true;
    };

    if (synth.engine.load() == DubSirenSynth::engineVx1 && transistorPanel != nullptr)
    {
        const auto& z = *transistorPanel;
        if (id == "siren_pitch") return linear (z.frequencyKnob.get(), 40.0, 2160.0);
        if (id == "siren_rate") return linear (z.speedKnob.get(), 0.03, 29.97);
        if (id == "siren_mod_depth") return linear (z.depthKnob.get(), 0.0, 44.0);
        if (id == "siren_tone") return linear (z.toneKnob.get(), 500.0, 7500.0);
        if (id == "siren_drive") return linear (z.driveKnob.get(), 1.0, 7.0);
        if (id == "siren_volume") return linear (z.volumeKnob.get(), 0.0, 1.0);
        if (id == "siren_decay") return linear (z.decayKnob.get(), 0.01, 4.99);
        if (id == "siren_shape") return linear (z.shapeKnob.get(), 0.08, 0.89);
        if (id == "siren_charge") return getKnobNormalised (z.chargeKnob.get(), out);
        if (id == "siren_fall") return getKnobNormalised (z.fallKnob.get(), out);
        if (id == "siren_route")
        {
            // Gives 0, 1/3, 2/3 or 1, each inside its band in setMidiValue: route 2 reads as
            // 0.667, and 3.999 times that truncates to 2 again.
            out = (float) juce::jlimit (0, 3, synth.transistorRoute.load()) / 3.0f;
            return true;
        }
        // Stops here so that the shared knobs are not read while this engine is active;
        // siren_glide, for one, has no value then.
        return false;
    }

    // Reports the position along the travel. That agrees with the linear setter only while the
    // slider is unskewed and its range matches the numbers there.
    if (id == "siren_pitch") return getKnobNormalised (pitchKnob.get(), out);
    if (id == "siren_rate") return getKnobNormalised (rateKnob.get(), out);
    if (id == "siren_mod_depth") return getKnobNormalised (depthKnob.get(), out);
    if (id == "siren_tone") return getKnobNormalised (toneKnob.get(), out);
    if (id == "siren_glide") return getKnobNormalised (glideKnob.get(), out);
    // DECAY's travel is skewed but its setter is linear: report the inverse
    // of the setter, so soft takeover and controller lights agree with it.
    if (id == "siren_decay") return linear (decayKnob.get(), 0.01, 4.99);
    if (id == "siren_wob_rate") return getKnobNormalised (wobRateKnob.get(), out);
    if (id == "siren_wobble") return getKnobNormalised (wobbleKnob.get(), out);
    if (id == "siren_volume") return getKnobNormalised (outputKnob.get(), out);
    return false;
}

void SirenPanel::setKnobNormalised (KnobComponent* knob, float p)
{
    // The test for non-finite input is needed because jlimit would let NaN through.
    if (knob == nullptr || ! std::isfinite (p))
        return;
    // The slider's own range and skew decide the value, so 0.5 is the middle of the travel, not
    // necessarily the middle of the values.
    moveKnob (knob, knob->slider.proportionOfLengthToValue (juce::jlimit (0.0, 1.0, (double) p)));
}

bool SirenPanel::getKnobNormalised (KnobComponent* knob, float& out) const
{
    if (knob == nullptr)
        return false;
    const double p = knob->slider.valueToProportionOfLength (knob->slider.getValue());
    // A position that can't be computed reads as 0 and still counts as an answer.
    out = std::isfinite (p) ? (float) juce::jlimit (0.0, 1.0, p) : 0.0f;
    return true;
}

//==============================================================================
void SirenPanel::syncControlsFromSynth()
{
    updateEngineView();

    // NaN compares false with everything, which would leave a nearest-step search without a
    // meaningful result. Pitch and rate therefore fall back to 220 and 2 before the lookup.
    const auto finite = [] (float v, double fallback) { return std::isfinite (v) ? (double) v : fallback; };
    placeKnob (pitchKnob.get(), vxm::siren::nearestStep (vxm::siren::pitchSteps, finite (synth.pitch.load(), 220.0)));
    placeKnob (rateKnob.get(), vxm::siren::nearestStep (vxm::siren::rateSteps, finite (synth.modRate.load(), 2.0)));
    placeKnob (depthKnob.get(), synth.modDepth.load());
    placeKnob (toneKnob.get(), synth.tone.load());
    placeKnob (glideKnob.get(), synth.porta.load());
    placeKnob (decayKnob.get(), synth.decay.load());
    placeKnob (outputKnob.get(), synth.volume.load());
    placeKnob (wobRateKnob.get(), synth.lfo2Rate.load());
    placeKnob (wobbleKnob.get(), synth.lfo2Depth.load());
    // The send levels come from the engine, not from the synth like the values above.
    placeKnob (delaySendKnob.get(), engine.sirenDelaySend.load());
    placeKnob (reverbSendKnob.get(), engine.sirenReverbSend.load());

    const bool sub = synth.subOn.load();
    showWaveButtons (synth.wave.load(), true, sub);
    showLfoWaveButtons (synth.lfoWave.load());

    showModDestination (synth.modDestFlags.load());
    manualButton.setToggleState (synth.mode.load() == 1, juce::dontSendNotification);
    retrigButton.setToggleState (synth.lfoRetrig.load(), juce::dontSendNotification);

    // The controls now mirror live values and not a chosen preset, so a caller that wants an index
    // kept must set it after this call.
    currentPresetIndex = -1;
    repaint();
}
