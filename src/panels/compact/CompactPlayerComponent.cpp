/*
 * Runs the small player: lays out its controls and turns presses into calls on the engine, the
 * deck panel or the owner's callbacks. tick goes the other way and copies the engine's state into
 * the buttons, texts, meter and siren trace, so a change made elsewhere shows here too. The two
 * parts that fold out are governed by sectionShown and playlistShown; the height reported to the
 * owner and the layout in resized both follow from these flags. The EQ list built by
 * refreshEqPresets is shared by the arrows and the preset menu, which refer to entries by
 * position.
 */
#include "panels/compact/CompactPlayerComponent.h"

#include "panels/compact/CompactBackground.h"
#include "panels/deck/PlayerPanel.h"
#include "dsp/EQBandTable.h"
#include "panels/effects/EQPanel.h"
#include "panels/playlist/PlaylistPanel.h"
#include "persistence/PresetFolder.h"
#include "platform/FileChooserService.h"
#include "platform/FolderReveal.h"

#include "look/PanelDrawing.h"
#include "look/ThemePalette.h"

namespace
{
// Heights in pixels. resized mixes these with fixed offsets that fit them, so they change
// together: the playlist's 240 is the 232 given to the panel with 4 above and 4 below.
constexpr int baseHeight = 278, sectionHeight = 117, playlistHeight = 240;
constexpr const char* bandNames[] = { "SUB", "BASS", "MID", "HI" };
constexpr const char* padPatterns = "*.wav;*.aiff;*.aif;*.mp3;*.flac;*.ogg";


void setColours (juce::TextButton& b, juce::Colour button, juce::Colour on, juce::Colour textOff, juce::Colour textOn)
{
    b.setColour (juce::TextButton::buttonColourId, button);
    b.setColour (juce::TextButton::buttonOnColourId, on);
    b.setColour (juce::TextButton::textColourOffId, textOff);
    b.setColour (juce::TextButton::textColourOnId, textOn);
}
} // namespace

void CompactPlayerComponent::SamplePadButton::mouseDown (const juce::MouseEvent& e)
{
    // Ctrl+click stands in for the right button on a one-button mouse.
    if (e.mods.isRightButtonDown() || e.mods.isCtrlDown())
    {
        if (onRightClick)
            onRightClick (padIndex);
        // The base class is not told of this press. It would put the button in its down state,
        // from which a release counts as a click and triggers the pad.
        return;
    }
    juce::TextButton::mouseDown (e);
}

