// What the deck's own controls do: the filter sweep, the sends and echo
// bands, the dub and phaser buttons, level, trim and pitch, the pad knobs and
// the siren slots' menus. Everything the engine does beyond the deck's own
// processors goes upward through the on... members.
#include "look/ThemePalette.h"
#include "panels/deck/PlayerPanel.h"

#include "look/HalvaneLookAndFeel.h"

#include <cmath>

namespace
{
// Bases of the cutoff sweeps: 20 kHz down to 38 Hz, and back up.
constexpr double lowPassBase = 38.0 / 20000.0;
// The inverse of lowPassBase, so both sweeps are exponential and mirror each other: equal turns
// multiply the cutoff by equal factors, and halfway along either one lands near 872 Hz.
constexpr double highPassBase = 20000.0 / 38.0;
// These are also the cutoffs reported for an open filter: the top for a low-pass, the bottom for a
// high-pass, where each passes the whole band.
constexpr float minCutoffHz = 38.0f, maxCutoffHz = 20000.0f;
// Below this the knob of a lock is still open.
constexpr double lockOpenBelow = 0.01;
// Around the centre the morphing knob is open.
constexpr double morphOpenWithin = 0.03;

constexpr float fadedBandAlpha = 0.3f;
constexpr float fadedLabelAlpha = 0.32f;

// The step nearest a position 0..1 of the knob's travel: 0..8, halves to even.
int stepIndexOf (double x)
{
    // Halves to even makes the switching points slightly uneven: 0.0625 scales to 0.5 and gives
    // step 0, while 0.1875 scales to 1.5 and gives step 2.
    const float scaled = (float) x * 8.0f;
    return juce::jlimit (0, 8, (int) std::rint (scaled));
}

void setAlphaIfChanged (juce::Component& c, float alpha)
{
    if (std::abs (c.getAlpha() - alpha) > 0.001f)
        c.setAlpha (alpha);
}

using vxm::look::percentText;

juce::String delayTimeText (double ms)
{
    // Milliseconds are cut, not rounded, so 999.9 still reads "999 ms"; 1500 reads "1.50 s".
    return ms >= 1000.0 ? juce::String (ms / 1000.0, 2) + " s" : juce::String ((int) ms) + " ms";
}

// Calling an empty std::function throws, so the optional upward callbacks that take a bool go
// through this check.
void call (const std::function<void (bool)>& f, bool on)
{
    if (f)
        f (on);
}
} // namespace

// Run this once the knobs exist: the wiring dereferences them without a null check, and the filter
// part refreshes the cutoff knob's label at once.
void PlayerPanel::wireControls()
{
    wireFilterControls();
    wireSendControls();
    wireDubAndPhaserControls();
    wireLevelControls();
    wirePadAndSlotControls();
}

//==============================================================================
// Filter sweep

