/*
 * Builds one deck's controls and carries what the user does to the audio player or to the panel's
 * owner. The constructor creates and styles the controls group by group, then adds them as
 * children, sets the tooltips and starts the refresh timer. Most actions leave through optional
 * callbacks; play, stop and dropped files fall back on the player when none is set. A chosen file
 * is loaded asynchronously, and only its completion changes the title and the waveform. Radio mode
 * borrows that same title and display, so the file's name is kept aside to be put back.
 */
#include "panels/deck/PlayerPanel.h"

#include "look/Contrast.h"
#include "look/HalvaneLookAndFeel.h"

#include "look/ThemePalette.h"
#include "platform/DialogService.h"

#include <cmath>
#include <optional>

namespace
{
// About 30 refreshes a second.
constexpr int refreshPeriodMs = 33;
constexpr int deferredLookDelayMs = 50;
constexpr juce::uint32 transparent = 0x00000000;

// The same seven endings as in isPlayableAudioPath; a format added to one list only would be
// offered in the dialog but refused as a drop, or the other way round.
const char* const audioFilePatterns = "*.wav;*.aif;*.aiff;*.mp3;*.flac;*.ogg;*.m4a";

// An empty optional leaves that colour as it is. Zero could not serve as the "leave it" mark,
// because it is the transparent colour that the caption buttons really use.
void setColours (juce::TextButton& b, std::optional<juce::uint32> body, std::optional<juce::uint32> bodyOn,
                 std::optional<juce::uint32> textOff, std::optional<juce::uint32> textOn)
{
    if (body)
        b.setColour (juce::TextButton::buttonColourId, juce::Colour (*body));
    if (bodyOn)
        b.setColour (juce::TextButton::buttonOnColourId, juce::Colour (*bodyOn));
    if (textOff)
        b.setColour (juce::TextButton::textColourOffId, juce::Colour (*textOff));
    if (textOn)
        b.setColour (juce::TextButton::textColourOnId, juce::Colour (*textOn));
}

// T: clicking toggles; D: acts on the press.
void setFlags (juce::Button& b, bool toggles, bool onPress)
{
    // With both flags on, the toggle flips on the press and the click handler runs after that, so
    // it reads the new state.
    b.setClickingTogglesState (toggles);
    b.setTriggeredOnMouseDown (onPress);
}

void setLabel (juce::Label& l, juce::Font font, juce::uint32 colour, juce::Justification justification,
               const char* componentId = nullptr)
{
    l.setFont (font);
    l.setColour (juce::Label::textColourId, juce::Colour (colour));
    l.setJustificationType (justification);
    if (componentId != nullptr)
        l.setComponentID (componentId);
}

using vxm::look::percentText;

std::unique_ptr<KnobComponent> makeDotsKnob (double minimum, double maximum, double defaultValue,
                                             const juce::String& title = {})
{
    auto knob = std::make_unique<KnobComponent> (title, minimum, maximum, defaultValue, juce::String());
    knob->applyDotsStyle (juce::Colour (transparent));
    return knob;
}
} // namespace

//==============================================================================
void PlayerPanel::RightClickTextButton::mouseDown (const juce::MouseEvent& e)
{
    // The callback hears every press, whichever mouse button made it, and has to look at the
    // event's modifiers itself. Only a press without the right button goes on to the base class,
    // which would treat a right press like any other.
    if (onRightClick)
        onRightClick (e);
    if (! e.mods.isRightButtonDown())
        juce::TextButton::mouseDown (e);
}

// The toggle state is on for as long as the button is held instead of flipping with each click. It
// is set silently and before the callback, so onPressChange carries the news and a handler that
// reads the button finds it already lit.
void PlayerPanel::PhaseActionButton::mouseDown (const juce::MouseEvent& e)
{
    juce::TextButton::mouseDown (e);
    setToggleState (true, juce::dontSendNotification);
    repaint();
    if (onPressChange)
        onPressChange (true);
}

// The counterpart of mouseDown. The release arrives here even when the pointer was dragged off the
// button, so whatever the press started gets its end.
void PlayerPanel::PhaseActionButton::mouseUp (const juce::MouseEvent& e)
{
    juce::TextButton::mouseUp (e);
    setToggleState (false, juce::dontSendNotification);
    repaint();
    if (onPressChange)
        onPressChange (false);
}

// Works as PhaseActionButton does: lit while held, with true reported on the press and false on
// the release.
void PlayerPanel::ThrowButton::mouseDown (const juce::MouseEvent& e)
{
    juce::TextButton::mouseDown (e);
    setToggleState (true, juce::dontSendNotification);
    repaint();
    if (onPressChange)
        onPressChange (true);
}

void PlayerPanel::ThrowButton::mouseUp (const juce::MouseEvent& e)
{
    juce::TextButton::mouseUp (e);
    setToggleState (false, juce::dontSendNotification);
    repaint();
    if (onPressChange)
        onPressChange (false);
}

