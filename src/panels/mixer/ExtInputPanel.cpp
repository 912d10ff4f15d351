/*
 * Connects the controls for the microphone, its echo and reverb sends, the feedback killer and two
 * stereo lines to the audio engine. A control's handler stores its value in the engine or calls an
 * engine setter. In the other direction a timer polls the engine and updates meters, toggles,
 * channel lists and line availability, without notifying, so that a polled value is not written
 * back. Switching an input on can fail, so those handlers read the engine's flag afterwards and
 * may show a notice. The mode decides which groups of controls are visible.
 */
#include "panels/mixer/ExtInputPanel.h"

#include "look/Contrast.h"
#include "look/HalvaneLookAndFeel.h"
#include "look/KeptPicture.h"
#include "look/PanelDrawing.h"
#include "look/ThemePalette.h"
#include "platform/MicrophonePermission.h"

#include <cmath>

namespace
{
constexpr int fbRadioGroup = 99;
// About 62 ticks a second. The meters measure the real time between ticks, so their fall doesn't
// depend on this figure being met.
constexpr double timerMs = 16.0;

void setButtonColours (juce::TextButton& b, juce::Colour body, juce::Colour on, juce::Colour textOff, juce::Colour textOn)
{
    b.setColour (juce::TextButton::buttonColourId, body);
    b.setColour (juce::TextButton::buttonOnColourId, on);
    b.setColour (juce::TextButton::textColourOffId, textOff);
    b.setColour (juce::TextButton::textColourOnId, textOn);
}

// Stores the dimmed flag as a component property and repaints only on a change. An unset property
// counts as a change, so the first call always stores. The changed flag is only ever raised, never
// cleared, so one flag can collect the result of several calls.
void setDimmedRing (juce::Component& c, bool dimmed, bool& changed)
{
    auto& props = c.getProperties();
    const auto& shown = props["ringDimmed"];
    if (! shown.isVoid() && (bool) shown == dimmed)
        return;
    props.set ("ringDimmed", dimmed);
    c.repaint();
    changed = true;
}

// An engine value as a control shows it: not a number reads as the default.
double shown (float value, double fallback)
{
    // An infinite value takes the fallback too. For example, a gate threshold that is not a number
    // shows as 0.02.
    return std::isfinite (value) ? (double) value : fallback;
}

void setToggleIfDifferent (juce::Button& b, bool on)
{
    // Sets the state silently, so the button's onClick doesn't run. That matters for the timer,
    // which would otherwise send a state it has just read straight back to the engine.
    if (b.getToggleState() != on)
        b.setToggleState (on, juce::dontSendNotification);
}

} // namespace

