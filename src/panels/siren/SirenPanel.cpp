/*
 * Builds the siren's control panel and ties its widgets to the synth and the echo engine.
 * Construction makes the echo strip, the VX 1 panel, the VX 2 knobs and buttons and the preset
 * bar, then pushes knob values into the synth and starts a timer. From then on user actions run
 * handlers that store into the synth's shared fields, while changes coming the other way are shown
 * on the widgets without notification, so the two directions don't feed each other. The timer
 * polls the gate, drops a stale HOLD latch and repaints just what changed.
 */
#include "panels/siren/SirenPanel.h"

#include "look/ThemePalette.h"
#include "panels/siren/SirenColours.h"
#include "panels/siren/SirenTables.h"

#include <cmath>

namespace
{
using vxm::siren::pitchSteps;
using vxm::siren::rateSteps;

// Turns a knob position into a table index: rounded to the nearest step, then held to 0..last.
// With last = 11, 6.6 gives 7 and 12.3 gives 11, so the result can index a table of last + 1
// entries directly.
int stepIndex (double value, int last) noexcept
{
    return juce::jlimit (0, last, (int) std::lround (value));
}

using vxm::look::skewForMid;
using vxm::look::percentText;

// For bodyOn and textOn, 0 means "leave the current colour alone", not transparent black. A caller
// that wants the lit body to match the unlit one has to pass the same colour twice, as the preset
// button does.
void colourButton (juce::TextButton& b, juce::uint32 body, juce::uint32 bodyOn, juce::uint32 textOff, juce::uint32 textOn)
{
    b.setColour (juce::TextButton::buttonColourId, juce::Colour (body));
    if (bodyOn != 0)
        b.setColour (juce::TextButton::buttonOnColourId, juce::Colour (bodyOn));
    b.setColour (juce::TextButton::textColourOffId, juce::Colour (textOff));
    if (textOn != 0)
        b.setColour (juce::TextButton::textColourOnId, juce::Colour (textOn));
}

// A finite value inside a range, or the fallback.
double clampedOr (float value, double minimum, double maximum, double fallback)
{
    // The finite test has to come before the clamp: every comparison with NaN is false, so jlimit
    // would hand NaN straight back. An infinity also gives the fallback, not the nearer limit.
    return std::isfinite (value) ? juce::jlimit (minimum, maximum, (double) value) : fallback;
}
} // namespace

//==============================================================================
SirenPanel::SirenPanel (DubSirenSynth& s, AudioEngine& e) : synth (s), engine (e)
{
    // 1.
    for (int k = 0; k < 4; ++k)
        slotButtons[(size_t) k].setButtonText ("SET S" + juce::String (k + 1));

    // 2. The echo strip over the engine's siren echo, timed by the delay's tempo.
    echoStrip = std::make_unique<MiniDelayControls> (engine.sirenEcho, "DELAY", &engine.bpmSync);
    addAndMakeVisible (*echoStrip);
    setComponentID ("siren");

    // 3., 4.
    buildFrameControls();
    // Made before buildFrameKnobs, because the OUTPUT knob's handler reaches into this panel's
    // volumeKnob without a null check.
    transistorPanel = std::make_unique<ZembloPanel> (synth);
    addChildComponent (*transistorPanel);
    {
        // OUTPUT and the VX 1 VOLUME set one level; each shows the other's moves.
        auto& volumeSlider = transistorPanel->volumeKnob->slider;
        // The old handler is copied into the lambda before the assignment replaces it, so the
        // panel's own reaction still runs first and stores the level that showVolume then reads
        // back. ZembloPanel must have installed that handler by now, as calling an empty
        // std::function throws.
        volumeSlider.onValueChange = [this, write = volumeSlider.onValueChange]
        {
            write();
            showVolume (outputKnob.get());
        };
    }

    // 5.
    buildVoiceControls();
    buildFrameKnobs();

    // 6.
    buildPresetBar();

    // 7. The VX 2 voice starts on what its controls show.
    synth.pitch.store (juce::jlimit (30.0f, 3000.0f, pitchSteps[(size_t) stepIndex (pitchKnob->slider.getValue(), 11)]));
    synth.modRate.store (juce::jlimit (0.01f, 30.0f, rateSteps[(size_t) stepIndex (rateKnob->slider.getValue(), 11)]));
    synth.modDepth.store ((float) stepIndex (depthKnob->slider.getValue(), vxm::siren::maxDepthStep));
    synth.tone.store ((float) juce::jlimit (0.0, 1.0, toneKnob->slider.getValue()));
    synth.volume.store ((float) juce::jlimit (0.0, 1.0, outputKnob->slider.getValue()));
    synth.mode.store (2);
    synth.tremRate.store (0.0f);
    synth.tremDepth.store (0.0f);
    // Comes after the stores, so the sweep restarts with the mode, rate and depth set above.
    synth.restartSweep();

    // 8.
    for (auto* knob : { delaySendKnob.get(), reverbSendKnob.get(), outputKnob.get() })
    {
        // Zero alpha hides the title without touching the knob's layout. This has to follow
        // configureKnob, which gives both labels the common text colour and would undo it.
        knob->titleLabel.setColour (juce::Label::textColourId, juce::Colour (0x00000000));
        knob->valueLabel.setColour (juce::Label::textColourId, juce::Colour (0xffe8dcc8));
    }

    // 9.
    echoStrip->onButton.setToggleState (true, juce::sendNotificationSync);

    // 10.
    updateEngineView();
    loadTransistorPreset (transistorPresetIndex);

    // 11.
    startTimer (50);
}

