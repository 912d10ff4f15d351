/*
 * Asks once, then puts the engine, the panels, the pads, the playlist and the saved theme back to
 * fixed starting values. Playback and recording stop first, then most engine values are written,
 * then the controls are brought in line with them. Buttons and sliders are set without
 * notification, so the matching engine values have to be written separately. The deck refresh runs
 * in one direction, engine to panel, and the reset of a deck panel ends with it, so the deck shows
 * what the engine holds.
 */
#include "main/MainComponent.h"
#include "panels/playlist/PlaylistPanel.h"
#include "persistence/SettingsFile.h"
#include "platform/DialogService.h"

#include <cmath>

void MainComponent::confirmReset()
{
    vxm::platform::DialogService::Box box;
    box.icon = juce::MessageBoxIconType::WarningIcon;
    box.title = "Reset to Defaults?";
    box.message = "This will reset everything to first-launch state:\n"
                  "\n"
                  "  - All EQ, Crossover, FX, and Siren settings\n"
                  "  - Loaded tracks (decks will be cleared)\n"
                  "  - All sample pads (A-H)\n"
                  "  - Mic gain and sends\n"
                  "  - Deck modes, vinyl, radio, ext input\n"
                  "\n"
                  "Your saved sessions and MIDI mappings will not be affected.\n"
                  "\n"
                  "Continue?";
    box.buttons = { "Reset Everything", "Cancel" };
    juce::Component::SafePointer<MainComponent> safe (this);
    vxm::platform::DialogService::current().show (box, [safe] (int result)
    {
        // 1 is the first button, Reset Everything. Another answer changes nothing.
        if (safe != nullptr && result == 1)
            safe->resetToDefaults();
    });
}