PlayerPanel::FilterCutoff PlayerPanel::computeFilterCutoff (double v) const
{
    // NaN would pass through the limits below unchanged. Zero is the centre, which is open when
    // morphing but about 872 Hz under a lock.
    if (! std::isfinite (v))
        v = 0.0;
    const bool lowLock = filterLowPassButton.getToggleState();
    const bool highLock = filterHighPassButton.getToggleState();
    const bool stepped = filterStepButton.getToggleState();

    // Both helpers take x as the distance from the open end, 0 for open and 1 for the deepest cut,
    // and return cutoff, high-pass flag and active flag in that order. The callers turn the knob's
    // -1..1 into x.
    const auto lowPass = [stepped] (double x, bool openBelowThreshold) -> FilterCutoff
    {
        if (stepped)
        {
            const int n = stepIndexOf (x);
            if (n == 0)
                return { maxCutoffHz, false, false };
            // The two directions share one table of eight cutoffs, read from opposite ends: here
            // step 1 takes entry 7 and step 8 takes entry 0, while the high-pass below takes entry
            // 0 first. Step 0 is open and has no entry.
            return { steppedFilterCutoffs[(size_t) (8 - n)], false, true };
        }
        // Only a lock asks for this threshold. In LP it makes the knob open above 0.98, since (1 -
        // 0.98) / 2 = 0.01. Stepped mode has returned by now, with step 0 as its open zone.
        if (openBelowThreshold && x < lockOpenBelow)
            return { maxCutoffHz, false, false };
        // x = 0 gives 20 kHz, 0.5 about 872 Hz and 1 gives 38 Hz.
        return { (float) (20000.0 * std::pow (lowPassBase, x)), false, true };
    };
    const auto highPass = [stepped] (double x, bool openBelowThreshold) -> FilterCutoff
    {
        if (stepped)
        {
            const int n = stepIndexOf (x);
            if (n == 0)
                return { minCutoffHz, true, false };
            return { steppedFilterCutoffs[(size_t) (n - 1)], true, true };
        }
        if (openBelowThreshold && x < lockOpenBelow)
            return { minCutoffHz, true, false };
        return { (float) (38.0 * std::pow (highPassBase, x)), true, true };
    };

    // LP wins over HP should both ever be set.
    if (lowLock)
        return lowPass (juce::jlimit (0.0, 1.0, (1.0 - v) / 2.0), true);
    // A lock spreads one sweep over the knob's full travel: here -1 becomes x = 0, the centre 0.5
    // and +1 becomes 1. The LP lock runs the other way.
    if (highLock)
        return highPass (juce::jlimit (0.0, 1.0, (v + 1.0) / 2.0), true);

    // Without a lock the knob morphs, whatever MORPH shows.
    if (std::abs (v) < morphOpenWithin)
        return { maxCutoffHz, false, false };
    // Each half of the travel is a full sweep of its own. The centre zone is already handled,
    // hence no threshold here; just outside it, at -0.03, the low-pass starts near 16.6 kHz.
    return v < 0.0 ? lowPass (juce::jmin (1.0, -v), false) : highPass (juce::jmin (1.0, v), false);
}

// Carries the knob's position into the sweep's atomics. It reads the buttons and the slider
// afresh, so callers must have set those to their final state first.
void PlayerPanel::applyFilterKnob()
{
    if (filterCutoffKnob == nullptr)
        return;
    // While ON is off the knob can still be turned; its position is picked up when filterOnClicked
    // calls this again.
    if (! filterOnButton.getToggleState())
    {
        filterSweep.enabled.store (false);
        return;
    }

    const bool stepped = filterStepButton.getToggleState();
    filterStepMode = stepped;
    const auto r = computeFilterCutoff (filterCutoffKnob->slider.getValue());

    // An open position bypasses the sweep instead of running it at an extreme cutoff. Cutoff and
    // type keep their last values, and the next active position counts as coming out of bypass.
    if (! r.active)
    {
        filterSweep.enabled.store (false);
    }
    else
    {
        // The target first, then the requests that jump to it: every applied
        // change lands at the next block, and the memories are cleared when
        // the type changes or the filter comes out of bypass.
        const float c = juce::jlimit (minCutoffHz, maxCutoffHz, r.cutoffHz);
        filterSweep.cutoffHz.store (c);
        filterSweep.targetCutoff.store (c);
        // The exchange hands back the previous type, so a knob move within the same type keeps the
        // filter's memory and only a real change asks for a reset.
        const bool wasHighPass = filterSweep.highpass.exchange (r.highPass);
        if (wasHighPass != r.highPass)
            filterSweep.resetState.store (true);
        filterSweep.coeffsDirty.store (true);
        // True only on the step from bypass to running; turning the knob while the sweep runs does
        // not pass through here.
        if (! filterSweep.enabled.exchange (true))
        {
            filterSweep.resetState.store (true);
            filterSweep.coeffsDirty.store (true);
        }
    }
    filterCutoffKnob->updateValueLabel();
}