SirenPanel::~SirenPanel()
{
    // Stopped first, so no tick can reach the knobs and child panels while they are being torn
    // down.
    stopTimer();
    for (auto* b : { &triggerButton, &spinButton, &bendButton })
        b->removeMouseListener (this);
}

//==============================================================================
void SirenPanel::buildFrameControls()
{
    const auto& palette = vxm::look::palette;

    triggerButton.setComponentID ("siren_trigger");
    triggerButton.setTooltip ("Hold-to-play: siren sounds while button is pressed");
    triggerButton.setTriggeredOnMouseDown (true);
    colourButton (triggerButton, 0xffcf4418, 0, 0xffcf6418, 0);
    // The panel listens to the button's raw mouse events because the siren needs both the press
    // and the release; onClick would report one moment only. mouseDown and mouseUp sort the events
    // by component.
    triggerButton.addMouseListener (this, false);
    addAndMakeVisible (triggerButton);

    holdButton.setComponentID ("siren_hold");
    holdButton.setTooltip ("Latch: click once to start, click again to stop");
    // JUCE flips the toggle before it calls onClick, so holdClicked reads the new state, not the
    // one before the click.
    holdButton.setClickingTogglesState (true);
    holdButton.setTriggeredOnMouseDown (true);
    colourButton (holdButton, 0xffcc2020, 0xffcc2020, 0xffcc4033, 0xff000000);
    holdButton.onClick = [this] { holdClicked(); };
    addAndMakeVisible (holdButton);

    spinButton.setComponentID ("siren_spin");
    spinButton.setTooltip ("Hold: spin the echo feedback for a dub throw; release to pull back");
    spinButton.setTriggeredOnMouseDown (true);
    spinButton.addMouseListener (this, false);
    addAndMakeVisible (spinButton);

    delaySendButton.setComponentID ("siren_delaysend");
    delaySendButton.setTooltip ("Send the siren to the delay (echo).");
    delaySendButton.setClickingTogglesState (true);
    colourButton (delaySendButton, 0xff2c2c2c, 0xfff2ecdc, palette.text, 0xff0a0a0a);
    addAndMakeVisible (delaySendButton);

    reverbSendButton.setComponentID ("siren_reverbsend");
    reverbSendButton.setTooltip ("Send the siren to the reverb.");
    reverbSendButton.setClickingTogglesState (true);
    colourButton (reverbSendButton, 0xff143a1e, palette.green, palette.green, 0xff0a140a);
    addAndMakeVisible (reverbSendButton);

    outputLabel.setText ("OUTPUT", juce::dontSendNotification);
    outputLabel.setJustificationType (juce::Justification::centred);
    outputLabel.setFont (juce::Font (uiTypefaceName(), 10.0f, juce::Font::bold));
    outputLabel.setColour (juce::Label::textColourId, juce::Colour (0xffe8dcc8));
    // Lets clicks on the caption fall through to the panel beneath it.
    outputLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (outputLabel);

    transistorEngineButton.setComponentID ("siren_engine");
    transistorEngineButton.setTooltip ("VX 1 -- transistor dub-siren model.");
    transistorEngineButton.onClick = [this] { switchEngine (DubSirenSynth::engineVx1); };
    addAndMakeVisible (transistorEngineButton);

    classicEngineButton.setComponentID ("siren_engine2");
    classicEngineButton.setTooltip ("VX 2 -- the original Vexmoor siren engine.");
    classicEngineButton.onClick = [this] { switchEngine (DubSirenSynth::engineVx2); };
    addAndMakeVisible (classicEngineButton);
}

// Common finish for the panel's knobs. Callers install their formatter before calling it, so the
// first value text is already in the knob's own wording. resized() is called by hand because
// moving the title changes the layout without changing the bounds, and JUCE lays out by itself
// only when the size changes.
void SirenPanel::configureKnob (KnobComponent& knob, const juce::String& id, const juce::String& tooltip)
{
    knob.titleOnTop = true;
    knob.applyDotsStyle (juce::Colour (vxm::look::palette.knobRing));
    knob.titleLabel.setColour (juce::Label::textColourId, vxm::siren::textOnDark());
    knob.valueLabel.setColour (juce::Label::textColourId, vxm::siren::textOnDark());
    vxm::siren::titleOnDarkCard (knob);
    knob.slider.setTooltip (tooltip);
    knob.setComponentID (id);
    knob.updateValueLabel();
    knob.resized();
    addAndMakeVisible (knob);
}