void MainComponent::resetToDefaults()
{
    engine.deck1Player.pause();
    engine.deck2Player.pause();
    // The take ends as a stop would end it, its time label gone from the header.
    stopRecordingFlow (false);

    engine.mainDelay.resetToDefaults();
    {
        auto& r = engine.reverb;
        r.setRoomSize (0.75f);
        r.setDamping (0.3f);
        r.setWetLevel (0.45f);
        r.setWidth (0.9f);
        r.deck1SendOn.store (false);
        r.deck2SendOn.store (false);
        r.bandLow.store (false);
        r.bandMid.store (true);
        r.bandTop.store (true);
        // Comes after the three band flags, so that it works from their new values.
        r.applyInputBands();
    }
    for (int b = 0; b < EQProcessor::numParametric; ++b)
    {
        // Storing the gain is not enough: the coefficients are computed anew for each band, so
        // that the filter follows the stored value.
        engine.eq.bands[(size_t) b].gainDb = 0.0f;
        engine.eq.makeParametricCoefficients (b);
    }
    for (int b = 0; b < EQProcessor::numGraphic; ++b)
    {
        engine.eq.graphicGains[(size_t) b] = 0.0f;
        engine.eq.makeGraphicCoefficients (b);
    }
    engine.eq.graphicMode = false;
    // The audio thread owns the filter histories: it clears them when it
    // next runs the filters.
    engine.eq.clearHistoryRequest.store (true);
    engine.crossover.clearHistoryRequest.store (true);

    engine.vinylDelay.resetToDefaults();
    engine.masterVolume.store (1.0f);
    engine.limiter.ceiling.store (0.98f);
    engine.limiter.enabled.store (true);
    engine.limiter.setAttackMs (0.5f);
    engine.limiter.setReleaseMs (100.0f);
    for (auto& p : engine.phaser)
    {
        p.on.store (false);
        p.rate.store (0.2f);
    }
    engine.feedbackKiller.enabled.store (false);
    engine.feedbackKiller.mode.store (1);

    // One entry for each split, in Hz and in rising order. numSplits must not exceed the length of
    // this list, as the loop below uses it as the index limit.
    const float splits[] = { 90.0f, 200.0f, 4500.0f };
    for (int k = 0; k < CrossoverProcessor::numSplits; ++k)
        engine.crossover.setSplitFrequency (k, splits[k]);
    for (int k = 0; k < CrossoverProcessor::numBands; ++k)
    {
        engine.crossover.bandKill[(size_t) k].store (false);
        engine.crossover.bandSolo[(size_t) k].store (false);
        engine.crossover.bandGainDb[(size_t) k].store (0.0f);
    }

    {
        auto& s = engine.siren;
        s.gate.store (false);
        s.pitch.store (280.0f);
        s.modRate.store (0.5f);
        s.modDepth.store (24.0f);
        s.tone.store (0.5f);
        s.volume.store (0.7f);
        s.wave.store (3);
        s.modDestFlags.store (1);
        s.mode.store (2);
        s.restartSweep();
        s.dubFxOn.store (false);
        s.tremRate.store (0.0f);
        s.tremDepth.store (0.0f);
        engine.sirenDelaySend.store (0.5f);
        engine.sirenReverbSend.store (0.0f);
    }
    if (sirenPanel != nullptr)
        sirenPanel->initDefaultSlots();

    // The callback may be unset, and may return null; in both cases there is no playlist to empty.
    if (auto* list = sessionPlaylist ? sessionPlaylist() : nullptr)
        list->clearTracks();

    {
        auto& in = engine.inputs;
        in.micGain.store (1.0f);
        in.micMute.store (false);
        in.micDelaySend.store (0.0f);
        in.micReverbSend.store (0.0f);
        in.gateOn.store (true);
        in.gateThreshold.store (0.02f);
        in.hpfOn.store (false);
        in.line1Gain.store (1.0f);
        engine.setLine1Enabled (false);
        in.line2Gain.store (1.0f);
        engine.setLine2Enabled (false);
        in.line1LeftChannel.store (0);
        in.line1RightChannel.store (1);
        in.line2LeftChannel.store (2);
        in.line2RightChannel.store (3);
    }
    engine.micEcho.setTime (375.0f);
    engine.micEcho.setFeedback (0.3f);
    engine.micEcho.enabled.store (false);
    engine.sirenEcho.enabled.store (true);

    engine.deck1Player.unload();
    engine.deck2Player.unload();
    firstDeck1LoadDone = false;

    // Pads are emptied before the views are refreshed and the pads are saved, so that both steps
    // find them empty.
    for (int i = 0; i < SamplePlayer::numPads; ++i)
        engine.samplePlayer.clearPad (i);
    refreshPadViews();
    saveSamplePads();

    // Layout work is done only if two decks were showing. The buttons are set without
    // notification, so applyDeckLayout is called by hand.
    if (! singleDeckView)
    {
        singleDeckView = true;
        oneDeckButton.setToggleState (true, juce::dontSendNotification);
        twoDecksButton.setToggleState (false, juce::dontSendNotification);
        applyDeckLayout();
    }
    if (vinylStopMode)
    {
        // The mode is held twice, here and in the engine, and both have to change together.
        vinylStopMode = false;
        engine.vinylStopMode.store (false);
        vinylStopButton.setToggleState (false, juce::dontSendNotification);
    }
    setStopSpeed (1);
    stopDelayOn = rewindDelayOn = true;
    engine.stopDelayOn.store (true);
    engine.rewindDelayOn.store (true);

    if (radio.radioOn)
    {
        radioButton.setToggleState (false, juce::dontSendNotification);
        stopRadio();
    }
    // Outside the block above, so the first station is chosen again even when the radio was off.
    radio.radioStation = 0;

    if (extInButton.getToggleState())
    {
        extInButton.setToggleState (false, juce::dontSendNotification);
        engine.setMicEnabled (false);
        engine.setLine1Enabled (false);
        engine.setLine2Enabled (false);
    }
    // stopRecordingFlow does not touch the button, so it is switched off here.
    recButton.setToggleState (false, juce::dontSendNotification);

    // The layout of a first launch: every row closed, deck 1 selected.
    for (int row = 0; row < 4; ++row)
        setRowOpen (row, false);
    if (deck1Panel != nullptr && deck2Panel != nullptr)
        selectDeck (0);

    refreshEffectPanels();
    if (sirenPanel != nullptr)
    {
        // Comes after the siren values set above, so where the two differ the preset wins.
        sirenPanel->applyFactoryPreset (0);
        sirenPanel->showPresetInForce();
    }

    // Either panel may be missing. The phaser button and knob are handled here because
    // resetDeckPanel leaves them alone; the phasers themselves went off above.
    for (auto* panel : { deck1Panel.get(), deck2Panel.get() })
        if (panel != nullptr)
        {
            resetDeckPanel (*panel);
            panel->phaserButton.setToggleState (false, juce::dontSendNotification);
            if (panel->phaserRateKnob != nullptr && panel->phaserRateKnob->getAlpha() != 0.4f)
                panel->phaserRateKnob->setAlpha (0.4f);
        }

    if (auto* list = sessionPlaylist ? sessionPlaylist() : nullptr)
    {
        // Open, as at a first launch, with normal rows and AUTO off, and the buttons say so.
        list->expanded = true;
        list->setBigRows (false);
        list->setAutoPlay (false);
    }

    // Index 0 here and the name written to the settings below must mean the same theme, or the
    // next start would look different.
    HalvaneLookAndFeel::setTheme (0);
    // Only the theme changes: palette, display options, the compact colour
    // and the audio device stay in the file.
    vxm::settings::update ([] (juce::XmlElement& xml) { xml.setAttribute ("uiTheme", "Black"); });

    resized();
    repaint();
}