//==============================================================================
ExtInputPanel::ExtInputPanel (AudioEngine& e) : engine (e)
{
    // The order below counts: values and toggle states are loaded from the engine before the
    // helpers at the end derive dimming and fades from them, and the timer starts last, when
    // everything it touches exists.
    const auto& p = vxm::look::palette;
    auto& in = engine.inputs;
    auto& echo = engine.micEcho;

    // 1. Members. Opening the panel changes nothing the performer hears.
    for (juce::Component* c : { (juce::Component*) &deviceLabel, (juce::Component*) &deviceBox,
                                (juce::Component*) &micChannelBox, (juce::Component*) &micChannelLabel,
                                (juce::Component*) &micGainLabel, (juce::Component*) &micOnButton,
                                (juce::Component*) &muteButton, (juce::Component*) &micGainSlider,
                                (juce::Component*) &gateButton, (juce::Component*) &hpfButton,
                                (juce::Component*) &gateThresholdSlider, (juce::Component*) &hpfSlider,
                                (juce::Component*) &delayButton, (juce::Component*) &reverbButton,
                                (juce::Component*) &infButton, (juce::Component*) &tapButton,
                                (juce::Component*) &line1StatusLabel, (juce::Component*) &line1GainLabel,
                                (juce::Component*) &line1OnButton, (juce::Component*) &line1GainSlider,
                                (juce::Component*) &line2StatusLabel, (juce::Component*) &line2GainLabel,
                                (juce::Component*) &line2OnButton, (juce::Component*) &line2GainSlider,
                                (juce::Component*) &line1LeftBox, (juce::Component*) &line1RightBox,
                                (juce::Component*) &line2LeftBox, (juce::Component*) &line2RightBox,
                                (juce::Component*) &fbKillLabel, (juce::Component*) &autoNotchLabel,
                                (juce::Component*) &fbKillButton, (juce::Component*) &fbLowButton,
                                (juce::Component*) &fbMedButton, (juce::Component*) &fbHighButton })
        addAndMakeVisible (c);

    deviceLabel.setText ("INPUT DEVICE", juce::dontSendNotification);
    micChannelLabel.setText ("INPUT 1  MONO", juce::dontSendNotification);
    micGainLabel.setText ("GAIN", juce::dontSendNotification);
    line1StatusLabel.setText ("STEREO  L+R", juce::dontSendNotification);
    line2StatusLabel.setText ("STEREO  L+R", juce::dontSendNotification);
    line1GainLabel.setText ("GAIN", juce::dontSendNotification);
    line2GainLabel.setText ("GAIN", juce::dontSendNotification);
    fbKillLabel.setText ("FEEDBACK KILL", juce::dontSendNotification);
    autoNotchLabel.setText ("Auto-notch", juce::dontSendNotification);

    // 2. The device list.
    deviceBox.setTextWhenNothingSelected ("NO INPUT DEVICE");
    // Filled before onChange is attached, and silently, so opening the panel doesn't select a
    // device.
    refreshDeviceList();
    deviceBox.onChange = [this] { deviceChosen(); };

    // 3. The echo's knobs.
    echoTimeKnob = std::make_unique<KnobComponent> ("TIME", 20.0, 2000.0, 375.0);
    echoFeedbackKnob = std::make_unique<KnobComponent> ("FEEDBACK", 0.0, 0.95, 0.3);
    echoLevelKnob = std::make_unique<KnobComponent> (juce::String(), 0.0, 1.0, 0.0);
    reverbLevelKnob = std::make_unique<KnobComponent> (juce::String(), 0.0, 1.0, 0.0);
    // Puts 300 ms at the middle of the knob's travel. The slider raises the proportion of the
    // range to the skew: 280 / 1980 is about 0.141, the skew about 0.354, and 0.141 to that power
    // is 0.5. Short echo times thus get half the travel.
    echoTimeKnob->slider.setSkewFactor (std::log (0.5) / std::log ((300.0 - 20.0) / (2000.0 - 20.0)), false);

    echoTimeKnob->formatter = [] (double v) { return echoTimeText (v); };
    // The formatters must be in place before updateValueLabel runs below, since that is what puts
    // the value text on the knob.
    for (auto* k : { echoFeedbackKnob.get(), echoLevelKnob.get(), reverbLevelKnob.get() })
        k->formatter = [] (double v) { return percentText (v); };

    // The values are loaded without notification and before the handlers exist. A stored value
    // outside a knob's range shows at the nearest end, while the engine keeps its own value until
    // the knob is moved.
    echoTimeKnob->slider.setValue (shown (echo.delayMs.load(), 375.0), juce::dontSendNotification);
    echoFeedbackKnob->slider.setValue (shown (echo.feedback.load(), 0.3), juce::dontSendNotification);
    echoLevelKnob->slider.setValue (shown (in.micDelaySend.load(), 0.0), juce::dontSendNotification);
    reverbLevelKnob->slider.setValue (shown (in.micReverbSend.load(), 0.0), juce::dontSendNotification);

    for (auto* k : { echoLevelKnob.get(), echoTimeKnob.get(), echoFeedbackKnob.get(), reverbLevelKnob.get() })
    {
        k->applyDotsStyle (juce::Colour (p.knobRing));
        k->titleOnTop = true;
        // The silent setValue above left the value text alone, so it is brought up to date by
        // hand.
        k->updateValueLabel();
        addAndMakeVisible (*k);
    }
    // DELAY and REVERB sit in their level knobs' title rows: above the knobs,
    // or the knobs would take their clicks.
    delayButton.toFront (false);
    reverbButton.toFront (false);

    // In the knob handlers the engine gets the value first, then the text and the drawing follow.
    // tapAt moves this knob silently and so has to update the text itself.
    echoTimeKnob->slider.onValueChange = [this]
    {
        engine.micEcho.setTime ((float) echoTimeKnob->slider.getValue());
        echoTimeKnob->updateValueLabel();
        echoTimeKnob->repaint();
    };
    echoFeedbackKnob->slider.onValueChange = [this]
    {
        engine.micEcho.setFeedback ((float) echoFeedbackKnob->slider.getValue());
        echoFeedbackKnob->updateValueLabel();
        echoFeedbackKnob->repaint();
    };
    echoLevelKnob->slider.onValueChange = [this]
    {
        // The send level is held to 0..1 once more at the engine's border, whatever range the knob
        // is given.
        engine.inputs.micDelaySend.store (juce::jlimit (0.0f, 1.0f, (float) echoLevelKnob->slider.getValue()));
        echoLevelKnob->updateValueLabel();
        echoLevelKnob->repaint();
    };
    reverbLevelKnob->slider.onValueChange = [this]
    {
        engine.inputs.micReverbSend.store (juce::jlimit (0.0f, 1.0f, (float) reverbLevelKnob->slider.getValue()));
        reverbLevelKnob->updateValueLabel();
        reverbLevelKnob->repaint();
    };

    // 4. Dials: the engine's values as they are.
    micGainSlider.setRange (0.0, 4.0, 0.01);
    // A double click, or a click with alt held, brings the gain back to 1.0, which reads as +0.0
    // dB.
    micGainSlider.setDoubleClickReturnValue (true, 1.0, juce::ModifierKeys::altModifier);
    micGainSlider.textFromValueFunction = [] (double v) { return micGainText (v); };
    // As with the knobs, loading is silent: a gain outside 0..4 shows at the end of the dial and
    // stays unchanged in the engine until the dial moves.
    micGainSlider.setValue (shown (in.micGain.load(), 1.0), juce::dontSendNotification);
    micGainSlider.getProperties().set ("midiParam", "mic_gain");
    micGainSlider.onValueChange = [this]
    {
        engine.inputs.micGain.store (juce::jlimit (0.0f, 4.0f, (float) micGainSlider.getValue()));
    };

    gateThresholdSlider.setRange (0.005, 0.3, 0.005);
    gateThresholdSlider.setValue (shown (in.gateThreshold.load(), 0.02), juce::dontSendNotification);
    gateThresholdSlider.onValueChange = [this]
    {
        // Only the small screen with the threshold's value is repainted, not the whole panel.
        engine.inputs.gateThreshold.store (juce::jlimit (0.0f, 1.0f, (float) gateThresholdSlider.getValue()));
        repaint (threshScreen.getSmallestIntegerContainer());
    };

    hpfSlider.setRange (40.0, 400.0, 1.0);
    hpfSlider.setValue (shown (in.hpfHz.load(), 120.0), juce::dontSendNotification);
    hpfSlider.onValueChange = [this]
    {
        // The engine designs the filter and hands it over at its next block.
        engine.setMicHighPassHz ((float) hpfSlider.getValue());
        repaint (freqScreen.getSmallestIntegerContainer());
    };

    for (auto* s : { &line1GainSlider, &line2GainSlider })
    {
        s->setRange (0.0, 4.0, 0.01);
        // The line gains show as plain factors with two decimals, such as 1.00. The mic gain has
        // its own text function and shows decibels.
        s->setNumDecimalPlacesToDisplay (2);
    }
    line1GainSlider.setValue (shown (in.line1Gain.load(), 1.0), juce::dontSendNotification);
    line2GainSlider.setValue (shown (in.line2Gain.load(), 1.0), juce::dontSendNotification);
    line1GainSlider.onValueChange = [this]
    {
        engine.inputs.line1Gain.store (juce::jlimit (0.0f, 4.0f, (float) line1GainSlider.getValue()));
    };
    line2GainSlider.onValueChange = [this]
    {
        engine.inputs.line2Gain.store (juce::jlimit (0.0f, 4.0f, (float) line2GainSlider.getValue()));
    };

    for (auto* s : { &micGainSlider, &gateThresholdSlider, &hpfSlider, &line1GainSlider, &line2GainSlider })
    {
        s->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        s->setComponentID ("dots");
        s->setColour (juce::Slider::thumbColourId, juce::Colour (p.knobRing));
        // Only the three gain dials get a text box, 50 by 14 and read-only. The gate and high-pass
        // values appear on the panel's own screens, which their handlers repaint.
        const bool box = s == &micGainSlider || s == &line1GainSlider || s == &line2GainSlider;
        s->setTextBoxStyle (box ? juce::Slider::TextBoxBelow : juce::Slider::NoTextBox, true, box ? 50 : 0,
                            box ? 14 : 0);
        s->setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
        s->setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        s->setColour (juce::Slider::textBoxTextColourId, juce::Colour (p.text));
    }
    // Writes the box text again through micGainText, now that the box has its final style.
    micGainSlider.updateText();

    // Toggles act on the press.
    for (auto* b : { &micOnButton, &muteButton, &gateButton, &hpfButton, &fbKillButton, &fbLowButton, &fbMedButton,
                     &fbHighButton, &infButton, &delayButton, &reverbButton, &line1OnButton, &line2OnButton })
        b->setClickingTogglesState (true);
    // TAP is in this list but not in the one above: it holds no state, yet it must act on the
    // press, because the time between presses sets the tempo.
    for (auto* b : { &micOnButton, &muteButton, &gateButton, &hpfButton, &fbKillButton, &fbLowButton, &fbMedButton,
                     &fbHighButton, &infButton, &tapButton, &delayButton, &reverbButton, &line1OnButton,
                     &line2OnButton })
        b->setTriggeredOnMouseDown (true);
    // Joining the group can switch a button off, so it is done without notification and before the
    // onClick handlers exist.
    for (auto* b : { &fbLowButton, &fbMedButton, &fbHighButton })
        b->setRadioGroupId (fbRadioGroup, juce::dontSendNotification);

    // The toggles copy the engine's flags silently. The enablement helpers called further down
    // read these buttons, so the states must be right by then.
    micOnButton.setToggleState (in.micOn.load(), juce::dontSendNotification);
    muteButton.setToggleState (in.micMute.load(), juce::dontSendNotification);
    gateButton.setToggleState (in.gateOn.load(), juce::dontSendNotification);
    hpfButton.setToggleState (in.hpfOn.load(), juce::dontSendNotification);
    delayButton.setToggleState (in.micDelaySendOn.load(), juce::dontSendNotification);
    reverbButton.setToggleState (in.micReverbSendOn.load(), juce::dontSendNotification);
    infButton.setToggleState (echo.hold.load(), juce::dontSendNotification);
    fbKillButton.setToggleState (engine.feedbackKiller.enabled.load(), juce::dontSendNotification);
    line1OnButton.setToggleState (in.line1On.load(), juce::dontSendNotification);
    line2OnButton.setToggleState (in.line2On.load(), juce::dontSendNotification);

    micOnButton.onClick = [this]
    {
        const bool wanted = micOnButton.getToggleState();
        // Switching on may have to open the input device and can fail. The flag is read back
        // afterwards, and a button that stayed lit for a closed microphone goes dark again.
        engine.setMicEnabled (wanted);
        const bool on = engine.inputs.micOn.load();
        setToggleIfDifferent (micOnButton, on);
        // Switching off is no attempt to open anything, so it neither sets nor clears the notice.
        if (wanted)
            noteOpenResult (on);
        updateSectionEnablement();
    };
    muteButton.onClick = [this] { engine.inputs.micMute.store (muteButton.getToggleState()); };
    gateButton.onClick = [this]
    {
        // The flag goes to the engine first. The ring's dimming and the threshold screen then
        // follow the new state.
        engine.inputs.gateOn.store (gateButton.getToggleState());
        updateSectionEnablement();
        repaint (threshScreen.getSmallestIntegerContainer());
    };
    hpfButton.onClick = [this]
    {
        engine.inputs.hpfOn.store (hpfButton.getToggleState());
        updateSectionEnablement();
        repaint (freqScreen.getSmallestIntegerContainer());
    };
    fbKillButton.onClick = [this]
    {
        // The sensitivity buttons light only while the killer is on, so they are brought up to
        // date with it.
        engine.feedbackKiller.enabled.store (fbKillButton.getToggleState());
        updateModeButtons();
    };
    const std::pair<juce::TextButton*, int> sensitivities[] { { &fbLowButton, 0 }, { &fbMedButton, 1 },
                                                              { &fbHighButton, 2 } };
    // The binding is copied into a named capture because C++17 lambdas can't capture a structured
    // binding directly.
    for (auto [button, value] : sensitivities)
        button->onClick = [this, value = value]
        {
            // A choice made while the killer is off is still stored here and in the engine.
            // updateModeButtons darkens the buttons again, and the choice lights up once the
            // killer is switched on.
            fbSensitivity = value;
            engine.feedbackKiller.mode.store (value);
            updateModeButtons();
        };
    infButton.onClick = [this]
    {
        auto& d = engine.micEcho;
        // Switching on uses a glide of 0.05, switching off one of 2.2. If the hold has already
        // been cleared elsewhere, the glide is left as it is.
        const bool on = infButton.getToggleState();
        // The glide is stored first so the audio thread sees it with the new hold.
        if (on)
            d.feedbackGlide.store (0.05f);
        else if (d.hold.load())
            d.feedbackGlide.store (2.2f);
        d.hold.store (on);
    };
    // The time comes from nowMs, the same source the timer uses, so a replaced clock drives both.
    tapButton.onClick = [this] { tapAt (nowMs()); };
    delayButton.onClick = [this]
    {
        const bool on = delayButton.getToggleState();
        // The engine starts with the mic echo switched off: a lit DELAY is heard.
        if (on)
            engine.micEcho.enabled.store (true);
        // The send opens only after the echo has been enabled. Switching DELAY off closes the send
        // alone and leaves the echo enabled.
        engine.inputs.micDelaySendOn.store (on);
        echoLevelKnob->setDimmed (on);
        updateSectionEnablement();
    };
    reverbButton.onClick = [this]
    {
        const bool on = reverbButton.getToggleState();
        engine.inputs.micReverbSendOn.store (on);
        reverbLevelKnob->setDimmed (on);
        updateSectionEnablement();
    };
    line1OnButton.onClick = [this] { switchLine (1); };
    line2OnButton.onClick = [this] { switchLine (2); };

    micChannelBox.setTextWhenNothingSelected ("INPUT");
    micChannelBox.onChange = [this]
    {
        // Combo ids start at 1 because 0 means nothing selected, so id 1 stands for channel 0. An
        // empty selection leaves the stored channel alone.
        if (const int id = micChannelBox.getSelectedId(); id > 0)
            engine.inputs.micChannel.store (id - 1);
    };
    const std::pair<juce::ComboBox*, std::atomic<int>*> picks[] {
        { &line1LeftBox, &in.line1LeftChannel }, { &line1RightBox, &in.line1RightChannel },
        { &line2LeftBox, &in.line2LeftChannel }, { &line2RightBox, &in.line2RightChannel } };
    // Pairs each box with the engine channel it writes, so the four handlers are one piece of
    // code. The stored pointers point into the engine, which must therefore outlive the panel.
    for (auto [box, channel] : picks)
    {
        box->setTextWhenNothingSelected (box == &line1LeftBox || box == &line2LeftBox ? "L IN" : "R IN");
        box->onChange = [box = box, channel = channel]
        {
            if (const int id = box->getSelectedId(); id > 0)
                channel->store (id - 1);
        };
    }

    // 5., 6.
    fbSensitivity = juce::jlimit (0, 2, engine.feedbackKiller.mode.load());
    // The line controls start disabled. The timer's availability check enables them once the open
    // device has both picked channels.
    for (juce::Component* c : { (juce::Component*) &line1OnButton, (juce::Component*) &line2OnButton,
                                (juce::Component*) &line1GainSlider, (juce::Component*) &line2GainSlider })
        c->setEnabled (false);
    // Matches the disabled start, so the first updateLineSections finds the rings already dimmed
    // and has nothing to change there.
    line1GainSlider.getProperties().set ("ringDimmed", true);
    line2GainSlider.getProperties().set ("ringDimmed", true);

    applyLook();

    // 7.
    echoLevelKnob->setDimmed (in.micDelaySendOn.load());
    reverbLevelKnob->setDimmed (in.micReverbSendOn.load());
    // These three derive dimming, fades and lit modes from the button states and fbSensitivity set
    // above, so they can't run earlier.
    updateSectionEnablement();
    updateModeButtons();
    updateLineSections();

    deviceBox.setTooltip ("Audio input device - the interface / soundcard that supplies the mic and line inputs.");
    micChannelBox.setTooltip ("Select which hardware input channel feeds the mic.");
    micOnButton.setTooltip ("Enable microphone input.");
    muteButton.setTooltip ("Mute the microphone without disabling it (gate, HPF and sends stay armed).");
    micGainSlider.setTooltip ("Microphone input gain (0-4x), applied before the gate, HPF and feedback killer.");
    gateButton.setTooltip ("Enable the noise gate - mutes the mic below the threshold to cut background noise and bleed.");
    gateThresholdSlider.setTooltip ("Noise-gate threshold - how loud the mic must be before the gate opens. Lower = more sensitive.");
    hpfButton.setTooltip ("High-pass filter - removes rumble and low-frequency feedback paths (cutoff set by the HPF control).");
    hpfSlider.setTooltip ("High-pass filter cutoff (40-400 Hz). Frequencies below this are removed to cut rumble and feedback.");
    echoFeedbackKnob->slider.setTooltip ("Mic echo feedback - how much of the echo is fed back into itself. Higher = more repeats.");
    infButton.setTooltip ("Infinite repeat - freeze the current echo loop into an endless cycle");
    tapButton.setTooltip ("Tap tempo - tap repeatedly to set the echo time by ear.");
    reverbButton.setTooltip ("Send the mic into the reverb (REVERB send on/off).");
    reverbLevelKnob->slider.setTooltip ("Mic to reverb send level.");
    line1OnButton.setTooltip ("Enable Line 1 stereo input.");
    line2OnButton.setTooltip ("Enable Line 2 stereo input.");
    line1GainSlider.setTooltip ("Line 1 input gain (0-4x).");
    line2GainSlider.setTooltip ("Line 2 input gain (0-4x).");
    line1LeftBox.setTooltip ("Line 1 LEFT hardware input channel.");
    line1RightBox.setTooltip ("Line 1 RIGHT hardware input channel.");
    line2LeftBox.setTooltip ("Line 2 LEFT hardware input channel.");
    line2RightBox.setTooltip ("Line 2 RIGHT hardware input channel.");
    fbKillButton.setTooltip ("Feedback Killer - automatically detects howl / ringing on the mic and notches those frequencies.");
    fbLowButton.setTooltip ("Feedback Killer sensitivity LOW - reacts cautiously, fewest notches, best audio quality.");
    fbMedButton.setTooltip ("Feedback Killer sensitivity MEDIUM - balanced reaction (default).");
    fbHighButton.setTooltip ("Feedback Killer sensitivity HIGH - reacts aggressively, most notches, may colour the tone.");

    // An opaque component promises to fill its whole area when painting, and in return nothing
    // behind it is drawn first.
    setOpaque (true);
    // It lies over the decks, which repaint beneath it many times a second.
    setCachedComponentImage (new vxm::look::KeptPicture (*this));
    startTimer ((int) timerMs);
}

