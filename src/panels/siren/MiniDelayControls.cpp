/*
 * Lets the user drive one DelayProcessor and keeps the strip in step with it. Clicks and knob
 * moves write to the processor's values, while the timer and refreshFromProcessor read them back
 * and set the controls silently, so that a read does not turn into a write. The TIME knob has two
 * meanings chosen by syncMode: milliseconds on a skewed range, or a division id in whole steps.
 * Mode changes go through setTimeSyncMode, which swaps the knob's range, skew, formatter and value
 * together. The division box holds the selection that synced times are worked out from.
 */
#include "panels/siren/MiniDelayControls.h"

#include "look/ModeSwitch.h"
#include "look/ThemePalette.h"
#include "panels/siren/SirenColours.h"
#include "panels/siren/SirenTables.h"

#include <cmath>

namespace
{
constexpr double defaultBpm = 120.0;

using vxm::look::skewForMid;

void styleDots (KnobComponent& knob)
{
    knob.slider.setComponentID ("dots");
    knob.slider.setColour (juce::Slider::thumbColourId, juce::Colour (vxm::look::palette.knobRing));
    knob.titleLabel.setColour (juce::Label::textColourId, vxm::siren::textOnDark());
    knob.valueLabel.setColour (juce::Label::textColourId, vxm::siren::textOnDark());
    vxm::siren::titleOnDarkCard (knob);
    // titleOnTop is a plain field, so setting it moves nothing by itself; the resized() call after
    // it lays the knob out again.
    knob.titleOnTop = true;
    knob.resized();
}
} // namespace

MiniDelayControls::MiniDelayControls (DelayProcessor& p, const juce::String& stripName, const BpmSync* tempoSource)
    : processor (p), name (stripName), tempo (tempoSource)
{
    const auto& palette = vxm::look::palette;

    // 1. ON
    onButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffff9800));
    onButton.setClickingTogglesState (true);
    onButton.setTriggeredOnMouseDown (true);
    onButton.setToggleState (processor.enabled.load(), juce::dontSendNotification);
    onButton.setTooltip ("Enable this echo.");
    onButton.onClick = [this] { processor.enabled.store (onButton.getToggleState()); };
    addAndMakeVisible (onButton);

    // 2. Divisions
    for (int i = 0; i < (int) vxm::siren::echoSyncBeats.size(); ++i)
        divisionBox.addItem (vxm::siren::echoSyncBeats[(size_t) i].text, i + 1);
    // Item ids are the table index plus 1, because a combo box uses id 0 for "nothing selected".
    // Id 7 is therefore echoSyncBeats[6].
    divisionBox.setSelectedId (7, juce::dontSendNotification);
    divisionBox.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff0f0d0b));
    divisionBox.setColour (juce::ComboBox::textColourId, juce::Colour (palette.text));
    divisionBox.setColour (juce::ComboBox::outlineColourId, juce::Colour (palette.border));
    const juce::String divisionTip ("Note division used when SYNC is on - sets the echo time as a musical fraction "
                                    "of the tempo (1/4, 1/8, dotted, etc.).");
    divisionBox.setTooltip (divisionTip);
    for (auto* child : divisionBox.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            label->setTooltip (divisionTip);
    divisionBox.onChange = [this] { divisionChanged(); };
    addAndMakeVisible (divisionBox);

    // 3. TIME
    timeKnob = std::make_unique<KnobComponent> ("TIME", 20.0, 2000.0, 300.0);
    timeKnob->slider.setSkewFactor (skewForMid (20.0, 2000.0, 300.0));
    timeKnob->formatter = millisecondText;
    timeKnob->slider.setTooltip ("Echo time in milliseconds (ignored while SYNC is engaged).");
    timeKnob->slider.onValueChange = [this] { timeChanged(); };
    timeKnob->setComponentID ("siren_echo_time");
    timeKnob->updateValueLabel();
    addAndMakeVisible (*timeKnob);

    // 4. FDBK
    feedbackKnob = std::make_unique<KnobComponent> ("FDBK", 0.0, 0.95, 0.35);
    feedbackKnob->formatter = [] (double v) { return juce::String ((int) (v * 100.0)) + "%"; };
    feedbackKnob->slider.setTooltip ("Echo feedback - amount fed back into itself; higher = more repeats.");
    feedbackKnob->slider.onValueChange = [this]
    {
        processor.setFeedback ((float) feedbackKnob->slider.getValue());
        feedbackKnob->updateValueLabel();
        feedbackKnob->repaint();
    };
    feedbackKnob->setComponentID ("siren_echo_fb");
    feedbackKnob->updateValueLabel();
    addAndMakeVisible (*feedbackKnob);

    // 5. SYNC
    syncButton.setColour (juce::TextButton::buttonColourId, juce::Colour (palette.green));
    syncButton.setClickingTogglesState (true);
    syncButton.setTriggeredOnMouseDown (true);
    syncButton.setToggleState (false, juce::dontSendNotification);
    syncButton.setTooltip ("Lock the echo time to the tempo instead of free-running milliseconds.");
    syncButton.setComponentID ("siren_echo_sync");
    syncButton.onClick = [this] { setTimeSyncMode (syncButton.getToggleState()); };
    addAndMakeVisible (syncButton);

    // 6. MS | SYNC
    modeSwitch.onChange = [this] (bool sync) { setTimeSyncMode (sync); };
    addAndMakeVisible (modeSwitch);

    // 7. INF
    infButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffcc2020));
    infButton.setClickingTogglesState (true);
    infButton.setTriggeredOnMouseDown (true);
    infButton.setToggleState (processor.hold.load(), juce::dontSendNotification);
    infButton.setTooltip ("Infinite repeat - freeze the current echo loop into an endless cycle");
    infButton.setComponentID ("siren_echo_inf");
    infButton.onClick = [this] { freezeClicked(); };
    addAndMakeVisible (infButton);

    for (auto* knob : { timeKnob.get(), feedbackKnob.get() })
        styleDots (*knob);

    // The knobs show what the echo does now, not values it never had.
    refreshFromProcessor();

    // Started last, since the callback reads the buttons, the mode and the tempo set up above.
    startTimer (100);
}

