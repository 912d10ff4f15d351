// Compact mode: the compact player made once and kept, its handlers, and the
// switch between it and full control.

#include "main/MainComponent.h"

#include "dsp/AudioFileGuard.h"
#include "panels/compact/CompactPlayerComponent.h"
#include "panels/playlist/PlaylistPanel.h"
#include "panels/siren/SirenTables.h"

namespace
{
// The extension is compared ignoring case, so "TUNE.WAV" passes. Only a name that matches goes on
// to the file check.
bool isDroppableAudio (const juce::File& file)
{
    static const juce::StringArray extensions { ".wav", ".mp3", ".aif", ".aiff", ".flac", ".m4a", ".ogg" };
    return extensions.contains (file.getFileExtension(), true) && vxm::audiofile::isRegularFile (file);
}
} // namespace

MainComponent::CompactLayout MainComponent::getCompactLayout() const noexcept
{
    // No compact player exists until compact mode is first entered; until then the caller gets a
    // default layout.
    if (compactPlayer == nullptr)
        return {};
    return { true, compactPlayer->isSectionShown(), compactPlayer->isPlaylistShown() };
}

void MainComponent::createCompactPlayer()
{
    compactPlayer = std::make_unique<CompactPlayerComponent> (engine, deck1Panel.get());
    auto& cp = *compactPlayer;
    const auto logo = computeLayout (logoImage);
    if (logo.valid)
        cp.setLogo (logoImage, logo.iconSource, logo.wordmarkSource);
    for (int i = 0; i < 3; ++i)
        cp.stationNames.set (i, radio.station (i).name);

    // The handlers capture a SafePointer, which turns null when this component is deleted, so a
    // handler that runs late does nothing instead of touching a dead object.
    juce::Component::SafePointer<MainComponent> safe (this);
    cp.onExpand = [safe] { if (safe != nullptr) safe->setCompactMode (false); };
    cp.onPlaylistToggle = [safe] (bool show) { if (safe != nullptr) safe->lendPlaylistToCompact (show); };
    cp.onRadioStation = [safe] (int station) { if (safe != nullptr) safe->startRadioStation (station); };
    cp.onRadioStop = [safe] { if (safe != nullptr) safe->stopRadio(); };
    // The EQ panel of the full window does not see edits made in the compact player, so it is told
    // to read the processor's values again.
    cp.onEqChanged = [safe]
    {
        if (safe != nullptr && safe->eqPanel != nullptr)
            safe->eqPanel->updateFromProcessor();
    };
    cp.onMinimise = [safe]
    {
        if (safe == nullptr)
            return;
        if (auto* window = safe->findParentComponentOfClass<juce::ResizableWindow>())
            window->setMinimised (true);
    };
    cp.onAlwaysOnTop = [safe] (bool on)
    {
        if (safe == nullptr)
            return;
        if (auto* window = safe->findParentComponentOfClass<juce::TopLevelWindow>())
            window->setAlwaysOnTop (on);
    };
    // The window keeps its top left corner and always gets width 470; only the height follows the
    // sections shown. setCompactMode() also calls this handler to size the window on entry.
    cp.onHeightChanged = [safe] (int height)
    {
        if (safe == nullptr)
            return;
        if (auto* window = safe->findParentComponentOfClass<juce::ResizableWindow>())
            window->setBounds (window->getX(), window->getY(), 470, height);
    };
    cp.onPrevious = [safe] { if (safe != nullptr) safe->compactPrevious(); };
    cp.onNext = [safe]
    {
        if (safe == nullptr)
            return;
        // The three stations wrap round: from station 2, (2 + 1) % 3 gives station 0. While the
        // radio is on, the playlist is left alone.
        if (safe->radio.radioOn)
            safe->startRadioStation ((safe->radio.radioStation + 1) % 3);
        else if (safe->playlistForCompact != nullptr)
            safe->playlistForCompact->loadNextTrack (0);
    };
    // Rewind is the deck's own: the same spin-back as deck 1's REWIND.
    cp.onRewindStart = [safe] { if (safe != nullptr) safe->engine.startSpinBack (0); };
    cp.onRewindEnd = [safe] { if (safe != nullptr) safe->engine.releaseSpinBack (0); };
    cp.onSirenMenu = [safe] { if (safe != nullptr) safe->showCompactSirenMenu(); };
    cp.onFilesDropped = [safe] (const juce::StringArray& files) { if (safe != nullptr) safe->compactFilesDropped (files); };
    cp.onPadsChanged = [safe]
    {
        if (safe == nullptr)
            return;
        safe->refreshPadViews();
        safe->saveSamplePads();
    };
    // The compact player asks for this instead of being told, so it needs no update when the radio
    // changes; -1 means that no station is playing.
    cp.playingStation = [safe] { return safe != nullptr && safe->radio.radioOn ? safe->radio.radioStation : -1; };

    addAndMakeVisible (cp);
}