// deck1 may be null; the DUB, throw and phase buttons then have nothing to act on. The timer
// starts last, when the buttons that tick updates all exist.
CompactPlayerComponent::CompactPlayerComponent (AudioEngine& e, PlayerPanel* deck1)
    : engine (e), deckPanel (deck1)
{
    // An opaque component promises to paint its whole area, which is why the background colour is
    // kept at full alpha.
    setOpaque (true);
    const auto green = vxm::look::colourOf (vxm::look::palette.green);

    expandButton.setComponentID ("header");
    expandButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffffffff));
    expandButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff000000));
    expandButton.setTooltip ("Expand to Full Control");
    expandButton.onClick = [this] { if (onExpand) onExpand(); };
    addAndMakeVisible (expandButton);

    setColours (alwaysOnTopButton, juce::Colour (0xff141414), green, juce::Colour (0xff888888), juce::Colour (0xff000000));
    alwaysOnTopButton.setClickingTogglesState (true);
    // Only a first guess; showWindowOnTop replaces it with the real state once the player is
    // inside a desktop window.
    alwaysOnTopButton.setToggleState (true, juce::dontSendNotification);
    alwaysOnTopButton.setTooltip ("Keep the player window always on top");
    alwaysOnTopButton.onClick = [this]
    {
        // Taken before the owner's handler runs, because that handler could delete the player.
        juce::Component::SafePointer<CompactPlayerComponent> safe (this);
        if (onAlwaysOnTop)
            onAlwaysOnTop (alwaysOnTopButton.getToggleState());
        // Whatever the owner did, the button shows what the window is.
        if (safe != nullptr)
            showWindowOnTop();
    };
    addAndMakeVisible (alwaysOnTopButton);

    minimiseButton.glyph = 4;
    minimiseButton.glyphColour = juce::Colour (0xff9a9389);
    minimiseButton.setTooltip ("Minimize");
    minimiseButton.onClick = [this] { if (onMinimise) onMinimise(); };
    addAndMakeVisible (minimiseButton);

    // The colour is shared by the whole process and is read again for each player built, ahead of
    // its first paint.
    vxm::compact::loadCompactBackground();

    radioButton.setComponentID ("header");
    setColours (radioButton, green, green, green, juce::Colour (0xff000000));
    radioButton.setTooltip ("Pick a radio station");
    radioButton.onClick = [this] { showRadioMenu(); };
    addAndMakeVisible (radioButton);

    setColours (playlistButton, juce::Colour (0xff1a3a1a), juce::Colour (0xffffffff), juce::Colour (0xffffffff),
                juce::Colour (0xff000000));
    playlistButton.setClickingTogglesState (true);
    playlistButton.setTooltip ("Show / hide playlist");
    playlistButton.onClick = [this]
    {
        // The button has already flipped itself here, so the request is worked out from
        // playlistShown and not from the toggle state.
        if (onPlaylistToggle)
            onPlaylistToggle (! playlistShown);
        // Whatever the owner did, the button shows where the playlist is.
        playlistButton.setToggleState (playlistShown, juce::dontSendNotification);
    };
    addAndMakeVisible (playlistButton);

    previousButton.glyph = 0;
    previousButton.glyphColour = juce::Colour (0xffaaaaaa);
    previousButton.setTooltip ("Previous / restart");
    previousButton.onClick = [this] { if (onPrevious) onPrevious(); };
    playButton.glyph = 1;
    playButton.glyphColour = green;
    playButton.setTooltip ("Play / pause");
    playButton.onClick = [this] { playPausePressed(); };
    nextButton.glyph = 3;
    nextButton.glyphColour = juce::Colour (0xffaaaaaa);
    nextButton.setTooltip ("Next track");
    nextButton.onClick = [this] { if (onNext) onNext(); };
    for (auto* b : { &previousButton, &playButton, &nextButton })
        addAndMakeVisible (b);

    rewindButton.setTooltip ("Hold for vinyl rewind");
    // onHold reports both edges of the press, so the owner gets a start and an end where a click
    // would give only one event.
    rewindButton.onHold = [this] (bool down)
    {
        if (down && onRewindStart)
            onRewindStart();
        else if (! down && onRewindEnd)
            onRewindEnd();
    };
    addAndMakeVisible (rewindButton);

    dubButton.setClickingTogglesState (true);
    // The click fires on the press, not on the release, so the time the button is held does not
    // delay the effect.
    dubButton.setTriggeredOnMouseDown (true);
    dubButton.setTooltip ("DUB: kill mids/highs and freeze the delay. Press again to release.");
    dubButton.onClick = [this]
    {
        const bool on = dubButton.getToggleState();
        if (deckPanel == nullptr)
            return;
        // The deck's button is set without a notification and its callback is called directly
        // below; with a notification its own click handler could act a second time.
        deckPanel->dubButton.setToggleState (on, juce::dontSendNotification);
        deckPanel->dubButton.repaint();
        deckPanel->setIntensityKnobMode (on);
        if (deckPanel->onDub)
            deckPanel->onDub (on);
    };
    addAndMakeVisible (dubButton);

    throwButton.onHold = [this] (bool pressed)
    {
        if (deckPanel == nullptr)
            return;
        // Runs on press and on release, so the deck's button follows the hold and both show the
        // same state.
        deckPanel->throwButton.setToggleState (pressed, juce::dontSendNotification);
        deckPanel->throwButton.repaint();
        if (deckPanel->onThrow)
            deckPanel->onThrow (pressed);
    };
    addAndMakeVisible (throwButton);

    phaseButton.onHold = [this] (bool pressed)
    {
        if (deckPanel == nullptr)
            return;
        deckPanel->phaserHoldButton.setToggleState (pressed, juce::dontSendNotification);
        deckPanel->phaserHoldButton.repaint();
        // Goes through the deck button's own press handler, so that a hold here and a hold there
        // take one path.
        if (deckPanel->phaserHoldButton.onPressChange)
            deckPanel->phaserHoldButton.onPressChange (pressed);
    };
    addAndMakeVisible (phaseButton);

    sirenButton.setComponentID ("dubSiren");
    sirenButton.onHold = [this] (bool pressed)
    {
        // The gate is closed on both edges. For a release that is the whole action; for a press it
        // means that trigger starts from a closed gate.
        engine.siren.gate.store (false);
        if (pressed)
            engine.siren.trigger();
    };
    addAndMakeVisible (sirenButton);

    sirenMenuButton.glyph = 5;
    sirenMenuButton.glyphColour = juce::Colour (0xffcf4418);
    sirenMenuButton.setTooltip ("Siren presets & settings");
    sirenMenuButton.onClick = [this] { if (onSirenMenu) onSirenMenu(); };
    addAndMakeVisible (sirenMenuButton);

    eqPreviousArrow.onClick = [this] { stepEqPreset (-1); };
    eqNextArrow.onClick = [this] { stepEqPreset (1); };
    addAndMakeVisible (eqPreviousArrow);
    addAndMakeVisible (eqNextArrow);

    refreshEqPresets();

    eqButton.setComponentID ("cp_eq_on");
    setColours (eqButton, juce::Colour (0xff0e1a0e), green, green, juce::Colour (0xff000000));
    eqButton.setClickingTogglesState (true);
    eqButton.setToggleState (engine.eq.enabled.load(), juce::dontSendNotification);
    eqButton.setTooltip ("Enable / disable the EQ");
    eqButton.onClick = [this]
    {
        // The click has already flipped the toggle, so its state is the one wanted.
        engine.eq.enabled.store (eqButton.getToggleState());
        if (onEqChanged)
            onEqChanged();
        repaint();
    };
    addAndMakeVisible (eqButton);

    killLinkSwitch.setClickingTogglesState (true);
    killLinkSwitch.setTooltip ("Link crossover kills in pairs: SUB+BASS and MID+HI");
    // Added hidden, like the kill and pad buttons below; updateSectionVisibility shows them
    // together with the section.
    addChildComponent (killLinkSwitch);

    setColours (sectionButton, juce::Colour (0xff1a1a1a), juce::Colour (0xffbfbfbf), juce::Colour (0xffaaaaaa),
                juce::Colour (0xff1a1a1a));
    sectionButton.onClick = [this] { toggleSection(); };
    addAndMakeVisible (sectionButton);

    for (int i = 0; i < 4; ++i)
    {
        // The array owns the button. The index i is the band number for killPressed and for the
        // engine's bandKill alike, so the order of bandNames has to match the crossover's.
        auto* b = killButtons.add (new juce::TextButton (juce::String ("KILL ") + bandNames[i]));
        b->setName (bandNames[i]);
        b->setComponentID ("xover_kill_" + juce::String (i));
        b->setClickingTogglesState (true);
        b->onClick = [this, i] { killPressed (i); };
        addChildComponent (b);
    }
    for (int i = 0; i < 8; ++i)
    {
        auto* b = padButtons.add (new SamplePadButton());
        // Pads 0 to 7 are lettered A to H; the file chooser's title uses the same rule.
        b->setButtonText (juce::String::charToString ((juce::juce_wchar) ('A' + i)));
        b->padIndex = i;
        b->setComponentID ("preset_screen");
        b->setColour (juce::TextButton::textColourOffId, juce::Colour (0xff3cb43c));
        b->setColour (juce::TextButton::textColourOnId, green);
        b->setTooltip ("Sample pad: click to trigger the sample. Right-click or Ctrl+click to load, clear or set volume.");
        // Neither the Tab key nor a click may give a pad the keyboard focus, which stays with
        // whatever had it before.
        b->setWantsKeyboardFocus (false);
        b->setMouseClickGrabsKeyboardFocus (false);
        b->onClick = [this, i] { padPressed (i); };
        b->onRightClick = [this] (int pad) { handlePadRightClick (pad); };
        addChildComponent (b);
    }

    startTimer (tickMs);
}

CompactPlayerComponent::~CompactPlayerComponent()
{
    // Stopped first, so that no tick can find the player half taken down.
    stopTimer();
    // The colour picker belongs to its call-out box and can outlive the player, so it must forget
    // this listener. The pointer is null when the picker has already gone.
    if (auto* selector = colourSelector.getComponent())
        selector->removeChangeListener (this);
    // The panel is only borrowed and goes back with its own header and row height. This also runs
    // onHeightChanged, so the owner's handler has to cope with a player that is being destroyed.
    if (playlistPanel != nullptr)
        setPlaylistPanel (nullptr);
}

void CompactPlayerComponent::setLogo (const juce::Image& image, juce::Rectangle<int> emblem, juce::Rectangle<int> wordmark)
{
    logoImage = image;
    logoEmblem = emblem;
    logoWordmark = wordmark;
    repaint();
}