MiniDelayControls::~MiniDelayControls()
{
    // The Timer base is destroyed after this class's members, so the ticks are stopped here, while
    // what the callback uses still exists.
    stopTimer();
}

//==============================================================================
double MiniDelayControls::effectiveBpm() const noexcept
{
    // A missing, zero, negative or non-finite tempo falls through to the default. The result is
    // therefore always finite and above 0, which the division in syncedTimeMs and the comparison
    // in timerCallback rely on.
    if (tempo != nullptr && std::isfinite (tempo->bpm) && tempo->bpm > 0.0)
        return tempo->bpm;
    return defaultBpm;
}

double MiniDelayControls::syncedTimeMs (int id) const noexcept
{
    // One beat lasts 60000 / bpm ms, so at 120 BPM an entry of 0.5 beats gives 500 * 0.5 = 250 ms,
    // and one longer than 4 beats is held at 2000 ms. An id outside 1..9 takes the nearest entry
    // instead of reading past the table.
    const auto& beats = vxm::siren::echoSyncBeats[(size_t) juce::jlimit (1, 9, id) - 1].beats;
    return juce::jlimit (20.0, 2000.0, 60000.0 / juce::jmax (effectiveBpm(), 1.0) * beats);
}

void MiniDelayControls::applySyncedTime()
{
    const int id = divisionBox.getSelectedId();
    if (id < 1 || id > 9)
        return;
    // Remembers the tempo this time was computed from; timerCallback compares against it and
    // recomputes only after a change.
    lastSyncedBpm = effectiveBpm();
    processor.setTime ((float) syncedTimeMs (id));
}

void MiniDelayControls::timeChanged()
{
    if (! syncMode)
    {
        processor.setTime ((float) timeKnob->slider.getValue());
    }
    else
    {
        // In sync mode the slider's value is a division id. The box is moved without notification,
        // otherwise divisionChanged would run and apply the same time a second time.
        const int n = divisionBox.getNumItems();
        const int id = (int) juce::jlimit (1.0, (double) juce::jmax (n, 1), timeKnob->slider.getValue());
        if (divisionBox.getSelectedId() != id)
            divisionBox.setSelectedId (id, juce::dontSendNotification);
        applySyncedTime();
    }
    timeKnob->updateValueLabel();
    timeKnob->repaint();
}

void MiniDelayControls::divisionChanged()
{
    // In millisecond mode a new division only stays selected in the box; setTimeSyncMode picks it
    // up when sync is next switched on.
    if (! syncMode)
        return;
    timeKnob->slider.setValue (divisionBox.getSelectedId(), juce::dontSendNotification);
    timeKnob->updateValueLabel();
    applySyncedTime();
}

void MiniDelayControls::setMillisecondKnob()
{
    auto& s = timeKnob->slider;
    s.setRange (20.0, 2000.0, 0.0);
    s.setSkewFactor (skewForMid (20.0, 2000.0, 300.0));
    timeKnob->formatter = millisecondText;
}

// Both the SYNC button and the MS | SYNC switch end up here, so each is set to the new state
// without a notification that would call back in. syncMode changes first because timeChanged uses
// it to decide what the knob's value means.
void MiniDelayControls::setTimeSyncMode (bool sync)
{
    syncMode = sync;
    syncButton.setToggleState (sync, juce::dontSendNotification);
    modeSwitch.state = sync;
    modeSwitch.repaint();

    auto& s = timeKnob->slider;
    if (sync)
    {
        const int n = juce::jmax (divisionBox.getNumItems(), 1);
        // Division ids are evenly spaced, so the millisecond skew is removed; a step of 1 keeps
        // the knob on whole ids.
        s.setSkewFactor (1.0);
        s.setRange (1.0, (double) n, 1.0);
        timeKnob->formatter = [this] (double v) { return divisionText (v); };
        timeKnob->updateValueLabel();
        s.setValue (divisionBox.getSelectedId(), juce::dontSendNotification);
        timeKnob->updateValueLabel();
        applySyncedTime();
    }
    else
    {
        setMillisecondKnob();
        timeKnob->updateValueLabel();
        // Leaving sync writes nothing to the processor: the knob takes over the time the echo
        // already has. A synced 250 ms stays 250 ms until the knob is turned.
        s.setValue (processor.delayMs.load(), juce::dontSendNotification);
        timeKnob->updateValueLabel();
    }
    timeKnob->repaint();
}