void PlayerPanel::updateFilterKnobStep()
{
    if (filterCutoffKnob == nullptr)
        return;
    const bool locked = filterLowPassButton.getToggleState() || filterHighPassButton.getToggleState();
    // Both intervals give eight steps per sweep: a lock covers the whole width of 2, so 2 / 8 =
    // 0.25, and morphing covers 1 on each side, so 1 / 8 = 0.125. Zero makes the slider
    // continuous.
    const double interval = ! filterStepButton.getToggleState() ? 0.0 : (locked ? 0.25 : 0.125);
    auto& slider = filterCutoffKnob->slider;
    // Read before the range changes and put back afterwards, so the knob lands on the nearest
    // point of the new grid: 0.3 becomes 0.25 at either interval. It is silent, so a caller that
    // wants the snapped value heard must apply it itself.
    const double v = slider.getValue();
    slider.setRange (-1.0, 1.0, interval);
    slider.setValue (v, juce::dontSendNotification);
    updateFilterTooltips();
}

void PlayerPanel::updateFilterTooltips()
{
    if (filterCutoffKnob == nullptr)
        return;
    // Counter-clockwise is the knob's low end: there morph and the LP lock
    // low-pass, and the HP lock is open.
    const bool stepped = filterStepButton.getToggleState();
    // The frequencies in these texts are typed in, not derived, so a change to the step table or
    // to the ends of the sweeps needs a matching change here.
    juce::String tip;
    if (filterLowPassButton.getToggleState())
        tip = juce::String ("Filter cutoff, LP lock: open fully clockwise; turning counter-clockwise low-passes "
                            "(cuts the highs) ")
              + (stepped ? "in steps from 8.1 kHz down to 50 Hz." : "down to 38 Hz.");
    else if (filterHighPassButton.getToggleState())
        tip = juce::String ("Filter cutoff, HP lock: open fully counter-clockwise; turning clockwise high-passes "
                            "(cuts the lows) ")
              + (stepped ? "in steps from 50 Hz up to 8.1 kHz." : "up to 20 kHz.");
    else
        tip = juce::String ("Filter cutoff, MORPH: open at the centre; counter-clockwise low-passes (cuts the highs), "
                            "clockwise high-passes (cuts the lows)")
              + (stepped ? ", each in eight steps between 50 Hz and 8.1 kHz." : ".");
    filterCutoffKnob->slider.setTooltip (tip);
}

void PlayerPanel::showFilterText()
{
    if (filterCutoffKnob == nullptr)
        return;
    // The knob's own label must be refreshed first, because the deck's read-out copies its text.
    filterCutoffKnob->updateValueLabel();
    cutoffLabel.setText (filterCutoffKnob->valueLabel.getText(), juce::dontSendNotification);
}

void PlayerPanel::filterKnobChanged()
{
    applyFilterKnob();
    showFilterText();
}

// Runs after the click has flipped the button, so the toggle state read here is the new one.
// Either way the knob goes to an open position and the sweep is bypassed, so changing mode never
// jumps to a cut.
void PlayerPanel::filterLockClicked (bool lowPass)
{
    auto& lock = lowPass ? filterLowPassButton : filterHighPassButton;
    auto& other = lowPass ? filterHighPassButton : filterLowPassButton;

    // Releasing a lock falls back to MORPH with the knob at its open centre. The button is set
    // silently, so filterMorphClicked does not run as well.
    if (! lock.getToggleState())
    {
        filterMorphButton.setToggleState (true, juce::dontSendNotification);
        filterMorphMode = true;
        filterSweep.enabled.store (false);
        filterCutoffKnob->slider.setComponentID ("dots");
        filterCutoffKnob->slider.setValue (0.0, juce::dontSendNotification);
    }
    else
    {
        // The three modes exclude each other, and this handler and filterMorphClicked keep them so
        // by hand.
        other.setToggleState (false, juce::dontSendNotification);
        filterMorphButton.setToggleState (false, juce::dontSendNotification);
        filterMorphMode = false;
        const float openCutoff = lowPass ? maxCutoffHz : minCutoffHz;
        // The sweep is parked at the lock's open end, so its stored values match the knob position
        // set below.
        filterSweep.cutoffHz.store (openCutoff);
        filterSweep.targetCutoff.store (openCutoff);
        // The new type is the opposite of lowPass, so the type has changed exactly when the old
        // flag equals lowPass: locking LP after a high-pass finds true and asks for a reset.
        if (filterSweep.highpass.exchange (! lowPass) == lowPass)
            filterSweep.resetState.store (true);
        filterSweep.coeffsDirty.store (true);
        filterSweep.enabled.store (false);
        filterCutoffKnob->slider.setComponentID ("dots");
        // The lock's open end: LP opens at the right, HP at the left.
        filterCutoffKnob->slider.setValue (lowPass ? 1.0 : -1.0, juce::dontSendNotification);
    }
    // The interval depends on the locks, so this follows the button changes. The parked positions
    // -1, 0 and 1 lie on every grid and survive the snapping.
    updateFilterKnobStep();
    // The read-outs say what the filter now does: nothing until the knob moves.
    showFilterText();
}