ExtInputPanel::~ExtInputPanel()
{
    // Stopped first, so that no tick can reach controls that are already being destroyed.
    stopTimer();
}

double ExtInputPanel::nowMs() const
{
    // A clock set from outside replaces the system's millisecond counter, so taps and meter falls
    // can be run against chosen times.
    return clock ? clock() : juce::Time::getMillisecondCounterHiRes();
}

void ExtInputPanel::applyLook()
{
    // Takes fonts, colours and the ids the look draws by from the current palette. Values written
    // as plain hex stay the same under every theme.
    const auto& p = vxm::look::palette;
    const auto textDim = juce::Colour (p.textdim);

    deviceLabel.setFont (uiFont (10.5f, juce::Font::bold));
    for (auto* l : { &micChannelLabel, &line1StatusLabel, &line2StatusLabel })
    {
        l->setFont (uiFont (10.5f));
        l->setJustificationType (juce::Justification::centredLeft);
    }
    for (auto* l : { &micGainLabel, &line1GainLabel, &line2GainLabel })
    {
        l->setFont (uiFont (10.0f, juce::Font::bold));
        l->setJustificationType (juce::Justification::centred);
    }
    fbKillLabel.setFont (uiFont (11.5f, juce::Font::bold));
    fbKillLabel.setColour (juce::Label::textColourId, juce::Colour (0xffdd4444));
    autoNotchLabel.setFont (uiFont (9.5f, juce::Font::italic));
    autoNotchLabel.setJustificationType (juce::Justification::centredRight);
    for (auto* l : { &deviceLabel, &micChannelLabel, &micGainLabel, &line1StatusLabel, &line1GainLabel,
                     &line2StatusLabel, &line2GainLabel, &autoNotchLabel })
        l->setColour (juce::Label::textColourId, textDim);
    // Captions on the cards follow the theme; the device caption sits on the
    // panel's own dark ground (refreshInk).
    for (auto* l : { &micChannelLabel, &micGainLabel, &line1StatusLabel, &line1GainLabel, &line2StatusLabel,
                     &line2GainLabel, &autoNotchLabel, &fbKillLabel })
        l->getProperties().set (HalvaneLookAndFeel::onPanelProperty, true);

    deviceBox.setComponentID ("preset_screen");
    // The theme's green on the box's dark screen, lifted where a light theme
    // darkens it; the box draws "NO INPUT DEVICE" at half alpha, so that must read too.
    auto screenGreen = juce::Colour (p.green);
    // Mixes in white in steps of 5 percent and stops at the first colour that reads at half alpha.
    // A theme whose green already passes stops at t = 0 and keeps its pure green. If none passes,
    // the last and lightest step stays.
    for (float t = 0.0f; t <= 1.0f; t += 0.05f)
    {
        screenGreen = juce::Colour (p.green).interpolatedWith (juce::Colours::white, t);
        if (vxm::look::contrastRatio (screenGreen.withMultipliedAlpha (0.5f), juce::Colour (0xff020604))
            >= vxm::look::captionContrast)
            break;
    }
    deviceBox.setColour (juce::ComboBox::textColourId, screenGreen);
    deviceBox.setColour (juce::ComboBox::arrowColourId, screenGreen);
    for (auto* b : { &micChannelBox, &line1LeftBox, &line1RightBox, &line2LeftBox, &line2RightBox })
    {
        // The five channel boxes share one look id and fixed light colours, unlike the device box,
        // whose green comes from the theme.
        b->setComponentID ("line_screen");
        b->setColour (juce::ComboBox::textColourId, juce::Colour (0xffcfc8ba));
        b->setColour (juce::ComboBox::arrowColourId, juce::Colour (0xffaaaaaa));
    }

    // The theme's text on a fixed dark body: kept light where it would not read.
    const auto onDarkBody = vxm::look::readableOn (juce::Colour (p.text), juce::Colour (0xff2c2c2c),
                                                   vxm::look::bodyContrast, juce::Colour (vxm::look::lightOnDarkText));
    micOnButton.setColour (juce::TextButton::buttonColourId, juce::Colour (p.green));
    micOnButton.getProperties().set ("fontScale", 0.82);
    muteButton.getProperties().set ("fontScale", 0.6);
    // The arguments are the body when off, the body when lit, then the text for each. The lit
    // bodies are bright, so their text is nearly black.
    setButtonColours (gateButton, juce::Colour (0xff0e0e0e), juce::Colour (p.green), onDarkBody,
                      juce::Colour (0xff0a0a0a));
    setButtonColours (hpfButton, juce::Colour (0xff0e0e0e), juce::Colour (p.accent), onDarkBody,
                      juce::Colour (0xff0a0a0a));
    setButtonColours (fbKillButton, juce::Colour (0xff0e0e0e), juce::Colour (p.red), onDarkBody,
                      juce::Colour (0xff0a0a0a));
    setButtonColours (infButton, juce::Colour (0xff0e0e0e), juce::Colour (0xffcc2020), onDarkBody,
                      juce::Colour (0xff0a0a0a));
    setButtonColours (delayButton, juce::Colour (0xff2c2c2c), juce::Colour (0xfff2ecdc), onDarkBody,
                      juce::Colour (0xff0a0a0a));
    setButtonColours (reverbButton, juce::Colour (0xff143a1e), juce::Colour (p.green), juce::Colour (p.green),
                      juce::Colour (0xff0a140a));
    for (auto* b : { &line1OnButton, &line2OnButton })
        setButtonColours (*b, juce::Colour (0xff2c2c2c), juce::Colour (0xffff9800), juce::Colour (0xffaaaaaa),
                          juce::Colour (0xff0a0a0a));
    fbLowButton.setComponentID ("lim_soft");
    fbMedButton.setComponentID ("lim_medium");
    fbHighButton.setComponentID ("lim_hard");

    refreshInk();
}