//==============================================================================
int CompactPlayerComponent::heightFor (bool section, bool playlist) noexcept
{
    // Gives 278 for the plain player, 395 with the section, 518 with the playlist and 635 with
    // both.
    return baseHeight + (section ? sectionHeight : 0) + (playlist ? playlistHeight : 0);
}

int CompactPlayerComponent::heightRule() const noexcept { return heightFor (sectionShown, playlistShown); }

void CompactPlayerComponent::toggleSection()
{
    sectionShown = ! sectionShown;
    sectionButton.setToggleState (sectionShown, juce::dontSendNotification);
    updateSectionVisibility();
    if (onHeightChanged)
        onHeightChanged (heightRule());
    // Called by hand because JUCE does so only when the size really changes, and the owner may
    // have kept the size or set no handler.
    resized();
    repaint();
}

// Brings the buttons and the section's children in line with the two flags. Unlike toggleSection,
// it changes neither flag and does not report a height to the owner.
void CompactPlayerComponent::applySectionToggles()
{
    sectionButton.setToggleState (sectionShown, juce::dontSendNotification);
    playlistButton.setToggleState (playlistShown, juce::dontSendNotification);
    updateSectionVisibility();
}

void CompactPlayerComponent::showWindowOnTop()
{
    auto* window = getTopLevelComponent();
    // Off the desktop the top component is just the outermost parent and has no window state to
    // show, so the button keeps what it has.
    if (window != nullptr && window->isOnDesktop())
        alwaysOnTopButton.setToggleState (window->isAlwaysOnTop(), juce::dontSendNotification);
}

void CompactPlayerComponent::updateSectionVisibility()
{
    for (auto* b : killButtons)
        b->setVisible (sectionShown);
    for (auto* b : padButtons)
        b->setVisible (sectionShown);
    killLinkSwitch.setVisible (sectionShown);
    // The EQ row lies above the part that folds, so it stays visible whatever the section does.
    eqPreviousArrow.setVisible (true);
    eqNextArrow.setVisible (true);
    eqButton.setVisible (true);
    eqButton.setToggleState (engine.eq.enabled.load(), juce::dontSendNotification);
}

// Borrows a panel, or gives the present one back when passed null. The old panel is restored
// before the new one is measured; passing the panel already held just applies the embedded look
// again.
void CompactPlayerComponent::setPlaylistPanel (PlaylistPanel* panel)
{
    if (playlistPanel != nullptr && playlistPanel != panel)
    {
        playlistPanel->setEmbeddedInCompactPlayer (false);
        // The playlist gets back the header and rows it had before it came.
        playlistPanel->table.setHeaderHeight (savedHeaderHeight);
        playlistPanel->table.getHeader().setVisible (true);
        playlistPanel->table.setRowHeight (savedRowHeight);
        removeChildComponent (playlistPanel);
        // The embedded flag has changed but the bounds may not have, in which case JUCE would not
        // lay the panel out again by itself.
        playlistPanel->resized();
        playlistPanel->repaint();
    }
    // Measured only for a panel that is just arriving. One already embedded has a header of 0 and
    // rows of 22, and saving those would lose its real values.
    if (panel != nullptr && panel != playlistPanel)
    {
        savedHeaderHeight = panel->table.getHeaderHeight();
        savedRowHeight = panel->table.getRowHeight();
    }
    playlistPanel = panel;
    if (panel != nullptr)
    {
        panel->setEmbeddedInCompactPlayer (true);
        panel->table.getHeader().setVisible (false);
        panel->table.setHeaderHeight (0);
        panel->table.setRowHeight (22);
        addAndMakeVisible (panel);
        panel->resized();
        panel->repaint();
    }
    // Derived from the panel, so the flag, the button and the reported height cannot disagree.
    playlistShown = playlistPanel != nullptr;
    playlistButton.setToggleState (playlistShown, juce::dontSendNotification);
    if (onHeightChanged)
        onHeightChanged (heightRule());
    resized();
    repaint();
}