void PlayerPanel::filterMorphClicked()
{
    const bool morph = filterMorphButton.getToggleState();
    filterMorphMode = morph;
    // Switching MORPH off leaves the knob, the locks and the sweep alone: computeFilterCutoff
    // looks only at the locks and goes on morphing without one.
    if (morph)
    {
        filterLowPassButton.setToggleState (false, juce::dontSendNotification);
        filterHighPassButton.setToggleState (false, juce::dontSendNotification);
        filterSweep.enabled.store (false);
        filterCutoffKnob->slider.setComponentID ("dots");
        filterCutoffKnob->slider.setValue (0.0, juce::dontSendNotification);
    }
    updateFilterKnobStep();
    showFilterText();
}

void PlayerPanel::filterStepClicked()
{
    filterStepMode = filterStepButton.getToggleState();
    // The snap comes before the apply, so the sweep and the read-outs use the position the knob
    // ends on. The snap itself sends no change message.
    updateFilterKnobStep();
    filterKnobChanged();
}

void PlayerPanel::filterOnClicked()
{
    const bool on = filterOnButton.getToggleState();
    if (on)
        applyFilterKnob();
    else
        filterSweep.enabled.store (false);

    // setDimmed is handed the on state as it is, here and for the other effect knobs in these
    // handlers.
    filterCutoffKnob->setDimmed (on);
    filterResonanceKnob->setDimmed (on);
    fadeFilterLabels (on);
}

void PlayerPanel::fadeFilterLabels (bool on)
{
    // The look fades them no further than they still read on their box and wells.
    for (auto* l : { &resonanceTitleLabel, &resonanceValueLabel, &cutoffLabel })
        HalvaneLookAndFeel::setFade (*l, on ? 1.0f : fadedLabelAlpha);
}

void PlayerPanel::wireFilterControls()
{
    // The text comes from the same calculation as the sound, so the two agree on where the knob is
    // open. It ignores the ON button: a bypassed filter still shows what the knob would give.
    filterCutoffKnob->formatter = [this] (double v)
    {
        const auto r = computeFilterCutoff (v);
        if (! r.active)
            return juce::String ("OPEN");
        // From 1000 Hz up one decimal of kHz is shown; below that the fraction is cut. Morphing at
        // -0.5 gives 871.8 Hz and reads "871 Hz LP".
        auto text = r.cutoffHz >= 1000.0f ? juce::String (r.cutoffHz / 1000.0f, 1) + "k"
                                          : juce::String ((int) r.cutoffHz) + " Hz";
        text << (r.highPass ? " HP" : " LP");
        if (filterStepButton.getToggleState())
            text << " *";
        return text;
    };
    filterCutoffKnob->updateValueLabel();
    filterCutoffKnob->slider.onValueChange = [this] { filterKnobChanged(); };

    filterLowPassButton.onClick = [this] { filterLockClicked (true); };
    filterHighPassButton.onClick = [this] { filterLockClicked (false); };
    filterMorphButton.onClick = [this] { filterMorphClicked(); };
    filterStepButton.onClick = [this] { filterStepClicked(); };
    filterOnButton.onClick = [this] { filterOnClicked(); };

    filterResonanceKnob->slider.onValueChange = [this]
    {
        const float q = (float) filterResonanceKnob->slider.getValue();
        // jlimit lets NaN through, so a non-finite value is replaced by 0.707 before the limits
        // apply. The sweep gets the held value, the label the knob's own.
        const float held = juce::jlimit (0.1f, 10.0f, std::isfinite (q) ? q : 0.707f);
        filterSweep.q.store (held);
        filterSweep.targetQ.store (held);
        resonanceValueLabel.setText (juce::String (q, 2), juce::dontSendNotification);
        filterResonanceKnob->updateValueLabel();
    };
}