//==============================================================================
PlayerPanel::PlayerPanel (AudioFilePlayer& playerToUse, const juce::String& name, DelayProcessor& delayToUse,
                          ReverbProcessor& reverbToUse, TapeStopEffect& tapeStopToUse,
                          SpinRewindEffect& spinRewindToUse, FilterSweepEffect& filterSweepToUse)
    : player (playerToUse), deckName (name), delay (delayToUse), reverb (reverbToUse), tapeStop (tapeStopToUse),
      spinRewind (spinRewindToUse), filterSweep (filterSweepToUse)
{
    setName (name);

    // The display is lent the thumbnail and where the transport stands, never the player.
    waveform = std::make_unique<WaveformDisplay> (
        player.thumbnail,
        WaveformDisplay::Playhead { [this] { return player.getCurrentPosition(); },
                                    [this] { return player.isPlaying(); } });
    // Seeking goes straight to the player, whereas the swipe goes out to the owner. The callbacks
    // are tested when the swipe happens, not now, so the owner may assign them after construction.
    waveform->onSeek = [this] (double seconds) { player.setPosition (seconds); };
    waveform->onSwipeBack = [this] { if (onRewindStart) onRewindStart(); };
    waveform->onSwipeBackEnd = [this] { if (onRewindStop) onRewindStop(); };

    // The set-up calls must come before the child list and setTooltips below: they create the
    // knobs, and until then the pointers to them are null.
    setUpTransportButtons();
    // The same test as in prefixed, which reads deckName itself and so already works in the set-up
    // call above, before this flag is set.
    isDeck1 = deckName.contains ("1");
    setUpSendButtons();
    setUpFilterAndPhaser();
    setUpPads();
    setUpLevels();
    setUpPitch();
    wireControls();
    showDelayInForce();

    // Children in their stacking order: later ones lie above earlier ones.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             waveform.get(), &titleLabel,
             &loadButton, &clearButton, &playButton, &restartButton, &cueButton, &micOnButton, &micSettingsButton,
             &lineSettingsButton, &micMuteButton,
             &delaySendButton, &reverbSendButton, delaySendKnob.get(), intensityKnob.get(), &intensityTitleButton,
             &killButton, &infiniteButton, &dubButton, &throwButton, &secondDubButton, reverbSendKnob.get(),
             padVolumeKnob.get(), padDelaySendKnob.get(), &padDelaySendButton, &padVolumeTitleButton,
             &nextButton, &rewindButton,
             &filterLowPassButton, &filterHighPassButton, &filterMorphButton, &filterStepButton, &filterOnButton,
             &echoLowButton, &echoMidButton, &echoHighButton,
             &phaserButton, &phaserHoldButton, phaserRateKnob.get(), filterCutoffKnob.get(),
             filterResonanceKnob.get(), &resonanceSlider, &resonanceLowButton, &resonanceMedButton,
             &resonanceHighButton,
             &sirenSlot1Button, &sirenSlot2Button, &sirenSlot3Button, &sirenSlot4Button })
    {
        if (c == &filterMorphButton)
            addChildComponent (c);   // never shown: LP and HP are the locks the performer sees
        else
            addAndMakeVisible (c);
    }
    clearButton.setVisible (false);   // shown while a file is loaded outside radio mode

    // The pads are added between the two lists, so the labels, sliders and meter that follow lie
    // above them wherever they overlap.
    for (auto& pad : padButtons)
        addAndMakeVisible (pad);

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &cutoffLabel, &resonanceLabel, &volumeSlider, trimKnob.get(), &trimTitleLabel, &trimValueLabel,
             &resonanceTitleLabel, &resonanceValueLabel, &volumeTitleLabel, &volumeValueLabel, &levelMeter,
             &remainingTimeLabel, &totalTimeLabel,
             &pitchSlider, &pitchValueLabel, &pitchTitleLabel, &pitchUpButton, &pitchDownButton })
        addAndMakeVisible (c);
    // The loop has just made both labels visible, but with empty bounds nothing of them is drawn
    // until a layout gives them an area.
    volumeTitleLabel.setBounds ({});
    volumeValueLabel.setBounds ({});

    setTooltips();

    // The delayed call cannot be cancelled and may come after the panel is gone; the safe pointer
    // is null by then and the call does nothing.
    juce::Component::SafePointer<PlayerPanel> safe (this);
    juce::Timer::callAfterDelay (deferredLookDelayMs, [safe]
    {
        if (safe != nullptr)
            safe->applyDeferredLook();
    });

    startTimer (refreshPeriodMs);
}

PlayerPanel::~PlayerPanel()
{
    // The buttons are members and outlive this body, so they must let go of the panel as their
    // listener before it is torn down. Each addMouseListener call in the set-up methods needs its
    // match here.
    stopTimer();
    rewindButton.removeMouseListener (this);
    for (auto* b : { &sirenSlot1Button, &sirenSlot2Button, &sirenSlot3Button, &sirenSlot4Button })
        b->removeMouseListener (this);
}

juce::String PlayerPanel::prefixed (const char* suffix) const
{
    // A deck named "Deck 1" turns "restart" into "d1_restart". Any name without a 1 in it counts
    // as deck 2.
    return (deckName.contains ("1") ? "d1_" : "d2_") + juce::String (suffix);
}

