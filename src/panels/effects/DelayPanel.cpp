/*
 * Connects the tape delay's controls to the DelayProcessor: knobs, buttons and presets write to
 * it, and a 66 ms timer brings the sends, tempo, theme and output level back to the screen. TIME
 * has two meanings, milliseconds or a division id from 1 to 19, and readout.syncMode says which.
 * setTimeSyncMode swaps the knob's range and formatter to match, and updateSyncedDelayTime applies
 * the division at the current tempo. Values coming from the processor or a preset enter the knobs
 * without notification, so they do not run the handlers that write to the processor.
 */
#include "panels/effects/DelayPanel.h"

#include "look/PanelDrawing.h"
#include "look/ThemePalette.h"
#include "panels/effects/EffectPanelInk.h"
#include "panels/effects/TapeCharacterWindow.h"
#include "persistence/PresetFolder.h"

#include <cmath>
#include <tuple>

namespace
{
using vxm::effects::sectionAccent;
using vxm::look::finiteOr;

// Formats TIME in milliseconds mode. From 1000 up it shows seconds with two decimals, so 1500
// reads "1.50 s"; below that the fraction is cut off, not rounded, so 375.9 reads "375 ms".
juce::String millisecondText (double v)
{
    if (v >= 1000.0)
        return juce::String (v / 1000.0, 2) + " s";
    return juce::String ((int) v) + " ms";
}

// Sets the starting state without notification, so preparing a button does not run its onClick and
// write to the processor.
void makeToggle (juce::Button& b, bool state)
{
    b.setClickingTogglesState (true);
    b.setToggleState (state, juce::dontSendNotification);
}

juce::Font monoFont (float height, int style)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, style);
}
} // namespace

//==============================================================================
const juce::StringArray& DelayPanel::delaySyncDivisionNames()
{
    // Row n of this list has id n + 1 in divisionBox and on the TIME knob, so id 8 is "1/4" and id
    // 12 is "1/8 D". Preset files store that id as a plain number: inserting or reordering rows
    // would change what saved presets mean, and the limits 1 and 19 used elsewhere depend on the
    // length.
    static const juce::StringArray names { "1/1", "1/1 D", "1/1 T", "3/4", "1/2", "1/2 D", "1/2 T",
                                           "1/4", "1/4 D", "1/4 T", "1/8", "1/8 D", "1/8 T", "1/16",
                                           "1/16 D", "1/16 T", "1/32", "1/32 D", "1/32 T" };
    return names;
}