//==============================================================================
// Sends, echo bands and the intensity knob

void PlayerPanel::delaySendClicked()
{
    const bool on = delaySendButton.getToggleState();
    const auto& p = vxm::look::palette;
    // The caption of the intensity knob follows the send: its colour and the look's property must
    // change together, then a repaint shows both.
    intensityTitleButton.setColour (juce::TextButton::textColourOffId, juce::Colour (on ? p.text : p.textdim));
    intensityTitleButton.getProperties().set (HalvaneLookAndFeel::captionDimmedProperty, ! on);
    intensityTitleButton.repaint();

    (isDeck1 ? delay.send1 : delay.send2).exchange (on);
    delaySendButton.repaint();
    delaySendKnob->setDimmed (on);
    intensityKnob->setDimmed (on);
    // The echo bands fade with this deck's send but still take clicks, as they belong to the delay
    // that both decks feed.
    for (auto* b : { &echoLowButton, &echoMidButton, &echoHighButton })
        setAlphaIfChanged (*b, on ? 1.0f : fadedBandAlpha);
}

void PlayerPanel::reverbSendClicked()
{
    const bool on = reverbSendButton.getToggleState();
    (isDeck1 ? reverb.deck1SendOn : reverb.deck2SendOn).exchange (on);
    reverbSendButton.repaint();
    reverbSendKnob->setDimmed (on);
}

// Turns one knob between delay time and feedback. Slider values are set silently throughout, so a
// change of mode does not reach intensityKnobChanged and is not reported upward as a turn of the
// knob.
void PlayerPanel::setIntensityKnobMode (bool timeMode)
{
    const bool wasTimeMode = intensityTimeMode;
    intensityTimeMode = timeMode;
    if (intensityKnob == nullptr)
        return;

    auto& slider = intensityKnob->slider;
    if (timeMode)
    {
        // Saved on entry, as this is the time that leaving TIME hands back to the delay.
        intensityTimeValue = delay.delayMs.load();
        // The range must change before the value: against the feedback range, a time of 400 ms
        // would be clamped to 1.15.
        slider.setRange (20.0, 2000.0, 1.0);
        intensityKnob->formatter = delayTimeText;
        intensityKnob->updateValueLabel();
        slider.setValue (intensityTimeValue, juce::dontSendNotification);
        if (intensityTitleButton.getButtonText() != "TIME")
        {
            intensityTitleButton.setButtonText ("TIME");
            intensityTitleButton.repaint();
        }
        intensityKnob->getProperties().set ("midiParam", "delay_time");
    }
    else
    {
        // Only leaving TIME gives the delay back the time it had on entry; a
        // knob already in FEEDBACK leaves the shared delay's time alone.
        if (wasTimeMode)
            delay.setTime (intensityTimeValue);
        slider.setRange (0.0, 1.15, 0.001);
        intensityKnob->formatter = percentText;
        intensityKnob->updateValueLabel();
        // The feedback is read from the delay itself, so changes made elsewhere while the knob
        // showed the time are picked up.
        slider.setValue (delay.feedback.load(), juce::dontSendNotification);
        if (intensityTitleButton.getButtonText() != "FEEDBACK")
        {
            intensityTitleButton.setButtonText ("FEEDBACK");
            intensityTitleButton.repaint();
        }
        intensityKnob->getProperties().set ("midiParam", "delay_feedback");
    }
    // The refresh inside each branch ran before the new value was set, and a silent setValue does
    // not trigger the handler that would update the label, so it is done again here.
    intensityKnob->updateValueLabel();
    resized();
}

