/*
 * Builds the settings, theme and audio menus and carries out what is picked in them. Each show
 * function builds its menu afresh from the current state and passes it to showMenu with the
 * matching handler, which later receives the chosen id. Audio menu ids are translated into
 * settings ids, so both menus end in settingsMenuChosen. Choices are kept in members for the
 * ticks, and those the engine needs are also stored there.
 */
#include "main/MainComponent.h"
#include "main/VinylDelayPopup.h"
#include "panels/mixer/AudioSettingsWindow.h"
#include "persistence/LookSettings.h"
#include "persistence/SettingsFile.h"

namespace
{
// Settings menu ids.
enum SettingsId : int
{
    // audioMenuChosen reaches 101..103 by adding 100 to its own ids 1..3, so these three must keep
    // their values and order.
    audioSettings = 101,
    cueDevice = 102,
    vinylStop = 103,
    exclusivePlay = 104,
    cueOff = 110,          // 110..112: cue combo ids 1..3
    // addVinylOptions numbers its six items upwards from one first id, so 120..125 must stay
    // consecutive and in this order.
    stopSlow = 120,        // 120..122: stop speeds 0..2
    stopDelay = 123,
    rewindDelay = 124,
    delaySettings = 125,
    themeFirst = 401,      // 401..405: themes 0..4
    drawStyle = 406,
    creamWhite = 407,
    spectrum = 410,
    singleFirst = 411,     // 411..416: the single waveform colours
    stereoMixer = 601,
    multitrack = 602,
    compactPlayerMode = 501,
    // Shared by the greyed text rows. They are added disabled and cannot be picked, so the
    // repeated id never reaches the handler.
    explanation = 699
};

// Stop times of the three stop speeds, as the stop setting holds them.
constexpr float stopSeconds[] { 1.8f, 0.9f, 0.4f };

// Settings-menu id of a theme id 0..5.
int settingsThemeItem (int theme) noexcept
{
    // The plain sum runs from 401 to 405, where theme 4 lands. The next value, 406, is drawStyle,
    // so cream white needs an id of its own.
    return theme == UiTheme::creamWhite ? creamWhite : themeFirst + theme;
}

// The caller gives the first id so that both menus can share this list: settings passes 120 and
// audio passes 20, which puts "Delay Settings..." at 125 and 25.
void addVinylOptions (juce::PopupMenu& menu, int firstId, int stopSpeed, bool stopDelayOn, bool rewindDelayOn)
{
    juce::PopupMenu options;
    options.addSectionHeader ("Stop Speed");
    options.addItem (firstId, "Slow", true, stopSpeed == 0);
    options.addItem (firstId + 1, "Medium", true, stopSpeed == 1);
    options.addItem (firstId + 2, "Fast", true, stopSpeed == 2);
    options.addSeparator();
    options.addSectionHeader ("Delay");
    options.addItem (firstId + 3, "Stop Delay On/Off", true, stopDelayOn);
    options.addItem (firstId + 4, "Rewind Delay On/Off", true, rewindDelayOn);
    options.addItem (firstId + 5, "Delay Settings...");
    menu.addSubMenu ("Vinyl Stop Options", options);
}

// The selected value is a combo id from 1 to 3 while the items count from firstId, so firstId + 1
// is ticked for 2.
void addCueModes (juce::PopupMenu& menu, int firstId, int selected)
{
    juce::PopupMenu cue;
    cue.addItem (firstId, "CUE OFF", true, selected == 1);
    cue.addItem (firstId + 1, "SPLIT L/R", true, selected == 2);
    cue.addItem (firstId + 2, "EXT DEVICE", true, selected == 3);
    menu.addSubMenu ("Cue Mode", cue);
}

bool isSingleColour (size_t index) noexcept
{
    // Compares colour values rather than a stored index, and ticks nothing while the spectrum is
    // shown. The index must be below the number of choices.
    return vxm::look::waveformMono && vxm::look::waveformMonoColour == vxm::look::waveformColourChoices[index].argb;
}
} // namespace