// Builds the controls, gives them their starting values and only then attaches most handlers. The
// knobs are created here rather than as plain members, so code that touches them has to run after
// this point.
DelayPanel::DelayPanel (DelayProcessor& p, BpmSync& b)
    : processor (p), tempo (b), readout (b, p)
{
    for (auto* c : std::initializer_list<juce::Component*> { &onButton, &infButton, &sandHButton, &send1Button,
                                                             &send2Button, &tapeCharacterButton, &saveButton,
                                                             &loadButton, &initButton, &presetButton,
                                                             &prevPresetButton, &nextPresetButton, &bandLowButton,
                                                             &bandMidButton, &bandTopButton, &tapButton, &syncButton,
                                                             &timeModeSwitch, &bpmLabel, &divisionBox, &dotButton })
        addAndMakeVisible (c);

    // Only INF takes its state from the processor here; the other toggles start from fixed values.
    // To show a processor that already holds other settings, call updateFromProcessor after
    // construction.
    makeToggle (infButton, processor.hold.load());
    makeToggle (sandHButton, false);
    makeToggle (send1Button, false);
    makeToggle (send2Button, false);
    makeToggle (bandLowButton, false);
    makeToggle (bandMidButton, true);
    makeToggle (bandTopButton, true);
    makeToggle (syncButton, false);
    makeToggle (dotButton, false);
    tapeCharacterButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffaaaaaa));

    bpmLabel.setName ("bpml");
    bpmLabel.setText ("-- BPM", juce::dontSendNotification);
    bpmLabel.setFont (monoFont (11.0f, juce::Font::bold));
    bpmLabel.setColour (juce::Label::textColourId, juce::Colour (vxm::look::palette.text));
    bpmLabel.setJustificationType (juce::Justification::centred);
    bpmLabel.setBorderSize ({});

    const auto& names = delaySyncDivisionNames();
    for (int i = 0; i < names.size(); ++i)
        divisionBox.addItem (names[i], i + 1);
    // Id 12 is "1/8 D", the same default that setTimeSyncMode, resetToInit and readPresetFile fall
    // back to. At 120 BPM a beat lasts 500 ms, so a dotted eighth lasts 500 * 0.75 = 375 ms, which
    // is also TIME's default in milliseconds.
    divisionBox.setSelectedId (12, juce::dontSendNotification);

    // The bar's actions; its PRESET button and arrows are styled at layout.
    presetButton.onClick = [this] { showPresetMenu(); };
    // The arrows walk through the factory presets only; saved preset files are reached from the
    // PRESET menu.
    prevPresetButton.onClick = [this] { stepPreset (-1); };
    nextPresetButton.onClick = [this] { stepPreset (1); };
    saveButton.onClick = [this] { openSaveChooser(); };
    loadButton.onClick = [this] { openLoadChooser(); };
    initButton.onClick = [this] { resetToInit(); };
    stylePresetBar();

    // Timer callbacks arrive through the message loop, so with the panel built on the message
    // thread none can run before the knobs below exist.
    startTimer (66);

    // Creates one knob and makes it visible. The reference is to the owning member, so the knob
    // lives as long as the panel.
    const auto knob = [this] (std::unique_ptr<KnobComponent>& k, const char* title, double lo, double hi, double def,
                              const char* suffix)
    {
        k = std::make_unique<KnobComponent> (title, lo, hi, def, suffix);
        k->applyDotsStyle (juce::Colour());
        k->titleOnTop = true;
        addAndMakeVisible (*k);
    };
    knob (timeKnob, "TIME", 1.0, 1000.0, 375.0, "ms");
    // Puts 500 ms at the middle of the knob's travel. That is almost the centre of 1 to 1000, so
    // the travel stays close to linear; setTimeSyncMode restores the same skew when it leaves
    // SYNC.
    timeKnob->slider.setSkewFactorFromMidPoint (500.0);
    timeKnob->slider.setValue (375.0, juce::dontSendNotification);
    knob (feedbackKnob, "FEEDBACK", 0.0, 1.15, 0.31, "");
    // The decks' knobs read the feedback the same way: the knob's end reads
    // 115%, not 114%, and 0.53 reads 53%.
    feedbackKnob->formatter = vxm::look::percentText;
    knob (wetKnob, "WET", 0.0, 1.0, 1.0, "");
    knob (toneKnob, "TONE", 0.0, 1.0, 0.0, "");
    knob (outputKnob, "OUTPUT", 0.0, 1.0, 1.0, "");
    // The value labels are written again because FEEDBACK got its formatter after the knob was
    // created.
    for (auto* k : { timeKnob.get(), feedbackKnob.get(), wetKnob.get(), toneKnob.get(), outputKnob.get() })
        k->updateValueLabel();
    inkForTheme();
    addAndMakeVisible (outputMeter);
    outputMeter.segmentPitch = 5.0f;

    onButton.setTooltip ("Enable/disable the tape delay effect");
    infButton.setTooltip ("Infinite repeat - freeze the current delay loop into an endless cycle");
    sandHButton.setTooltip ("Sample & Hold modulation - randomly re-pitches the echo for a glitchy, stepped dub effect.");
    send1Button.setTooltip ("Send Deck 1 into the delay.");
    send2Button.setTooltip ("Send Deck 2 into the delay.");
    tapeCharacterButton.setTooltip ("Open the Tape Character window (wow, flutter, drive, head response and S+H).");
    bandLowButton.setTooltip ("Send the LOW crossover band into the delay.");
    bandMidButton.setTooltip ("Send the MID crossover band into the delay.");
    bandTopButton.setTooltip ("Send the HIGH crossover band into the delay.");
    tapButton.setTooltip ("Tap tempo - tap repeatedly to set the echo time by ear.");
    syncButton.setTooltip ("Lock the echo time to the tempo instead of free-running milliseconds.");
    divisionBox.setTooltip ("Note division used when SYNC is on - sets the echo time as a musical fraction of the "
                            "tempo (1/4, 1/8, dotted, etc.).");
    dotButton.setTooltip ("Dotted note - lengthens the synced echo division by half (e.g. 1/8 becomes a dotted 1/8).");
    timeKnob->slider.setTooltip ("Echo time in milliseconds (1-1000 ms). Ignored while SYNC is engaged.");
    feedbackKnob->slider.setTooltip ("Echo feedback. Past 100% = safe self-oscillation (sustained tape howl).");
    wetKnob->slider.setTooltip ("Echo wet level - amount of delayed signal in the output.");
    toneKnob->slider.setTooltip ("Echo tone - darkens the repeats (high-frequency damping in the feedback path). "
                                 "0 = bright, higher = darker.");
    outputKnob->slider.setTooltip ("Echo output level.");

    // These buttons act on press instead of release, which matters most for TAP, where the moment
    // of the press sets the tempo. The two preset arrows are not in the list and keep the default
    // of acting on release.
    for (auto* button : std::initializer_list<juce::Button*> { &onButton, &infButton, &sandHButton, &send1Button,
                                                               &send2Button, &tapeCharacterButton, &saveButton,
                                                               &loadButton, &initButton, &presetButton, &bandLowButton,
                                                               &bandMidButton, &bandTopButton, &tapButton, &syncButton,
                                                               &dotButton })
        button->setTriggeredOnMouseDown (true);

    // The button has already flipped when onClick runs, so its toggle state is the wanted state.
    // Both directions go through setHold, switching off only while hold is still set in the
    // processor.
    infButton.onClick = [this]
    {
        if (infButton.getToggleState())
            processor.setHold (true);
        else if (processor.hold.load())
            processor.setHold (false);
        else
            processor.hold.store (false);
    };
    // Switching S+H off copies the target delay over the sample-and-hold delay, so a re-pitched
    // value does not linger there. readPresetFile does the same when a preset has S+H off.
    sandHButton.onClick = [this]
    {
        processor.sandHOn.store (sandHButton.getToggleState());
        if (! sandHButton.getToggleState())
            processor.sandHDelaySamples.store (processor.targetDelaySamples.load());
    };
    // The repaint is needed because paint derives the panel's active look from the two send
    // buttons.
    send1Button.onClick = [this] { processor.send1.store (send1Button.getToggleState()); repaint(); };
    send2Button.onClick = [this] { processor.send2.store (send2Button.getToggleState()); repaint(); };
    tapeCharacterButton.onClick = [this] { TapeCharacterWindow::launch (processor, tapeCharacterButton); };
    bandLowButton.onClick = [this] { setBand (bandLowButton, processor.bandLow); };
    bandMidButton.onClick = [this] { setBand (bandMidButton, processor.bandMid); };
    bandTopButton.onClick = [this] { setBand (bandTopButton, processor.bandTop); };
    tapButton.onClick = [this] { tapAt (juce::Time::getMillisecondCounterHiRes()); };
    // The hidden SYNC goes the switch's way, so TIME is re-ranged with the mode.
    syncButton.onClick = [this] { setTimeSyncMode (syncButton.getToggleState()); };
    timeModeSwitch.onChange = [this] (bool sync) { setTimeSyncMode (sync); };
    // In milliseconds mode a new division is only remembered by the box and takes effect when SYNC
    // is switched on. In SYNC the id is also TIME's value, so the knob follows quietly before the
    // delay is worked out again.
    divisionBox.onChange = [this]
    {
        if (! readout.syncMode)
            return;
        timeKnob->slider.setValue (divisionBox.getSelectedId(), juce::dontSendNotification);
        timeKnob->updateValueLabel();
        updateSyncedDelayTime();
    };
    dotButton.onClick = [this]
    {
        if (readout.syncMode)
            updateSyncedDelayTime();
    };

    timeKnob->slider.onValueChange = [this] { timeKnobMoved(); };
    // onFeedbackChanged gets the slider's own value, already held to 0 to 1.15 by its range. This
    // handler does not call onTimeOrFeedbackSet; that callback belongs to TIME, the tempo path and
    // the preset loads.
    feedbackKnob->slider.onValueChange = [this]
    {
        const auto v = feedbackKnob->slider.getValue();
        processor.setFeedback (juce::jlimit (0.0f, 1.15f, (float) v));
        feedbackKnob->updateValueLabel();
        if (onFeedbackChanged)
            onFeedbackChanged ((float) v);
    };
    wetKnob->slider.onValueChange = [this]
    {
        processor.mix.store (juce::jlimit (0.0f, 1.0f, (float) wetKnob->slider.getValue()));
        wetKnob->updateValueLabel();
    };
    // The damping is stored before the filter update, the same order as in loadFactoryPreset and
    // applyCoreValues; storing it afterwards would leave the update working from the previous
    // setting.
    toneKnob->slider.onValueChange = [this]
    {
        processor.damp.store (juce::jlimit (0.0f, 1.0f, (float) toneKnob->slider.getValue()));
        processor.updateToneFilter();
        toneKnob->updateValueLabel();
    };
    outputKnob->slider.onValueChange = [this]
    {
        processor.output.store (juce::jlimit (0.0f, 1.0f, (float) outputKnob->slider.getValue()));
        outputKnob->updateValueLabel();
    };

    onButton.setComponentID ("delay_on");
    onButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffff9800));
    makeToggle (onButton, true);
    onButton.onClick = [this]
    {
        processor.enabled.store (onButton.getToggleState());
        setEnabledLook();
    };
    tapButton.setComponentID ("delay_tap");
    // Creating the panel switches the delay on, in step with the ON button set just above.
    processor.enabled.store (true);

    saveButton.setTooltip ("Save the current delay settings as a preset file.");
    loadButton.setTooltip ("Load a delay preset from a file.");
    initButton.setTooltip ("Reset the delay to its default (init) settings.");
}

DelayPanel::~DelayPanel()
{
    // The timer stops first so that no callback meets a half-destroyed panel. The chooser goes
    // next because the callbacks given to it capture this.
    stopTimer();
    presetChooser.reset();
}

//==============================================================================
void DelayPanel::timeKnobMoved()
{
    // The slider's value is milliseconds or a division id depending on readout.syncMode. In SYNC
    // the id is passed to divisionBox without notification, since its onChange would set the knob
    // and compute the delay a second time. With a known tempo, updateSyncedDelayTime reports to
    // the owner as well, so onTimeOrFeedbackSet can run twice for one movement and has to tolerate
    // repeats.
    const auto v = timeKnob->slider.getValue();
    if (! readout.syncMode)
    {
        processor.setTime (juce::jlimit (1.0f, 2000.0f, (float) v));
    }
    else
    {
        const int id = juce::jlimit (1, 19, (int) v);
        if (divisionBox.getSelectedId() != id)
            divisionBox.setSelectedId (id, juce::dontSendNotification);
        updateSyncedDelayTime();
    }
    timeKnob->updateValueLabel();
    reportTimeOrFeedbackSet();
}