//==============================================================================
void CompactPlayerComponent::resized()
{
    // Each cut takes its piece from what the cut before left over, so the order of the calls is
    // the order on screen. The section and the playlist are placed below by fixed offsets instead.
    const int W = getWidth(), H = getHeight();
    auto area = getLocalBounds();

    auto header = area.removeFromTop (32);
    // The strip keeps 237 of its 243 pixels after the margins. Three buttons and two gaps take 180
    // from the right, and 57 stay free at its left.
    auto strip = header.removeFromRight (243).reduced (3, 4);
    minimiseButton.setBounds (strip.removeFromRight (22));
    strip.removeFromRight (6);
    alwaysOnTopButton.setBounds (strip.removeFromRight (28).reduced (0, 3));
    strip.removeFromRight (6);
    expandButton.setBounds (strip.removeFromRight (118).reduced (0, 3));

    auto body = area.reduced (10, 6);

    auto screenRow = body.removeFromTop (84);
    screenRow.removeFromRight (4);
    // The row is 84 high and starts at y 38. Moved down by 5 and cut by 8 at the foot, the meter
    // runs from 43 to 119.
    meterArea = screenRow.removeFromRight (22).translated (0, 5).withTrimmedBottom (8);
    screenRow.removeFromRight (8);
    screenArea = screenRow;

    body.removeFromTop (8);
    auto row = body.removeFromTop (32);
    // Centres a control 26 high in its slot, then takes slot and gap off the row's left, so the
    // calls below run from left to right.
    const auto place = [&row] (juce::Component& c, int slot, int gap)
    {
        const auto s = row.removeFromLeft (slot);
        c.setBounds (juce::Rectangle<int> (slot, 26).withCentre (s.getCentre()).withY (row.getY() + (row.getHeight() - 26) / 2));
        row.removeFromLeft (gap);
    };
    place (radioButton, 48, 4);
    place (playlistButton, 38, 4);
    place (previousButton, 28, 3);
    place (playButton, 44, 3);
    place (nextButton, 28, 4);
    place (rewindButton, 62, 6);
    // The slots and gaps above use 272 pixels; the siren trace gets the rest of the row.
    traceArea = row.withSizeKeepingCentre (row.getWidth(), juce::jmin (26, row.getHeight()));

    body.removeFromTop (4);
    auto vol = body.removeFromTop (18);
    volumeLabelArea = vol.removeFromLeft (54);
    vol.removeFromLeft (6);
    // The visible bar is 10 high, from a row of 18 less 4 above and below.
    volumeBarArea = vol.reduced (0, 4);

    body.removeFromTop (4);
    auto gestures = body.removeFromTop (24);
    // Four equal buttons share the width left after three gaps of 7, hence the 21.
    const int q = (body.getWidth() - 21) / 4;
    dubButton.setBounds (gestures.removeFromLeft (q));
    gestures.removeFromLeft (7);
    phaseButton.setBounds (gestures.removeFromLeft (q));
    gestures.removeFromLeft (7);
    throwButton.setBounds (gestures.removeFromLeft (q));
    gestures.removeFromLeft (7);
    sirenButton.setBounds (gestures.removeFromLeft (q));

    body.removeFromTop (4);
    auto eqRow = body.removeFromTop (22).withTrimmedRight (10);
    eqButton.setBounds (eqRow.removeFromLeft (40).reduced (0, 1));
    eqRow.removeFromLeft (6);
    // The arrows are cut from the right, the outer one first, and the preset box takes the middle
    // that remains.
    eqNextArrow.setBounds (eqRow.removeFromRight (24).reduced (0, 1));
    eqRow.removeFromRight (2);
    eqPreviousArrow.setBounds (eqRow.removeFromRight (24).reduced (0, 1));
    eqRow.removeFromRight (6);
    presetBoxArea = eqRow;

    body.removeFromTop (6);
    auto bottom = body.removeFromTop (30);
    sirenMenuButton.setBounds (bottom.removeFromRight (24).reduced (0, 5));
    bottom.removeFromRight (5);
    {
        // A full row of 30 gives 0.55 * 26 = 14.3, limited to 12. The button is then as wide as
        // its text in that font plus 24, but leaves at least 12 of the row free.
        const float fh = juce::jlimit (9.0f, 12.0f, 0.55f * (float) (bottom.getHeight() - 4));
        const juce::Font font (juce::Font::getDefaultSansSerifFontName(), fh, juce::Font::bold);
        const int bw = juce::jmin (font.getStringWidth (sectionButton.getButtonText()) + 24, bottom.getWidth() - 12);
        sectionButton.setBounds (bottom.getX() + (bottom.getWidth() - bw) / 2, bottom.getY() + 2, juce::jmax (bw, 0),
                                 juce::jmax (bottom.getHeight() - 4, 0));
    }

    sectionTop = baseHeight;
    if (sectionShown)
    {
        // The 38 is two margins of 10 and three gaps of 6. A width of 420 gives k = 95, and the
        // buttons start at 10, 111, 212 and 313.
        const int k = (W - 38) / 4;
        // The last button is also held inside the right margin, and in a very narrow player its
        // width becomes 0 and not negative.
        for (int i = 0; i < 4; ++i)
            killButtons[i]->setBounds (10 + i * (k + 6), 292, i == 3 ? juce::jmin (k, juce::jmax (W - 10 - (10 + 3 * (k + 6)), 0)) : k, 24);
        // The switch takes the right 62 of a block 120 wide centred in the player, which leaves 58
        // free before it.
        killLinkSwitch.setBounds ((W - 120) / 2 + 58, 324, 62, 18);
        // The 48 is two margins of 10 and seven gaps of 4, so a width of 420 gives pads 46 wide.
        const int p = (W - 48) / 8;
        for (int i = 0; i < 8; ++i)
            padButtons[i]->setBounds (10 + i * (p + 4), 363, i == 7 ? juce::jmin (p, juce::jmax (W - 10 - (10 + 7 * (p + 4)), 0)) : p, 26);
        playlistTop = baseHeight + sectionHeight;
    }
    else
    {
        playlistTop = baseHeight;
    }

    if (playlistShown && playlistPanel != nullptr)
        playlistPanel->setBounds (4, playlistTop + 4, W - 8, 232);
    juce::ignoreUnused (H);
}

//==============================================================================
bool CompactPlayerComponent::deckPlaying() const noexcept { return engine.deck1Player.isPlaying(); }

// With vinylStopMode on, a press during play starts the engine's tape stop in place of an
// immediate pause. A press on a stopped deck starts play in either mode.
void CompactPlayerComponent::playPausePressed()
{
    auto& player = engine.deck1Player;
    if (! player.isPlaying())
        player.play();
    else if (engine.vinylStopMode.load())
        engine.startTapeStop (0);
    else
        player.pause();
}

juce::PopupMenu CompactPlayerComponent::buildRadioMenu() const
{
    // No station has the number -1, so nothing is ticked when the radio is off or the owner set no
    // playingStation.
    const int playing = engine.radioMode.load() && playingStation ? playingStation() : -1;
    juce::PopupMenu menu;
    // Ids start at 1 because JUCE reports 0 for a menu that was dismissed; radioMenuChosen takes
    // the 1 off again.
    for (int i = 0; i < 3; ++i)
        menu.addItem (i + 1, stationNames[i], true, playing == i);
    menu.addSeparator();
    menu.addItem (9, "Stop Radio", engine.radioMode.load(), false);
    return menu;
}

void CompactPlayerComponent::showRadioMenu()
{
    // The menu answers later, when the player may be gone; the safe pointer is then null. The
    // other menus and the file chooser are guarded the same way.
    juce::Component::SafePointer<CompactPlayerComponent> safe (this);
    buildRadioMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&radioButton), [safe] (int id)
    {
        if (safe != nullptr)
            safe->radioMenuChosen (id);
    });
}

void CompactPlayerComponent::radioMenuChosen (int id)
{
    // A dismissed menu's 0 passes neither test, so it does nothing.
    if (id >= 1 && id <= 3)
    {
        if (onRadioStation)
            onRadioStation (id - 1);
    }
    else if (id == 9 && onRadioStop)
    {
        onRadioStop();
    }
}

void CompactPlayerComponent::killPressed (int band)
{
    if (band < 0 || band >= 4)
        return;
    // The click has already toggled this button. A linked partner's button is not set here; tick
    // copies its state from bandKill.
    const bool on = killButtons[band]->getToggleState();
    engine.crossover.bandKill[(size_t) band].store (on);
    if (killLinkSwitch.getToggleState())
    {
        // SUB pairs with BASS and MID with HI, so band 2 also sets band 3. The partner takes the
        // pressed band's state, even if its own was different.
        static constexpr int partner[] = { 1, 0, 3, 2 };
        engine.crossover.bandKill[(size_t) partner[band]].store (on);
    }
}

void CompactPlayerComponent::padPressed (int pad)
{
    if (pad < 0 || pad >= SamplePlayer::numPads)
        return;
    // A click on an empty pad does nothing; loading is reached by the right button.
    if (engine.samplePlayer.pads[(size_t) pad].loaded.load())
        engine.samplePlayer.startPad (pad);
}

