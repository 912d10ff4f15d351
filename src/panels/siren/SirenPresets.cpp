// The siren's factory rows, stepping and quick slots.
#include "panels/siren/SirenPanel.h"

#include "panels/siren/SirenTables.h"

#include <cmath>
#include <cstddef>

namespace
{
using namespace vxm::siren;

// Turns a stepped knob's position into a table index. It rounds to the nearest step, so 7.6 gives
// 8, and limits the result to 0..11, so the pitch and rate tables need twelve entries.
int knobStep (const KnobComponent& knob) noexcept
{
    return juce::jlimit (0, 11, (int) std::lround (knob.slider.getValue()));
}
} // namespace

//==============================================================================
void SirenPanel::placeKnob (KnobComponent* knob, double value)
{
    // A missing knob or a value that is not finite leaves the control as it was. This guards the
    // display only; the synth is written separately.
    if (knob == nullptr || ! std::isfinite (value))
        return;
    // No notification, so the knob's handler does not run and write back to the synth. That
    // matters for pitch and rate, where the knob shows the nearest step while the synth may hold a
    // value between steps.
    knob->slider.setValue (value, juce::dontSendNotification);
    knob->updateValueLabel();
}

void SirenPanel::moveKnob (KnobComponent* knob, double value)
{
    if (knob == nullptr || ! std::isfinite (value))
        return;
    // Acts like a user's move: listeners run before this call returns. JUCE sends nothing when the
    // slider already has that value.
    knob->slider.setValue (value, juce::sendNotificationSync);
    knob->updateValueLabel();
}

void SirenPanel::changeEngine (int newEngine)
{
    // Any positive number selects VX 1, zero or below VX 2. The engine is stored before the view
    // is updated so that the view can follow it.
    storeEngine (newEngine > 0 ? DubSirenSynth::engineVx1 : DubSirenSynth::engineVx2);
    updateEngineView();
}

void SirenPanel::showWaveButtons (int wave, bool withShape, bool sub)
{
    // The four shapes exclude one another, and none lights when withShape is false. The fifth
    // button is the sub and is set on its own.
    for (int j = 0; j < 4; ++j)
    {
        waveButtons[(size_t) j]->selected = withShape && wave == j;
        waveButtons[(size_t) j]->repaint();
    }
    waveButtons[4]->selected = sub;
    waveButtons[4]->repaint();
}

void SirenPanel::showLfoWaveButtons (int lfoWave)
{
    for (int j = 0; j < 4; ++j)
    {
        lfoWaveButtons[(size_t) j]->selected = lfoWave == j;
        lfoWaveButtons[(size_t) j]->repaint();
    }
}

void SirenPanel::showModDestination (int destinations)
{
    // A load may light both: destinations 5 sweep the pitch and the level together.
    modPitchButton.setToggleState ((destinations & DubSirenSynth::destPitch) != 0, juce::dontSendNotification);
    // Set silently, so the buttons' handlers do not rewrite the flags. Of the three target bits
    // two have a button here; the third alone lights neither.
    modAmpButton.setToggleState ((destinations & DubSirenSynth::destAmp) != 0, juce::dontSendNotification);
}