void DelayPanel::reportTimeOrFeedbackSet()
{
    if (onTimeOrFeedbackSet)
        onTimeOrFeedbackSet();
}

// Applies the chosen division at the current tempo. It takes the division from divisionBox, not
// from the knob, so callers must update the box first. It works in milliseconds mode too, where
// the knob then shows the resulting time instead of the id.
void DelayPanel::updateSyncedDelayTime()
{
    // Written as a negated comparison so that a NaN tempo is refused along with zero and negative
    // ones. Without a tempo the delay, the knob and the label all stay as they are.
    if (! (tempo.bpm > 0.0))
        return;
    const int id = divisionBox.getSelectedId();
    // The read-out object needs the division and the dot before its own update runs, and its
    // labelText is read only after that.
    readout.divisionId = id;
    readout.dotted = dotButton.getToggleState();
    readout.updateSyncedDelayTime();

    if (timeKnob != nullptr)
    {
        // In milliseconds mode the knob keeps showing the time it sets.
        timeKnob->slider.setValue (readout.syncMode ? (double) id : (double) processor.delayMs.load(),
                                   juce::dontSendNotification);
        timeKnob->updateValueLabel();
    }
    bpmLabel.setText (readout.labelText, juce::dontSendNotification);
    reportTimeOrFeedbackSet();
}

// Switches TIME between milliseconds and divisions. The hidden SYNC button and the visible switch
// both end here, and both are set directly without their callbacks, so neither can call back into
// this method. readout.syncMode is set first because the methods called below branch on it.
void DelayPanel::setTimeSyncMode (bool sync)
{
    readout.syncMode = sync;
    syncButton.setToggleState (sync, juce::dontSendNotification);
    timeModeSwitch.sync = sync;
    timeModeSwitch.repaint();

    auto& slider = timeKnob->slider;
    if (sync)
    {
        int id = divisionBox.getSelectedId();
        if (id < 1 || id > 19)
            id = 12;
        // The skew is cleared because the 19 divisions should be evenly spaced. Narrowing the
        // range pulls the old value inside it, so 375 would become 19; the value has to be set
        // again from the division afterwards.
        slider.setSkewFactor (1.0);
        slider.setRange (1.0, 19.0, 1.0);
        slider.setValue (id, juce::dontSendNotification);
        slider.setDoubleClickReturnValue (true, 12.0);
        // The knob's id is one more than the row: 8 gives row 7, "1/4". The limit keeps the row
        // inside the list.
        timeKnob->formatter = [] (double v)
        {
            const int row = juce::jlimit (0, 18, (int) v - 1);
            return delaySyncDivisionNames()[row];
        };
        timeKnob->updateValueLabel();
        slider.setValue (id, juce::dontSendNotification);
        if (divisionBox.getSelectedId() != id)
            divisionBox.setSelectedId (id, juce::dontSendNotification);
        timeKnob->updateValueLabel();

        // With no tempo yet, the owner is asked to detect one and the delay time stays unchanged
        // until updateBpmLabel or a tap supplies it. If nobody listens for the request,
        // updateSyncedDelayTime simply returns.
        if (! (tempo.bpm > 0.0) && onTempoDetectRequest)
            requestTempo();
        else
            updateSyncedDelayTime();
    }
    else
    {
        // The range must be widened before the skew is set, since the midpoint of 500 lies outside
        // 1 to 19.
        slider.setRange (1.0, 1000.0, 0.0);
        slider.setSkewFactorFromMidPoint (500.0);
        slider.setDoubleClickReturnValue (true, 375.0);
        timeKnob->formatter = millisecondText;
        timeKnob->updateValueLabel();
        // Leaving SYNC keeps the echo time: the knob takes over whatever the processor holds. A
        // time above 1000 ms, which a preset file can set, is shown at the knob's end while the
        // processor keeps its own value.
        slider.setValue (finiteOr (processor.delayMs.load(), 375.0f), juce::dontSendNotification);
        timeKnob->updateValueLabel();
    }
}

// The caller must have checked that onTempoDetectRequest is set. The pending flag goes up before
// the call, so an owner that answers at once through updateBpmLabel can clear it; set afterwards,
// it would stay up and the timer would no longer refresh the label.
void DelayPanel::requestTempo()
{
    // The read-out keeps saying so until the owner reports back.
    bpmLabel.setText ("...detecting", juce::dontSendNotification);
    tempoRequestPending = true;
    onTempoDetectRequest();
}

// The owner calls this when detection has ended, with or without a tempo. Clearing the flag lets
// the timer maintain the label again, and in SYNC a tempo found now finally applies the division
// that was waiting for it.
void DelayPanel::updateBpmLabel()
{
    tempoRequestPending = false;
    bpmLabel.setText (DelayTempoReadout::labelFor (tempo.bpm), juce::dontSendNotification);
    if (readout.syncMode && tempo.bpm > 0.0)
        updateSyncedDelayTime();
}

// Passes the tap to the shared tempo. A first tap may not yield a tempo yet; then a pending
// detection keeps its "...detecting" text. Once a tempo exists, the tap has answered the request
// and the flag drops.
void DelayPanel::tapAt (double nowMs)
{
    tempo.tapAt (nowMs);
    if (tempo.bpm > 0.0)
        tempoRequestPending = false;
    if (! tempoRequestPending)
        bpmLabel.setText (DelayTempoReadout::labelFor (tempo.bpm), juce::dontSendNotification);
    if (readout.syncMode)
        updateSyncedDelayTime();
}

// The button has already toggled, so its state is the new one. The flag is stored before the
// filter update, and the owner then receives all three bands, not only the one that changed.
void DelayPanel::setBand (juce::TextButton& button, std::atomic<bool>& flag)
{
    flag.store (button.getToggleState());
    processor.updateBandFilter();
    if (onBandsChanged)
        onBandsChanged (processor.bandLow.load(), processor.bandMid.load(), processor.bandTop.load());
}

void DelayPanel::setEnabledLook()
{
    // Alpha applies to the child components too, so the whole panel dims. It only changes the
    // look: the controls still respond while the delay is off.
    setAlpha (processor.enabled.load() ? 1.0f : 0.4f);
}

// Pulls the processor's state into the controls, for use after it was changed from elsewhere.
// Nothing here sends a notification, so no handler writes back. The fallback replaces a value that
// is not finite before it can reach a slider.
void DelayPanel::updateFromProcessor()
{
    auto& p = processor;
    const auto set = [] (KnobComponent& k, float v, float fallback)
    {
        k.slider.setValue ((double) finiteOr (v, fallback), juce::dontSendNotification);
        k.updateValueLabel();
    };
    // In sync mode TIME shows the division, not the milliseconds it makes.
    if (readout.syncMode)
        set (*timeKnob, (float) juce::jlimit (1, 19, divisionBox.getSelectedId()), 12.0f);
    else
        set (*timeKnob, p.delayMs.load(), 375.0f);
    set (*feedbackKnob, p.feedback.load(), 0.31f);
    set (*wetKnob, p.mix.load(), 1.0f);
    set (*toneKnob, p.damp.load(), 0.0f);
    set (*outputKnob, p.output.load(), 1.0f);

    send1Button.setToggleState (p.send1.load(), juce::dontSendNotification);
    send2Button.setToggleState (p.send2.load(), juce::dontSendNotification);
    bandLowButton.setToggleState (p.bandLow.load(), juce::dontSendNotification);
    bandMidButton.setToggleState (p.bandMid.load(), juce::dontSendNotification);
    bandTopButton.setToggleState (p.bandTop.load(), juce::dontSendNotification);
    infButton.setToggleState (p.hold.load(), juce::dontSendNotification);
    sandHButton.setToggleState (p.sandHOn.load(), juce::dontSendNotification);
    onButton.setToggleState (p.enabled.load(), juce::dontSendNotification);
    setEnabledLook();
    repaint();
}