// Brings the knob in line with a delay value changed somewhere else. It writes only to the
// display, so it cannot send the value back to the delay or upward.
void PlayerPanel::showDelayInForce()
{
    if (intensityKnob == nullptr)
        return;
    auto& slider = intensityKnob->slider;
    const float held = intensityTimeMode ? delay.delayMs.load() : delay.feedback.load();
    if (! std::isfinite (held))
        return;
    // Read as the decimal it was set from (0.9, not 0.8999999), within the
    // knob's travel: a time below it shows as its end. Within half a step the
    // knob already shows it.
    const double shown = juce::jlimit (slider.getMinimum(), slider.getMaximum(), std::round (held * 1.0e6) / 1.0e6);
    // Half of each mode's step, 1 ms or 0.001. A delay at 350.4 ms leaves a knob at 350 alone;
    // without this tolerance the slider would be set again on each call, as it can only hold whole
    // milliseconds.
    const double halfStep = intensityTimeMode ? 0.5 : 0.0005;
    if (std::abs (slider.getValue() - shown) <= halfStep)
        return;
    slider.setValue (shown, juce::dontSendNotification);
    intensityKnob->updateValueLabel();
}

void PlayerPanel::intensityKnobChanged()
{
    intensityKnob->updateValueLabel();
    const float v = (float) intensityKnob->slider.getValue();
    if (intensityTimeMode)
    {
        // The delay is set before the callback, so a listener that reads it finds the new time;
        // the feedback branch keeps the same order.
        delay.setTime (v);
        if (onDelayTimeChanged)
            onDelayTimeChanged (v);
    }
    else
    {
        delay.setFeedback (v);
        if (onDelayFeedbackChanged)
            onDelayFeedbackChanged (v);
    }
}

void PlayerPanel::echoBandClicked (juce::TextButton& button, std::atomic<bool>& band)
{
    // The flag is stored first, so both the band filter's update and the listener find the new
    // choice.
    band.exchange (button.getToggleState());
    delay.updateBandFilter();
    if (onEchoBandsChanged)
        onEchoBandsChanged();
}

void PlayerPanel::wireSendControls()
{
    delaySendButton.onClick = [this] { delaySendClicked(); };
    reverbSendButton.onClick = [this] { reverbSendClicked(); };

    // Level and switch are kept apart: the level is stored even while the send is off, and the
    // button alone decides whether it is on.
    delaySendKnob->slider.onValueChange = [this]
    {
        const float v = (float) delaySendKnob->slider.getValue();
        (isDeck1 ? delay.send1Level : delay.send2Level).exchange (juce::jlimit (0.0f, 1.0f, v));
        delaySendValueLabel.setText (juce::String (v, 2), juce::dontSendNotification);
        delaySendKnob->updateValueLabel();
    };
    reverbSendKnob->slider.onValueChange = [this]
    {
        const float v = (float) reverbSendKnob->slider.getValue();
        (isDeck1 ? reverb.deck1Send : reverb.deck2Send).exchange (juce::jlimit (0.0f, 1.0f, v));
        reverbSendValueLabel.setText (juce::String (v, 2), juce::dontSendNotification);
        reverbSendKnob->updateValueLabel();
    };

    intensityKnob->slider.onValueChange = [this] { intensityKnobChanged(); };

    echoLowButton.onClick = [this] { echoBandClicked (echoLowButton, delay.bandLow); };
    echoMidButton.onClick = [this] { echoBandClicked (echoMidButton, delay.bandMid); };
    echoHighButton.onClick = [this] { echoBandClicked (echoHighButton, delay.bandTop); };
}

//==============================================================================
// Dub buttons and the phaser

void PlayerPanel::phaseHeld (bool down)
{
    if (down)
    {
        // Saved before the button is lit; the other way round, a release would leave the phaser
        // button on every time.
        phaserOnBeforeHold = phaserButton.getToggleState();
        phaserButton.setToggleState (true, juce::dontSendNotification);
        phaserButton.repaint();
        phaserRateKnob->setDimmed (true);
    }
    else
    {
        // Back to what it was before the hold, whatever changed it meanwhile.
        phaserButton.setToggleState (phaserOnBeforeHold, juce::dontSendNotification);
        phaserButton.repaint();
        phaserRateKnob->setDimmed (phaserOnBeforeHold);
    }
    // The button is set silently above, so a hold is reported through onPhaserHold alone and
    // onPhaserEnabled stays quiet.
    call (onPhaserHold, down);
}