//==============================================================================
void SirenPanel::applyFactoryPreset (int row)
{
    // A row out of range changes nothing. Otherwise the voice goes straight into the synth and the
    // controls are placed silently to match. The output level is not part of a row and stays, and
    // currentPresetIndex is left to the caller.
    if (row < 0 || row >= numSirenFactoryPresets)
        return;
    const auto& r = sirenFactoryPresets[row];

    // Switching is skipped when VX 2 is already in use, so the view is not updated for nothing.
    if (synth.engine.load() == DubSirenSynth::engineVx1)
        changeEngine (DubSirenSynth::engineVx2);

    // holdsRow compares the synth with the result of this same conversion. Storing a value worked
    // out in another way would stop the row from being recognised later.
    const auto v = storedValues (r);
    synth.pitch.store (v.pitch);
    synth.modRate.store (v.modRate);
    synth.modDepth.store (v.modDepth);
    synth.tone.store (v.tone);
    synth.porta.store (v.porta);
    synth.mode.store (r.mode);
    // Comes after the new mode is stored, so the restarted sweep begins in that mode. File loading
    // and slot recall keep the same order.
    synth.restartSweep();
    synth.wave.store (r.wave);
    synth.tremRate.store (v.tremRate);
    synth.tremDepth.store (v.tremDepth);

    // The knob shows the table step closest to the snapped pitch, while the synth keeps the pitch
    // from storedValues.
    placeKnob (pitchKnob.get(), nearestStep (pitchSteps, snapToSemitone (r.pitch)));
    placeKnob (rateKnob.get(), nearestStep (rateSteps, r.modRate));
    placeKnob (depthKnob.get(), v.modDepth);
    placeKnob (toneKnob.get(), r.tone);
    placeKnob (glideKnob.get(), r.porta);

    // The wobble, retrigger and start phase are the same for every row, so leftovers from an
    // earlier sound cannot colour the new one.
    synth.lfo2On.store (true);
    synth.lfo2Rate.store (rowWobbleRate);
    synth.lfo2Depth.store (rowWobbleDepth);
    synth.lfoRetrig.store (true);
    synth.lfoStartPh.store (rowLfoStartPhase);
    placeKnob (wobRateKnob.get(), rowWobbleRate);
    placeKnob (wobbleKnob.get(), rowWobbleDepth);

    retrigButton.setToggleState (true, juce::dontSendNotification);
    manualButton.setToggleState (r.mode == 1, juce::dontSendNotification);
    showWaveButtons (r.wave, true, false);
    // A negative LFO shape means that the row has no say in it: the current shape and its lit
    // button stay.
    if (r.lfoWave >= 0)
    {
        synth.lfoWave.store (r.lfoWave);
        showLfoWaveButtons (r.lfoWave);
    }
    setPresetCaption (r.name);

    showModDestination (r.modDestFlags);
    synth.modDestFlags.store (r.modDestFlags);

    // Only extended rows set decay and sub; after the others the synth keeps its own. Decay is
    // capped, so a row with 6.0 would store 5.0, the same ceiling the file reader uses.
    if (r.extended == 1)
    {
        synth.decay.store (juce::jmin (r.decay, 5.0f));
        synth.subOn.store (r.subOn != 0);
        placeKnob (decayKnob.get(), r.decay);
        waveButtons[4]->selected = r.subOn != 0;
        waveButtons[4]->repaint();
    }
}

void SirenPanel::stepPreset (int delta)
{
    // Only the sign of delta counts: -3 moves one row back, and 0 moves forward like 1.
    const int step = delta < 0 ? -1 : 1;
    if (synth.engine.load() == DubSirenSynth::engineVx1)
    {
        const int n = numTransistorPresets;
        // Adding n before the second remainder keeps the index from going negative. With 10 rows,
        // stepping back from row 0 gives -1 % 10 = -1, then 9, the last row.
        loadTransistorPreset (((transistorPresetIndex + step) % n + n) % n);
        return;
    }
    // From no row (-1), next gives row 0 and previous the row before the last.
    const int n = numSirenFactoryPresets;
    // With 10 rows, stepping back from -1 gives -2, then -2 + 10 = 8. An index below -1 is first
    // raised to -1.
    currentPresetIndex = ((juce::jmax (-1, currentPresetIndex) + step) % n + n) % n;
    applyFactoryPreset (currentPresetIndex);
}