double MainComponent::stopRateFor (int speed) noexcept
{
    // The factor is the reciprocal of the stop time: speed 1 gives 1 / 0.9, about 1.11, and speed
    // 2 gives 1 / 0.4 = 2.5. Clamping keeps an odd speed inside the array.
    return 1.0 / (double) stopSeconds[juce::jlimit (0, 2, speed)];
}

void MainComponent::setUpDrawersMenusAndKeys()
{
    settingsButton.onClick = [this] { showSettingsMenu(); };
    themeButton.onClick = [this] { showThemeMenu(); };
    audioSetupButton.onClick = [this] { showAudioMenu(); };
    addKeyListener (&keyForwarder);
}

//==============================================================================
juce::PopupMenu MainComponent::buildSettingsMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("SETUP");

    juce::PopupMenu audio;
    audio.addItem (audioSettings, "Audio Device Settings...");
    audio.addSeparator();
    // The submenu is left out while the combo has no handler; selectCueMode makes the same test
    // before acting.
    if (cueModeCombo.onChange)
        addCueModes (audio, cueOff, cueModeCombo.getSelectedId());
    if (cueDeviceButton.onClick)
        audio.addItem (cueDevice, "Cue Device...");
    audio.addSeparator();
    audio.addItem (exclusivePlay, "Exclusive Play (one deck at a time)", true, engine.exclusivePlay.load());
    audio.addItem (vinylStop, "Vinyl Stop Mode", true, vinylStopMode);
    // The options are listed only while the mode is on, so after switching it on they appear the
    // next time the menu opens.
    if (vinylStopMode)
        addVinylOptions (audio, stopSlow, stopSpeed, stopDelayOn, rewindDelayOn);
    menu.addSubMenu ("Audio", audio);
    // settingsMenuChosen runs its own switch before it asks midiSettingsChosen, so a MIDI item
    // that reused one of those ids would never get there.
    addMidiSettingsMenus (menu);

    menu.addSeparator();
    menu.addSectionHeader ("APPEARANCE");
    juce::PopupMenu theme;
    theme.addSectionHeader ("UI THEME");
    // The tick follows the theme in use, even one only tried out, whereas buildThemeMenu ticks the
    // stored one.
    for (int t = UiTheme::defaultDark; t <= UiTheme::creamWhite; ++t)
        theme.addItem (settingsThemeItem (t), UiTheme::settingsMenuLabel (t), true, vxm::look::currentThemeId == t);
    theme.addSeparator();
    theme.addItem (drawStyle, UiTheme::settingsMenuLabel (UiTheme::custom), true,
                   vxm::look::currentThemeId == UiTheme::custom);
    menu.addSubMenu ("Theme", theme);

    juce::PopupMenu waveform;
    waveform.addItem (spectrum, "Spectrum (frequency colours)", true, ! vxm::look::waveformMono);
    for (size_t i = 0; i < vxm::look::waveformColourChoices.size(); ++i)
        waveform.addItem (singleFirst + (int) i, juce::String ("Single: ") + vxm::look::waveformColourChoices[i].name,
                          true, isSingleColour (i));
    menu.addSubMenu ("Waveform Colour", waveform);

    menu.addSeparator();
    menu.addSectionHeader ("RECORDING");
    juce::PopupMenu stereo;
    stereo.addItem (explanation, "Records the full session as a single stereo mix.", false);
    stereo.addItem (explanation, "All sources blended together, ready to share or upload.", false);
    stereo.addSeparator();
    stereo.addItem (stereoMixer, "Use this mode", true, recordingMode == 0);
    // The last argument ticks the submenu's own row, so the active recording mode shows without
    // opening it.
    menu.addSubMenu ("Stereo Mixer", stereo, true, nullptr, recordingMode == 0);

    juce::PopupMenu multi;
    multi.addItem (explanation, "Records each source to its own separate dry file.", false);
    multi.addItem (explanation, "Keeps music, mic and line in apart for re-mixing later.", false);
    multi.addSeparator();
    multi.addItem (multitrack, "Use this mode", true, recordingMode == 1);
    menu.addSubMenu ("Multitrack", multi, true, nullptr, recordingMode == 1);

    menu.addSeparator();
    menu.addSectionHeader ("VIEW");
    menu.addItem (compactPlayerMode, "Compact Player Mode", true, compactMode);
    return menu;
}