// Builds the VX 2 controls and their handlers. Nothing here writes to the synth: starting
// selections are set without notification, and the constructor stores the starting values
// afterwards. The handlers go through the knob members, so each knob must live as long as its
// slider can call back.
void SirenPanel::buildVoiceControls()
{
    const auto ring = juce::Colour (vxm::look::palette.knobRing);

    pitchKnob = std::make_unique<KnobComponent> ("PITCH", 0.0, 11.0, 6.0);
    // The interval of 1 makes the slider stop on whole steps, one for each entry of the pitch
    // table; the starting value 6 is an index too.
    pitchKnob->slider.setRange (0.0, 11.0, 1.0);
    pitchKnob->formatter = [] (double v) { return vxm::siren::noteNameForFrequency (pitchSteps[(size_t) stepIndex (v, 11)]); };
    pitchKnob->slider.onValueChange = [this]
    {
        synth.pitch.store (juce::jlimit (30.0f, 3000.0f, pitchSteps[(size_t) stepIndex (pitchKnob->slider.getValue(), 11)]));
        pitchKnob->updateValueLabel();
    };
    configureKnob (*pitchKnob, "siren_pitch", "Siren fundamental frequency (30 Hz - 3 kHz)");

    rateKnob = std::make_unique<KnobComponent> ("MOD RATE", 0.0, 11.0, 5.0);
    rateKnob->slider.setRange (0.0, 11.0, 1.0);
    rateKnob->formatter = [] (double v) { return juce::String (rateSteps[(size_t) stepIndex (v, 11)], 2) + " Hz"; };
    rateKnob->slider.onValueChange = [this]
    {
        synth.modRate.store (juce::jlimit (0.01f, 30.0f, rateSteps[(size_t) stepIndex (rateKnob->slider.getValue(), 11)]));
        rateKnob->updateValueLabel();
    };
    configureKnob (*rateKnob, "siren_rate", "Speed of the modulation LFO");

    depthKnob = std::make_unique<KnobComponent> ("MOD DEPTH", 0.0, 48.0, 24.0, "st");
    depthKnob->slider.setRange (0.0, (double) vxm::siren::maxDepthStep, 1.0);
    depthKnob->formatter = [] (double v)
    {
        // The label uses the same rounding as the store, so the text and the sound agree: 0.4
        // reads OFF and 12.3 reads "12 st".
        const int st = stepIndex (v, vxm::siren::maxDepthStep);
        return st == 0 ? juce::String ("OFF") : juce::String (st) + " st";
    };
    depthKnob->slider.onValueChange = [this]
    {
        synth.modDepth.store ((float) juce::jlimit (0, 48, stepIndex (depthKnob->slider.getValue(), vxm::siren::maxDepthStep)));
        depthKnob->updateValueLabel();
    };
    configureKnob (*depthKnob, "siren_mod_depth", "How much the LFO affects the modulation target (in semitones)");

    toneKnob = std::make_unique<KnobComponent> ("TONE", 0.0, 1.0, 0.5);
    toneKnob->formatter = [] (double v)
    {
        // The ends of the travel read as words and the rest as a percentage: 0.05 is DARK, 0.95 is
        // BRIGHT, while exactly 0.1 and 0.9 still show a number.
        if (v < 0.1) return juce::String ("DARK");
        if (v > 0.9) return juce::String ("BRIGHT");
        return percentText (v);
    };
    toneKnob->slider.onValueChange = [this]
    {
        synth.tone.store ((float) juce::jlimit (0.0, 1.0, toneKnob->slider.getValue()));
        toneKnob->updateValueLabel();
    };
    configureKnob (*toneKnob, "siren_tone", "Filter brightness: low = dark/muffled, high = bright/cutting");

    glideKnob = std::make_unique<KnobComponent> ("GLIDE", 0.0, 0.5, 0.08);
    // The value is in seconds and the text in whole milliseconds, cut off rather than rounded:
    // 0.25 reads "250 ms". OFF is wording only; the handler stores the value as it stands.
    glideKnob->formatter = [] (double v) { return v < 0.005 ? juce::String ("OFF") : juce::String ((int) (v * 1000.0)) + " ms"; };
    glideKnob->slider.onValueChange = [this]
    {
        synth.porta.store ((float) glideKnob->slider.getValue());
        glideKnob->updateValueLabel();
    };
    configureKnob (*glideKnob, "siren_glide", "Portamento: smooths pitch changes for classic siren sweep");

    decayKnob = std::make_unique<KnobComponent> ("DECAY", 0.01, 5.0, 0.3);
    decayKnob->slider.setSkewFactor (skewForMid (0.01, 5.0, 0.5));
    decayKnob->formatter = [] (double v)
    {
        // The words cover the ends of the range: 0.01 reads SHORT, 0.5 reads "500 ms", and 4.9 and
        // above reads HOLD. The value stored is still the number of seconds.
        if (v < 0.02) return juce::String ("SHORT");
        if (v >= 4.9) return juce::String ("HOLD");
        return juce::String ((int) (v * 1000.0)) + " ms";
    };
    decayKnob->slider.onValueChange = [this]
    {
        synth.decay.store ((float) juce::jlimit (0.01, 5.0, decayKnob->slider.getValue()));
        decayKnob->updateValueLabel();
    };
    configureKnob (*decayKnob, "siren_decay", "How long the siren rings after releasing the trigger");

    wobRateKnob = std::make_unique<KnobComponent> ("WOB RATE", 0.1, 30.0, 5.0, "Hz");
    wobRateKnob->slider.onValueChange = [this]
    {
        synth.lfo2Rate.store ((float) juce::jlimit (0.1, 30.0, wobRateKnob->slider.getValue()));
        wobRateKnob->updateValueLabel();
    };
    configureKnob (*wobRateKnob, "siren_wob_rate", "Second LFO speed: fast vibrato / wobble on the pitch");

    wobbleKnob = std::make_unique<KnobComponent> ("WOBBLE", 0.0, 12.0, 0.0, "st");
    wobbleKnob->slider.onValueChange = [this]
    {
        synth.lfo2Depth.store ((float) juce::jlimit (0.0, 12.0, wobbleKnob->slider.getValue()));
        wobbleKnob->updateValueLabel();
    };
    configureKnob (*wobbleKnob, "siren_wobble", "Wobble amount in semitones (0 = off)");

    // Oscillator shapes and SUB.
    const char* waveIds[] = { "siren_wave_sine", "siren_wave_tri", "siren_wave_saw", "siren_wave_pulse", "siren_sub" };
    // Indices 0 to 3 are oscillator shapes and 4 is SUB, told apart by its red accent. The index
    // goes unchanged to selectWave, so the order of the IDs, the buttons and the shape numbers
    // must stay the same.
    for (int i = 0; i < 5; ++i)
    {
        auto& b = waveButtons[(size_t) i];
        b = std::make_unique<WaveButton> (i, i < 4 ? ring : juce::Colour (0xffcc2020));
        b->setComponentID (waveIds[i]);
        b->onClick = [this, i] { selectWave (i); };
        addAndMakeVisible (*b);
    }
    // Lights the button directly; going through selectWave would also write the synth's wave and
    // sub settings.
    waveButtons[3]->selected = true;

    const char* lfoIds[] = { "siren_lfo_sine", "siren_lfo_tri", "siren_lfo_saw", "siren_lfo_pulse" };
    for (int i = 0; i < 4; ++i)
    {
        auto& b = lfoWaveButtons[(size_t) i];
        b = std::make_unique<WaveButton> (i, juce::Colour (0xff3a9aaa));
        b->setComponentID (lfoIds[i]);
        b->onClick = [this, i] { selectLfoWave (i); };
        addAndMakeVisible (*b);
    }
    lfoWaveButtons[0]->selected = true;

    // LFO destinations: clicks behave as one radio group; a load may light both.
    modPitchButton.setComponentID ("siren_mod_pitch");
    modPitchButton.setTooltip ("LFO modulates pitch (vibrato / siren sweep)");
    colourButton (modPitchButton, 0xff0f1a0a, ring.getARGB(), ring.getARGB(), 0xff0a140a);
    modPitchButton.setToggleState (true, juce::dontSendNotification);
    modPitchButton.onClick = [this]
    {
        // The button doesn't toggle itself, so the handler sets both states. Clicking the lit
        // button therefore leaves it lit, as in a radio group, and the second update writes the
        // final choice.
        if (modAmpButton.getToggleState())
        {
            modAmpButton.setToggleState (false, juce::dontSendNotification);
            updateModDestination();
        }
        modPitchButton.setToggleState (true, juce::dontSendNotification);
        updateModDestination();
    };

    modAmpButton.setComponentID ("siren_mod_amp");
    modAmpButton.setTooltip ("LFO modulates amplitude (tremolo / gating)");
    colourButton (modAmpButton, 0xff0a1618, 0xff3a9aaa, 0xff3a9aaa, 0xff08120f);
    modAmpButton.onClick = [this]
    {
        // With PITCH alone lit, clearing it leaves no destination on for a moment, and the first
        // update stores the pitch fallback. The second, after AMP is lit, stores amplitude alone,
        // so the order of these steps matters.
        if (modPitchButton.getToggleState())
        {
            modPitchButton.setToggleState (false, juce::dontSendNotification);
            updateModDestination();
        }
        modAmpButton.setToggleState (true, juce::dontSendNotification);
        updateModDestination();
    };

    retrigButton.setComponentID ("siren_retrig");
    retrigButton.setTooltip ("Restart the LFO sweep from the same point on every trigger (tight, rhythmic)");
    retrigButton.setClickingTogglesState (true);
    retrigButton.setToggleState (true, juce::dontSendNotification);
    colourButton (retrigButton, 0xff1a140a, 0xff5a4010, 0xffaaaaaa, 0xffff9800);
    retrigButton.onClick = [this] { synth.lfoRetrig.store (retrigButton.getToggleState()); };

    manualButton.setComponentID ("siren_manual");
    manualButton.setTooltip ("Manual mode: stops the LFO; pitch knob sets a steady tone, BEND bends it up");
    manualButton.setClickingTogglesState (true);
    colourButton (manualButton, 0xff3a9aaa, 0xff3a9aaa, 0xff3a9aaa, 0xff000000);
    manualButton.onClick = [this] { manualClicked(); };

    bendButton.setComponentID ("siren_bend");
    bendButton.setTooltip ("Hold to bend the pitch up (manual mode)");
    bendButton.setTriggeredOnMouseDown (true);
    colourButton (bendButton, 0xff9a5fd8, 0, 0xff9a5fd8, 0);
    // As with the trigger, the bend lasts from press to release, so it is driven by the mouse
    // listener and bendHeld, not by onClick.
    bendButton.addMouseListener (this, false);

    for (auto* b : { &modPitchButton, &modAmpButton, &retrigButton, &manualButton, &bendButton })
        addAndMakeVisible (*b);
}