void PlayerPanel::wireDubAndPhaserControls()
{
    killButton.onClick = [this] { call (onKill, killButton.getToggleState()); };
    infiniteButton.onClick = [this] { call (onInfinite, infiniteButton.getToggleState()); };
    dubButton.onClick = [this]
    {
        const bool on = dubButton.getToggleState();
        // While the gesture holds, the knob edits the time; the time it had
        // on the press comes back on the release.
        setIntensityKnobMode (on);
        // Called after the mode switch, so the time saved on the press is the one from before
        // onDub can alter it, and on the release the old time is already back.
        call (onDub, on);
    };
    secondDubButton.onClick = [this] { call (onSecondDub, secondDubButton.getToggleState()); };
    // This one acts while held: it reports both the press and the release and keeps no toggle
    // state.
    throwButton.onPressChange = [this] (bool down) { call (onThrow, down); };

    phaserButton.onClick = [this]
    {
        const bool on = phaserButton.getToggleState();
        phaserRateKnob->setDimmed (on);
        call (onPhaserEnabled, on);
    };
    phaserHoldButton.onPressChange = [this] (bool down) { phaseHeld (down); };
    phaserRateKnob->slider.onValueChange = [this]
    {
        if (onPhaserRate)
            onPhaserRate ((float) phaserRateKnob->slider.getValue());
        phaserRateKnob->updateValueLabel();
    };
}

//==============================================================================
// Level and pitch

void PlayerPanel::volumeChanged()
{
    const float v = (float) volumeSlider.getValue();
    // The player gets the limited value; in radio mode the same move also goes upward, as the
    // slider gives it.
    player.volume.exchange (juce::jlimit (0.0f, 1.0f, v));
    if (radioMode && onVolumeChanged)
        onVolumeChanged (v);

    juce::String text ("-inf dB");
    // 0.001 is -60 dB. Anything lower reads "-inf dB", which also keeps zero away from the
    // logarithm. A volume of 0.5 reads "-6.0 dB".
    if (v >= 0.001f)
    {
        const float db = juce::jmax (-100.0f, 20.0f * std::log10 (v));
        // Values that would round to zero are written out, so the label does not show "-0.0 dB".
        text = (db > -0.05f && db < 0.05f) ? juce::String (" 0.0 dB") : juce::String (db, 1) + " dB";
    }
    volumeValueLabel.setText (text, juce::dontSendNotification);
}

void PlayerPanel::trimChanged()
{
    const float t = (float) trimKnob->slider.getValue();
    // -100 dB and below is true silence, not just a tiny gain. Otherwise +6 dB gives about 2.0,
    // and the limit of 4.0 is reached near +12 dB.
    const float gain = t > -100.0f ? std::pow (10.0f, t / 20.0f) : 0.0f;
    player.trimGain.exchange (juce::jlimit (0.0f, 4.0f, gain));

    juce::String text;
    if (t > -0.05f && t < 0.05f)
        text = "0.0 dB";
    else
        text = (t > 0.0f ? "+" : "") + juce::String (t, 1) + " dB";
    trimValueLabel.setText (text, juce::dontSendNotification);
    trimKnob->updateValueLabel();
}

void PlayerPanel::pitchChanged()
{
    // The slider runs against the pitch: down is faster.
    const float s = (float) pitchSlider.getValue();
    const float percent = -s;
    // A slider at -4 therefore plays 4 % faster. Only the limited percentage reaches the player;
    // the label below shows the slider's own.
    player.pitchPercent.exchange (juce::jlimit (-18.0f, 18.0f, percent));

    juce::String text ("0%");
    if (std::abs (s) >= 0.05f)
    {
        text = percent > 0.0f ? "+" : "";
        // From ten up the decimal is dropped to keep the label short. Halves round to even, so
        // +12.5 reads "+12%" while the player still gets 12.5.
        if (std::abs (s) >= 10.0f)
            text << juce::String ((int) std::rint (percent));
        else
            text << juce::String (percent, 1);
        text << "%";
    }
    pitchValueLabel.setText (text, juce::dontSendNotification);
}