//==============================================================================
void PlayerPanel::setUpTransportButtons()
{
    const auto text = vxm::look::palette.text;

    setFlags (loadButton, false, true);
    setColours (loadButton, {}, {}, text, {});
    loadButton.onClick = [this] { loadClicked(); };

    setFlags (clearButton, false, true);
    setColours (clearButton, {}, {}, text, {});
    clearButton.onClick = [this] { clearClicked(); };

    // A toggle that acts on the press: by the time playClicked runs, the button already shows the
    // state the user asked for.
    setFlags (playButton, true, true);
    playButton.onClick = [this] { playClicked(); };

    setFlags (restartButton, false, true);
    restartButton.getProperties().set ("midiParam", prefixed ("restart"));
    restartButton.onClick = [this] { restartClicked(); };

    setFlags (cueButton, true, true);
    cueButton.getProperties().set ("midiParam", prefixed ("cue"));
    // Hands on the state after the flip, so true means the cue was just switched on.
    cueButton.onClick = [this]
    {
        if (onCueChanged)
            onCueChanged (cueButton.getToggleState());
    };

    setFlags (micOnButton, true, true);
    micOnButton.setComponentID ("mic_on");
    setFlags (micSettingsButton, true, true);
    setFlags (lineSettingsButton, true, true);
    setFlags (micMuteButton, true, true);
    micMuteButton.setComponentID ("mic_mute");

    setFlags (nextButton, false, true);
    nextButton.getProperties().set ("midiParam", prefixed ("next"));
    nextButton.onClick = [this]
    {
        if (onNext)
            onNext();
    };

    // REWIND has no click: its press and release reach the panel's mouse handlers.
    setFlags (rewindButton, false, true);
    rewindButton.addMouseListener (this, false);
}

void PlayerPanel::setUpSendButtons()
{
    const auto& p = vxm::look::palette;

    // Unlike the transport buttons, the sends switch on the release, so a press can still be
    // abandoned by moving off the button before letting go.
    setFlags (delaySendButton, true, false);
    delaySendButton.setComponentID (prefixed ("delay_on"));
    setColours (delaySendButton, 0xff2c2c2c, 0xfff2ecdc, p.text, 0xff0a0a0a);

    setFlags (reverbSendButton, true, false);
    reverbSendButton.setComponentID (prefixed ("reverb_on"));
    setColours (reverbSendButton, 0xff143a1e, p.green, p.green, 0xff0a140a);

    delaySendKnob = makeDotsKnob (0.0, 1.0, 1.0);
    delaySendKnob->formatter = percentText;
    // The range goes on to 1.15 while the sends stop at 1, so its midpoint is 0.575 and not the
    // default of 0.5. Code that treats every knob as 0 to 1 would never reach the top.
    intensityKnob = makeDotsKnob (0.0, 1.15, 0.5);
    intensityKnob->formatter = percentText;
    // Written without prefixed, so the panels of both decks carry the same name here, unlike
    // restart or cue. The kill and echo band buttons below do the same.
    intensityKnob->getProperties().set ("midiParam", "delay_feedback");
    reverbSendKnob = makeDotsKnob (0.0, 1.0, 1.0);
    reverbSendKnob->formatter = percentText;
    for (auto* k : { delaySendKnob.get(), intensityKnob.get(), reverbSendKnob.get() })
    {
        k->updateValueLabel();
        k->setDimmed (false);
    }

    // A button used purely as a caption: it neither toggles nor takes the mouse, so clicks pass
    // through to whatever lies beneath it.
    intensityTitleButton.setButtonText ("FEEDBACK");
    intensityTitleButton.setClickingTogglesState (false);
    intensityTitleButton.setInterceptsMouseClicks (false, false);
    intensityTitleButton.setComponentID ("knobTitleCream");
    setColours (intensityTitleButton, transparent, transparent, p.text, {});
    // It sits in the send box; its colour follows the theme in use.
    intensityTitleButton.getProperties().set (HalvaneLookAndFeel::captionFieldProperty, (juce::int64) sectionBoxFill);
    intensityTitleButton.getProperties().set (HalvaneLookAndFeel::captionDimmedProperty, false);

    setFlags (killButton, true, true);
    killButton.getProperties().set ("midiParam", "xover_kill_mh");
    setColours (killButton, 0xff0f0b05, 0xff802020, p.text, p.text);

    setFlags (infiniteButton, true, true);
    infiniteButton.setComponentID ("delay_hold");
    setColours (infiniteButton, 0xff0f0b05, 0xff006060, p.text, 0xff00ffff);

    dubButton.setButtonText ("DUB IT");
    setFlags (dubButton, true, true);
    dubButton.setComponentID (prefixed ("dub"));

    throwButton.setButtonText ("THROW");
    throwButton.setComponentID (prefixed ("throw"));

    setFlags (secondDubButton, true, true);

    setFlags (padDelaySendButton, true, false);
    setColours (padDelaySendButton, 0xff2c2c2c, 0xfff2ecdc, p.text, 0xff0a0a0a);
    // Pad echo starts switched on, at the knob's default of 0.5 below. Set silently, so no handler
    // takes this for a click.
    padDelaySendButton.setToggleState (true, juce::dontSendNotification);

    padVolumeTitleButton.setClickingTogglesState (false);
    padVolumeTitleButton.setInterceptsMouseClicks (false, false);
    padVolumeTitleButton.setComponentID ("knobTitleCream");
    setColours (padVolumeTitleButton, transparent, transparent, p.text, {});

    padVolumeKnob = makeDotsKnob (0.0, 1.0, 0.8);
    padVolumeKnob->formatter = percentText;
    padVolumeKnob->setComponentID ("sample_vol");
    padDelaySendKnob = makeDotsKnob (0.0, 1.0, 0.5);
    padDelaySendKnob->formatter = percentText;
    padDelaySendKnob->setComponentID ("sample_delay");
    for (auto* k : { padVolumeKnob.get(), padDelaySendKnob.get() })
        k->updateValueLabel();

    echoLowButton.getProperties().set ("midiParam", "delay_band_low");
    echoMidButton.getProperties().set ("midiParam", "delay_band_mid");
    echoHighButton.getProperties().set ("midiParam", "delay_band_top");
    for (auto* b : { &echoLowButton, &echoMidButton, &echoHighButton })
        setFlags (*b, true, true);
    // Low starts off and is faded to show it, while mid and high start on. The states are set
    // silently, so whatever follows these buttons has to start from the same three values.
    echoLowButton.setAlpha (0.3f);
    echoMidButton.setToggleState (true, juce::dontSendNotification);
    echoHighButton.setToggleState (true, juce::dontSendNotification);
}