// Entering makes the compact player if needed, settles the drawers and playlist, shows it, and
// only then runs the hook and sizes the window. Leaving first takes back a lent playlist, hides
// the player and brings deck 1's panel up to date before the hook and the layout run.
void MainComponent::setCompactMode (bool compact)
{
    if (compact)
    {
        if (compactPlayer == nullptr)
            createCompactPlayer();
        compactMode = true;
        // An open drawer belongs to the full window; it closes on the way out.
        for (auto* drawer : { masterDrawer.get(), extInputDrawer.get() })
            if (drawer != nullptr && drawer->isOpen())
                drawer->closeDrawer();
        if (extInputDrawer != nullptr)
            showExtInputDrawerState();
        returnPlaylistFromDrawer();
        // The LIST button only where there is a playlist to lend.
        compactPlayer->playlistButton.setVisible (playlistForCompact != nullptr);
        compactPlayer->setVisible (true);
        compactPlayer->toFront (false);

        if (onCompactModeChanged)
            onCompactModeChanged (true);

        // The hook has just put the window on top, whatever TOP showed when compact mode was left.
        compactPlayer->showWindowOnTop();
        compactPlayer->applySectionToggles();
        if (compactPlayer->onHeightChanged)
            compactPlayer->onHeightChanged (compactPlayer->heightRule());
        // Setting the window's bounds triggers no layout when the size stays the same, so both
        // layouts are run here explicitly.
        compactPlayer->resized();
        resized();
        return;
    }

    compactMode = false;
    if (compactPlayer != nullptr)
    {
        // The compact player gives up its pointer before the panel changes parent. The playlist
        // then becomes a visible child here again, placed behind the compact player.
        if (playlistInCompact)
        {
            compactPlayer->setPlaylistPanel (nullptr);
            if (playlistForCompact != nullptr)
            {
                addAndMakeVisible (playlistForCompact);
                playlistForCompact->toBehind (compactPlayer.get());
            }
            playlistInCompact = false;
        }
        compactPlayer->setVisible (false);
    }

    // The compact player may have loaded another file into deck 1.
    if (deck1Panel != nullptr && ! deck1Panel->radioMode && deck1Panel->waveform != nullptr)
    {
        // The deck's view is refreshed only when its waveform has no finished analysis or its name
        // differs from the loaded file's. An unchanged track is left as it is, and so is a deck in
        // radio mode or a file that no longer exists.
        const auto file = engine.deck1Player.getCurrentFile();
        if (file.getFullPathName().isNotEmpty() && file.existsAsFile()
            && (! deck1Panel->waveform->isAnalysisReady() || deck1Panel->loadedName != file.getFileName()))
            deck1Panel->setLoadedFileName (file);
    }

    if (onCompactModeChanged)
        onCompactModeChanged (false);
    resized();
}

// Moves the one playlist panel between this component and the compact player; it is never copied.
// playlistInCompact records the loan, and setCompactMode (false) relies on it to know whether
// there is a panel to take back.
void MainComponent::lendPlaylistToCompact (bool show)
{
    if (compactPlayer == nullptr || playlistForCompact == nullptr)
        return;
    auto* playlist = playlistForCompact;
    if (show)
    {
        returnPlaylistFromDrawer();
        if (auto* parent = playlist->getParentComponent())
            parent->removeChildComponent (playlist);
        playlist->setVisible (true);
        playlistInCompact = true;
        compactPlayer->setPlaylistPanel (playlist);
    }
    else
    {
        compactPlayer->setPlaylistPanel (nullptr);
        playlist->setVisible (false);
        // addChildComponent() leaves visibility alone, so the playlist rejoins this component
        // hidden. Leaving compact mode shows it instead.
        addChildComponent (playlist);
        playlist->toBehind (compactPlayer.get());
        playlistInCompact = false;
    }
}