// Builds the two sends and OUTPUT. The sends don't write to the engine themselves: a change leaves
// through the panel's onDelaySendChanged and onReverbSendChanged callbacks, which may be unset.
void SirenPanel::buildFrameKnobs()
{
    // The sends start where the engine has them, so what shows is what sounds.
    const double delaySend = clampedOr (engine.sirenDelaySend.load(), 0.0, 1.0, 1.0);
    const double reverbSend = clampedOr (engine.sirenReverbSend.load(), 0.0, 1.0, 0.75);

    delaySendKnob = std::make_unique<KnobComponent> ("DELAY", 0.0, 1.0, 1.0);
    delaySendKnob->formatter = percentText;
    delaySendKnob->slider.onValueChange = [this]
    {
        if (onDelaySendChanged)
            onDelaySendChanged ((float) delaySendKnob->slider.getValue());
        delaySendKnob->updateValueLabel();
    };
    configureKnob (*delaySendKnob, "siren_dly_send", "How much siren is sent to the delay effect");
    // The value came from the engine, so it isn't announced back. As the change handler doesn't
    // run, the value text has to be refreshed by hand.
    delaySendKnob->slider.setValue (delaySend, juce::dontSendNotification);
    delaySendKnob->updateValueLabel();

    reverbSendKnob = std::make_unique<KnobComponent> ("REVERB", 0.0, 1.0, 0.75);
    reverbSendKnob->formatter = percentText;
    reverbSendKnob->slider.onValueChange = [this]
    {
        if (onReverbSendChanged)
            onReverbSendChanged ((float) reverbSendKnob->slider.getValue());
        reverbSendKnob->updateValueLabel();
    };
    configureKnob (*reverbSendKnob, "siren_rvb_send", "How much siren is sent to the reverb effect");
    reverbSendKnob->slider.setValue (reverbSend, juce::dontSendNotification);
    reverbSendKnob->updateValueLabel();

    // A send that is off at start shows its toggle off; switching it on
    // brings the remembered level.
    delaySendButton.setToggleState (delaySend > 0.0, juce::dontSendNotification);
    reverbSendButton.setToggleState (reverbSend > 0.0, juce::dontSendNotification);
    // The saved level is passed by reference, one for each send, so sendToggleClicked can serve
    // both without mixing up what they remember.
    delaySendButton.onClick = [this] { sendToggleClicked (delaySendButton, *delaySendKnob, savedDelaySend); };
    reverbSendButton.onClick = [this] { sendToggleClicked (reverbSendButton, *reverbSendKnob, savedReverbSend); };

    outputKnob = std::make_unique<KnobComponent> ("OUTPUT", 0.0, 1.0, 0.75);
    outputKnob->formatter = [] (double v)
    {
        // Below 0.001, which is -60 dB, the text becomes "-inf"; this also keeps zero away from
        // the logarithm. Above it, 0.5 reads "-6.0 dB", 0.75 reads "-2.5 dB" and 1.0 reads "0.0
        // dB".
        if (v < 0.001)
            return juce::String ("-inf");
        return juce::String (20.0 * std::log10 (v), 1) + " dB";
    };
    outputKnob->slider.onValueChange = [this]
    {
        synth.volume.store ((float) juce::jlimit (0.0, 1.0, outputKnob->slider.getValue()));
        outputKnob->updateValueLabel();
        // Moves the VX 1 volume knob silently. A notified move would run that knob's handler,
        // which sets this one, and the pair would keep answering each other.
        showVolume (transistorPanel->volumeKnob.get());
    };
    configureKnob (*outputKnob, "siren_volume", "Siren output level (in decibels)");
}