void ExtInputPanel::refreshInk()
{
    // The device caption lies on the fixed dark ground, not on a card.
    const auto& p = vxm::look::palette;
    // Remembers the palette values of the last run and returns at once while they are unchanged,
    // so a repeated call costs two comparisons.
    if (inkPanel == p.panel && inkText == p.textdim)
        return;
    inkPanel = p.panel;
    inkText = p.textdim;
    deviceLabel.setColour (juce::Label::textColourId,
                           vxm::look::readableOn (juce::Colour (p.textdim), juce::Colour (0xff141414),
                                                  vxm::look::captionContrast,
                                                  juce::Colour (vxm::look::lightOnDarkText)));
}

//==============================================================================
void ExtInputPanel::setMode (int newMode)
{
    // A number outside 0..2 is held to the nearest mode, so the cast always gets a value in that
    // range.
    mode = (PanelMode) juce::jlimit (0, 2, newMode);
    const bool mic = mode != linePage, line1 = mode != micPage, line2 = mode == linePage;

    for (juce::Component* c : { (juce::Component*) &micChannelBox, (juce::Component*) &micChannelLabel,
                                (juce::Component*) &micGainLabel, (juce::Component*) &micOnButton,
                                (juce::Component*) &muteButton, (juce::Component*) &micGainSlider,
                                (juce::Component*) &gateButton, (juce::Component*) &hpfButton,
                                (juce::Component*) &gateThresholdSlider, (juce::Component*) &hpfSlider,
                                (juce::Component*) &delayButton, (juce::Component*) &reverbButton,
                                (juce::Component*) &infButton, (juce::Component*) &tapButton,
                                (juce::Component*) echoTimeKnob.get(), (juce::Component*) echoFeedbackKnob.get(),
                                (juce::Component*) echoLevelKnob.get(), (juce::Component*) reverbLevelKnob.get(),
                                (juce::Component*) &fbKillLabel, (juce::Component*) &autoNotchLabel,
                                (juce::Component*) &fbKillButton, (juce::Component*) &fbLowButton,
                                (juce::Component*) &fbMedButton, (juce::Component*) &fbHighButton })
        c->setVisible (mic);
    for (juce::Component* c : { (juce::Component*) &line1StatusLabel, (juce::Component*) &line1GainLabel,
                                (juce::Component*) &line1OnButton, (juce::Component*) &line1GainSlider,
                                (juce::Component*) &line1LeftBox, (juce::Component*) &line1RightBox })
        c->setVisible (line1);
    for (juce::Component* c : { (juce::Component*) &line2StatusLabel, (juce::Component*) &line2GainLabel,
                                (juce::Component*) &line2OnButton, (juce::Component*) &line2GainSlider,
                                (juce::Component*) &line2LeftBox, (juce::Component*) &line2RightBox })
        c->setVisible (line2);

    // The visible groups have changed, so positions are worked out again before the repaint.
    resized();
    repaint();
}