void MainComponent::settingsMenuChosen (int id)
{
    // Fixed ids are dealt with and returned here; MIDI, theme and waveform ids fall through to the
    // range tests below.
    switch (id)
    {
        case audioSettings: showAudioSettingsWindow(); return;
        case cueDevice:
            // Tested again at the time of the click, because calling an empty std::function
            // throws.
            if (cueDeviceButton.onClick)
                cueDeviceButton.onClick();
            return;
        case vinylStop: setVinylStopModeFromMenu(); return;
        case exclusivePlay:
        {
            bool was = engine.exclusivePlay.load();
            // Flips the flag in one atomic step. When the exchange fails, it reloads the present
            // value into was, so the next try inverts that and no change made by another thread is
            // overwritten.
            while (! engine.exclusivePlay.compare_exchange_weak (was, ! was)) {}
            return;
        }
        case cueOff:
        case cueOff + 1:
        // Turns the menu id back into a combo id: 112 - 110 + 1 = 3, the external device.
        case cueOff + 2: selectCueMode (id - cueOff + 1); return;
        case stopSlow:
        case stopSlow + 1:
        case stopSlow + 2: setStopSpeed (id - stopSlow); return;
        case stopDelay:
            // Both copies must change together: the member drives the menu tick and the engine
            // holds its own.
            stopDelayOn = ! stopDelayOn;
            engine.stopDelayOn.store (stopDelayOn);
            return;
        case rewindDelay:
            rewindDelayOn = ! rewindDelayOn;
            engine.rewindDelayOn.store (rewindDelayOn);
            return;
        case delaySettings: showVinylDelaySettings(); return;
        case drawStyle: drawStyleHost.toggle(); return;
        case stereoMixer: recordingMode = 0; return;
        case multitrack: recordingMode = 1; return;
        case compactPlayerMode: setCompactMode (! compactMode); return;
        default: break;
    }

    if (midiSettingsChosen (id))
        return;
    // drawStyle has already returned above, so the range covers 401..405 only; 403 selects theme
    // 2.
    if ((id >= themeFirst && id < drawStyle) || id == creamWhite)
    {
        // Tried out only: the THEME menu and the colour editor are what store a theme.
        HalvaneLookAndFeel::setTheme (id == creamWhite ? (int) UiTheme::creamWhite : id - themeFirst);
        repaint();
        return;
    }
    // The -1 leaves the last single colour as it was. Single colours are bounded by the size of
    // the list, so 412 picks index 1 and ids past the end do nothing.
    if (id == spectrum)
        setWaveformChoice (false, -1);
    else if (id >= singleFirst && id < singleFirst + (int) vxm::look::waveformColourChoices.size())
        setWaveformChoice (true, id - singleFirst);
}

void MainComponent::setVinylStopModeFromMenu()
{
    vinylStopMode = ! vinylStopMode;
    // No notification is sent, because the change is applied here and the button's click handling
    // must not run on top of it.
    vinylStopButton.setToggleState (vinylStopMode, juce::dontSendNotification);
    engine.vinylStopMode.store (vinylStopMode);
}

void MainComponent::setStopSpeed (int speed)
{
    stopSpeed = juce::jlimit (0, 2, speed);
    const auto rate = stopRateFor (stopSpeed);
    // Each tape stop gets the same rate, so the decks cannot differ in stop speed.
    for (auto& stop : engine.tapeStop)
        stop.speedFactor.store (rate);
}