void MainComponent::resetDeckPanel (PlayerPanel& panel)
{
    // A panel that is not deck 2's counts as deck 1, index 0.
    const int d = &panel == deck2Panel.get() ? 1 : 0;
    auto& player = engine.deckPlayer (d);
    panel.playButton.setToggleState (false, juce::dontSendNotification);
    panel.setLoadedFileName ({});
    player.volume.store (1.0f);
    player.looping.store (false);
    engine.filterSweep[d].enabled.store (false);
    panel.loopButton.setToggleState (false, juce::dontSendNotification);
    panel.filterLowPassButton.setToggleState (false, juce::dontSendNotification);
    panel.filterHighPassButton.setToggleState (false, juce::dontSendNotification);
    panel.filterMorphButton.setToggleState (true, juce::dontSendNotification);
    panel.filterStepButton.setToggleState (false, juce::dontSendNotification);
    panel.filterStepMode = false;
    panel.filterMorphMode = true;
    panel.volumeSlider.setValue (1.0, juce::dontSendNotification);
    player.trimGain.store (1.0f);
    (d == 0 ? engine.mainDelay.send1Level : engine.mainDelay.send2Level).store (1.0f);
    (d == 0 ? engine.reverb.deck1Send : engine.reverb.deck2Send).store (1.0f);
    // Fills in the value labels and the send, trim and pitch controls, which are not set above.
    refreshDeckPanelFromEngine (panel);
}