void ExtInputPanel::refreshDeviceList()
{
    // Takes a copy of the chosen name before the list is replaced below, since the selected id
    // only has meaning in the old list. With nothing selected, the engine's current device name is
    // used.
    const auto chosen = deviceBox.getSelectedId() > 0 ? deviceNames[deviceBox.getSelectedId() - 1]
                                                      : engine.inputs.inputDeviceName;
    deviceNames = engine.inputCapture.getInputDeviceNames();
    deviceBox.clear (juce::dontSendNotification);
    // Item i gets id i + 1, and deviceChosen takes the 1 off again. Both must keep to the same
    // deviceNames.
    for (int i = 0; i < deviceNames.size(); ++i)
        deviceBox.addItem (deviceNames[i], i + 1);
    // The device in use stays chosen; one that was unplugged shows nothing.
    const int index = chosen.isNotEmpty() ? deviceNames.indexOf (chosen) : -1;
    // Selecting is silent, so refreshing the list never reopens a device. An id of 0 shows the
    // box's "NO INPUT DEVICE" text.
    deviceBox.setSelectedId (index >= 0 ? index + 1 : 0, juce::dontSendNotification);
}

//==============================================================================
void ExtInputPanel::setNotice (const juce::String& text)
{
    // Returns on an unchanged text, so a repeated failure doesn't lay out and redraw the panel
    // again.
    if (text == deviceNotice)
        return;
    deviceNotice = text;
    resized();
    repaint();
}