void DelayPanel::inkForTheme()
{
    // Remembers the theme these colours were taken from; timerCallback compares it with the
    // current palette to notice a theme change.
    inkedPanelColour = vxm::look::palette.panel;
    for (auto* k : { timeKnob.get(), feedbackKnob.get(), wetKnob.get(), toneKnob.get(), outputKnob.get() })
        vxm::effects::inkKnobTitle (*k);
    bpmLabel.setColour (juce::Label::textColourId, juce::Colour (vxm::look::palette.text));
}

// Follows what can change without this panel: theme, sends, level and tempo. The other buttons and
// the knobs are not polled, so a change to them from outside needs updateFromProcessor.
void DelayPanel::timerCallback()
{
    if (vxm::look::palette.panel != inkedPanelColour)
    {
        inkForTheme();
        // None of the values handed to rowRepaint.update at the end says anything about the theme,
        // so the remembered state has to be dropped for a new palette to show.
        rowRepaint.invalidate();
    }

    send1Button.setToggleState (processor.send1.load(), juce::dontSendNotification);
    send2Button.setToggleState (processor.send2.load(), juce::dontSendNotification);
    const float level = getOutputLevel ? juce::jlimit (0.0f, 1.0f, finiteOr (getOutputLevel(), 0.0f)) : 0.0f;
    outputMeter.levelL.store (level);
    outputMeter.levelR.store (level);

    // While detection is pending the label must keep saying so. Otherwise the label's own text is
    // the record of the last tempo seen: a difference means a new tempo, and in SYNC the delay is
    // recalculated. updateSyncedDelayTime then writes readout.labelText, which has to equal
    // labelFor for the same tempo, or this would repeat on every tick.
    if (! tempoRequestPending)
    {
        const auto text = DelayTempoReadout::labelFor (tempo.bpm);
        if (text != bpmLabel.getText())
        {
            bpmLabel.setText (text, juce::dontSendNotification);
            if (readout.syncMode && tempo.bpm > 0.0)
                updateSyncedDelayTime();
        }
    }
    // The summary is passed as an empty string when expanded, because paint draws it only in the
    // collapsed row.
    rowRepaint.update (*this, send1Button.getToggleState() || send2Button.getToggleState(), expanded,
                       litSegments (level), expanded ? juce::String() : summaryText());
}

void DelayPanel::mouseDown (const juce::MouseEvent& e)
{
    const int w = getWidth(), h = getHeight();
    // The clickable area is 24 wide and 26 high, at the right edge: with a width of 400 it covers
    // x from 370 to 393. Collapsed, it is centred vertically; expanded, it stays in the header at
    // y = 6.
    const int top = expanded ? 6 : (h - 26) / 2;
    const auto p = e.getPosition();
    if (p.x >= w - 30 && p.x < w - 6 && p.y >= top && p.y < top + 26)
    {
        // The state flips before the callback, so the owner sees the new value when it chooses a
        // height. resized is called by hand because the component calls it by itself only when its
        // size really changes.
        expanded = ! expanded;
        if (onCollapseToggled)
            onCollapseToggled();
        resized();
        repaint();
    }
}

//==============================================================================
juce::String DelayPanel::summaryText() const
{
    // The fallback comes before the conversion, since turning a NaN into an int is undefined.
    // Fractions are cut off, so 375.9 shows as 375.
    const auto whole = [] (float v) { return juce::String ((int) finiteOr (v, 0.0f)); };
    return "TIME " + whole (processor.delayMs.load()) + "ms  \xe2\x80\xa2  FB "
           + vxm::look::percentText (finiteOr (processor.feedback.load(), 0.0f)) + "  \xe2\x80\xa2  WET "
           + whole (processor.mix.load() * 100.0f) + "%";
}

int DelayPanel::litSegments (float level) noexcept
{
    // The level is boosted 2.5 times before clipping, so quiet echoes still show: 0.2 gives 0.5
    // and lights 6 of the 12 segments, and 0.4 or more lights them all. The timer and paint share
    // this rule, so a repaint is requested for the same steps that are drawn.
    return (int) std::lround (juce::jlimit (0.0f, 1.0f, finiteOr (level, 0.0f) * 2.5f) * 12.0f);
}

// Runs from the constructor and again from every layout, so it must stay repeatable. The repeat
// also picks up the current palette's text and green.
void DelayPanel::stylePresetBar()
{
    presetButton.setComponentID ("preset_screen");
    presetButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff020604));
    presetButton.setColour (juce::TextButton::textColourOffId, juce::Colour (vxm::look::palette.green));
    presetButton.setTooltip ("Save, load or reset delay presets");
    presetButton.setTriggeredOnMouseDown (true);
    for (auto* arrow : { &prevPresetButton, &nextPresetButton })
    {
        arrow->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff0f0b05));
        arrow->setColour (juce::TextButton::textColourOffId, juce::Colour (vxm::look::palette.text));
    }
    prevPresetButton.setTooltip ("Previous preset");
    nextPresetButton.setTooltip ("Next preset");
    prevPresetButton.getProperties().set ("midiParam", "delay_preset_prev");
    nextPresetButton.getProperties().set ("midiParam", "delay_preset_next");
}

void DelayPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    if (w < 20 || h < 20)
        return;
    stylePresetBar();

    // Every child is emptied first, so whatever the layout does not place stays out of sight. INF,
    // S+H, the sends, SAVE, LOAD, INIT, SYNC, the division box and DOT get no bounds in either
    // layout, yet they still hold state and handlers: the division box supplies the division, and
    // the preset menu works through SAVE, LOAD and INIT.
    const auto switchBounds = timeModeSwitch.getBounds();
    for (auto* c : getChildren())
        c->setBounds ({});

    const int inner = juce::jmax (w, 12) - 12;
    const int hh = juce::jmin (h - 12, 26);
    const int rowH = juce::jmax (hh, 2) - 2;
    onButton.setBounds (6, 7, juce::jmax (0, juce::jmin (inner - 28, 70)), rowH);

    if (! expanded)
    {
        // Collapsed, the mode switch gets back the bounds it had before the clearing, unlike the
        // other children.
        timeModeSwitch.setBounds (switchBounds);
        outputCaption = {};
        return;
    }
    layoutExpanded();
}