// Copies one deck's engine values to its controls. They are set without notification, so that
// showing a value does not write it back to the engine; a control added here needs the same.
void MainComponent::refreshDeckPanelFromEngine (PlayerPanel& panel)
{
    const int d = &panel == deck2Panel.get() ? 1 : 0;
    auto& player = engine.deckPlayer (d);
    auto& sweep = engine.filterSweep[d];
    const bool on = sweep.enabled.load(), hp = sweep.highpass.load();
    // Two engine flags map to three buttons: on without highpass lights low-pass, on with it
    // lights high-pass, and off lights morph.
    panel.filterLowPassButton.setToggleState (on && ! hp, juce::dontSendNotification);
    panel.filterHighPassButton.setToggleState (on && hp, juce::dontSendNotification);
    panel.filterMorphMode = ! on;
    panel.filterMorphButton.setToggleState (! on, juce::dontSendNotification);
    // The knob's steps and tooltips follow the buttons as set now.
    panel.updateFilterKnobStep();
    // Loop lights only with a track loaded, even if the engine's flag is set on an empty deck.
    panel.loopButton.setToggleState (player.isLoaded() && player.looping.load(), juce::dontSendNotification);

    const float delaySend = (d == 0 ? engine.mainDelay.send1Level : engine.mainDelay.send2Level).load();
    const float reverbSend = (d == 0 ? engine.reverb.deck1Send : engine.reverb.deck2Send).load();
    if (panel.delaySendKnob != nullptr)
        panel.delaySendKnob->slider.setValue (delaySend, juce::dontSendNotification);
    if (panel.reverbSendKnob != nullptr)
        panel.reverbSendKnob->slider.setValue (reverbSend, juce::dontSendNotification);
    panel.delaySendValueLabel.setText (juce::String (juce::roundToInt (delaySend * 100.0f)) + "%", juce::dontSendNotification);
    panel.reverbSendValueLabel.setText (juce::String (juce::roundToInt (reverbSend * 100.0f)) + "%", juce::dontSendNotification);
    if (panel.filterResonanceKnob != nullptr)
        panel.filterResonanceKnob->slider.setValue (sweep.targetQ.load(), juce::dontSendNotification);
    panel.resonanceValueLabel.setText (juce::String (sweep.targetQ.load(), 2), juce::dontSendNotification);

    const float pitch = player.pitchPercent.load();
    // The slider runs against the pitch: +4 percent puts it at -4, while the label shows 4%.
    panel.pitchSlider.setValue (-pitch, juce::dontSendNotification);
    panel.pitchValueLabel.setText (juce::String (juce::roundToInt (pitch)) + "%", juce::dontSendNotification);

    refreshPadViews();

    const float volume = juce::jlimit (0.0f, 1.0f, player.volume.load());
    panel.volumeSlider.setValue (volume, juce::dontSendNotification);
    juce::String volumeText = "-inf dB";
    // The logarithm of 0 is not finite, so volumes under 0.001, which is -60 dB, keep the -inf
    // text. A volume of 0.5 shows as -6.0 dB.
    if (volume >= 0.001f)
    {
        const float db = juce::jmax (20.0f * std::log10 (volume), -100.0f);
        // Within 0.05 dB of zero the text is fixed, since rounding could give -0.0 for a volume
        // such as 0.999, which is about -0.009 dB.
        volumeText = (db > -0.05f && db < 0.05f) ? juce::String (" 0.0 dB") : juce::String (db, 1) + " dB";
    }
    panel.volumeValueLabel.setText (volumeText, juce::dontSendNotification);

    if (panel.trimKnob != nullptr)
    {
        const float gain = player.trimGain.load();
        // Near-zero gain goes straight to -12 dB, which avoids the logarithm of 0. The limit on
        // the next line holds the rest to 12 dB either way: a gain of 0.1 is -20 dB and shows as
        // -12.0 dB, while a gain of 2 shows as +6.0 dB.
        float db = gain < 0.0001f ? -12.0f : juce::jmax (20.0f * std::log10 (gain), -100.0f);
        db = juce::jlimit (-12.0f, 12.0f, db);
        panel.trimKnob->slider.setValue (db, juce::dontSendNotification);
        panel.trimValueLabel.setText ((db > -0.05f && db < 0.05f) ? juce::String ("0.0 dB")
                                      : db > 0.0f ? "+" + juce::String (db, 1) + " dB" : juce::String (db, 1) + " dB",
                                      juce::dontSendNotification);
    }
    panel.repaint();
}