void PlayerPanel::setUpFilterAndPhaser()
{
    const auto& p = vxm::look::palette;

    for (auto* b : { &filterLowPassButton, &filterHighPassButton, &filterMorphButton })
    {
        setFlags (*b, true, true);
        setColours (*b, 0xff0f0b05, p.accent, p.accent, 0xff000000);
    }
    filterLowPassButton.getProperties().set ("midiParam", prefixed ("filter_lp"));
    filterHighPassButton.getProperties().set ("midiParam", prefixed ("filter_hp"));
    // Morph is the starting mode, with neither LP nor HP locked. It goes with the cutoff knob's
    // default of 0, the open centre between the two filters.
    filterMorphButton.setToggleState (true, juce::dontSendNotification);

    setFlags (filterStepButton, true, false);
    setColours (filterStepButton, {}, {}, 0xff6ed080, 0xff0a140a);
    setFlags (filterOnButton, true, false);
    setColours (filterOnButton, 0xff0f0b05, 0xffffffff, 0xffaaaaaa, 0xff0a0a0a);

    // JUCE applies a radio group among the children of one parent, so both decks can use 55
    // without switching each other's buttons off. A click on the lit button leaves it lit, so a
    // choice once made stays made.
    for (auto* b : { &resonanceLowButton, &resonanceMedButton, &resonanceHighButton })
    {
        b->setClickingTogglesState (true);
        b->setRadioGroupId (55);
    }

    setFlags (phaserButton, true, false);
    phaserHoldButton.setButtonText ("PHASE");
    phaserHoldButton.setComponentID (prefixed ("phase"));

    phaserRateKnob = makeDotsKnob (0.1, 3.0, 0.5);
    // One decimal: the default reads "0.5 Hz".
    phaserRateKnob->formatter = [] (double v) { return juce::String (v, 1) + " Hz"; };
    phaserRateKnob->setComponentID (prefixed ("phaser_rate"));
    phaserRateKnob->updateValueLabel();
    phaserRateKnob->setDimmed (false);

    filterCutoffKnob = makeDotsKnob (-1.0, 1.0, 0.0);
    filterCutoffKnob->slider.setValue (0.0, juce::dontSendNotification);

    filterResonanceKnob = makeDotsKnob (0.1, 10.0, 0.707, "Q");
    filterResonanceKnob->formatter = [] (double v) { return juce::String (v, 2); };
    // Puts Q = 1.5 at the middle of the knob's travel, where an even scale would have 5.05. The
    // low values, where small changes matter more, get half the turn.
    filterResonanceKnob->slider.setSkewFactorFromMidPoint (1.5);
    filterResonanceKnob->slider.setDoubleClickReturnValue (true, 0.707);
    filterResonanceKnob->updateValueLabel();

    resonanceSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    resonanceSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The same range and default as the resonance knob, with an interval of 0, meaning no steps.
    // It has no skew, so equal positions on the two do not mean equal values.
    resonanceSlider.setRange (0.1, 10.0, 0.0);
    resonanceSlider.setValue (0.707, juce::dontSendNotification);

    const juce::String slotCaptions[] = { "S1", "S2", "S3", "S4" };
    // Counts from 0 for the captions and from 1 for the ids: the first button reads "S1" and is
    // "siren_slot1". The ids have no deck prefix, so they are alike on both panels.
    int slot = 0;
    for (auto* b : { &sirenSlot1Button, &sirenSlot2Button, &sirenSlot3Button, &sirenSlot4Button })
    {
        b->setButtonText (slotCaptions[slot]);
        b->setClickingTogglesState (false);
        b->setComponentID ("siren_slot" + juce::String (slot + 1));
        setColours (*b, {}, {}, p.text, {});
        // Press and release reach the panel's mouse handlers.
        b->addMouseListener (this, false);
        ++slot;
    }
}