void MiniDelayControls::refreshFromProcessor()
{
    const auto ms = processor.delayMs.load();
    // In sync mode the slider holds a division id, so a millisecond value must not be put on it.
    if (! syncMode && std::isfinite (ms))
        timeKnob->slider.setValue (juce::jlimit (20.0, 2000.0, (double) ms), juce::dontSendNotification);
    timeKnob->updateValueLabel();

    const auto fb = processor.feedback.load();
    if (std::isfinite (fb))
        feedbackKnob->slider.setValue (juce::jlimit (0.0, 0.95, (double) fb), juce::dontSendNotification);
    feedbackKnob->updateValueLabel();
}

void MiniDelayControls::freezeClicked()
{
    // The glide value is stored before hold, so that a thread which sees the new hold state also
    // finds the glide that belongs to it. Switching off sets a glide only if hold was really on.
    const bool on = infButton.getToggleState();
    if (on)
        processor.feedbackGlide.store (0.05f);
    else if (processor.hold.load())
        processor.feedbackGlide.store (2.2f);
    processor.hold.store (on);
}

void MiniDelayControls::timerCallback()
{
    if (processor.enabled.load() != onButton.getToggleState())
        onButton.setToggleState (processor.enabled.load(), juce::dontSendNotification);
    if (processor.hold.load() != infButton.getToggleState())
        infButton.setToggleState (processor.hold.load(), juce::dontSendNotification);

    // A new tempo retimes a synced echo.
    if (syncMode && effectiveBpm() != lastSyncedBpm)
        applySyncedTime();
}

//==============================================================================
juce::String MiniDelayControls::millisecondText (double ms)
{
    // 1500 shows as "1.50 s"; below a second the fraction is cut off, so 999.6 shows as "999 ms".
    if (ms >= 1000.0)
        return juce::String (ms / 1000.0, 2) + " s";
    return juce::String ((int) ms) + " ms";
}

juce::String MiniDelayControls::divisionText (double value) const
{
    const int n = divisionBox.getNumItems();
    // Turns an id back into an item index, so 7 reads item 6. With an empty box the index is 0 and
    // n is 0, which gives an empty text.
    const int index = (int) juce::jlimit (0.0, (double) (juce::jmax (n, 1) - 1), value - 1.0);
    if (index >= n)
        return {};
    return divisionBox.getItemText (index);
}

//==============================================================================
void MiniDelayControls::resized()
{
    const int W = getWidth(), H = getHeight();
    const int w = juce::jmax (W - 6, 0), h = juce::jmax (H - 6, 0);

    const int r = juce::jmin (h, 20);
    // The 9 is three gaps of 3 px: left edge, middle and right edge. A width of 140 gives ON (140
    // - 9) / 2 = 65 px and INF the remaining 134 - 65 - 3 = 66 px.
    const int a = juce::jmin (w, (juce::jmax (W, 6) - 9) / 2);
    onButton.setBounds (3, 3, a, r);
    const int gap = juce::jmin (w - a, 3);
    infButton.setBounds (3 + a + gap, 3, juce::jmax (0, w - a - gap), r);

    // Neither control takes any space: the switch and the TIME knob stand in for them. They stay
    // as children because they still hold the sync state and the chosen division.
    syncButton.setBounds ({});
    divisionBox.setBounds ({});

    int y = 3 + r;
    int left = h - r;
    const int gap1 = juce::jmin (3, juce::jmax (left, 0));
    y += gap1;
    left -= gap1;
    const int switchH = juce::jmax (0, juce::jmin (32, left));
    // At a width of 70 the inner width w is exactly 64, so the switch does not jump in size where
    // the two cases meet.
    const int switchW = W < 70 ? 64 : juce::jmin (w, 80);
    modeSwitch.setBounds (3 + (w - switchW) / 2, y, switchW, switchH);
    y += switchH;
    left -= switchH;
    const int gap2 = juce::jmin (3, juce::jmax (left, 0));
    y += gap2;
    left -= gap2;

    const int knobH = juce::jmax (0, juce::jmin (left, 75));
    // The knobs copy the columns of ON and INF, so those bounds must be set first. At a height of
    // 140, 76 px are left here and the knobs take their full 75.
    timeKnob->setBounds (onButton.getX(), y, onButton.getWidth(), knobH);
    feedbackKnob->setBounds (infButton.getX(), y, infButton.getWidth(), knobH);
}

//==============================================================================
void MiniDelayControls::ModeSwitch::mouseDown (const juce::MouseEvent&)
{
    state = ! state;
    if (onChange)
        onChange (state);
    repaint();
}

void MiniDelayControls::ModeSwitch::paint (juce::Graphics& g)
{
    vxm::drawModeSwitch (g, state, (float) getWidth(), (float) getHeight());
}