void ExtInputPanel::noteOpenResult (bool inputCameOn)
{
    using vxm::platform::MicrophoneAccess;
    const auto& name = engine.inputs.inputDeviceName;
    // Success clears an earlier notice. Failure with no device name has nothing to report, so
    // whatever notice is showing stays.
    if (inputCameOn || name.isEmpty())
    {
        if (inputCameOn)
            setNotice ({});
        return;
    }
    // A refused microphone has its own alert.
    const auto access = vxm::platform::getMicrophoneAccess();
    if (access == MicrophoneAccess::denied || access == MicrophoneAccess::restricted)
        return;
    // Reached only when a named device did not come on and access to the microphone was not
    // refused, so the device itself is what the text names.
    setNotice ("Could not open \"" + name + "\"");
}

void ExtInputPanel::deviceChosen()
{
    const int id = deviceBox.getSelectedId();
    // An id of 0 means nothing is selected, and an id past the end has no name in the current
    // list. Either way the engine keeps its device.
    if (id <= 0 || id > deviceNames.size())
        return;

    auto& in = engine.inputs;
    const auto name = deviceNames[id - 1];
    // Open inputs move to the new device at once.
    engine.selectInputDevice (name);

    // With no input switched on, the engine has no need of an open device, so a closed one is not
    // a failure and the notice is cleared. If an input is on and the capture is still closed, the
    // failure is reported.
    const bool anyOn = in.micOn.load() || in.line1On.load() || in.line2On.load();
    if (! anyOn || engine.inputCapture.isOpen.load())
        setNotice ({});
    else
        noteOpenResult (false);
}

void ExtInputPanel::switchLine (int line)
{
    auto& button = line == 1 ? line1OnButton : line2OnButton;
    auto& flag = line == 1 ? engine.inputs.line1On : engine.inputs.line2On;
    // The press has already toggled the button, so its state is the wish. The engine's flag, read
    // after the call, is the outcome.
    const bool wanted = button.getToggleState();
    if (line == 1)
        engine.setLine1Enabled (wanted);
    else
        engine.setLine2Enabled (wanted);

    // A line that failed to switch on shows off again.
    const bool on = flag.load();
    button.setToggleState (on, juce::dontSendNotification);
    if (wanted)
        noteOpenResult (on);
    // The dimming follows the button, so it is updated after the button has been corrected.
    updateLineSections();
}

void ExtInputPanel::tapAt (double now)
{
    // A lastTapMs of 0 means no tap yet. The first tap only records its time, as a gap needs two.
    if (lastTapMs > 0.0)
    {
        const double gap = now - lastTapMs;
        // Gaps of 100 ms or less, or of 3 seconds or more, don't count as a tempo.
        if (gap > 100.0 && gap < 3000.0)
        {
            // The first gap is taken as it is, and later ones are averaged half and half with the
            // running value. Gaps of 500 and then 600 ms give 500 and then 550, so recent taps
            // weigh most.
            tapAverageMs = tapAverageMs <= 0.0 ? gap : 0.5 * tapAverageMs + 0.5 * gap;
            // The average may exceed the echo's range: a steady 2500 ms gap is accepted but sets
            // 2000 ms.
            const double ms = juce::jlimit (20.0, 2000.0, tapAverageMs);
            engine.micEcho.setTime ((float) ms);
            // The engine already has the time, so the knob moves silently and only its text is
            // refreshed.
            echoTimeKnob->slider.setValue (ms, juce::dontSendNotification);
            echoTimeKnob->updateValueLabel();
        }
        else
        {
            // A gap that doesn't count ends the series. The tap itself is still recorded below, so
            // it serves as the first tap of the next one.
            tapAverageMs = 0.0;
        }
    }
    lastTapMs = now;
}

//==============================================================================
void ExtInputPanel::updateSectionEnablement()
{
    // Brings rings, knobs and the mic's text box in line with the toggles. It runs on every tick
    // as well as after clicks, so its steps are written to do nothing when nothing has changed.
    auto& in = engine.inputs;
    bool changed = false;
    setDimmedRing (gateThresholdSlider, ! gateButton.getToggleState(), changed);
    setDimmedRing (hpfSlider, ! hpfButton.getToggleState(), changed);

    echoTimeKnob->setDimmed (delayButton.getToggleState());
    echoFeedbackKnob->setDimmed (delayButton.getToggleState());

    const bool micOn = micOnButton.getToggleState();
    setDimmedRing (micGainSlider, ! micOn, changed);
    // The slider's text box is a label among its children. Only that label is disabled, so the
    // gain can still be set while the mic is off.
    for (auto* child : micGainSlider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->isEnabled() != micOn)
            label->setEnabled (micOn);

    // Only what changed is drawn again: the panel redraws on every tick otherwise.
    if (changed)
        repaint();

    echoLevelKnob->setDimmed (in.micDelaySendOn.load());
    reverbLevelKnob->setDimmed (in.micReverbSendOn.load());
    // DELAY and REVERB are matched to the engine here, not with the other toggles in the timer, so
    // a change of the sends made elsewhere shows up through this call.
    setToggleIfDifferent (delayButton, in.micDelaySendOn.load());
    setToggleIfDifferent (reverbButton, in.micReverbSendOn.load());
}

void ExtInputPanel::updateModeButtons()
{
    const bool on = fbKillButton.getToggleState();
    const juce::TextButton* buttons[] { &fbLowButton, &fbMedButton, &fbHighButton };
    for (int i = 0; i < 3; ++i)
    {
        auto& b = const_cast<juce::TextButton&> (*buttons[i]);
        // With the killer off, all three go dark, but fbSensitivity keeps the choice. A value of 1
        // lights only the medium button once the killer is on again.
        setToggleIfDifferent (b, on && fbSensitivity == i);
        // The fade of 0.4 shows that the buttons have no effect for now. They stay enabled and can
        // still be pressed.
        HalvaneLookAndFeel::setFade (b, on ? 1.0f : 0.4f);
    }
}