void PlayerPanel::setUpPads()
{
    const juce::String tooltip = juce::String ("Sample pad: click to trigger the sample. ")
                                 + "Ctrl+click and drag to set the pad volume. "
                                 + "Right-click to load, clear or set volume.";
    for (int i = 0; i < (int) padButtons.size(); ++i)
    {
        auto& pad = padButtons[(size_t) i];
        // The pad hands this index back in each callback, counted from 0, while its component id
        // counts from 1: pad 0 is "sample_1".
        pad.padIndex = i;
        pad.setComponentID ("sample_" + juce::String (i + 1));
        pad.setTooltip (tooltip);
        pad.onPadClicked = [this] (int index) { if (onPadPlay) onPadPlay (index); };
        pad.onLoadRequested = [this] (int index) { if (onPadLoadRequest) onPadLoadRequest (index); };
        pad.onClearRequested = [this] (int index)
        {
            // The owner hears first, then the caption is reset here without waiting for
            // refreshSamplePadButtons. This happens even when no owner callback is set.
            if (onPadClear)
                onPadClear (index);
            if (index >= 0 && index < (int) padButtons.size())
            {
                padButtons[(size_t) index].sampleName = "---";
                padButtons[(size_t) index].repaint();
            }
        };
        pad.onPadVolumeChanged = [this] (int index, float volume)
        {
            // The gain goes straight into the sample player, with no callback to the owner. The
            // player may not be set yet, in which case the change is dropped; otherwise the value
            // is held to 0 to 1, so a pad can be turned down but not boosted.
            if (samplePlayer != nullptr && index >= 0 && index < SamplePlayer::numPads)
                samplePlayer->pads[(size_t) index].gain.store (juce::jlimit (0.0f, 1.0f, volume));
        };
        pad.onFileDropped = [this] (int index, juce::File file)
        {
            if (onPadFileDropped)
                onPadFileDropped (index, file);
        };
        pad.onDragActivity = [this]
        {
            lastDragMs = millisecondClock();
            repaint();
        };
    }
}

void PlayerPanel::setUpLevels()
{
    const auto& p = vxm::look::palette;
    const auto centred = juce::Justification::centred;
    const auto left = juce::Justification::centredLeft;
    const auto right = juce::Justification::centredRight;

    setLabel (titleLabel, juce::Font (16.0f, juce::Font::bold), p.text, centred);
    setLabel (trimTitleLabel, juce::Font (10.0f, juce::Font::bold), p.text, right);
    // On the panel: the theme's text where the colour taken now would vanish in another theme.
    trimTitleLabel.getProperties().set (HalvaneLookAndFeel::onPanelProperty, true);
    setLabel (trimValueLabel, juce::Font (10.0f), 0xfff2ecdc, left, "valueLabel");
    // Thin 9 px letters on the level box (the theme's bg) never cover a whole
    // pixel: the dim grey is lifted until the letters read, and a theme
    // switched to later falls back to its text where it would vanish.
    setLabel (volumeTitleLabel, juce::Font (9.0f),
              vxm::look::liftedOn (juce::Colour (p.textdim), juce::Colour (p.bg), vxm::look::bodyContrast,
                                   vxm::look::liftTowards (juce::Colour (p.bg))).getARGB(),
              centred);
    // Marks the label as lying on the panel, as for the trim title above, so that its colour is
    // looked at again when the theme changes.
    volumeTitleLabel.getProperties().set (HalvaneLookAndFeel::onPanelProperty, true);
    setLabel (volumeValueLabel, juce::Font (9.0f), 0xfff2ecdc, centred, "valueLabel");
    volumeValueLabel.setText (" 0.0 dB", juce::dontSendNotification);
    setLabel (remainingTimeLabel, juce::Font (18.0f, juce::Font::bold), 0xfff2ecdc, right);
    setLabel (totalTimeLabel, juce::Font (11.0f), p.textdim, left);
    setLabel (resonanceTitleLabel, juce::Font (10.0f, juce::Font::bold), 0xffe6decb, centred);
    setLabel (resonanceValueLabel, juce::Font (10.0f), 0xfff2ecdc, centred, "valueLabel");
    setLabel (cutoffLabel, juce::Font (10.0f), 0xfff2ecdc, centred);
    // What lies under them, for their faded look: the filter box, and the cutoff's read-out well.
    resonanceTitleLabel.getProperties().set (HalvaneLookAndFeel::captionFieldProperty, (juce::int64) sectionBoxFill);
    cutoffLabel.getProperties().set (HalvaneLookAndFeel::captionFieldProperty, (juce::int64) vxm::look::valueFieldColour);
    setLabel (resonanceLabel, juce::Font (9.0f), p.text, centred);

    volumeSlider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    volumeSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The slider holds a level from 0 to 1, not decibels. It starts at the top, which is unity,
    // and this is why the value label above begins at 0.0 dB.
    volumeSlider.setRange (0.0, 1.0, 0.001);
    volumeSlider.setValue (1.0, juce::dontSendNotification);
    volumeSlider.setDoubleClickReturnValue (true, 1.0);
    volumeSlider.setComponentID ("dots");
    volumeSlider.setColour (juce::Slider::thumbColourId, juce::Colour (p.knobRing));

    // This one does count in decibels, evenly about 0, so the resting position in the middle
    // changes nothing.
    trimKnob = makeDotsKnob (-12.0, 12.0, 0.0);
    trimKnob->slider.setComponentID ("noring");
    trimKnob->slider.setDoubleClickReturnValue (true, 0.0);
    trimKnob->updateValueLabel();
}