void MainComponent::selectCueMode (int comboId)
{
    // The combo's handler sets the cue routing; without it there is nothing to select.
    if (cueModeCombo.onChange)
        cueModeCombo.setSelectedId (juce::jlimit (1, 3, comboId), juce::sendNotificationSync);
}

void MainComponent::setWaveformChoice (bool mono, int colourIndex)
{
    // storeWaveformColour takes no arguments, so the look values have to be set before it is
    // called. A colour index out of range still switches the mode but keeps the earlier colour.
    vxm::look::waveformMono = mono;
    if (mono && colourIndex >= 0 && colourIndex < (int) vxm::look::waveformColourChoices.size())
        vxm::look::waveformMonoColour = vxm::look::waveformColourChoices[(size_t) colourIndex].argb;
    vxm::settings::storeWaveformColour();
    // With no parent this is the component itself, so the result is never null.
    getTopLevelComponent()->repaint();
    repaint();
}

//==============================================================================
juce::PopupMenu MainComponent::buildThemeMenu() const
{
    // The tick comes from the settings file, so a theme tried from the settings menu does not move
    // it. "Black" stands in when the file or the attribute is missing.
    juce::String saved = "Black";
    if (const auto xml = vxm::settings::read())
        saved = xml->getStringAttribute ("uiTheme", "Black");

    juce::PopupMenu menu;
    menu.addSectionHeader ("UI THEME");
    for (int t = UiTheme::defaultDark; t <= UiTheme::sunset; ++t)
        menu.addItem (1 + t, UiTheme::themeMenuLabel (t), true, UiTheme::settingsValue (t) == saved);
    menu.addSeparator();
    menu.addSectionHeader ("KNOB RINGS");
    menu.addItem (5, "Phosphor green", true, ! vxm::look::knobRingAmber);
    menu.addItem (6, "Amber gold", true, vxm::look::knobRingAmber);
    menu.addSeparator();
    menu.addSectionHeader ("WAVEFORM");
    menu.addItem (7, "Spectrum (frequency colours)", true, ! vxm::look::waveformMono);
    // Ids run on from 8, and themeMenuChosen accepts 8..13, which is room for six colours. A
    // longer list needs a wider range there.
    for (size_t i = 0; i < vxm::look::waveformColourChoices.size(); ++i)
        menu.addItem (8 + (int) i, juce::String ("Single: ") + vxm::look::waveformColourChoices[i].name, true,
                      isSingleColour (i));
    return menu;
}

void MainComponent::themeMenuChosen (int id)
{
    // Item ids are one above theme ids, since 0 means a dismissed menu: item 3 sets and stores
    // theme 2. Themes and knob rings go on to the repaint at the end, while waveform choices
    // return early because setWaveformChoice repaints by itself.
    if (id >= 1 && id <= 4)
    {
        HalvaneLookAndFeel::setTheme (id - 1);
        vxm::settings::storeTheme (id - 1);
    }
    else if (id == 5 || id == 6)
    {
        vxm::look::knobRingAmber = id == 6;
        vxm::settings::storeKnobRingAmber();
    }
    else if (id == 7)
    {
        setWaveformChoice (false, -1);
        return;
    }
    else if (id >= 8 && id <= 13)
    {
        setWaveformChoice (true, id - 8);
        return;
    }
    else
    {
        return;
    }
    getTopLevelComponent()->repaint();
    repaint();
}

//==============================================================================
juce::PopupMenu MainComponent::buildAudioMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("AUDIO");
    menu.addItem (1, "Audio Device Settings...");
    menu.addSeparator();
    if (cueModeCombo.onChange)
        addCueModes (menu, 10, cueModeCombo.getSelectedId());
    if (cueDeviceButton.onClick)
        menu.addItem (2, "Cue Device...");
    menu.addSeparator();
    menu.addItem (3, "Vinyl Stop Mode", true, vinylStopMode);
    if (vinylStopMode)
        addVinylOptions (menu, 20, stopSpeed, stopDelayOn, rewindDelayOn);
    return menu;
}

