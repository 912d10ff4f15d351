// The siren panel's side of its preset files.
#include "panels/siren/SirenPanel.h"

#include "panels/effects/EffectPresetBar.h"
#include "panels/siren/SirenPresetFile.h"

void SirenPanel::writePresetFile (const juce::File& chosen)
{
    vxm::siren::SirenPresetValues v;
    v.pitch = synth.pitch.load();
    v.modRate = synth.modRate.load();
    v.modDepth = synth.modDepth.load();
    v.tone = synth.tone.load();
    v.porta = synth.porta.load();
    v.decay = synth.decay.load();
    v.volume = synth.volume.load();
    v.modDestFlags = synth.modDestFlags.load();
    v.mode = synth.mode.load();
    v.wave = synth.wave.load();
    v.subOn = synth.subOn.load();
    v.lfoWave = synth.lfoWave.load();
    v.tremRate = synth.tremRate.load();
    v.tremDepth = synth.tremDepth.load();
    v.lfo2On = synth.lfo2On.load();
    v.lfo2Rate = synth.lfo2Rate.load();
    v.lfo2Depth = synth.lfo2Depth.load();
    v.lfoRetrig = synth.lfoRetrig.load();
    v.lfoStartPh = synth.lfoStartPh.load();
    v.delaySend = (float) delaySendKnob->slider.getValue();
    v.reverbSend = (float) reverbSendKnob->slider.getValue();
    // The bar's save: the siren's extension, a question before replacing a
    // renamed file, a message when the write fails.
    vxm::presets::savePresetFile (chosen, vxm::siren::presetExtension, vxm::siren::makePresetXml (v));
}

void SirenPanel::readSavedPreset (const juce::File& file)
{
    // Every value arrives bounded; the engine stays as it is, so a file read
    // while VX 1 plays changes the VX 2 voice behind it.
    const auto v = vxm::siren::readPresetFile (file, synth.mode.load());
    if (! v)
        return;

    synth.pitch.store (v->pitch);
    synth.modRate.store (v->modRate);
    synth.modDepth.store (v->modDepth);
    synth.tone.store (v->tone);
    synth.porta.store (v->porta);
    synth.decay.store (v->decay);
    synth.volume.store (v->volume);
    synth.tremRate.store (v->tremRate);
    synth.tremDepth.store (v->tremDepth);
    synth.wave.store (v->wave);
    synth.modDestFlags.store (v->modDestFlags);
    synth.mode.store (v->mode);
    synth.restartSweep();
    synth.subOn.store (v->subOn);
    synth.lfoWave.store (v->lfoWave);
    synth.lfo2On.store (v->lfo2On);
    synth.lfo2Rate.store (v->lfo2Rate);
    synth.lfo2Depth.store (v->lfo2Depth);
    synth.lfoRetrig.store (v->lfoRetrig);
    synth.lfoStartPh.store (v->lfoStartPh);

    if (onDelaySendChanged)
        onDelaySendChanged (v->delaySend);
    if (onReverbSendChanged)
        onReverbSendChanged (v->reverbSend);

    showPresetFileName (file);
    syncControlsFromSynth();
}

void SirenPanel::readPresetFile (const juce::File& file)
{
    const auto v = vxm::siren::readPresetFile (file, synth.mode.load());
    if (! v)
        return;

    // The voice's core only: decay, level, mode, sub, LFO shape, wobble,
    // retrigger and start phase stay, and the LFO runs on.
    synth.pitch.store (v->pitch);
    synth.modRate.store (v->modRate);
    synth.modDepth.store (v->modDepth);
    synth.tone.store (v->tone);
    synth.tremRate.store (v->tremRate);
    synth.tremDepth.store (v->tremDepth);
    synth.porta.store (v->porta);
    synth.modDestFlags.store (v->modDestFlags);
    synth.wave.store (v->wave);

    if (onDelaySendChanged)
        onDelaySendChanged (v->delaySend);
    if (onReverbSendChanged)
        onReverbSendChanged (v->reverbSend);

    showPresetFileName (file);
    syncControlsFromSynth();
}

void SirenPanel::showPresetFileName (const juce::File& file)
{
    currentPresetName = file.getFileNameWithoutExtension();
    vxm::presets::showPresetCaption (presetButton, currentPresetName);
}