// Expects a pad number already in range, as handlePadRightClick makes sure of.
juce::PopupMenu CompactPlayerComponent::buildPadMenu (int pad) const
{
    const auto& p = engine.samplePlayer.pads[(size_t) pad];
    const float gain = p.gain.load();
    juce::PopupMenu menu;
    menu.addItem (1, "Load Sample...");
    menu.addItem (2, "Clear Pad");
    menu.addSeparator();
    menu.addItem (3, "Show in Folder", p.path.isNotEmpty());
    juce::PopupMenu volume;
    // Ids 10 to 13 mean 25, 50, 75 and 100 percent; padMenuChosen turns them back into a gain with
    // the same (id - 9) * 0.25.
    for (int id = 10; id <= 13; ++id)
    {
        const float level = (float) (id - 9) * 0.25f;
        const juce::String text = juce::String ((id - 9) * 25) + "%";
        // A gain within 0.05 of a step counts as that step: 0.72 marks 75%, while 0.6 marks none.
        volume.addItem (id, std::abs (gain - level) <= 0.05f ? text + " (*)" : text);
    }
    menu.addSubMenu ("Volume: " + juce::String ((int) (gain * 100.0f)) + "%", volume);
    return menu;
}

void CompactPlayerComponent::handlePadRightClick (int pad)
{
    if (pad < 0 || pad >= SamplePlayer::numPads)
        return;
    const auto& p = engine.samplePlayer.pads[(size_t) pad];
    // An empty pad has nothing to clear or show, so the right click goes straight to the file
    // chooser.
    if (! p.loaded.load())
    {
        loadSampleForPad (pad);
        return;
    }
    // Copied before the menu opens, so that "Show in Folder" leads to the sample the menu was
    // opened for, even if the pad gets another one meanwhile.
    const auto path = p.path;
    juce::Component::SafePointer<CompactPlayerComponent> safe (this);
    buildPadMenu (pad).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (padButtons[pad]).withMinimumWidth (160),
                                      [safe, pad, path] (int id)
                                      {
                                          if (safe != nullptr)
                                              safe->padMenuChosen (pad, id, path);
                                      });
}

void CompactPlayerComponent::padMenuChosen (int pad, int id, const juce::String& path)
{
    if (pad < 0 || pad >= SamplePlayer::numPads)
        return;
    auto& p = engine.samplePlayer.pads[(size_t) pad];
    switch (id)
    {
        case 1: loadSampleForPad (pad); break;
        case 2:
            // The bank's own clear lets a sounding pad fade out.
            engine.samplePlayer.clearPad (pad);
            if (onPadsChanged)
                onPadsChanged();
            break;
        case 3:
            if (path.isNotEmpty())
                vxm::platform::revealFolder (juce::File (path).getParentDirectory());
            break;
        case 10: case 11: case 12: case 13:
            p.setGain (juce::jlimit (0.0f, 1.0f, (float) (id - 9) * 0.25f));
            break;
        default: break;
    }
}

void CompactPlayerComponent::loadSampleForPad (int pad)
{
    if (pad < 0 || pad >= SamplePlayer::numPads)
        return;
    vxm::platform::FileChooserService::Request request;
    request.kind = vxm::platform::FileChooserService::Kind::padSample;
    request.title = "Load Sample for Pad " + juce::String::charToString ((juce::juce_wchar) ('A' + pad));
    request.patterns = padPatterns;
    juce::Component::SafePointer<CompactPlayerComponent> safe (this);
    // A new chooser replaces (and so closes) the one still open.
    padFileChooser.reset();
    padFileChooser = vxm::platform::FileChooserService::browseFor (request, [safe, pad] (const juce::Array<juce::File>& files)
    {
        // A cancelled chooser gives an empty list and leaves the pad as it was.
        if (safe != nullptr && ! files.isEmpty())
            safe->loadPadFile (pad, files.getFirst());
    });
}

void CompactPlayerComponent::loadPadFile (int pad, const juce::File& file)
{
    // The file may have been moved or deleted since it was picked.
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return;
    // The owner hears of a change only when the bank accepted the file.
    if (engine.samplePlayer.loadFile (pad, file) && onPadsChanged)
        onPadsChanged();
}

//==============================================================================
void CompactPlayerComponent::refreshEqPresets()
{
    // The order is fixed: parametric, graphic, then the user's files. Factory entries so keep
    // their positions when user files come and go. The first value of an entry, 0, 1 or 2, tells
    // applyEqPreset where its settings come from.
    eqPresets.clear();
    for (int i = 0; i < EQPanel::numParametricPresets; ++i)
        eqPresets.push_back ({ 0, i, {}, juce::String (EQPanel::parametricFactoryPresets[i].name).toUpperCase() });
    for (int i = 0; i < EQPanel::numGraphicPresets; ++i)
    {
        // A table row without a name still gets an entry, with an empty text, so entries and rows
        // stay one to one.
        const char* name = EQPanel::graphicFactoryPresets[i].name;
        eqPresets.push_back ({ 1, i, {}, name != nullptr ? juce::String (name).toUpperCase() : juce::String() });
    }
    for (const auto& f : vxm::listPresetFiles (EQPanel::presetExtension))
        eqPresets.push_back ({ 2, -1, f, f.getFileNameWithoutExtension().toUpperCase() });
}

void CompactPlayerComponent::stepEqPreset (int delta)
{
    if (eqPresets.empty())
        refreshEqPresets();
    if (eqPresets.empty())
        return;
    const int n = (int) eqPresets.size();
    // Wraps round at both ends: with 12 presets, a step back from 0 gives 11 and a step on from 11
    // gives 0.
    int i = eqPresetIndex + delta;
    if (i < 0)
        i = n - 1;
    if (i >= n)
        i = 0;
    eqPresetIndex = i;
    applyEqPreset (eqPresets[(size_t) i]);
    repaint (presetBoxArea);
}