namespace
{
// Exact equality throughout: a session gives the voice back the very floats
// a row stored, and anything else is not that row.
bool holdsRow (const DubSirenSynth& s, const SirenFactoryPreset& r)
{
    // Mirrors what applyFactoryPreset stores, including its two conditions: a negative LFO shape
    // matches any shape, and decay and sub count only for extended rows. A value added there needs
    // a comparison here, or an altered sound would still pass as the row. The output level is not
    // compared, since a row does not set it.
    const auto v = storedValues (r);
    return s.pitch.load() == v.pitch && s.modRate.load() == v.modRate && s.modDepth.load() == v.modDepth
        && s.tone.load() == v.tone && s.porta.load() == v.porta && s.mode.load() == r.mode && s.wave.load() == r.wave
        && s.tremRate.load() == v.tremRate && s.tremDepth.load() == v.tremDepth
        && s.modDestFlags.load() == r.modDestFlags && s.lfo2On.load() && s.lfo2Rate.load() == rowWobbleRate
        && s.lfo2Depth.load() == rowWobbleDepth && s.lfoRetrig.load() && s.lfoStartPh.load() == rowLfoStartPhase
        && (r.lfoWave < 0 || s.lfoWave.load() == r.lfoWave)
        && (r.extended != 1 || (s.decay.load() == juce::jmin (r.decay, 5.0f) && s.subOn.load() == (r.subOn != 0)));
}

bool holdsRow (const DubSirenSynth& s, const TransistorPreset& r)
{
    // Here the level is part of the row, so moving the output is enough to lose the match. The
    // engine in use is not looked at in either overload.
    const auto v = storedValues (r);
    return s.transistorRoute.load() == v.route && s.transistorPitch.load() == v.pitch
        && s.transistorDepth.load() == v.depth && s.transistorRate.load() == v.rate
        && s.transistorCharge.load() == v.charge && s.transistorFall.load() == v.fall
        && s.transistorShape.load() == v.shape && s.transistorTone.load() == v.tone
        && s.transistorDrive.load() == v.drive && s.volume.load() == v.volume;
}

// The array is taken by reference so that its length comes from the type, and the row type picks
// the matching holdsRow.
template <typename Row, std::size_t N>
int rowHeld (const DubSirenSynth& s, const Row (&rows)[N])
{
    // The first match wins, so of two identical rows the earlier one is named.
    for (std::size_t i = 0; i < N; ++i)
        if (holdsRow (s, rows[i]))
            return (int) i;
    return -1;
}
} // namespace

void SirenPanel::showPresetInForce()
{
    // Both indexes are worked out whichever engine plays, because the synth holds both voices at
    // once. Either becomes -1 when its voice equals no row. They must be set before the name is
    // updated.
    currentPresetIndex = rowHeld (synth, sirenFactoryPresets);
    transistorPresetIndex = rowHeld (synth, transistorPresets);
    updatePresetName();
}

void SirenPanel::resetToInit()
{
    // Row 0 belongs to VX 2, so this also leaves VX 1 if it was in use.
    applyFactoryPreset (0);
}

//==============================================================================
void SirenPanel::storeSlot (int k)
{
    if (k < 0 || k > 3)
        return;
    auto& s = slots[(size_t) k];
    s.assigned = true;

    // Pitch and rate are taken from the step the knob shows, not from the synth. A loaded pitch
    // lying between two steps is therefore stored as the table's value for the nearer one.
    s.pitch = pitchSteps[(size_t) knobStep (*pitchKnob)];
    s.rate = rateSteps[(size_t) knobStep (*rateKnob)];
    s.depth = (float) depthKnob->slider.getValue();
    s.tone = (float) toneKnob->slider.getValue();
    s.porta = (float) glideKnob->slider.getValue();
    s.decay = (float) decayKnob->slider.getValue();
    s.delaySend = (float) delaySendKnob->slider.getValue();
    s.reverbSend = (float) reverbSendKnob->slider.getValue();
    // Always the VX 2 OUTPUT, also while VX 1 is shown (both set one level).
    s.volume = (float) outputKnob->slider.getValue();

    // From here on values are copied from the synth. Both voices are kept along with the engine,
    // so a recall restores the hidden one too.
    s.modFlags = synth.modDestFlags.load();
    s.wave = synth.wave.load();
    s.lfoWave = synth.lfoWave.load();
    s.mode = synth.mode.load();
    s.subOn = synth.subOn.load();
    s.tremRate = synth.tremRate.load();
    s.tremDepth = synth.tremDepth.load();
    s.lfo2On = synth.lfo2On.load();
    s.lfo2Rate = synth.lfo2Rate.load();
    s.lfo2Depth = synth.lfo2Depth.load();
    s.lfoRetrig = synth.lfoRetrig.load();
    s.lfoStartPh = synth.lfoStartPh.load();
    s.engine = synth.engine.load();
    s.zbPitch = synth.transistorPitch.load();
    s.zbDepth = synth.transistorDepth.load();
    s.zbRate = synth.transistorRate.load();
    s.zbCharge = synth.transistorCharge.load();
    s.zbFall = synth.transistorFall.load();
    s.zbPW = synth.transistorShape.load();
    s.zbTone = synth.transistorTone.load();
    s.zbDrive = synth.transistorDrive.load();
    s.zbRoute = synth.transistorRoute.load();

    // currentSlot is untouched: storing into a slot does not make it the current one.
    startAssignFlash (k);
    if (onSlotAssigned)
        onSlotAssigned (k);
}