void PlayerPanel::setUpPitch()
{
    const auto& p = vxm::look::palette;

    setLabel (pitchTitleLabel, juce::Font ("Helvetica Neue", 9.0f, juce::Font::bold), p.textdim,
              juce::Justification::centred);
    setLabel (pitchValueLabel, juce::Font (9.0f), 0xfff2ecdc, juce::Justification::centred, "valueLabel");

    pitchSlider.setSliderStyle (juce::Slider::LinearVertical);
    pitchSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // In percent, in steps of 0.1, which gives 361 positions with 0 exactly in the middle.
    pitchSlider.setRange (-18.0, 18.0, 0.1);
    pitchSlider.setValue (0.0, juce::dontSendNotification);
    pitchSlider.setDoubleClickReturnValue (true, 0.0);
    pitchSlider.getProperties().set ("midiParam", prefixed ("pitch"));

    for (auto* b : { &pitchUpButton, &pitchDownButton })
    {
        // No toggling, and the click comes on the press, so a nudge is felt at once instead of on
        // the release.
        setFlags (*b, false, true);
        setColours (*b, {}, {}, p.text, {});
    }
}

void PlayerPanel::setTooltips()
{
    // The rows for the knobs reach through their pointers, so this may run only after the set-up
    // methods. They name the inner slider because that is the component under the mouse, and a
    // tooltip is looked up from there.
    const std::pair<juce::SettableTooltipClient*, const char*> tips[] = {
        { &loadButton, "Load an audio file into this deck." },
        { &clearButton, "Clear the deck and unload the current track." },
        { &playButton, "Play / pause this deck." },
        { &restartButton, "Restart: jump back to the start of the track." },
        { &cueButton, "Cue: jump to the cue point. Hold to preview, release to return." },
        { &nextButton, "Load the next track from the playlist into this deck." },
        { &rewindButton, "Rewind: spin the track backwards, vinyl style. Hold to rewind." },
        { &micOnButton, "Microphone on/off." },
        { &micSettingsButton, "Microphone / External Input settings" },
        { &lineSettingsButton, "Line / stereo input settings" },
        { &micMuteButton, "Mute microphone (music continues playing)" },
        { &delaySendButton, "Send this deck to the delay (echo) unit." },
        { &reverbSendButton, "Send this deck to the reverb (spring) unit." },
        { &echoLowButton, "Echo passes the LOW band. Switch off to keep bass out of the delay." },
        { &echoMidButton, "Echo passes the MID band." },
        { &echoHighButton, "Echo passes the HIGH band." },
        { &killButton, "KILL: drop the MID + HIGH crossover bands, leaving only bass." },
        { &infiniteButton, "Infinite repeat - freeze the current delay loop into an endless cycle" },
        { &dubButton, "DUB: send on > wait one phrase > M+H kill > INF freeze. Press again to release." },
        { &throwButton, "Hold for spring reverb wash. Release to let tail decay." },
        { &secondDubButton, "DUB gesture: kill mids/highs + freeze main delay (infinite repeat)" },
        { &padDelaySendButton, "Toggle sample -> delay send on/off" },
        { &filterLowPassButton,
          "Lock the filter to LOW-PASS: open fully clockwise, turning counter-clockwise cuts the highs." },
        { &filterHighPassButton,
          "Lock the filter to HIGH-PASS: open fully counter-clockwise, turning clockwise cuts the lows." },
        { &filterMorphButton, "Morph mode: the knob sweeps from low-pass (counter-clockwise) through open (centre) "
                              "to high-pass (clockwise). LP or HP locks it to one filter." },
        { &filterStepButton, "Stepped filter mode (Tolvar style) - quantises filter to discrete steps" },
        { &filterOnButton, "Toggle filter on/off (bypass)" },
        { &resonanceLowButton, "Filter resonance preset: LOW (gentle, broad)." },
        { &resonanceMedButton, "Filter resonance preset: MEDIUM." },
        { &resonanceHighButton, "Filter resonance preset: HIGH (sharp, resonant peak)." },
        { &phaserButton, "Enable the phaser on this deck." },
        { &phaserHoldButton, "Hold to sweep the phaser; release to return." },
        { &sirenSlot1Button, "Siren preset S1 - hold to play, right-click to configure" },
        { &sirenSlot2Button, "Siren preset S2 - hold to play, right-click to configure" },
        { &sirenSlot3Button, "Siren preset S3 - hold to play, right-click to configure" },
        { &sirenSlot4Button, "Siren preset S4 - hold to play, right-click to configure" },
        { &pitchUpButton, "Pitch nudge +0.5%" },
        { &pitchDownButton, "Pitch nudge -0.5%" },
        { &pitchSlider, "Pitch / tempo: shift playback up to +/-18 percent." },
        { &volumeSlider, "Deck volume: 0 dB (unity) to -inf. No boost. Use TRIM for gain. Double-click to reset." },
        { &resonanceSlider, "Filter resonance (Q): 0.1 = flat, 0.707 = Butterworth, 10 = very resonant." },
        { &trimKnob->slider, "Trim: -12 to +12 dB. Double-click to reset to 0 dB." },
        { &delaySendKnob->slider, "Delay send level for this deck." },
        { &reverbSendKnob->slider, "Reverb send level for this deck." },
        { &intensityKnob->slider, "Delay control - sets TIME or FEEDBACK depending on the label above it." },
        { &phaserRateKnob->slider, "Phaser sweep amount." },
        { &padDelaySendKnob->slider, "Sample-pad delay send level." },
        { &padVolumeKnob->slider, "Sample-pad volume." },
        { &filterResonanceKnob->slider,
          "Filter resonance (Q): 0.1 = flat, 0.707 = Butterworth, 10 = very resonant. Double-click to reset." },
    };
    for (const auto& [client, text] : tips)
        client->setTooltip (text);
    // Last on purpose: whatever it sets for the filter controls replaces the general text from the
    // table.
    updateFilterTooltips();
}