// Writes one entry into the live EQ and switches it on. Returns false, with the EQ untouched, when
// a table index is out of range or the user's file gives no "EQPreset" XML; these tests come
// before the first write in each branch.
bool CompactPlayerComponent::applyEqPreset (const EqPresetEntry& entry)
{
    auto& eq = engine.eq;
    if (entry.kind == 1)
    {
        if (entry.index < 0 || entry.index >= EQPanel::numGraphicPresets)
            return false;
        eq.graphicMode = true;
        const auto& row = EQPanel::graphicFactoryPresets[entry.index];
        for (int b = 0; b < EQProcessor::numGraphic; ++b)
        {
            eq.graphicGains[(size_t) b] = clampEqGainDb (row.gains[(size_t) b]);
            eq.makeGraphicCoefficients (b);
        }
    }
    else if (entry.kind == 0)
    {
        if (entry.index < 0 || entry.index >= EQPanel::numParametricPresets)
            return false;
        eq.graphicMode = false;
        const auto& row = EQPanel::parametricFactoryPresets[entry.index];
        for (int b = 0; b < EQProcessor::numParametric; ++b)
        {
            auto& band = eq.bands[(size_t) b];
            band.freqHz = clampEqFrequency (b, row.bands[(size_t) b].freqHz);
            band.gainDb = clampEqGainDb (row.bands[(size_t) b].gainDb);
            band.q = clampEqQ (row.bands[(size_t) b].q);
            // A band that an earlier user preset switched off would otherwise stay off.
            band.enabled = true;
            // Comes last in the pass, so that it works from the values just stored for this band.
            eq.makeParametricCoefficients (b);
        }
    }
    else
    {
        const auto xml = vxm::readPresetXml (entry.file, "EQPreset");
        if (xml == nullptr)
            return false;
        // Any other mode, a missing one included, is read as parametric.
        if (xml->getStringAttribute ("mode") == "graphic")
        {
            eq.graphicMode = true;
            for (int b = 0; b < EQProcessor::numGraphic; ++b)
            {
                eq.graphicGains[(size_t) b] = clampEqGainDb ((float) vxm::presetNumber (*xml, "g" + juce::String (b), 0.0));
                eq.makeGraphicCoefficients (b);
            }
        }
        else
        {
            eq.graphicMode = false;
            for (int b = 0; b < EQProcessor::numParametric; ++b)
            {
                auto& band = eq.bands[(size_t) b];
                const auto key = juce::String (b);
                // Missing, non-finite and out-of-range values take the control's reading.
                band.gainDb = clampEqGainDb ((float) vxm::presetNumber (*xml, "gain" + key, 0.0));
                band.freqHz = clampEqFrequency (b, (float) vxm::presetNumber (*xml, "freq" + key, 1000.0));
                band.q = clampEqQ ((float) vxm::presetNumber (*xml, "q" + key, 0.707));
                const auto en = xml->getStringAttribute ("en" + key).trimStart();
                // A band without the attribute is on. Otherwise the first character decides: "1",
                // "true" and "Yes" are on, while "0", "false" and an empty text are off.
                band.enabled = ! xml->hasAttribute ("en" + key) || (en.isNotEmpty() && juce::String ("1tTyY").containsChar (en[0]));
                eq.makeParametricCoefficients (b);
            }
        }
    }

    // Choosing a preset also turns on an EQ that was off; eqButton follows at the next tick.
    eq.enabled.store (true);
    eqPresetName = entry.name;
    if (onEqChanged)
        onEqChanged();
    repaint (presetBoxArea);
    return true;
}

juce::PopupMenu CompactPlayerComponent::buildEqPresetMenu()
{
    if (eqPresets.empty())
        refreshEqPresets();
    juce::PopupMenu parametric, graphic, user;
    // The id is the position in eqPresets plus 1, whichever submenu the entry lands in, so the
    // answer needs no search to find its entry.
    for (size_t p = 0; p < eqPresets.size(); ++p)
    {
        const auto& e = eqPresets[p];
        auto& sub = e.kind == 0 ? parametric : (e.kind == 1 ? graphic : user);
        sub.addItem ((int) p + 1, e.name, true, (int) p == eqPresetIndex);
    }
    juce::PopupMenu menu;
    menu.addSubMenu ("Parametric", parametric);
    menu.addSubMenu ("Graphic", graphic);
    if (user.getNumItems() > 0)
        menu.addSubMenu ("User Presets", user);
    return menu;
}

void CompactPlayerComponent::showEqPresetMenu()
{
    auto menu = buildEqPresetMenu();
    if (eqPresets.empty())
        return;
    juce::Component::SafePointer<CompactPlayerComponent> safe (this);
    // The preset box is a painted area and not a component, so the menu is anchored to its
    // rectangle on the screen.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (localAreaToGlobal (presetBoxArea)), [safe] (int r)
    {
        if (safe != nullptr)
            safe->eqPresetMenuChosen (r);
    });
}

void CompactPlayerComponent::eqPresetMenuChosen (int r)
{
    // Besides the 0 of a dismissed menu, this stops an id that no longer fits because the list
    // became shorter while the menu was open.
    if (r <= 0 || r > (int) eqPresets.size())
        return;
    eqPresetIndex = r - 1;
    applyEqPreset (eqPresets[(size_t) eqPresetIndex]);
    repaint (presetBoxArea);
}

//==============================================================================
juce::PopupMenu CompactPlayerComponent::buildBgMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("PLAYER BACKGROUND");
    // The tick compares colours, not ids, so a custom colour equal to a named one ticks that name
    // and any other ticks none.
    for (const auto& named : vxm::compact::namedBackgrounds)
        menu.addItem (named.itemId, named.name, true, vxm::compact::compactBackgroundColour == named.argb);
    menu.addSeparator();
    menu.addItem (7, "Custom...");
    return menu;
}

void CompactPlayerComponent::showBgMenu()
{
    juce::Component::SafePointer<CompactPlayerComponent> safe (this);
    buildBgMenu().showMenuAsync (juce::PopupMenu::Options(), [safe] (int id)
    {
        if (safe != nullptr)
            safe->bgMenuChosen (id);
    });
}

void CompactPlayerComponent::bgMenuChosen (int id)
{
    for (const auto& named : vxm::compact::namedBackgrounds)
    {
        if (named.itemId == id)
        {
            // Set before saving, because saveCompactBackground writes this variable. The new
            // colour is in force even when the file cannot be written.
            vxm::compact::compactBackgroundColour = named.argb;
            vxm::compact::saveCompactBackground();
            repaint();
            return;
        }
    }
    // The Custom item is 7; a dismissed menu's 0 also ends here.
    if (id != 7)
        return;

    auto selector = std::make_unique<juce::ColourSelector> (juce::ColourSelector::showColourAtTop | juce::ColourSelector::showSliders
                                                                | juce::ColourSelector::showColourspace,
                                                            4, 7);
    selector->setSize (256, 300);
    // Set without a notification and before the listener is added, so that merely opening the
    // picker saves nothing.
    selector->setCurrentColour (juce::Colour (vxm::compact::compactBackgroundColour), juce::dontSendNotification);
    selector->addChangeListener (this);
    // Noted before the move below, which hands the picker to the call-out box and leaves selector
    // empty. The destructor needs this pointer to unhook itself.
    colourSelector = selector.get();
    juce::CallOutBox::launchAsynchronously (std::move (selector), getScreenBounds(), nullptr);
}

void CompactPlayerComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* selector = dynamic_cast<juce::ColourSelector*> (source);
    if (selector == nullptr)
        return;
    // Runs for each change message from the picker, so the player and the settings file follow
    // while the user is still choosing. Alpha is forced to full to match the opaque component.
    vxm::compact::compactBackgroundColour = selector->getCurrentColour().withAlpha ((juce::uint8) 0xff).getARGB();
    vxm::compact::saveCompactBackground();
    repaint();
}

//==============================================================================
juce::String CompactPlayerComponent::formatMinutesSeconds (double seconds)
{
    // NaN, infinity and negative times read as 00:00. The cast below drops the fraction, so 125.9
    // gives 02:05, and an hour reads 60:00 because minutes are not split further.
    if (! std::isfinite (seconds) || seconds < 0.0)
        seconds = 0.0;
    const auto t = (juce::int64) seconds;
    return juce::String (t / 60).paddedLeft ('0', 2) + ":" + juce::String (t % 60).paddedLeft ('0', 2);
}

bool CompactPlayerComponent::deckFileExists (const juce::File& file)
{
    const auto path = file.getFullPathName();
    // updateTexts asks on each tick of the deck, so the disk is looked at only when the path
    // changes; until then the first answer stands.
    if (path != existsCachePath)
    {
        existsCachePath = path;
        existsCacheResult = path.isNotEmpty() && file.existsAsFile();
    }
    return existsCacheResult;
}

// The order matters: radioActive is set before updateTexts chooses its branch by it, and the timed
// text is laid over the result afterwards.
void CompactPlayerComponent::tick()
{
    const auto now = msClock();
    // Each drag move renews the time, so the highlight goes out after 1.5 s without one even if no
    // exit call arrives.
    if (dropHighlight && now - dropHighlightTimeMs > 1500)
    {
        dropHighlight = false;
        repaint (screenArea.expanded (3).getIntersection (getLocalBounds()));
    }

    radioActive = engine.radioMode.load();
    radioButton.setToggleState (radioActive, juce::dontSendNotification);
    playlistButton.setToggleState (playlistShown, juce::dontSendNotification);
    sectionButton.setToggleState (sectionShown, juce::dontSendNotification);
    eqButton.setToggleState (engine.eq.enabled.load(), juce::dontSendNotification);
    showWindowOnTop();

    const bool playing = deckPlaying();
    playButton.glyph = playing ? 2 : 1;
    playButton.glyphColour = playing ? vxm::look::colourOf (vxm::look::palette.green) : juce::Colour (0xff558855);
    playButton.repaint();

    float v = 0.0f;
    auto& siren = engine.siren;
    // The level test keeps the trace going after the gate closes, until the siren's tail has
    // faded.
    if (siren.gate.load() || siren.displayLevel.load() > 1.0e-5f)
    {
        // A new siren starts on an empty trace and not on what is left of the last one.
        if (! sirenTraceActive)
            sirenTrace.fill (0.0f);
        sirenTraceActive = true;
        // v tells where the current pitch lies between the base and the top of the modulation.
        // modDepth counts semitones, 12 of them doubling the pitch: a base of 400 and a depth of
        // 12 give a top of 800, and a pitch of 600 gives 0.5.
        const float base = juce::jmax (20.0f, siren.pitch.load());
        const float top = base * std::pow (2.0f, siren.modDepth.load() / 12.0f);
        // With hardly any span the division would mean nothing, so v stays at 0.
        if (top > base + 0.5f)
            v = juce::jlimit (0.0f, 1.0f, (siren.displayPitch.load() - base) / (top - base));
        // jlimit lets a NaN through, because both of its comparisons are then false.
        if (! std::isfinite (v))
            v = 0.0f;
    }
    else
    {
        sirenTraceActive = false;
    }
    // Moves the trace one place to the left on each tick and puts the newest value at the right
    // end. Taking off 0.5 turns the range 0 to 1 into -0.5 to 0.5, so a silent siren draws along
    // the lower edge of that range.
    std::copy (sirenTrace.begin() + 1, sirenTrace.end(), sirenTrace.begin());
    sirenTrace.back() = v - 0.5f;
    if (! traceArea.isEmpty())
        repaint (traceArea);

    updateTexts();

    // While a timed text is set, it covers the title and status just written by updateTexts; once
    // its time is up they show through again.
    if (timedStatusText.isNotEmpty())
    {
        if (hiResClock() >= timedStatusUntilMs)
        {
            timedStatusText.clear();
        }
        else
        {
            if (titleText != timedStatusText)
            {
                titleText = timedStatusText;
                marqueeOffset = 0.0f;
            }
            statusLine = "RADIO  -  SWITCHING STATION";
        }
    }

    // The title scrolls only while the deck or radio runs or a timed text is up, so it stands
    // still on a stopped player.
    if ((radioActive || playing || timedStatusText.isNotEmpty()) && titleText.isNotEmpty())
        marqueeOffset += 0.85f;

    // The stored flag limits this to the tick on which the mode flips.
    if (radioActive != tooltipsForRadio)
    {
        tooltipsForRadio = radioActive;
        previousButton.setTooltip (radioActive ? "Previous radio station" : "Previous / restart");
        nextButton.setTooltip (radioActive ? "Next radio station" : "Next track");
    }

    for (int i = 0; i < 4; ++i)
        killButtons[i]->setToggleState (engine.crossover.bandKill[(size_t) i].load(), juce::dontSendNotification);
    for (int i = 0; i < 8; ++i)
    {
        const auto& p = engine.samplePlayer.pads[(size_t) i];
        padButtons[i]->setToggleState (p.playing.load(), juce::dontSendNotification);
        padButtons[i]->setColour (juce::TextButton::buttonColourId,
                                  p.loaded.load() ? juce::Colour (0xff1a5a2a) : vxm::look::colourOf (vxm::look::palette.panel));
        // padLoaded holds the state last seen, so the area around a pad is repainted only when a
        // sample arrives or goes.
        if (padLoaded[(size_t) i] != p.loaded.load())
        {
            padLoaded[(size_t) i] = p.loaded.load();
            repaint (padButtons[i]->getBounds().expanded (0, 2));
        }
    }

    // Only the player on show moves the set on: hidden behind the full
    // window it leaves that to the playlist's AUTO.
    if (! radioActive)
    {
        if (wasPlaying && ! playing && isVisible())
        {
            const double length = engine.deck1Player.getLengthInSeconds();
            const double position = engine.deck1Player.getCurrentPosition();
            // A pause also turns playing into stopped, so the position decides: on a 180 s track
            // only a stop from 178.5 s on counts as its end. Tracks of 0.5 s or less do not move
            // the set on.
            if (length > 0.5 && position >= length - 1.5)
            {
                juce::Component::SafePointer<CompactPlayerComponent> safe (this);
                // All three conditions are tested after the delay, in which the player may have
                // been deleted or hidden or may have lost its callback.
                juce::Timer::callAfterDelay (autoAdvanceDelayMs, [safe]
                {
                    if (safe != nullptr && safe->isVisible() && safe->onNext)
                        safe->onNext();
                });
            }
        }
        wasPlaying = playing;
    }

    // Redrawn on each tick because the scrolling title, the progress and the level move all the
    // time.
    repaint (screenArea.expanded (2));
    repaint (meterArea);
}