void SirenPanel::recallSlot (int k, bool force)
{
    // An empty slot cannot be recalled. Recalling the current slot again does nothing, even if the
    // sound has been changed since, unless force is set.
    if (k < 0 || k > 3 || ! slots[(size_t) k].assigned || (! force && k == currentSlot))
        return;
    currentSlot = k;

    // Records come from session files: every value is bounded before the
    // synth, the engine or a control sees it.
    const auto s = sanitisedSlot (slots[(size_t) k]);
    // The snapped pitch is kept in double and serves both the synth and the knob below.
    const double snapped = snapToSemitone (s.pitch);

    // The limit follows the snap, so the synth gets 30 to 3000 whatever the snap returns.
    synth.pitch.store ((float) juce::jlimit (30.0, 3000.0, snapped));
    synth.modRate.store (s.rate);
    synth.modDepth.store (s.depth);
    synth.tone.store (s.tone);
    synth.porta.store (s.porta);
    synth.decay.store (s.decay);
    synth.modDestFlags.store (s.modFlags);
    synth.wave.store (s.wave);
    synth.lfoWave.store (s.lfoWave);
    synth.mode.store (s.mode);
    synth.restartSweep();
    synth.subOn.store (s.subOn);
    synth.volume.store (s.volume);
    synth.tremRate.store (s.tremRate);
    synth.tremDepth.store (s.tremDepth);
    synth.lfo2On.store (s.lfo2On);
    synth.lfo2Rate.store (s.lfo2Rate);
    synth.lfo2Depth.store (s.lfo2Depth);
    synth.lfoRetrig.store (s.lfoRetrig);
    synth.lfoStartPh.store (s.lfoStartPh);

    // The send levels are not held by the synth and leave through these callbacks. Placing their
    // knobs further down is silent, so without the calls the knobs would move and the sends would
    // not.
    if (onDelaySendChanged)
        onDelaySendChanged (s.delaySend);
    if (onReverbSendChanged)
        onReverbSendChanged (s.reverbSend);

    placeKnob (pitchKnob.get(), nearestStep (pitchSteps, snapped));
    placeKnob (rateKnob.get(), nearestStep (rateSteps, s.rate));
    placeKnob (depthKnob.get(), s.depth);
    placeKnob (toneKnob.get(), s.tone);
    placeKnob (glideKnob.get(), s.porta);
    placeKnob (decayKnob.get(), s.decay);
    placeKnob (delaySendKnob.get(), s.delaySend);
    placeKnob (reverbSendKnob.get(), s.reverbSend);
    placeKnob (outputKnob.get(), s.volume);
    placeKnob (wobRateKnob.get(), s.lfo2Rate);
    placeKnob (wobbleKnob.get(), s.lfo2Depth);

    retrigButton.setToggleState (s.lfoRetrig, juce::dontSendNotification);
    // Mode 1 is the manual mode. A negative savedMode means there is no sweep mode to return to.
    manualButton.setToggleState (s.mode == 1, juce::dontSendNotification);
    // MAN off later goes back to a sweep.
    if (s.mode == 1 && savedMode < 0)
        savedMode = 2;
    // With the sub on, its button is lit alone and the wave shape shows on none of the four,
    // though the synth still received it.
    showWaveButtons (s.wave, ! s.subOn, s.subOn);
    showLfoWaveButtons (s.lfoWave);
    showModDestination (s.modFlags);

    // Stored even when the slot plays VX 2, so a later switch finds the slot's VX 1 voice. It has
    // to precede the engine step below, which brings the VX 1 controls up to date from the synth.
    synth.transistorPitch.store (s.zbPitch);
    synth.transistorDepth.store (s.zbDepth);
    synth.transistorRate.store (s.zbRate);
    synth.transistorCharge.store (s.zbCharge);
    synth.transistorFall.store (s.zbFall);
    synth.transistorShape.store (s.zbPW);
    synth.transistorTone.store (s.zbTone);
    synth.transistorDrive.store (s.zbDrive);
    synth.transistorRoute.store (s.zbRoute);

    // With no engine change the view update is skipped. The VX 2 controls were placed above, but
    // those of VX 1 still show the old sound and need the refresh.
    if (synth.engine.load() == s.engine)
    {
        if (s.engine == DubSirenSynth::engineVx1)
            transistorPanel->refreshFromSynth();
    }
    else
    {
        changeEngine (s.engine);
    }
    // The preset box names the sound the slot put in force, or nothing.
    showPresetInForce();
}