// Places everything below and beside ON, working from the top down. Each size is limited to the
// space that is left, so a small panel gives shrunken or empty parts instead of negative sizes.
void DelayPanel::layoutExpanded()
{
    const int w = getWidth(), h = getHeight();
    const int inner = juce::jmax (w, 12) - 12;
    const int hu = h - 12;
    const int hh = juce::jmin (hu, 26);
    const int rowH = juce::jmax (hh, 2) - 2;

    // Header: PRESET and the two arrows after DELAY, squeezed from the right.
    const int headerEnd = juce::jmax (0, 6 + inner - 28);
    int x = onButton.getRight() + 10;
    // At a width of 200 the header ends at 166 and PRESET starts at 86, so it gets 80 of its 120
    // pixels. The arrows would then begin at 172, past the end, and their width drops to 0.
    const int presetW = juce::jlimit (0, 120, headerEnd - x);
    presetButton.setBounds (x, 7, presetW, rowH);
    x += presetW + 6;
    const int arrowW = juce::jlimit (0, 18, (headerEnd - x) / 2);
    prevPresetButton.setBounds (x, 7, arrowW, rowH);
    nextPresetButton.setBounds (x + arrowW, 7, arrowW, rowH);

    // Second row: tap tempo, input bands, tape character.
    const int y2 = hh + 6 + juce::jmin (hu - hh, 2);
    const int rh = juce::jmax (0, juce::jmin (hu - hh - juce::jmin (hu - hh, 2), 22));
    tapButton.setBounds (12, y2 + 1, 34, juce::jmax (0, rh - 2));
    bpmLabel.setBounds (52, y2, 56, rh);
    // The bands sit around the middle, but no further left than 222. LOW then starts at 196 and
    // its INPUT FILTER caption at 110, just clear of the tempo label, which ends at 108.
    const int c = juce::jmax (inner / 2, 222);
    bandLowButton.setBounds (c - 26, y2 + 1, 38, juce::jmax (0, rh - 2));
    bandMidButton.setBounds (c + 14, y2 + 1, 38, juce::jmax (0, rh - 2));
    bandTopButton.setBounds (c + 54, y2 + 1, 38, juce::jmax (0, rh - 2));
    const int tx = bandTopButton.getRight() + 12;
    // The button is 120 wide if that leaves 10 pixels at the right edge, otherwise it takes what
    // is left but at least 80. At a width of 440 the top band ends at 314, the button starts at
    // 326 and gets 430 - 326 = 104.
    const int tw = w - 10 >= bandTopButton.getRight() + 132 ? 120 : juce::jmax (80, w - 10 - tx);
    tapeCharacterButton.setBounds (tx, y2 + 1, tw, juce::jmax (0, rh - 2));

    // Knob row with the output meter at the right.
    const int rest = juce::jmax (0, 6 + hu - (y2 + rh));
    const int g = juce::jmin (rest, 4);
    const int yk = y2 + rh + g + 4;
    // Reserves 14 pixels of margin and the meter's 52 at the right, then shares the rest among
    // five knobs. For a panel of 600 x 180: area = 518, slot = 103, and s is the smaller of 91 and
    // 82, capped to 66. The extra 32 in a knob's height leaves room around the dial.
    int x0 = inner - juce::jmin (inner, 14);
    x0 -= juce::jmin (x0, 52);
    const int area = x0 - juce::jmin (x0, 4);
    const int slot = area / 5;
    const int s = juce::jlimit (20, 66, juce::jmin (slot - 12, rest - g - 32));
    outputCaption = { x0 + 6, yk, 52, 14 };
    outputMeter.setBounds (x0 + 6, yk + 14, 52, s + 18);
    // Knobs stand s + 48 apart when five of those fit, and otherwise one slot apart. At a width of
    // 600, 5 * 114 = 570 exceeds 518, so the pitch is 103; at 700 the area is 618 and 114 is used,
    // with the remaining 48 split evenly to both sides.
    const int pitch = 5 * (s + 48) <= area ? s + 48 : slot;
    const int lead = (area - 5 * pitch) / 2;
    KnobComponent* knobs[] = { timeKnob.get(), feedbackKnob.get(), wetKnob.get(), toneKnob.get(), outputKnob.get() };
    for (int i = 0; i < 5; ++i)
    {
        knobs[i]->setBounds (22 + lead + (pitch - s) / 2 + i * pitch, yk, s, s + 32);
        knobs[i]->slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    }

    timeModeSwitch.setBounds (32, yk, 29, s > 29 ? juce::jmin (s + 32, 86) : 62);
    // The lever sits over TIME's left edge; it stays on top so it can be thrown.
    timeModeSwitch.toFront (false);
}

//==============================================================================
void DelayPanel::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (w <= 7 || h <= 7)
        return;
    const auto& palette = vxm::look::palette;

    SectionPanelStyle style;
    style.expanded = expanded;
    // The panel looks active when a deck is sent into the delay, whether or not the delay itself
    // is switched on.
    style.active = send1Button.getToggleState() || send2Button.getToggleState();
    style.accentColour = juce::Colour (sectionAccent);
    style.showHeaderStrip = true;
    drawSectionPanel (g, *this, style);
    drawCollapseGlyph (g, *this, style);

    if (expanded)
    {
        // Captions are drawn by the panel, not by the controls, so each is skipped when its
        // control is too small or has no bounds.
        if (outputMeter.getWidth() >= 5 && outputMeter.getHeight() >= 9)
        {
            auto font = monoFont (7.5f, juce::Font::bold);
            font.setExtraKerningFactor (0.14f);
            g.setFont (font);
            g.setColour (vxm::effects::captionInk (juce::Colour (0xccaaaaaa)));
            g.drawText ("OUTPUT", outputCaption, juce::Justification::centred, false);
        }
        if (bandLowButton.getWidth() > 0)
        {
            const auto low = bandLowButton.getBounds();
            g.setFont (monoFont (10.0f, juce::Font::bold));
            g.setColour (vxm::effects::captionInk (juce::Colour (0xbfaaaaaa)));
            g.drawText ("INPUT FILTER", juce::Rectangle<int> (low.getX() - 86, low.getY(), 80, low.getHeight()),
                        juce::Justification::centredRight, false);
        }
        return;
    }

    // The collapsed row: a level strip of 12 segments at the right and a summary line. The strip
    // begins 168 pixels from the right edge; each segment is 7 wide on a pitch of 9, so the last
    // one ends 61 pixels from that edge.
    const float cy = (float) h / 2.0f;
    g.setColour (juce::Colour (0xff030403));
    g.fillRoundedRectangle ((float) w - 168.0f, cy - 2.5f, 112.0f, 5.0f, 2.0f);
    const int lit = litSegments (getOutputLevel ? getOutputLevel() : 0.0f);
    // Lit segments breathe between 0.4 and 1.0 alpha, one cycle lasting about 785 ms. It is
    // computed from the clock at paint time, so the movement shows only as often as the row is
    // repainted.
    const float pulse = 0.7f + 0.3f * (float) std::sin (0.008 * juce::Time::getMillisecondCounterHiRes());
    for (int i = 0; i < 12; ++i)
    {
        const float f = (float) i / 12.0f;
        // The colour follows the position, not the level: segments 0 to 8 are green, 9 and 10
        // (0.75 and 0.83) amber, and 11 (0.92) orange.
        const juce::Colour c (f > 0.95f ? 0xffdd3030 : f > 0.88f ? 0xffd06028 : f > 0.72f ? 0xffcc9020 : 0xff3cb43c);
        g.setColour (c.withAlpha (i < lit ? pulse : 0.25f));
        g.fillRoundedRectangle ((float) w - 167.0f + 9.0f * (float) i, cy - 1.5f, 7.0f, 3.0f, 0.8f);
    }
    g.setFont (monoFont (12.0f, juce::Font::plain));
    // The cast selects the withAlpha overload that takes 0 to 255; 0xd9 is about 85 percent
    // opaque.
    g.setColour (juce::Colour (palette.text).withAlpha ((juce::uint8) 0xd9));
    // The summary stops short of the level strip, so it never runs under it.
    g.drawText (summaryText(), juce::Rectangle<int> (110, 0, juce::jmax (0, w - 176 - 110), h),
                juce::Justification::centred, true);
}