// Dresses and wires the preset controls. The arrows step through presets, the four slot buttons
// store into S1 to S4, and the caption button opens the menu.
void SirenPanel::buildPresetBar()
{
    const auto& palette = vxm::look::palette;

    const std::pair<juce::TextButton*, const char*> screens[] = {
        { &saveButton, "Save current siren settings to a file" },
        { &loadButton, "Load siren settings from a file" },
        { &initButton, "Reset all siren parameters to defaults" },
        { &presetButton, "Save, load or reset siren presets" } };
    for (auto [b, tip] : screens)
    {
        b->setComponentID ("preset_screen");
        b->setTriggeredOnMouseDown (true);
        b->setTooltip (tip);
        // Only the preset button gets a lit body, equal to its unlit one, so it looks the same in
        // either state; the 0 for the others leaves their lit colour untouched.
        colourButton (*b, 0xff020604, b == &presetButton ? 0xff020604 : 0, palette.green, 0);
    }

    prevPresetButton.setComponentID ("siren_preset_prev");
    prevPresetButton.getProperties().set ("midiParam", "siren_preset_prev");
    prevPresetButton.setTooltip ("Previous preset");
    nextPresetButton.setComponentID ("siren_preset_next");
    nextPresetButton.getProperties().set ("midiParam", "siren_preset_next");
    nextPresetButton.setTooltip ("Next preset");
    for (auto* b : { static_cast<juce::TextButton*> (&prevPresetButton), static_cast<juce::TextButton*> (&nextPresetButton) })
        colourButton (*b, 0xff0f0b05, 0, palette.text, 0);

    for (int k = 0; k < 4; ++k)
    {
        auto& b = slotButtons[(size_t) k];
        b.setTriggeredOnMouseDown (true);
        b.setTooltip ("Assign current siren settings to S" + juce::String (k + 1) + " deck button");
        colourButton (b, 0xff0f0b05, 0xff1a140a, palette.text, 0);
    }

    initButton.onClick = [this] { resetToInit(); };
    saveButton.onClick = [this] { openSaveChooser(); };
    loadButton.onClick = [this] { openLoadChooser(); };
    presetButton.onClick = [this] { showPresetMenu(); };
    prevPresetButton.onClick = [this] { stepPreset (-1); };
    nextPresetButton.onClick = [this] { stepPreset (1); };
    for (int k = 0; k < 4; ++k)
        slotButtons[(size_t) k].onClick = [this, k] { storeSlot (k); };

    // SAVE, LOAD and INIT are never seen: the preset menu reaches them.
    for (auto* b : { &saveButton, &loadButton, &initButton })
        addChildComponent (*b);
    addAndMakeVisible (prevPresetButton);
    addAndMakeVisible (nextPresetButton);
    for (auto& b : slotButtons)
        addAndMakeVisible (b);
    addAndMakeVisible (presetButton);
}