void MainComponent::compactPrevious()
{
    if (radio.radioOn)
    {
        // Adding 2 modulo 3 steps back by one without going negative: station 0 gives 2, and
        // station 2 gives 1.
        startRadioStation ((radio.radioStation + 2) % 3);
        return;
    }
    auto& player = engine.deck1Player;
    // More than 3 seconds into a track, the button returns to its start; at 3.0 seconds or earlier
    // it goes on to the track before.
    if (player.isLoaded() && player.getCurrentPosition() > 3.0)
    {
        // A playing deck fades through the jump; a paused one jumps at once.
        player.setPosition (0.0);
        return;
    }
    auto* playlist = playlistForCompact;
    if (playlist == nullptr)
        return;
    const int count = playlist->getNumTracks();
    int current = playlist->currentIndex;
    // Without a valid current track the selected row counts as current, and with no selection row
    // 0 does.
    if (current < 0 || current >= count)
        current = juce::jmax (0, playlist->getSelectedTrack());
    const int previous = juce::jmax (current - 1, 0);
    // The first track has none before it, so it is loaded again. An empty playlist stops here,
    // because previous is 0 and 0 < 0 is false.
    if (previous < count)
    {
        playlist->loadToDeckUnconfirmed (previous, 0, true);
        playlist->table.selectRow (previous);
        playlist->table.scrollToEnsureRowIsOnscreen (previous);
    }
}

void MainComponent::compactFilesDropped (const juce::StringArray& files)
{
    // Every dropped file is offered to the playlist, but only the first can be loaded into deck 1.
    // If that one is unsuitable, the later files are not tried.
    if (playlistForCompact != nullptr)
        playlistForCompact->addFiles (files);
    if (files.isEmpty())
        return;
    const juce::File first (files[0]);
    // Folders, pipes and files that are not audio load nothing.
    if (! juce::File::isAbsolutePath (files[0]) || ! isDroppableAudio (first))
        return;
    // Loading ends after this method has returned, when the player may be gone, so the callback
    // holds it weakly. Playback starts only if the load succeeded.
    juce::WeakReference<AudioFilePlayer> weak (&engine.deck1Player);
    engine.deck1Player.loadFileAsync (first, [weak] (bool ok)
    {
        if (ok && weak.get() != nullptr)
            weak->play();
    });
}

void MainComponent::showCompactSirenMenu()
{
    if (sirenPanel == nullptr)
        return;
    juce::PopupMenu classics, soundsystem, session;
    for (int row = 0; row < vxm::siren::numSirenFactoryPresets; ++row)
    {
        // Rows 0 to 4 go to the first submenu, 5 to 15 to the second and the rest to the third.
        // The item id is 100 plus the row in the whole table, so row 7 has id 107 whichever
        // submenu holds it.
        auto& sub = row < 5 ? classics : (row < 16 ? soundsystem : session);
        sub.addItem (100 + row, vxm::siren::sirenFactoryPresets[row].name);
    }
    juce::PopupMenu menu;
    menu.addSubMenu ("Classics", classics);
    menu.addSubMenu ("Soundsystem", soundsystem);
    menu.addSubMenu ("Quorlen Session", session);
    menu.addSeparator();
    menu.addSectionHeader ("Deck Slots");
    // Slot ids start at 1 because the menu reports 0 when it is dismissed without a choice.
    for (int k = 0; k < 4; ++k)
        menu.addItem (k + 1, "S" + juce::String (k + 1) + "  " + (sirenPanel->slots[(size_t) k].assigned ? "Assigned" : "Default"));

    juce::Component::SafePointer<MainComponent> safe (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withMousePosition(), [safe] (int id)
    {
        // The menu answers later, so both the component and the siren panel are checked again.
        if (safe == nullptr || safe->sirenPanel == nullptr)
            return;
        // The two id ranges do not overlap as long as slot ids stay below 100: 107 applies preset
        // 7, 3 recalls slot index 2, and 0 matches neither.
        if (id >= 100 && id < 100 + vxm::siren::numSirenFactoryPresets)
            safe->sirenPanel->applyFactoryPreset (id - 100);
        else if (id >= 1 && id <= 4)
            safe->sirenPanel->recallSlot (id - 1, true);
    });
}