//==============================================================================
DelayPanel::DelayTimeModeSwitch::DelayTimeModeSwitch() = default;
DelayPanel::DelayTimeModeSwitch::~DelayTimeModeSwitch() = default;

// Flips the lever first and then reports the new mode. The panel's handler, setTimeSyncMode,
// writes the same value back into sync without calling onChange, so there is no loop.
void DelayPanel::DelayTimeModeSwitch::mouseDown (const juce::MouseEvent&)
{
    sync = ! sync;
    if (onChange)
        onChange (sync);
    repaint();
}

// Works inward from both ends: captions, lamps, then the slot in what remains. At 29 x 86 the
// captions are 12 high, the lamps have radius 4 and centres at 18 and 68, and the slot runs from
// 25 to 61.
void DelayPanel::DelayTimeModeSwitch::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    if (w < 4.0f || h < 8.0f)
        return;

    // Captions.
    const float c = juce::jmin (0.18f * h, 12.0f);
    g.setFont (monoFont (juce::jmax (0.82f * c, 7.0f), juce::Font::bold));
    // White and a dim grey on a dark panel; the theme's text on a light one.
    const bool light = vxm::effects::panelIsLight();
    const juce::Colour active = light ? juce::Colour (vxm::look::palette.text) : juce::Colour (0xffffffff);
    const juce::Colour idle = vxm::effects::captionInk (juce::Colour (0x59a09682));
    g.setColour (sync ? idle : active);
    g.drawText ("MS", juce::Rectangle<float> (0.0f, 0.0f, w, c), juce::Justification::centred, false);
    g.setColour (sync ? active : idle);
    g.drawText ("SYNC", juce::Rectangle<float> (0.0f, h - c, w, c), juce::Justification::centred, false);

    // Lamps at both ends of the slot, the lit one beside the mode in use.
    const float middleTop = c + 1.0f, middleBottom = h - c - 1.0f;
    const float r = juce::jlimit (1.5f, 4.0f, 0.15f * w);
    const float cx = w / 2.0f;
    const auto lamp = [&g, r, cx] (float cy, bool lit)
    {
        if (lit)
        {
            const float glows[] = { 2.6f, 1.7f };
            const juce::uint32 glowColours[] = { 0x3ddc5005, 0x85ff6408 };
            // The wider, fainter glow goes first, so the tighter one brightens its middle. Each
            // fades to fully transparent at its own edge.
            for (int i = 0; i < 2; ++i)
            {
                const float gr = r * glows[i];
                const juce::Colour inner (glowColours[i]);
                g.setGradientFill (juce::ColourGradient (inner, cx, cy, inner.withAlpha (0.0f), cx + gr, cy, true));
                g.fillEllipse (cx - gr, cy - gr, 2.0f * gr, 2.0f * gr);
            }
            juce::ColourGradient body (juce::Colour (0xffffa032), cx - 0.3f * r, cy - 0.3f * r, juce::Colour (0xff5a1600),
                                       cx + r, cy + r, true);
            body.addColour (0.5, juce::Colour (0xffdc5005));
            g.setGradientFill (body);
            g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
            g.setColour (juce::Colour (0x61ffd278));
            g.fillEllipse (cx - 0.5f * r, cy - 0.6f * r, 0.7f * r, 0.5f * r);
        }
        else
        {
            juce::ColourGradient body (juce::Colour (0xff1e1c18), cx - 0.3f * r, cy - 0.3f * r, juce::Colour (0xff0a0908),
                                       cx + r, cy + r, true);
            body.addColour (0.5, juce::Colour (0xff141210));
            g.setGradientFill (body);
            g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
        }
        g.setColour (juce::Colour (0xd9000000));
        g.drawEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r, 0.8f);
    };
    const float topLamp = middleTop + r + 1.0f, bottomLamp = middleBottom - r - 1.0f;

    // Slot between the lamps.
    const float slotTop = topLamp + r + 3.0f, slotBottom = bottomLamp - r - 3.0f;
    const float slotW = juce::jmax (4.0f, 0.38f * w);
    // With too little height between the lamps, the slot and lever are left out, and the captions
    // and lamps alone show the mode.
    if (slotBottom - slotTop > 4.0f)
    {
        const juce::Rectangle<float> slotArea (cx - slotW / 2.0f, slotTop, slotW, slotBottom - slotTop);
        g.setColour (juce::Colour (0x8c000000));
        g.fillRoundedRectangle (slotArea.translated (0.0f, 1.0f).expanded (1.0f), slotW / 2.0f);
        juce::ColourGradient slot (juce::Colour (0xff141210), cx, slotTop, juce::Colour (0xff181614), cx, slotBottom, false);
        slot.addColour (0.45, juce::Colour (0xff0c0b09));
        g.setGradientFill (slot);
        g.fillRoundedRectangle (slotArea, slotW / 2.0f);

        // The lever: up for milliseconds, down for sync.
        const float leverH = juce::jmax (4.0f, 0.42f * slotArea.getHeight());
        const float leverW = juce::jmin (w - 4.0f, 0.72f * w);
        // In SYNC the lever's lower edge meets the slot's end. With the slot from 25 to 61 the
        // lever is 0.42 * 36 = 15.12 high and sits at 45.88, or at 25 for milliseconds.
        const float leverY = sync ? slotBottom - leverH : slotTop;
        juce::ColourGradient metal (juce::Colour (0xfff0eeea), cx, leverY, juce::Colour (0xffaeacaa), cx, leverY + leverH,
                                    false);
        metal.addColour (0.45, juce::Colour (0xffdddbd6));
        metal.addColour (0.78, juce::Colour (0xffc8c6c0));
        g.setGradientFill (metal);
        g.fillRoundedRectangle (cx - leverW / 2.0f, leverY, leverW, leverH, 2.5f);
        g.setColour (juce::Colour (0x8c000000));
        g.drawRoundedRectangle (cx - leverW / 2.0f, leverY, leverW, leverH, 2.5f, 0.8f);
    }

    // The lamps come last so the lit one's glow lies over the slot and lever: with radius 4 the
    // upper glow reaches 10.4 pixels down from 18, to 28.4, past the slot's start at 25.
    lamp (topLamp, ! sync);
    lamp (bottomLamp, sync);
}

//==============================================================================
const DelayPanel::FactoryPreset DelayPanel::factoryPresets[numFactoryPresets] = {
    { "SLAPBACK", 110.0f, 0.18f, 0.45f, 0.15f, 1.0f },
    { "1/8 DUB", 214.0f, 0.45f, 0.5f, 0.4f, 1.0f },
    { "DOTTED 1/8", 321.0f, 0.5f, 0.5f, 0.45f, 1.0f },
    { "1/4 ECHO", 428.0f, 0.55f, 0.5f, 0.55f, 1.0f },
    { "DUB THROW", 440.0f, 0.9f, 0.6f, 0.65f, 1.0f },
    { "SPACE DUB", 375.0f, 0.62f, 0.55f, 0.6f, 1.0f },
    { "TAPE SLAP", 95.0f, 0.22f, 0.4f, 0.55f, 1.0f },
    { "ROCKERS 1/4", 500.0f, 0.58f, 0.55f, 0.5f, 1.0f },
    { "STEPPERS THROW", 600.0f, 0.95f, 0.62f, 0.7f, 1.0f },
    { "PING TRIPLET", 160.0f, 0.4f, 0.45f, 0.2f, 1.0f },
    { "WASH (LONG)", 750.0f, 0.7f, 0.5f, 0.8f, 0.9f },
    { "SIREN TAIL", 333.0f, 0.66f, 0.58f, 0.6f, 1.0f },
};