void CompactPlayerComponent::updateTexts()
{
    juce::String title, status, time;
    auto& player = engine.deck1Player;
    if (radioActive)
    {
        juce::String text, station;
        {
            // Both texts are copied under the radio's lock and used after it is released, so it is
            // held only for the copies.
            const juce::ScopedLock sl (engine.radio.lock);
            text = engine.radio.statusText;
            station = engine.radio.stationName;
        }
        // Without a text from the radio, the station's name serves as the title.
        title = text.isNotEmpty() ? text : station;
        status = "ON AIR  -  " + station;
        progress = 0.0f;
        meterLevel = engine.radioDisplayLevel.load();
    }
    else
    {
        const auto& file = player.getCurrentFile();
        const bool exists = deckFileExists (file);
        // A loaded deck whose file is not found on disk reads "Ready"; only a deck with nothing
        // loaded reads "No file loaded".
        title = exists ? file.getFileNameWithoutExtension() : (player.isLoaded() ? "Ready" : "No file loaded");
        status = exists ? file.getFileName() : juce::String();
        const double length = player.getLengthInSeconds(), position = player.getCurrentPosition();
        // A length that is very short or not finite gets no time text and an empty bar. The test
        // also keeps zero out of the division below.
        if (length > 0.1 && std::isfinite (length))
        {
            time = formatMinutesSeconds (position) + " / " + formatMinutesSeconds (length);
            // During a drag seekTo sets the progress, and the player's own position could pull the
            // bar away from the mouse.
            if (! seeking)
                progress = (float) juce::jlimit (0.0, 1.0, position / length);
        }
        else
        {
            progress = 0.0f;
        }
        meterLevel = player.level.load();
    }
    // Keeps NaN and infinity away from whatever draws the meter.
    if (! std::isfinite (meterLevel))
        meterLevel = 0.0f;
    // The scroll starts again only for a new title; resetting it on each tick would hold the text
    // at its start.
    if (title != titleText)
    {
        titleText = title;
        marqueeOffset = 0.0f;
    }
    statusLine = status;
    timeText = time;
}

//==============================================================================
void CompactPlayerComponent::seekTo (float x)
{
    const double length = engine.deck1Player.getLengthInSeconds();
    // Written as a negated test so that a NaN length is refused too, which length <= 0.0 would let
    // pass.
    if (seekBarArea.getWidth() < 1 || ! (length > 0.0))
        return;
    // With a bar 200 wide starting at x 20, x = 70 gives 0.25, which is 60 s into a track of 240
    // s. A drag past either end stays at 0 or 1.
    const float fraction = juce::jlimit (0.0f, 1.0f, (x - (float) seekBarArea.getX()) / (float) seekBarArea.getWidth());
    engine.deck1Player.setPosition (length * fraction);
    progress = fraction;
}

void CompactPlayerComponent::setVolumeFrom (float x)
{
    if (volumeBarArea.getWidth() < 1)
        return;
    engine.masterVolume.store (juce::jlimit (0.0f, 1.0f, (x - (float) volumeBarArea.getX()) / (float) volumeBarArea.getWidth()));
    // tick does not redraw the volume row, so it is done here.
    repaint (volumeLabelArea);
    repaint (volumeBarArea.expanded (3));
}

void CompactPlayerComponent::mouseDown (const juce::MouseEvent& e)
{
    // Applies to the player's own surface; a press on a child button goes to that button.
    if (e.mods.isRightButtonDown())
    {
        showBgMenu();
        return;
    }
    const auto p = e.getPosition();
    if (! presetBoxArea.isEmpty() && presetBoxArea.contains (p))
    {
        showEqPresetMenu();
        return;
    }
    // Each press starts at most one gesture, and its flag decides what the later drag and release
    // act on.
    if (seekBarArea.contains (p))
    {
        seeking = true;
        seekTo ((float) p.x);
        return;
    }
    // Six more pixels above and below make the bar of 10 a target of 22 for the mouse.
    if (volumeBarArea.expanded (0, 6).contains (p))
    {
        draggingVolume = true;
        setVolumeFrom ((float) p.x);
    }
}

void CompactPlayerComponent::mouseDrag (const juce::MouseEvent& e)
{
    // The drag belongs to the gesture begun by the press, even after the pointer has left the bar.
    if (seeking)
        seekTo ((float) e.x);
    else if (draggingVolume)
        setVolumeFrom ((float) e.x);
}

void CompactPlayerComponent::mouseUp (const juce::MouseEvent& e)
{
    // A last seek to where the button was released, made before the flag lets updateTexts move the
    // bar again.
    if (seeking)
        seekTo ((float) e.x);
    seeking = false;
    draggingVolume = false;
}

bool CompactPlayerComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One file with a known ending is enough to accept the drag. The ending alone is tested, and
    // the others in the drag reach onFilesDropped as well.
    for (const auto& f : files)
        for (const char* ext : { ".wav", ".mp3", ".aif", ".aiff", ".flac", ".m4a", ".ogg" })
            if (f.endsWithIgnoreCase (ext))
                return true;
    return false;
}

void CompactPlayerComponent::fileDragEnter (const juce::StringArray&, int, int)
{
    dropHighlight = true;
    dropHighlightTimeMs = msClock();
    repaint (screenArea.expanded (3));
}

void CompactPlayerComponent::fileDragMove (const juce::StringArray&, int, int)
{
    dropHighlight = true;
    dropHighlightTimeMs = msClock();
}

void CompactPlayerComponent::fileDragExit (const juce::StringArray&)
{
    dropHighlight = false;
    repaint (screenArea.expanded (3));
}

void CompactPlayerComponent::filesDropped (const juce::StringArray& files, int, int)
{
    // The drop ends the drag, so the highlight goes out here before the owner's handler runs.
    dropHighlight = false;
    if (onFilesDropped)
        onFilesDropped (files);
    repaint();
}