void PlayerPanel::applyDeferredLook()
{
    const auto& p = vxm::look::palette;
    filterCutoffKnob->setDimmed (false);
    filterResonanceKnob->setDimmed (false);
    fadeFilterLabels (false);
    phaserRateKnob->setDimmed (false);

    // Read now and not at construction, so a send switched in the first 50 ms, for instance by
    // restored settings, already counts for the captions and knobs.
    const bool delayOn = delaySendButton.getToggleState();
    intensityTitleButton.setColour (juce::TextButton::textColourOffId, juce::Colour (delayOn ? p.text : p.textdim));
    intensityTitleButton.getProperties().set (HalvaneLookAndFeel::captionDimmedProperty, ! delayOn);
    intensityTitleButton.repaint();
    delaySendKnob->setDimmed (delayOn);
    intensityKnob->setDimmed (delayOn);
    reverbSendKnob->setDimmed (reverbSendButton.getToggleState());
}

//==============================================================================
// Transport

void PlayerPanel::playClicked()
{
    // The click has already flipped the button, so "on" here means that play was just asked for. A
    // callback replaces the call to the player and does not add to it: an owner that sets onPlay
    // or onStop has to move the transport itself.
    if (playButton.getToggleState())
    {
        if (onPlay)
            onPlay();
        else
            player.play();
    }
    else
    {
        if (onStop)
            onStop();
        else
            player.pause();
    }
}

void PlayerPanel::restartClicked()
{
    // On the radio this button stands for the previous station, which only the owner can choose.
    // The return keeps a live stream from being sent back to 0, even when no callback is set.
    if (radioMode)
    {
        if (onRestart)
            onRestart();
        return;
    }
    player.setPosition (0.0);
}

void PlayerPanel::clearClicked()
{
    player.unload();
    loadedName.clear();
    // Silent, because a notified change would run playClicked and so send a stop or pause for a
    // track that has just been unloaded.
    playButton.setToggleState (false, juce::dontSendNotification);
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (vxm::look::palette.text));
    waveform->repaint();
}

void PlayerPanel::loadClicked()
{
    vxm::platform::FileChooserService::Request request;
    request.kind = vxm::platform::FileChooserService::Kind::deckTrack;
    request.title = "Open Audio File";
    request.patterns = audioFilePatterns;

    // The user may leave the dialog open for as long as they like, and the panel can be gone when
    // the answer comes.
    juce::Component::SafePointer<PlayerPanel> safe (this);
    // The new dialog replaces the last one, which goes when its handle does.
    fileChooser = vxm::platform::FileChooserService::browseFor (request,
        [safe] (const juce::Array<juce::File>& chosen)
        {
            // A cancelled dialog answers with an empty list.
            if (safe == nullptr || chosen.isEmpty())
                return;
            const auto file = chosen.getFirst();
            if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
                return;
            // Asked when the file has been chosen, not when the dialog opened: the deck may have
            // started or stopped in between.
            if (! safe->player.isPlaying())
                safe->loadFile (file);
            else
                safe->askBeforeLoading (file);
        });
}

void PlayerPanel::askBeforeLoading (const juce::File& file)
{
    juce::Component::SafePointer<PlayerPanel> safe (this);
    using Dialogs = vxm::platform::DialogService;
    // The call does not wait for the user. The file is captured by value because the caller's
    // reference will be gone when the answer arrives, and the panel is checked again for the same
    // reason. Result 1 is the "Load" button.
    Dialogs::current().show (Dialogs::okCancel (juce::MessageBoxIconType::QuestionIcon, "Load New Track?",
                                                "The deck is currently playing. Load the new track anyway?",
                                                "Load", "Cancel"),
                             [safe, file] (int result)
                             {
                                 if (result == 1 && safe != nullptr)
                                     safe->loadFile (file);
                             });
}

void PlayerPanel::decideLoad (const juce::File& file)
{
    // An owner that sets the callback takes over the whole decision, including whether to
    // interrupt a playing deck. Without one, an idle deck loads at once and a playing deck asks
    // first.
    if (onLoadFileRequest)
        onLoadFileRequest (file);
    else if (! player.isPlaying())
        loadFile (file);
    else
        askBeforeLoading (file);
}

//==============================================================================
// Loading and radio view

void PlayerPanel::loadFile (const juce::File& file)
{
    juce::Component::SafePointer<PlayerPanel> safe (this);
    // The player drops the completions of loads that a newer one superseded.
    player.loadFileAsync (file, [safe, file] (bool ok)
    {
        // A failed load leaves the title and the waveform as they were, and the owner is not told.
        if (! ok || safe == nullptr)
            return;
        // The panel is brought up to date before the owner hears of the file, so a handler that
        // reads the panel finds the new name.
        safe->setLoadedFileName (file);
        if (safe->onFileLoaded)
            safe->onFileLoaded (file);
    });
}

void PlayerPanel::setLoadedFileName (const juce::File& file)
{
    // Kept apart from the label because radio mode writes the station over the title; setRadioMode
    // puts this name back when the radio is switched off.
    loadedName = file.getFileName();
    titleLabel.setText (loadedName, juce::dontSendNotification);
    waveform->analyzeFile (file, player.formatManager);
}