// Shows a value without running the knob's handler, for callers that have already set the
// processor. In SYNC the value given for TIME is ignored, so divisionBox must hold the right
// division before this is called.
void DelayPanel::setKnobQuietly (KnobComponent& knob, double value)
{
    // In SYNC mode TIME is a division: it keeps showing the division rather
    // than a millisecond value its range cannot hold.
    if (&knob == timeKnob.get() && readout.syncMode)
        value = juce::jlimit (1, 19, divisionBox.getSelectedId());
    knob.slider.setValue (value, juce::dontSendNotification);
    knob.updateValueLabel();
}

void DelayPanel::showPresetName (const juce::String& name, bool shortened)
{
    // currentPresetName keeps the full name even when the button shows the shortened form. An
    // empty name brings back the plain PRESET caption.
    currentPresetName = name;
    const auto text = name.isEmpty() ? juce::String ("PRESET") : shortened ? vxm::presets::presetDisplayName (name) : name;
    if (presetButton.getButtonText() != text)
        presetButton.setButtonText (text);
}

// A row outside the table is ignored. The processor gets the values first, then the knobs are set
// quietly, and the owner hears of it once at the end. In SYNC the preset's milliseconds still go
// to the processor while TIME goes on showing its division.
void DelayPanel::loadFactoryPreset (int row)
{
    if (row < 0 || row >= numFactoryPresets)
        return;
    const auto& r = factoryPresets[row];
    processor.setTime (juce::jmin (r.delayMs, 2000.0f));
    processor.setFeedback (juce::jmin (r.feedback, 1.15f));
    processor.mix.store (juce::jmin (r.mix, 1.0f));
    processor.damp.store (juce::jmin (r.damp, 1.0f));
    processor.updateToneFilter();
    processor.output.store (juce::jmin (r.output, 1.0f));

    setKnobQuietly (*timeKnob, r.delayMs);
    setKnobQuietly (*feedbackKnob, r.feedback);
    setKnobQuietly (*wetKnob, r.mix);
    setKnobQuietly (*toneKnob, r.damp);
    setKnobQuietly (*outputKnob, r.output);

    // The arrows continue from this row. Loading a preset file or resetting does not change it, so
    // they then go on from the last factory preset.
    currentPresetIndex = row;
    showPresetName (r.name, false);
    reportTimeOrFeedbackSet();
}

void DelayPanel::stepPreset (int delta)
{
    // Adding the count before the second remainder keeps the row positive, since -1 % 12 is -1 in
    // C++: stepping back from row 0 gives 11, and stepping on from row 11 gives 0. A negative
    // current index counts as row 0.
    loadFactoryPreset (((juce::jmax (currentPresetIndex, 0) + delta) % numFactoryPresets + numFactoryPresets)
                       % numFactoryPresets);
}

void DelayPanel::resetToInit()
{
    processor.resetToDefaults();
    showPresetName ({}, true);
    // The box is reset before the knobs, because in SYNC setKnobQuietly reads TIME's value from
    // it. The change is silent, so its onChange does not overwrite the time just reset. The time
    // mode itself stays as it was.
    divisionBox.setSelectedId (12, juce::dontSendNotification);
    setKnobQuietly (*timeKnob, 375.0);
    setKnobQuietly (*feedbackKnob, 0.31);
    setKnobQuietly (*wetKnob, 1.0);
    setKnobQuietly (*toneKnob, 0.0);
    setKnobQuietly (*outputKnob, 1.0);
    processor.enabled.store (true);
    // Sends, bands, INF and S+H were reset with the processor: the buttons follow.
    updateFromProcessor();
    reportTimeOrFeedbackSet();
}

// Fills listed with the files behind the saved-preset entries. Menu ids are positions counted from
// a base, so the same array has to accompany the menu's result; listing the folder again could
// pair an id with a different file.
juce::PopupMenu DelayPanel::buildPresetMenu (juce::Array<juce::File>& listed)
{
    juce::PopupMenu menu;
    vxm::presets::addBarItems (menu);
    juce::PopupMenu factory;
    for (int i = 0; i < numFactoryPresets; ++i)
        factory.addItem (factoryBaseId + i, factoryPresets[i].name);
    menu.addSubMenu ("Factory Presets", factory);
    listed = vxm::listPresetFiles (presetExtension);
    vxm::presets::addSavedPresets (menu, listed, savedBaseId, deleteBaseId);
    return menu;
}

void DelayPanel::showPresetMenu()
{
    juce::Array<juce::File> listed;
    auto menu = buildPresetMenu (listed);
    vxm::presets::showPresetMenu (*this, presetButton, menu, listed,
                                  [this] (int id, const juce::Array<juce::File>& files) { handlePresetMenuResult (id, files); });
}

void DelayPanel::handlePresetMenuResult (int id, const juce::Array<juce::File>& listed)
{
    auto actions = vxm::presets::barButtonActions (saveButton, loadButton, initButton);
    // Maps the id back to a table row; returning false says that the id is not a factory entry.
    actions.factory = [this] (int menuId)
    {
        const int row = menuId - factoryBaseId;
        if (row < 0 || row >= numFactoryPresets)
            return false;
        loadFactoryPreset (row);
        return true;
    };
    actions.readSaved = [this] (const juce::File& f) { readSavedPreset (f); };
    actions.remove = [this] (const juce::File& f) { confirmDeletePreset (f); };
    vxm::presets::dispatchMenuResult (id, listed, savedBaseId, deleteBaseId, actions);
}

void DelayPanel::openSaveChooser()
{
    vxm::presets::launchPresetChooser (presetChooser, *this, "Save Delay Preset", presetExtension, true,
                                       [this] (const juce::File& f) { writePresetFile (f); });
}

// Files picked here go to readPresetFile, which restores every stored setting. Saved entries of
// the PRESET menu go to readSavedPreset, which restores only the core ones.
void DelayPanel::openLoadChooser()
{
    vxm::presets::launchPresetChooser (presetChooser, *this, "Load Delay Preset", presetExtension, false,
                                       [this] (const juce::File& f) { readPresetFile (f); });
}

// The attribute names and the DelayPreset tag must match those in readPresetFile and
// readSavedPreset. Flags are written as 1 or 0. The division is stored as its id; SYNC, DOT and
// INF are not stored, so loading leaves them alone.
void DelayPanel::writePresetFile (const juce::File& chosen)
{
    auto& p = processor;
    auto xml = std::make_unique<juce::XmlElement> ("DelayPreset");
    const auto number = [&xml] (const char* name, const std::atomic<float>& v) { xml->setAttribute (name, (double) v.load()); };
    const auto flag = [&xml] (const char* name, const std::atomic<bool>& v) { xml->setAttribute (name, v.load() ? 1 : 0); };
    number ("delayMs", p.delayMs);
    number ("feedback", p.feedback);
    number ("mix", p.mix);
    number ("damp", p.damp);
    number ("output", p.output);
    xml->setAttribute ("division", divisionBox.getSelectedId());
    number ("hpFreq", p.hpFreq);
    flag ("hpOn", p.hpOn);
    flag ("sandHOn", p.sandHOn);
    number ("sandHRate", p.sandHRate);
    number ("sandHDepth", p.sandHDepth);
    flag ("bandLow", p.bandLow);
    flag ("bandMid", p.bandMid);
    flag ("bandTop", p.bandTop);
    flag ("send1", p.send1);
    flag ("send2", p.send2);
    flag ("enabled", p.enabled);
    number ("wowRate", p.wowRate);
    number ("wowDepth", p.wowDepth);
    number ("flutterRate", p.flutterRate);
    number ("flutterDepth", p.flutterDepth);
    number ("saturation", p.saturation);
    number ("tapeLPFreq", p.tapeLPFreq);
    vxm::presets::savePresetFile (chosen, presetExtension, std::move (xml));
}