void ExtInputPanel::updateLineSections()
{
    // A line counts as active only if its channels exist and it is switched on. A lit button
    // without channels still leaves the section dimmed.
    setControlsDimmed (line1Available && line1OnButton.getToggleState(), line1GainSlider, line1GainLabel,
                       line1LeftBox, line1RightBox);
    setControlsDimmed (line2Available && line2OnButton.getToggleState(), line2GainSlider, line2GainLabel,
                       line2LeftBox, line2RightBox);
    // Line 1's input lies shaded while it has no channels: its caption fades over the shade.
    auto& props = line1GainLabel.getProperties();
    // True only when the property disagrees with the availability: set while available, or absent
    // while not. The caption is thus changed and repainted once per switch.
    if (line1Available == props.contains (HalvaneLookAndFeel::captionFieldProperty))
    {
        if (line1Available)
            props.remove (HalvaneLookAndFeel::captionFieldProperty);
        else
            props.set (HalvaneLookAndFeel::captionFieldProperty, (juce::int64) unavailableShade);
        line1GainLabel.repaint();
    }
}

void ExtInputPanel::setControlsDimmed (bool active, juce::Slider& gain, juce::Label& gainLabel, juce::ComboBox& left,
                                       juce::ComboBox& right)
{
    // The flag is needed by setDimmedRing but not read here, since that call already repaints the
    // dial itself.
    bool changed = false;
    setDimmedRing (gain, ! active, changed);
    HalvaneLookAndFeel::setFade (gainLabel, active ? 1.0f : 0.4f);
    // The boxes keep their dark screens: what they show fades only as far as it reads there.
    HalvaneLookAndFeel::setFade (left, active ? 1.0f : 0.5f);
    HalvaneLookAndFeel::setFade (right, active ? 1.0f : 0.5f);
}

//==============================================================================
void ExtInputPanel::timerCallback()
{
    auto& in = engine.inputs;

    // 1.
    const double now = nowMs();
    // The first tick has no predecessor and counts as a sixtieth of a second.
    double dt = lastTickMs > 0.0 ? (now - lastTickMs) / 1000.0 : 1.0 / 60.0;
    lastTickMs = now;
    // Holds the step to 1..100 ms. After a stall of two seconds the meters fall as if 100 ms had
    // passed, and a clock that stands still or runs backwards still gives a positive step.
    dt = juce::jlimit (0.001, 0.1, dt);
    // The share of the distance to the peak covered in this tick, with a time constant of 0.13 s.
    // At 16 ms it is about 0.116, so a level of 1.0 over silence drops to about 0.884. Using the
    // real step keeps the fall equally fast at any tick rate.
    const float fall = 1.0f - (float) std::exp (-dt / 0.13);

    // 2., 3. Each meter is drawn again only when its level moved.
    const auto follow = [fall] (float& level, float peak)
    {
        const float old = level;
        // A peak that is not a number shows as silence.
        if (! std::isfinite (peak))
            peak = 0.0f;
        // Rises jump to the peak at once, and only falls are smoothed, so a short burst is not
        // missed.
        float next = peak > old ? peak : old + (peak - old) * fall;
        // An exponential fall never quite reaches zero, so a tiny rest is cut to silence.
        if (next < 0.0001f)
            next = 0.0f;
        level = next;
        return std::abs (next - old) > 0.0005f;
    };
    const auto repaintArea = [this] (juce::Rectangle<float> r)
    {
        // Two pixels more each way: a clip edge on a meter's own rounded edge
        // would shade its anti-aliasing differently from a full paint.
        const auto area = r.getSmallestIntegerContainer().expanded (2).getIntersection (getLocalBounds());
        // An area that lies outside the panel or has not been laid out yet leaves nothing to
        // repaint.
        if (! area.isEmpty())
            repaint (area);
    };

    if (follow (micLevel, in.micLevel.load()))
    {
        repaintArea (micMeterArea);
        repaintArea (micPeakArea);
    }
    // The single bar is deliberate: both sides must run on every tick. A double bar would skip the
    // right channel's update whenever the left one had moved.
    const bool l1 = follow (line1LevelLeft, in.line1LevelLeft.load()) | follow (line1LevelRight, in.line1LevelRight.load());
    if (l1)
    {
        repaintArea (line1MeterLeftArea);
        repaintArea (line1MeterRightArea);
        repaintArea (line1PeakArea);
    }
    const bool l2 = follow (line2LevelLeft, in.line2LevelLeft.load()) | follow (line2LevelRight, in.line2LevelRight.load());
    if (l2)
    {
        repaintArea (line2MeterLeftArea);
        repaintArea (line2MeterRightArea);
        repaintArea (line2PeakArea);
    }

    // 4.
    const bool gateWas = gateButton.getToggleState(), hpfWas = hpfButton.getToggleState(),
               micWas = micOnButton.getToggleState();
    // The states from before are kept above, so that the value screens are repainted only on a
    // real switch. The updates are silent, so no onClick writes to the engine.
    setToggleIfDifferent (gateButton, in.gateOn.load());
    setToggleIfDifferent (hpfButton, in.hpfOn.load());
    setToggleIfDifferent (micOnButton, in.micOn.load());
    setToggleIfDifferent (muteButton, in.micMute.load());
    setToggleIfDifferent (infButton, engine.micEcho.hold.load());
    if (gateWas != gateButton.getToggleState())
        repaintArea (threshScreen);
    if (hpfWas != hpfButton.getToggleState())
        repaintArea (freqScreen);
    if (micWas != micOnButton.getToggleState())
        repaintArea (micPeakArea);

    // 5.
    updateSectionEnablement();

    // 6.
    int count = 0;
    // With the capture closed or no device present the count stays 0. The lists below are then
    // emptied and both lines become unavailable. Only the device's active input channels are
    // counted.
    if (engine.inputCapture.isOpen.load())
        if (auto* device = engine.inputCapture.captureDeviceManager.getCurrentAudioDevice())
            count = device->getActiveInputChannels().countNumberOfSetBits();

    // 7.
    if (count != lastChannelCount)
    {
        // Must be stored before the calls below, because fillChannelCombo takes the number of
        // channels from it. The lists hold nothing but numbers, so they are rebuilt only when the
        // count changes.
        lastChannelCount = count;
        fillChannelCombo (line1LeftBox, in.line1LeftChannel.load(), "L");
        fillChannelCombo (line1RightBox, in.line1RightChannel.load(), "R");
        fillChannelCombo (line2LeftBox, in.line2LeftChannel.load(), "L");
        fillChannelCombo (line2RightBox, in.line2RightChannel.load(), "R");

        micChannelBox.clear (juce::dontSendNotification);
        for (int n = 1; n <= count; ++n)
            micChannelBox.addItem ("Input " + juce::String (n), n);
        micChannelBox.setEnabled (count > 0);
        const int mic = in.micChannel.load();
        // Shows the stored channel if the device has it, otherwise nothing. The silent call keeps
        // the stored pick: channel 3 shows empty on a two-channel device and returns with a
        // four-channel one.
        micChannelBox.setSelectedId (mic >= 0 && mic < count ? mic + 1 : 0, juce::dontSendNotification);
    }

    // 8., 9. A pick the device lacks stays stored; the line waits for a device that has it.
    bool relayout = false;
    const auto availability = [&] (int left, int right, bool& available, juce::Button& on, juce::Slider& gain)
    {
        // Both channels must exist. With two channels, picks 0 and 1 pass, while 0 and 2 don't.
        // The picks are read on every tick, as they can change while the count stays the same.
        const bool availableNow = left >= 0 && right >= 0 && left < count && right < count;
        if (availableNow == available)
            return;
        available = availableNow;
        on.setEnabled (availableNow);
        gain.setEnabled (availableNow);
        relayout = true;
    };
    availability (in.line1LeftChannel.load(), in.line1RightChannel.load(), line1Available, line1OnButton,
                  line1GainSlider);
    availability (in.line2LeftChannel.load(), in.line2RightChannel.load(), line2Available, line2OnButton,
                  line2GainSlider);
    // One relayout serves both lines, and it runs only on a tick where at least one became
    // available or unavailable.
    if (relayout)
    {
        updateLineSections();
        resized();
        repaint();
    }
}