void SirenPanel::initDefaultSlots()
{
    // Fills the VX 2 half of a slot. The sends, LFO shape, wobble and retrigger are fixed here and
    // so shared by all four defaults. The arguments are positional and mostly floats, so two
    // swapped ones would compile unnoticed.
    const auto vx2Part = [] (SirenSlot& s, float pitch, float rate, float depth, float tone, float porta, float decay,
                             float volume, float tremRate, float tremDepth, int modFlags, int wave, int mode, bool subOn)
    {
        s.pitch = pitch;
        s.rate = rate;
        s.depth = depth;
        s.tone = tone;
        s.porta = porta;
        s.decay = decay;
        s.delaySend = 0.5f;
        s.reverbSend = 0.0f;
        s.volume = volume;
        s.tremRate = tremRate;
        s.tremDepth = tremDepth;
        s.modFlags = modFlags;
        s.wave = wave;
        s.lfoWave = 1;
        s.mode = mode;
        s.subOn = subOn;
        s.lfo2On = true;
        s.lfo2Rate = 5.0f;
        s.lfo2Depth = 0.0f;
        s.lfoRetrig = true;
        s.lfoStartPh = 0.0f;
    };
    // Fills the VX 1 half from a row, apart from the drive, which is fixed at 4.0. It does not set
    // the level: a slot has one volume for both engines, and that comes through vx2Part.
    const auto vx1Part = [] (SirenSlot& s, const TransistorPreset& r)
    {
        s.zbPitch = r.pitch;
        s.zbDepth = r.depth;
        s.zbRate = r.rate;
        s.zbCharge = r.charge;
        s.zbFall = r.fall;
        s.zbPW = r.shape;
        s.zbTone = r.tone;
        s.zbDrive = 4.0f;
        s.zbRoute = r.route;
    };

    auto& s1 = slots[0];
    // This slot plays VX 1, yet its VX 2 half is filled as well, because a recall writes both
    // voices to the synth.
    vx2Part (s1, 150.0f, 0.35f, 24.0f, 0.3f, 0.25f, 0.3f, 0.7f, 0.0f, 0.0f, 1, 3, 2, false);
    s1.engine = DubSirenSynth::engineVx1;
    vx1Part (s1, transistorPresets[findTransistorPreset ("CLASSIC WAIL", 0)]);

    auto& s2 = slots[1];
    const auto& zulu = sirenFactoryPresets[findSirenFactoryPreset ("ZULU", 11)];
    const auto& bells = transistorPresets[findTransistorPreset ("BELLS ONE", 1)];
    // The VX 2 voice comes from one row but the volume from the VX 1 row, since that is the engine
    // this slot plays.
    vx2Part (s2, zulu.pitch, zulu.modRate, zulu.modDepth, zulu.tone, zulu.porta, zulu.decay, bells.volume,
             zulu.tremRate, zulu.tremDepth, zulu.modDestFlags, zulu.wave, zulu.mode, zulu.subOn != 0);
    s2.engine = DubSirenSynth::engineVx1;
    vx1Part (s2, bells);

    // Flags 5 sweep pitch and level together, with tremolo rate 8.0 at full depth 1.0, wave 3 and
    // mode 7. The VX 1 half is not filled here or in the next slot, so both keep what the slots
    // already held.
    vx2Part (slots[2], 280.0f, 1.0f, 24.0f, 0.6f, 0.04f, 0.8f, 0.75f, 8.0f, 1.0f, 5, 3, 7, false);
    slots[2].engine = DubSirenSynth::engineVx2;
    // A fast sweep: rate 16.0 with no glide, wave 1 and pitch as the only target.
    vx2Part (slots[3], 277.0f, 16.0f, 24.0f, 0.4f, 0.0f, 0.3f, 0.75f, 0.0f, 0.0f, 1, 1, 2, false);
    slots[3].engine = DubSirenSynth::engineVx2;

    // recallSlot refuses slots that are not marked. Nothing reaches the synth here, so the sound
    // changes only when a slot is recalled.
    for (auto& s : slots)
        s.assigned = true;
    repaint();
}