namespace
{
float fileValue (const juce::XmlElement& xml, const char* name, double fallback, float lo, float hi)
{
    // The limits apply to the fallback as well as to the file's number, so a delayMs of 5000 is
    // loaded as 2000.
    return juce::jlimit (lo, hi, (float) vxm::presetNumber (xml, name, fallback));
}

// Ids outside the list would leave the division box blank.
int fileDivision (int id)
{
    return juce::jlimit (1, 19, id);
}
} // namespace

// The part shared by both ways of loading a file. Mix, damping and output are stored as given, so
// callers must limit them beforehand; time and feedback go through the processor's setters.
void DelayPanel::applyCoreValues (float delayMs, float feedback, float mix, float damp, float output, int division)
{
    auto& p = processor;
    p.setTime (delayMs);
    p.setFeedback (feedback);
    p.mix.store (mix);
    p.damp.store (damp);
    p.updateToneFilter();
    p.output.store (output);
    // The box holds the new id at once, but its onChange runs later, after the caller has
    // finished, and only if the id changed. In SYNC that late call replaces the preset's
    // milliseconds with the synced time.
    divisionBox.setSelectedId (division, juce::sendNotificationAsync);
    reportTimeOrFeedbackSet();
}

void DelayPanel::readPresetFile (const juce::File& file)
{
    // The file is read in full before anything is applied; if it yields no DelayPreset, the
    // current sound and preset name remain.
    const auto xml = vxm::readPresetXml (file, "DelayPreset");
    if (xml == nullptr)
        return;
    auto& p = processor;
    const float delayMs = fileValue (*xml, "delayMs", 375.0, 1.0f, 2000.0f);
    const float feedback = fileValue (*xml, "feedback", 0.31, 0.0f, 1.15f);
    const float mix = fileValue (*xml, "mix", 1.0, 0.0f, 1.0f);
    const float damp = fileValue (*xml, "damp", 0.0, 0.0f, 1.0f);
    const float output = fileValue (*xml, "output", 1.0, 0.0f, 1.0f);
    // An absent division becomes 12. Text that is not a number reads as 0 and is limited to 1, and
    // 40 becomes 19.
    const int division = fileDivision (xml->hasAttribute ("division") ? xml->getStringAttribute ("division").getIntValue()
                                                                      : 12);
    applyCoreValues (delayMs, feedback, mix, damp, output, division);

    p.hpFreq.store (fileValue (*xml, "hpFreq", 280.0, 20.0f, 8000.0f));
    p.updateHighPass();
    p.hpOn.store (vxm::presets::presetFlag (*xml, "hpOn", true));
    p.sandHOn.store (vxm::presets::presetFlag (*xml, "sandHOn", false));
    if (! p.sandHOn.load())
        p.sandHDelaySamples.store (p.targetDelaySamples.load());
    p.sandHRate.store (fileValue (*xml, "sandHRate", 2.0, 0.1f, 20.0f));
    p.sandHDepth.store (fileValue (*xml, "sandHDepth", 100.0, 0.0f, 500.0f));
    // The fallbacks match the band buttons' states at construction: LOW off, MID and TOP on.
    for (auto [name, flag, fallback] : { std::tuple<const char*, std::atomic<bool>*, bool> { "bandLow", &p.bandLow, false },
                                         { "bandMid", &p.bandMid, true }, { "bandTop", &p.bandTop, true } })
    {
        flag->store (vxm::presets::presetFlag (*xml, name, fallback));
        p.updateBandFilter();
    }
    p.send1.store (vxm::presets::presetFlag (*xml, "send1", false));
    p.send2.store (vxm::presets::presetFlag (*xml, "send2", false));
    p.enabled.store (vxm::presets::presetFlag (*xml, "enabled", true));
    p.wowRate.store (fileValue (*xml, "wowRate", 0.5, 0.0f, 3.0f));
    p.wowDepth.store (fileValue (*xml, "wowDepth", 0.4, 0.0f, 2.0f));
    p.flutterRate.store (fileValue (*xml, "flutterRate", 6.0, 0.0f, 15.0f));
    p.flutterDepth.store (fileValue (*xml, "flutterDepth", 0.08, 0.0f, 0.5f));
    p.saturation.store (fileValue (*xml, "saturation", 1.5, 0.0f, 4.0f));
    p.tapeLPFreq.store (fileValue (*xml, "tapeLPFreq", 4500.0, 1000.0f, 20000.0f));
    // The head frequency must be stored before both filter updates. applyCoreValues already ran
    // updateToneFilter, but with the previous tapeLPFreq, which is why it is called again here.
    p.updateBandFilters();
    // The tone filter is designed at the head frequency as well.
    p.updateToneFilter();
    if (onBandsChanged)
        onBandsChanged (p.bandLow.load(), p.bandMid.load(), p.bandTop.load());

    setKnobQuietly (*timeKnob, delayMs);
    setKnobQuietly (*feedbackKnob, feedback);
    setKnobQuietly (*wetKnob, mix);
    setKnobQuietly (*toneKnob, damp);
    setKnobQuietly (*outputKnob, output);
    // Brings the buttons in line with the loaded flags and dims the panel if the preset has the
    // delay off. Setting the knobs alone would leave all of that showing the old state.
    updateFromProcessor();
    showPresetName (file.getFileNameWithoutExtension(), true);
}

// Loads only time, feedback, mix, damping, output and division; filters, bands, sends, S+H and
// tape settings keep their current values. Its fallbacks differ from readPresetFile's: an absent
// mix becomes 0.4 instead of 1.0, and an absent division 8 ("1/4") instead of 12.
void DelayPanel::readSavedPreset (const juce::File& file)
{
    const auto xml = vxm::readPresetXml (file, "DelayPreset");
    if (xml == nullptr)
        return;
    auto& p = processor;
    const float delayMs = (float) vxm::presetNumber (*xml, "delayMs", 375.0);
    const float feedback = (float) vxm::presetNumber (*xml, "feedback", 0.314);
    const float mix = fileValue (*xml, "mix", 0.4, 0.0f, 1.0f);
    const float damp = fileValue (*xml, "damp", 0.0, 0.0f, 1.0f);
    const float output = fileValue (*xml, "output", 1.0, 0.0f, 1.0f);
    const int division = fileDivision (xml->getIntAttribute ("division", 8));

    applyCoreValues (delayMs, feedback, mix, damp, output, division);

    // Time and feedback were passed on without limits here, so the knobs read back what the
    // processor kept instead of showing the file's numbers. The other three were already limited
    // by fileValue.
    setKnobQuietly (*timeKnob, p.delayMs.load());
    showPresetName (file.getFileNameWithoutExtension(), true);
    setKnobQuietly (*feedbackKnob, p.feedback.load());
    setKnobQuietly (*wetKnob, mix);
    setKnobQuietly (*toneKnob, damp);
    setKnobQuietly (*outputKnob, output);
}

void DelayPanel::confirmDeletePreset (const juce::File& file)
{
    // Only the file is concerned: the panel's settings and the displayed preset name stay as they
    // are, whatever the answer.
    vxm::presets::confirmDeletePreset (file);
}