void ExtInputPanel::fillChannelCombo (juce::ComboBox& box, int selectedChannel, const juce::String& prefix)
{
    // Treats a negative count as no channels, which leaves the box empty and disabled.
    const int count = juce::jmax (0, lastChannelCount);
    box.clear (juce::dontSendNotification);
    for (int n = 1; n <= count; ++n)
        box.addItem (prefix + " Input " + juce::String (n), n);
    box.setEnabled (count > 0);
    // Ids are channel numbers plus one. A stored channel the device lacks selects nothing, and
    // since this is silent the engine's pick is not overwritten.
    box.setSelectedId (selectedChannel >= 0 && selectedChannel < count ? selectedChannel + 1 : 0,
                       juce::dontSendNotification);
}

//==============================================================================
juce::String ExtInputPanel::micGainText (double gain)
{
    // Catches zero, whose logarithm is minus infinity, along with gains of -60 dB and below.
    if (gain <= 0.001)
        return "-inf dB";
    const double db = 20.0 * std::log10 (gain);
    // Negative numbers bring their own sign, so only the plus is added. A gain of 1 reads "+0.0
    // dB", 4 reads "+12.0 dB" and 0.5 reads "-6.0 dB".
    return (db >= 0.0 ? "+" : "") + juce::String (db, 1) + " dB";
}

juce::String ExtInputPanel::echoTimeText (double ms)
{
    if (ms >= 1000.0)
        return juce::String (ms / 1000.0, 2) + " s";
    // The cast drops the fraction, so 999.9 reads "999 ms" and "1000 ms" can't appear. From 1000
    // on the text is in seconds, with 1500 reading "1.50 s".
    return juce::String ((int) ms) + " ms";
}

juce::String ExtInputPanel::percentText (double value)
{
    // Cuts instead of rounding: 0.999 reads "99%", so "100%" means the value has really reached 1.
    return juce::String ((int) (value * 100.0)) + "%";
}

juce::String ExtInputPanel::thresholdText (double threshold)
{
    // The floor of 0.0001 keeps the logarithm finite and limits the text to -80 dB. The default
    // 0.02 reads "-34 dB".
    return juce::String (juce::roundToInt (20.0 * std::log10 (juce::jmax (threshold, 0.0001)))) + " dB";
}

juce::String ExtInputPanel::frequencyText (double hz)
{
    return juce::String (juce::roundToInt (hz)) + " Hz";
}

juce::String ExtInputPanel::peakText (float level)
{
    // Below 0.001, which is -60 dB, dashes stand in for a number. This also keeps zero away from
    // the logarithm.
    if (level < 0.001f)
        return "-- dB";
    return juce::String (20.0 * std::log10 ((double) level), 1) + " dB";
}

int ExtInputPanel::litSegments (float level)
{
    // Written as a negated comparison so that a level that is not a number also gives 0 segments.
    if (! (level >= 0.00004f))
        return 0;
    const double db = juce::jmax (-100.0, 20.0 * std::log10 ((double) level));
    if (db < -48.0)
        return 0;
    // Spreads -48..+6 dB over 24 segments, 2.25 dB each, and counts only full ones. A level of 1.0
    // is 0 dB: 48 / 54 * 24 is 21.3, so 21 light up. Levels above +6 dB are held there and light
    // all 24.
    return (int) ((juce::jmin (db, 6.0) + 48.0) / 54.0 * 24.0);
}

juce::Colour ExtInputPanel::segmentColour (int k)
{
    // k counts from 1 to 24 and is turned into 0..1. By the limits below, segments 1 to 17 are
    // green, 18 to 21 yellow, 22 orange, and 23 and 24 red.
    const float f = (float) (k - 1) / 23.0f;
    if (f > 0.95f)
        return juce::Colour (0xffdd3030);
    if (f > 0.88f)
        return juce::Colour (0xffd06028);
    if (f > 0.72f)
        return juce::Colour (0xffcc9020);
    return juce::Colour (0xff3cb43c);
}

juce::Colour ExtInputPanel::peakColour (float level, bool active, bool isMic)
{
    // An inactive input is grey whatever its level, so this test comes before the level tests.
    if (! active)
        return juce::Colour (0xff666666);
    // The limits are linear levels: 0.9 is about -0.9 dB and 0.6 about -4.4 dB. The red warning
    // applies to mic and lines alike, while the orange and green steps are for the mic only.
    if (level > 0.9f)
        return juce::Colour (0xffcc2020);
    if (! isMic)
        return juce::Colour (0xffaaaaaa);
    if (level > 0.6f)
        return juce::Colour (0xffff9800);
    return juce::Colour (vxm::look::palette.green);
}