void PlayerPanel::wireLevelControls()
{
    volumeSlider.onValueChange = [this] { volumeChanged(); };
    trimKnob->slider.onValueChange = [this] { trimChanged(); };
    pitchSlider.onValueChange = [this] { pitchChanged(); };
    // Up subtracts because the slider is reversed. The synchronous notification runs pitchChanged
    // within the click, so player and label follow at once.
    pitchUpButton.onClick = [this] { pitchSlider.setValue (pitchSlider.getValue() - 0.5, juce::sendNotificationSync); };
    pitchDownButton.onClick = [this] { pitchSlider.setValue (pitchSlider.getValue() + 0.5, juce::sendNotificationSync); };
}

//==============================================================================
// Pads, siren slots and the input shortcuts

void PlayerPanel::padDelaySendClicked()
{
    const bool on = padDelaySendButton.getToggleState();
    call (onPadDelaySendToggle, on);
    if (padDelaySendKnob != nullptr)
    {
        // With the send off the knob takes no input at all, unlike the deck's delay and reverb
        // send knobs, which their buttons leave enabled.
        padDelaySendKnob->setEnabled (on);
        padDelaySendKnob->setDimmed (on);
    }
}

juce::PopupMenu PlayerPanel::makeSirenSlotMenu (int slot)
{
    juce::PopupMenu menu;
    // The slot counts from 0 and its caption from 1, so slot 0 reads "SET S1". The item's id is 1
    // because JUCE reports a menu closed without a choice as 0.
    menu.addItem (1, "SET S" + juce::String (slot + 1), true, false);
    return menu;
}

void PlayerPanel::wirePadAndSlotControls()
{
    padVolumeKnob->slider.onValueChange = [this]
    {
        if (onPadMasterVolume)
            onPadMasterVolume ((float) padVolumeKnob->slider.getValue());
        padVolumeKnob->updateValueLabel();
    };
    padDelaySendKnob->slider.onValueChange = [this]
    {
        if (onPadDelaySend)
            onPadDelaySend ((float) padDelaySendKnob->slider.getValue());
        padDelaySendKnob->updateValueLabel();
    };
    padDelaySendButton.onClick = [this] { padDelaySendClicked(); };

    // Kept as a replaceable member, so the way the menu is shown can be swapped without touching
    // the slot handlers. The call returns at once and the choice arrives later through the
    // callback.
    showSlotMenu = [] (const juce::PopupMenu& menu, juce::Component& target, std::function<void (int)> chosen)
    {
        juce::PopupMenu shown (menu);
        shown.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target), std::move (chosen));
    };

    int k = 0;
    for (auto* button : { &sirenSlot1Button, &sirenSlot2Button, &sirenSlot3Button, &sirenSlot4Button })
    {
        // k is captured by value, so each button keeps its own slot number 0 to 3; a reference
        // would refer to a local that is gone by the time of the click.
        button->onRightClick = [this, k, button] (const juce::MouseEvent& e)
        {
            if (! e.mods.isRightButtonDown() || ! showSlotMenu)
                return;
            // The panel may be deleted while the menu is open, so the callback holds a
            // SafePointer, which turns null then, and not a bare this.
            juce::Component::SafePointer<PlayerPanel> safe (this);
            showSlotMenu (makeSirenSlotMenu (k), *button, [safe, k] (int result)
            {
                // The listener is looked up when the choice is made, not when the menu opens, so
                // one set or cleared in between counts.
                if (result == 1 && safe != nullptr && safe->onSirenSlotConfigure)
                    safe->onSirenSlotConfigure (k);
            });
        };
        ++k;
    }

    // The microphone and line buttons change nothing on the deck here; they only pass their state
    // or the click upward.
    micOnButton.onClick = [this] { call (onMicToggle, micOnButton.getToggleState()); };
    micSettingsButton.onClick = [this]
    {
        if (onMicSettings)
            onMicSettings();
    };
    lineSettingsButton.onClick = [this]
    {
        if (onLineSettings)
            onLineSettings();
    };
    micMuteButton.onClick = [this] { call (onMicMute, micMuteButton.getToggleState()); };
}