// Examples: 2 becomes 102, the cue device; 11 becomes 110 + 11 - 10 = 111, the split mode; 23
// becomes 120 + 23 - 20 = 123, the stop delay. The offsets must match the first ids used in
// buildAudioMenu.
void MainComponent::audioMenuChosen (int id)
{
    // Each item does what its twin in the settings menu does.
    if (id >= 1 && id <= 3)
        settingsMenuChosen (100 + id);
    else if (id >= 10 && id <= 12)
        settingsMenuChosen (cueOff + id - 10);
    else if (id >= 20 && id <= 25)
        settingsMenuChosen (stopSlow + id - 20);
}

void MainComponent::showAudioSettingsWindow()
{
    // Once made, the window is kept and only shown again, so its callbacks are set a single time.
    if (audioSettingsWindow != nullptr)
    {
        audioSettingsWindow->setVisible (true);
        audioSettingsWindow->toFront (true);
        return;
    }
    audioSettingsWindow = std::make_unique<AudioSettingsWindow> (engine.deviceManager);
    // A MIDI input switched in the window is opened or closed for the mapper at once.
    audioSettingsWindow->getSettings().onMidiInputsChanged = [this] { midiMapper.refreshInputs(); };
    // While the output is lost the window shows it as it ran.
    auto& settings = audioSettingsWindow->getSettings();
    // Asked afresh on each call: an empty LostOutput while the output is present, otherwise the
    // name, channels, rate and buffer size the engine remembers.
    settings.lostOutput = [this]
    {
        if (! engine.isOutputLost())
            return CustomAudioSettings::LostOutput {};
        const auto& lost = engine.lostOutput();
        return CustomAudioSettings::LostOutput { lost.name, lost.channels, lost.setup.sampleRate, lost.setup.bufferSize };
    };
    // Has to come after lostOutput is assigned; the window was constructed before that callback
    // existed.
    settings.rebuildFromDevice();
}

//==============================================================================
void MainComponent::showMenu (juce::PopupMenu menu, juce::Button& anchor, void (MainComponent::*handler) (int))
{
    // Remembered so that showVinylDelaySettings can place its popup at the button whose menu was
    // used.
    menuAnchor = &anchor;
    // The menu is answered later, when this component may already be gone; the safe pointer is
    // then null and the choice is dropped. An id of 0 means the menu was dismissed.
    juce::Component::SafePointer<MainComponent> safe (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&anchor), [safe, handler] (int id)
    {
        if (safe != nullptr && id != 0)
            (safe.getComponent()->*handler) (id);
    });
}

void MainComponent::showSettingsMenu()
{
    // Menu and handler must belong together, because the same number means different things: 1 is
    // a theme in one menu and the audio device window in another.
    showMenu (buildSettingsMenu(), settingsButton, &MainComponent::settingsMenuChosen);
}

void MainComponent::showThemeMenu()
{
    showMenu (buildThemeMenu(), themeButton, &MainComponent::themeMenuChosen);
}

void MainComponent::showAudioMenu()
{
    showMenu (buildAudioMenu(), audioSetupButton, &MainComponent::audioMenuChosen);
}

void MainComponent::showVinylDelaySettings()
{
    // At the button whose menu asked; a button the layout leaves without a
    // place has no screen area to point at, so SETTINGS stands in.
    juce::Component* anchor = menuAnchor.getComponent();
    // Null counts as not placed, which covers a first call with no anchor and a button that has
    // since been deleted.
    auto placed = [] (juce::Component* c) { return c != nullptr && c->isShowing() && ! c->getBounds().isEmpty(); };
    if (! placed (anchor))
        anchor = &settingsButton;
    // The last resort is this component, so the anchor is never null when it is dereferenced
    // below.
    if (! placed (anchor))
        anchor = this;
    VinylDelayPopup::launch (engine.vinylDelay, *anchor);
}