//==============================================================================
bool SirenPanel::isSirenSounding() const noexcept
{
    // An open gate counts at once, and after it closes the display level keeps the answer true
    // while the siren rings out, down to 0.00001. Testing the gate alone would stop the scope's
    // repaints during the decay.
    return synth.gate.load() || synth.displayLevel.load (std::memory_order_relaxed) > 0.00001f;
}

// The gate is closed before trigger(), so a press while HOLD has it open still starts from a
// closed gate. The timer runs on the same message thread, so it can't see the gap between the two
// lines and drop the latch.
void SirenPanel::triggerPressed()
{
    synth.gate.store (false);
    synth.trigger();
}

// While HOLD is latched the gate stays open, so the trigger can be played over a held siren
// without ending it.
void SirenPanel::triggerReleased()
{
    if (! holdLatched)
        synth.gate.store (false);
}

void SirenPanel::holdClicked()
{
    holdLatched = holdButton.getToggleState();
    if (holdLatched)
        synth.trigger();
    else
        synth.gate.store (false);
}

// Starts the echo throw. The echo is switched on first, because a throw into a disabled strip
// would do nothing useful. Feedback of 1.1 is above unity, so repeats grow instead of fading for
// as long as it is held.
void SirenPanel::spinPressed()
{
    if (echoStrip == nullptr)
        return;
    echoStrip->onButton.setToggleState (true, juce::sendNotificationSync);
    // The short glide first, so the throw never rides a long return glide.
    engine.sirenEcho.feedbackGlide.store (0.05f);
    engine.sirenEcho.feedback.store (1.1f);
}

void SirenPanel::spinReleased()
{
    if (echoStrip == nullptr)
        return;
    auto& echo = engine.sirenEcho;
    // The long glide goes first, so the audio thread never takes the way back
    // with the throw's short one.
    echo.feedbackGlide.store (1.6f);
    // The throw wrote to the echo and left the strip's knob alone, so the knob still holds the
    // level to go back to.
    echo.feedback.store ((float) juce::jlimit (0.0, 1.15, echoStrip->feedbackKnob->slider.getValue()));
}

// Runs after the toggle has flipped. With the knob at 0.6, switching off saves 0.6 and sets 0;
// switching on puts 0.6 back. The synchronous notification runs the knob's handler, and that is
// what sends the new level out and refreshes the text.
void SirenPanel::sendToggleClicked (juce::TextButton& toggle, KnobComponent& knob, double& saved)
{
    if (! toggle.getToggleState())
    {
        saved = knob.slider.getValue();
        knob.slider.setValue (0.0, juce::sendNotificationSync);
    }
    else
    {
        knob.slider.setValue (saved, juce::sendNotificationSync);
    }
}

// SUB has no wave number of its own: shape 4 stores wave 0 with subOn set, while shape 2 stores
// wave 2 with subOn cleared. Both fields are written on each call, so choosing a plain shape also
// leaves SUB.
void SirenPanel::selectWave (int shape)
{
    const int s = juce::jlimit (0, 4, shape);
    synth.wave.store (s == 4 ? 0 : s);
    synth.subOn.store (s == 4);
    for (int i = 0; i < 5; ++i)
    {
        waveButtons[(size_t) i]->selected = i == s;
        waveButtons[(size_t) i]->repaint();
    }
}

void SirenPanel::selectLfoWave (int shape)
{
    const int s = juce::jlimit (0, 3, shape);
    synth.lfoWave.store (s);
    for (int i = 0; i < 4; ++i)
    {
        // selected is a plain flag, so changing it draws nothing by itself; each button needs its
        // own repaint.
        lfoWaveButtons[(size_t) i]->selected = i == s;
        lfoWaveButtons[(size_t) i]->repaint();
    }
}

// Derives the LFO destinations from the two buttons. With neither lit it falls back to pitch. When
// pitch is among them, it also makes sure the LFO can be heard there, by leaving manual mode and
// lifting a rate or depth that is close to zero.
void SirenPanel::updateModDestination()
{
    int destFlags = (modPitchButton.getToggleState() ? DubSirenSynth::destPitch : 0)
              + (modAmpButton.getToggleState() ? DubSirenSynth::destAmp : 0);
    if (destFlags == 0)
        destFlags = DubSirenSynth::destPitch;
    synth.modDestFlags.store (destFlags);

    if ((destFlags & DubSirenSynth::destPitch) == 0)
        return;

    if (synth.mode.load() == 1)
    {
        synth.mode.store (2);
        synth.restartSweep();
        // Cleared silently: a notified change would count as a click, and manualClicked would
        // replace the mode just stored with the saved one.
        manualButton.setToggleState (false, juce::dontSendNotification);
    }
    if (synth.modRate.load() < 0.05f)
    {
        synth.modRate.store (0.5f);
        // The knob takes a step number, not Hz. Without notification its handler stays out, which
        // would otherwise store the table's entry for step 1 over the 0.5 set above.
        rateKnob->slider.setValue (1.0, juce::dontSendNotification);
        rateKnob->updateValueLabel();
    }
    if (synth.modDepth.load() < 1.0f)
    {
        synth.modDepth.store (12.0f);
        depthKnob->slider.setValue (12.0, juce::dontSendNotification);
        depthKnob->updateValueLabel();
    }
}