void PlayerPanel::setRadioMode (bool on, const juce::String& name, const juce::String& webPage,
                                const juce::String& marquee)
{
    // The web page and the marquee are remembered because setStreamTitle, which is given only a
    // title, sends them to the display again.
    radioMode = on;
    stationName = name;
    stationWebPage = webPage;
    marqueeText = marquee;

    // The same two buttons step through stations on the radio and handle the track otherwise, so
    // their tooltips change with the mode. The off texts repeat those in setTooltips and should be
    // changed together with them.
    restartButton.setTooltip (on ? "Previous radio station" : "Restart: jump back to the start of the track.");
    nextButton.setTooltip (on ? "Next radio station" : "Load the next track from the playlist into this deck.");

    if (on)
        titleLabel.setText (name.isNotEmpty() ? name : juce::String ("Radio"), juce::dontSendNotification);
    else
        titleLabel.setText (loadedName.isNotEmpty() ? loadedName : juce::String ("No file loaded"),
                            juce::dontSendNotification);

    if (waveform != nullptr)
    {
        // In radio mode a press on the display is the panel's: it opens the station's page.
        waveform->setInterceptsMouseClicks (! on, ! on);
        waveform->radioMode = on;
        // The display starts with the station's name as its title, until setStreamTitle brings
        // that of the programme. Switching off empties it.
        waveform->radioTitle = on ? name : juce::String();
        waveform->supportUrl = webPage;
        waveform->marqueeText = marquee;
        // An empty name keeps the station the display last named.
        if (name.isNotEmpty())
            waveform->supportName = name;
        waveform->repaint();
    }
    repaint();
}

void PlayerPanel::setStreamTitle (const juce::String& title)
{
    // Remembered in either mode, but shown only on the radio, so a title that arrives late cannot
    // write over a file's display. The title label keeps the station's name; only the waveform
    // shows this text.
    streamTitle = title;
    if (waveform != nullptr && radioMode)
    {
        waveform->radioMode = true;
        waveform->radioTitle = title;
        waveform->supportUrl = stationWebPage;
        waveform->marqueeText = marqueeText;
        waveform->repaint();
    }
    repaint();
}

juce::Component* PlayerPanel::getComponentForMidiParam (const juce::String& suffix)
{
    // The names here are bare suffixes such as "vol", so the caller has to take off the "d1_" or
    // "d2_" first. The table holds this panel's own components and is therefore built on each
    // call.
    const std::pair<const char*, juce::Component*> table[] = {
        { "vol", &volumeSlider },
        { "trim", trimKnob.get() },
        { "playstop", &playButton },
        { "filter", filterCutoffKnob.get() },
        { "filter_q", filterResonanceKnob.get() },
        { "delay_send", delaySendKnob.get() },
        { "reverb_send", reverbSendKnob.get() },
        { "rewind", &rewindButton },
        { "phaser", &phaserButton },
        { "filter_on", &filterOnButton },
        { "filter_step", &filterStepButton },
        { "send_delay", &delaySendButton },
        { "send_reverb", &reverbSendButton },
    };
    for (const auto& [name, component] : table)
        if (suffix == name)
            return component;
    // An unknown suffix gives null, which the caller must test for.
    return nullptr;
}

juce::String PlayerPanel::formatTime (double seconds)
{
    // Catches NaN and both infinities as well as negative times, all of which read as 00:00.0.
    if (! std::isfinite (seconds) || seconds < 0.0)
        seconds = 0.0;
    // Beyond any track the player holds; keeps the cast defined.
    seconds = juce::jmin (seconds, 1.0e8);
    const int s = (int) seconds;
    // Cut off, not rounded: 125.67 s gives s = 125 and 6 tenths, so "02:05.6". Minutes do not roll
    // over into hours; 3725 s reads "62:05.0".
    const int tenths = (int) ((seconds - s) * 10.0);
    return juce::String::formatted ("%02d:%02d.%01d", s / 60, s % 60, tenths);
}

void PlayerPanel::refreshSamplePadButtons()
{
    if (samplePlayer == nullptr)
        return;
    // Runs over the player's pad count but also indexes the buttons with it, so the panel needs at
    // least as many buttons as the player has pads.
    for (int k = 0; k < SamplePlayer::numPads; ++k)
    {
        const auto& pad = samplePlayer->pads[(size_t) k];
        auto& button = padButtons[(size_t) k];
        // The name is used only once the pad reports itself loaded, so a name left in an empty pad
        // does not show.
        button.sampleName = pad.loaded.load() ? pad.name : juce::String ("---");
        button.padVolume = pad.gain.load();
        button.repaint();
    }
}

//==============================================================================
// Drops on the deck body

bool PlayerPanel::isPlayableAudioPath (const juce::String& path)
{
    static const juce::StringArray extensions { ".wav", ".aif", ".aiff", ".mp3", ".flac", ".ogg", ".m4a" };
    // Lower-cased first, so "Track.MP3" passes. Only the ending of the path is looked at; the file
    // is not opened, so one with the right ending may still fail to load.
    const auto lower = path.toLowerCase();
    for (const auto& ext : extensions)
        if (lower.endsWith (ext))
            return true;
    return false;
}

bool PlayerPanel::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One playable file is enough to accept the whole drag, so whoever handles the drop may also
    // be given files of other kinds and has to pick.
    for (const auto& f : files)
        if (isPlayableAudioPath (f))
            return true;
    return false;
}