void SirenPanel::manualClicked()
{
    if (manualButton.getToggleState())
    {
        // Remembers the mode to return to: from mode 5, switching on saves 5 and stores 1, and
        // switching off brings 5 back. A negative savedMode means nothing was saved, and mode 2 is
        // used.
        savedMode = synth.mode.load();
        synth.mode.store (1);
    }
    else
    {
        synth.mode.store (savedMode >= 0 ? juce::jlimit (1, 7, savedMode) : 2);
    }
    synth.restartSweep();
}

//==============================================================================
void SirenPanel::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent == this)
    {
        const int w = getWidth(), h = getHeight();
        // The collapse arrow's hit area is 24 by 26 pixels near the right edge, at the top when
        // expanded and centred vertically when collapsed. For a collapsed panel 600 wide and 40
        // high it covers x 570 to 593 and y 7 to 32.
        const int t = expanded ? 4 : (h - 26) / 2;
        const auto p = e.getPosition();
        if (p.x >= w - 30 && p.x < w - 6 && p.y >= t && p.y < t + 26)
        {
            // Flipped before the callback, so the owner already sees the new state when it makes
            // room. The layout is then run by hand, in case the owner left the panel's size
            // unchanged.
            expanded = ! expanded;
            if (onCollapseToggled)
                onCollapseToggled();
            resized();
            repaint();
            return;
        }
        if (! scopeMenuArea.isEmpty() && scopeMenuArea.contains (p))
            showDisplayMenu();
        return;
    }

    if (e.eventComponent == &triggerButton)
        triggerPressed();
    else if (e.eventComponent == &spinButton)
    {
        spinHeld = true;
        spinPressed();
    }
    else if (e.eventComponent == &bendButton)
        synth.bendHeld.store (true);
}

void SirenPanel::mouseUp (const juce::MouseEvent& e)
{
    // JUCE sends mouseUp to the component that took the press, even when the pointer has since
    // left it, so dragging off a button still ends the note, throw or bend.
    if (e.eventComponent == &triggerButton)
        triggerReleased();
    else if (e.eventComponent == &spinButton)
    {
        spinHeld = false;
        spinReleased();
    }
    else if (e.eventComponent == &bendButton)
        synth.bendHeld.store (false);
}

//==============================================================================
void SirenPanel::storeEngine (int newEngine)
{
    // The exchange stores the new engine and returns the old one in a single step. The sounding
    // and wail flags are cleared only on a real change, so choosing the current engine again
    // leaves them alone.
    const int old = synth.engine.exchange (newEngine);
    if (old != newEngine)
    {
        synth.sounding.store (false);
        synth.fastWailHeld.store (false);
        synth.slowWailHeld.store (false);
    }
}

// Closes the gate before changing engines, so a held note isn't carried into the other one. The
// HOLD button is reset silently, so holdLatched has to be cleared here as well. A value other than
// engineVx1 selects VX 2.
void SirenPanel::switchEngine (int newEngine)
{
    synth.gate.store (false);
    holdButton.setToggleState (false, juce::dontSendNotification);
    holdLatched = false;
    storeEngine (newEngine == DubSirenSynth::engineVx1 ? DubSirenSynth::engineVx1 : DubSirenSynth::engineVx2);
    updateEngineView();
    updatePresetName();
}

// Shows the controls of the engine the synth holds and hides the other set. It reads the engine
// back from the synth, so storeEngine must run first.
void SirenPanel::updateEngineView()
{
    const bool vx1 = synth.engine.load() == DubSirenSynth::engineVx1;
    transistorEngineButton.setToggleState (vx1, juce::dontSendNotification);
    classicEngineButton.setToggleState (! vx1, juce::dontSendNotification);

    for (auto* k : { pitchKnob.get(), rateKnob.get(), depthKnob.get(), toneKnob.get(), glideKnob.get(), decayKnob.get(),
                     wobRateKnob.get(), wobbleKnob.get() })
        k->setVisible (! vx1);
    for (auto& b : waveButtons)
        b->setVisible (! vx1);
    for (auto& b : lfoWaveButtons)
        b->setVisible (! vx1);
    for (auto* b : { &modPitchButton, &modAmpButton, &retrigButton, &manualButton, &bendButton })
        b->setVisible (! vx1);

    // Refreshed while still hidden, so the panel appears with the current values.
    if (vx1)
        transistorPanel->refreshFromSynth();
    transistorPanel->setVisible (vx1);

    // Changing visibility doesn't make JUCE lay out again, so it is asked for here.
    resized();
    repaint();
}

void SirenPanel::setPresetCaption (const juce::String& name)
{
    if (presetButton.getButtonText() != name)
    {
        presetButton.setButtonText (name);
        presetButton.repaint();
    }
}

// Each engine has its own preset index, so switching back names the row last used there. An index
// past the end of the table is held to the last row, and a negative one gives an empty caption.
void SirenPanel::updatePresetName()
{
    // No row is current after the voice was set from outside: naming row 0
    // then would name a sound that is not playing.
    if (synth.engine.load() == DubSirenSynth::engineVx1)
        currentPresetName = transistorPresetIndex < 0 ? juce::String()
                          : vxm::siren::transistorPresets[juce::jmin (vxm::siren::numTransistorPresets - 1,
                                                                      transistorPresetIndex)].name;
    else
        currentPresetName = currentPresetIndex < 0 ? juce::String()
                          : vxm::siren::sirenFactoryPresets[juce::jmin (vxm::siren::numSirenFactoryPresets - 1,
                                                                        currentPresetIndex)].name;
    setPresetCaption (currentPresetName);
}

void SirenPanel::loadTransistorPreset (int row)
{
    if (row < 0 || row >= vxm::siren::numTransistorPresets)
        return;
    const auto& r = vxm::siren::transistorPresets[row];

    transistorPresetIndex = row;
    // The engine goes first, because the view update also refreshes the VX 1 panel, at this point
    // from the old values. The refresh after the stores below shows the new ones.
    if (synth.engine.load() != DubSirenSynth::engineVx1)
    {
        storeEngine (DubSirenSynth::engineVx1);
        updateEngineView();
    }

    if (transistorPanel != nullptr)
    {
        const auto v = vxm::siren::storedValues (r);
        synth.transistorRoute.store (v.route);
        synth.transistorPitch.store (v.pitch);
        synth.transistorDepth.store (v.depth);
        synth.transistorRate.store (v.rate);
        synth.transistorCharge.store (v.charge);
        synth.transistorFall.store (v.fall);
        synth.transistorShape.store (v.shape);
        synth.transistorTone.store (v.tone);
        synth.transistorDrive.store (v.drive);
        synth.volume.store (v.volume);
        transistorPanel->refreshFromSynth();
    }
    // The row changed the volume without touching OUTPUT, so that knob is brought into line here.
    showVolume (outputKnob.get());

    currentPresetName = r.name;
    setPresetCaption (currentPresetName);
}

// Copies the synth's level onto a knob without notification, which is what stops the two volume
// knobs from triggering each other. A null knob is allowed, since the VX 1 handler is wired before
// OUTPUT exists, and a level that isn't finite leaves the knob as it was.
void SirenPanel::showVolume (KnobComponent* knob)
{
    const auto v = synth.volume.load();
    if (knob == nullptr || ! std::isfinite (v))
        return;
    knob->slider.setValue (juce::jlimit (0.0, 1.0, (double) v), juce::dontSendNotification);
    knob->updateValueLabel();
}

void SirenPanel::startAssignFlash (int slot)
{
    if (slot < 0 || slot > 3)
        return;
    // While this is 0 or more, repaintWhatMoved redraws the whole panel on each tick, which lets
    // the 1500 ms flash fade.
    lastAssignedSlot = slot;
    assignFlashUntil = millisecondClock() + 1500u;
    repaint();
}

//==============================================================================
void SirenPanel::timerCallback()
{
    const bool gateOn = synth.gate.load();
    tickDisplay();

    // The gate can be closed from outside HOLD, as by the synth itself or another control. The
    // latch then follows it, silently, as a notification would run holdClicked.
    if (! gateOn && holdLatched)
    {
        holdLatched = false;
        holdButton.setToggleState (false, juce::dontSendNotification);
    }
    repaintWhatMoved (gateOn);
}

void SirenPanel::repaintWhatMoved (bool gateOn)
{
    // The frame, accent bar, glow and LEDs follow the gate and the latch, and
    // the slot flash fades over the whole panel; the scope moves on its own.
    const bool flashing = lastAssignedSlot >= 0;
    const int engineNow = synth.engine.load();
    // painted holds the state of the last full repaint. Testing its flash flag as well gives one
    // more full repaint on the tick after a flash ends, which wipes the last of it; an invalid
    // record forces the first one.
    if (! painted.valid || gateOn != painted.gate || holdLatched != painted.hold || expanded != painted.expanded
        || engineNow != painted.engine || displayMode != painted.mode || flashing || painted.flash)
    {
        painted = { true, gateOn, holdLatched, expanded, flashing, engineNow, displayMode };
        // Recorded along with the full repaint, which covers the scope too, so the next silent
        // tick doesn't draw the same picture again.
        paintedScope = scopeInputs();
        repaint();
        return;
    }
    const auto scope = expanded ? displayBounds : compactScopeBounds;
    if (scope.isEmpty())
        return;
    auto inputs = scopeInputs();
    // A sounding siren redraws the scope on each tick. A silent one does so only when an input
    // changed, such as a knob turned between notes.
    if (! isSirenSounding() && inputs == paintedScope)
        return;
    paintedScope = std::move (inputs);
    repaint (scope.expanded (3));
}

// Snapshot compared by value with the last one drawn, so the order is free as long as it is fixed.
// A new setting the scope draws from must be added here, or the silent picture would go stale.
// Both history buffers must hold at least one entry, as back() on an empty one is undefined.
std::vector<float> SirenPanel::scopeInputs() const
{
    // Everything the scope's pictures read; while the siren sounds they move anyway.
    return { isSirenSounding() ? 1.0f : 0.0f, animPhase, (float) synth.engine.load(), (float) displayMode,
             synth.pitch.load(), synth.modRate.load(), synth.modDepth.load(), (float) synth.lfoWave.load(),
             (float) synth.wave.load(), (float) synth.modDestFlags.load(), synth.tremRate.load(),
             synth.tremDepth.load(), synth.transistorPitch.load(), synth.transistorDepth.load(),
             synth.transistorRate.load(), (float) synth.transistorRoute.load(), synth.transistorShape.load(),
             pitchHistory.back(), levelHistory.back() };
}

//==============================================================================
SirenPanel::WaveButton::WaveButton (int s, juce::Colour a) : shape (s), accent (a)
{
}

// Acts on the press, not the release. It doesn't set selected itself: the panel's select methods
// do that for the whole row, which keeps a single button lit.
void SirenPanel::WaveButton::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}
