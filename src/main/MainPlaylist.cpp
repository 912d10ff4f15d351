/*
 * Connects the playlist panel to the decks, the siren and the tempo, and moves the panel between
 * the window and its drawer. playlistInDrawer says who holds the panel, which is not the same as
 * the drawer being open. A normal close only asks the drawer to shut; its onClosed hook then runs
 * playlistDrawerClosed, which puts the panel back. returnPlaylistFromDrawer takes the panel back
 * directly. Each move ends in resized and repaint so that the window is laid out for the new
 * place.
 */
#include "main/MainComponent.h"

#include <random>

// The playlist in the window: its callbacks, the drawer it pops out into and
// the press outside that closes it, and files dropped on the window.

namespace
{
// Judges by the extension alone, in any letter case: "Intro.WAV" passes, and the file is not
// opened.
bool isAudioPath (const juce::String& path)
{
    static const juce::StringArray accepted { ".wav", ".aif", ".aiff", ".mp3", ".flac", ".ogg", ".m4a" };
    return accepted.contains (juce::File (path).getFileExtension().toLowerCase());
}

// A loaded track with some of it still ahead: a deck stopped at its end has
// nothing left to start.
bool hasSomethingToPlay (const AudioFilePlayer& player)
{
    // The last millisecond counts as the end: in a track of 180 s, position 179.9995 has nothing
    // left and 179.5 still has. A length of zero leaves nothing to play either.
    const double length = player.getLengthInSeconds();
    return player.isLoaded() && player.getCurrentPosition() < length - 0.001;
}

std::mt19937& sirenDice()
{
    // Seeded once, on the first call, and shared by all later picks.
    static std::mt19937 dice { std::random_device {}() };
    return dice;
}
} // namespace

void MainComponent::wirePlaylist()
{
    auto& pl = *playlistPanel;
    juce::Component::SafePointer<MainComponent> safe (this);
    // The panel gets the address and not a copy, so it can see later changes of the mode.
    pl.vinylStopModeFlag = &vinylStopMode;

    pl.onExpandedChanged = [safe]
    {
        if (safe == nullptr)
            return;
        // The layout has to run before showsList is asked, since the room for the list depends on
        // the size the panel gets here.
        safe->resized();
        safe->repaint();
        // A list the window has no room for opens in the drawer instead.
        auto& panel = *safe->playlistPanel;
        if (panel.expanded && ! panel.showsList() && ! safe->playlistInDrawer)
            safe->popOutPlaylist();
    };
    pl.onPlayDeck1 = [safe] { if (safe != nullptr) safe->engine.playDeck1(); };
    pl.onPlayDeck2 = [safe] { if (safe != nullptr) safe->engine.playDeck2(); };
    pl.onStopDeck1 = [safe] { if (safe != nullptr) safe->stopDeckForPlaylist (0); };
    pl.onStopDeck2 = [safe] { if (safe != nullptr) safe->stopDeckForPlaylist (1); };
    // With both decks playing this stops both. With none playing it starts deck 1, or deck 2 if
    // deck 1 has nothing left. With one playing it hands over to the other.
    pl.onPlayNext = [safe]
    {
        if (safe == nullptr)
            return;
        auto& d1 = safe->engine.deck1Player;
        auto& d2 = safe->engine.deck2Player;
        const bool p1 = d1.isPlaying(), p2 = d2.isPlaying();
        if (p1 && p2)
        {
            safe->stopDeckForPlaylist (0);
            safe->stopDeckForPlaylist (1);
            return;
        }
        if (! p1 && ! p2)
        {
            if (hasSomethingToPlay (d1))
                d1.play();
            else if (hasSomethingToPlay (d2))
                d2.play();
            return;
        }
        // The playing deck stops only when the idle one has something to
        // play: the hand-over must not end in silence.
        auto& idle = p1 ? d2 : d1;
        if (! hasSomethingToPlay (idle))
            return;
        // The idle deck starts before the other stops, so there is no gap. If deck 1 plays, deck 2
        // starts and deck index 0 is stopped.
        idle.play();
        safe->stopDeckForPlaylist (p1 ? 0 : 1);
    };
    pl.onSirenHoldStart = [safe] { if (safe != nullptr) safe->sirenSlotPressed (0); };
    pl.onSirenHoldStop = [safe] { if (safe != nullptr) safe->engine.siren.gate.store (false); };
    pl.onSirenBetweenTracksStart = [safe]
    {
        if (safe == nullptr)
            return;
        std::uniform_int_distribution<int> pick (0, 3);
        int k = pick (sirenDice());
        // Draws again until the slot differs from the last one: after slot 2, the draws 2, 2, 0
        // give slot 0.
        while (k == safe->lastBetweenTracksSlot)
            k = pick (sirenDice());
        safe->lastBetweenTracksSlot = k;
        safe->sirenSlotPressed (k);
    };
    pl.onSirenBetweenTracksStop = [safe] { if (safe != nullptr) safe->engine.siren.gate.store (false); };
    pl.onRewindHoldStart = [safe]
    {
        if (safe == nullptr)
            return;
        auto& e = safe->engine;
        // Deck 1 is taken when both decks play, and also when neither does.
        const int deck = e.deck1Player.isPlaying() ? 0 : e.deck2Player.isPlaying() ? 1 : 0;
        e.startSpinBack (deck);
    };
    pl.onRewindHoldStop = [safe]
    {
        if (safe == nullptr)
            return;
        // The deck chosen at the start is not remembered, and what is playing may have changed
        // during the hold, so both are released.
        safe->engine.releaseSpinBack (0);
        safe->engine.releaseSpinBack (1);
    };
    pl.onRowDoubleClicked = [safe] (const juce::File& f) { if (safe != nullptr) safe->playlistLoadIntoDeck1 (f, false); };
    pl.onDropToDeck1 = [safe] (const juce::File& f) { if (safe != nullptr) safe->playlistLoadIntoDeck1 (f, true); };
    pl.onTrackLoaded = [safe] (const juce::File& f, int deck) { if (safe != nullptr) safe->playlistTrackLoaded (f, deck); };
    pl.onBpmKnown = [safe] (float bpm)
    {
        // Zero, negative and non-finite tempos leave the current one alone; others are held to the
        // range, so 12 becomes 20 and 400 becomes 300.
        if (safe != nullptr && std::isfinite (bpm) && bpm > 0.0f)
            safe->engine.bpmSync.bpm = juce::jlimit (20.0, 300.0, (double) bpm);
    };
    pl.onCuePreview = [safe] (const juce::File& f, bool start) { if (safe != nullptr) safe->cuePreview (f, start); };

    playlistButton.onClick = [safe]
    {
        if (safe == nullptr)
            return;
        safe->popOutPlaylist();
        // The same click can open or close the drawer, so the button takes its state from the
        // drawer. No notification is sent, as this is already the button's own handler.
        safe->playlistButton.setToggleState (safe->playlistDrawer != nullptr && safe->playlistDrawer->isOpen(),
                                             juce::dontSendNotification);
    };
    popOutButton.onClick = [safe] { if (safe != nullptr) safe->popOutButtonPressed(); };
}

//==============================================================================
void MainComponent::stopDeckForPlaylist (int deck)
{
    // Vinyl mode hands the deck to the engine's tape stop; otherwise it is paused at once.
    if (vinylStopMode)
        engine.startTapeStop (deck);
    else
        engine.deckPlayer (deck).pause();
}

void MainComponent::playlistLoadIntoDeck1 (const juce::File& file, bool fromDrop)
{
    // Deck 2 and the radio are stopped before any of the load paths below, so this happens even if
    // the load then fails.
    if (engine.deck2Player.isPlaying())
        stopDeckForPlaylist (1);
    if (radio.radioOn)
        stopRadio();

    // Only a double click uses up this first load. A drop skips the branch without setting the
    // flag, so the first double click after it still loads without playing.
    if (! fromDrop && ! firstDeck1LoadDone)
    {
        // The first load after start-up only loads.
        firstDeck1LoadDone = true;
        juce::Component::SafePointer<PlayerPanel> panel (deck1Panel.get());
        engine.deck1Player.loadFileAsync (file, [panel, file] (bool ok)
        {
            if (ok && panel != nullptr)
                panel->setLoadedFileName (file);
        });
        return;
    }

    // A drop on a playing deck takes this path in either stop mode, a double click only in vinyl
    // mode. Otherwise the new file is loaded directly.
    if (engine.deck1Player.isPlaying() && (fromDrop || vinylStopMode))
    {
        // Slows to a halt first; the heartbeat loads and starts it when the stop ends.
        engine.loadAfterTapeStop (0, file);
        return;
    }

    // The title follows a load that worked, never one that failed.
    juce::Component::SafePointer<PlayerPanel> panel (deck1Panel.get());
    // The load ends later, when the player or its panel may be gone. Each is guarded on its own:
    // without the player nothing happens, without the panel the track still plays.
    juce::WeakReference<AudioFilePlayer> weak (&engine.deck1Player);
    engine.deck1Player.loadFileAsync (file, [panel, weak, file] (bool ok)
    {
        if (! ok || weak.get() == nullptr)
            return;
        weak->play();
        if (panel != nullptr)
            panel->setLoadedFileName (file);
    });
}

void MainComponent::takePlaylistTempo (const juce::File& file)
{
    if (playlistPanel == nullptr)
        return;
    // Paths are the entries' identity and are compared exactly.
    const auto path = file.getFullPathName();
    for (const auto& t : playlistPanel->tracks)
    {
        if (t.path != path)
            continue;
        if (std::isfinite (t.bpm) && t.bpm > 0.0f)
            engine.bpmSync.bpm = juce::jlimit (20.0, 300.0, (double) t.bpm);
        // The search ends at the first entry with this path, even if it has no usable tempo; the
        // current tempo then stays.
        return;
    }
}

void MainComponent::playlistTrackLoaded (const juce::File& file, int deck)
{
    // The tempo is set first so that the label is updated after the change.
    takePlaylistTempo (file);
    if (delayPanel != nullptr)
        delayPanel->updateBpmLabel();
    (deck == 0 ? deck1Panel : deck2Panel)->setLoadedFileName (file);
}

//==============================================================================
bool MainComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One audio file among the dragged ones is enough to accept the drag.
    for (const auto& f : files)
        if (isAudioPath (f))
            return true;
    return false;
}

void MainComponent::filesDropped (const juce::StringArray& files, int, int)
{
    if (playlistPanel == nullptr)
        return;
    // The whole list is handed on unfiltered, so it can hold other files next to the audio ones.
    playlistPanel->addFiles (files);
    if (! playlistPanel->expanded)
    {
        playlistPanel->expanded = true;
        playlistPanel->resized();
        resized();
        repaint();
    }
}

//==============================================================================
void MainComponent::popOutPlaylist()
{
    if (playlistPanel == nullptr)
        return;
    if (playlistDrawer != nullptr && playlistDrawer->isOpen())
    {
        playlistDrawer->close();
        return;
    }
    // The drawer, its hooks and the dismiss listener are made once, on first use, and kept for
    // later openings.
    if (playlistDrawer == nullptr)
    {
        playlistDrawer = std::make_unique<PlaylistDrawer>();
        juce::Component::SafePointer<MainComponent> safe (this);
        playlistDrawer->onClosed = [safe] { if (safe != nullptr) safe->playlistDrawerClosed(); };
        playlistDrawer->onOpenChanged = [safe] (bool open)
        {
            if (safe != nullptr)
                safe->playlistButton.setToggleState (open, juce::dontSendNotification);
        };
        // "v" stays above the drawer, so the performer can send it back.
        playlistDrawer->onRaised = [safe]
        {
            if (safe != nullptr)
                safe->popOutButton.toFront (false);
        };
        addChildComponent (*playlistDrawer);
        // The drawer was not a child during earlier size changes of the window, so it is told once
        // by hand.
        playlistDrawer->parentSizeChanged();
        playlistDismissListener = std::make_unique<PlaylistDismissListener> (*this);
        addGlobalMouseListener (*playlistDismissListener);
    }
    playlistDrawer->setContent (playlistPanel.get());
    playlistPanel->expanded = true;
    playlistPanel->setPoppedOut (true);
    playlistInDrawer = true;
    popOutButton.setButtonText ("v");
    playlistDrawer->open();
    // The panel could not take the keys while its drawer was hidden.
    if (playlistPanel->isShowing())
        playlistPanel->grabKeyboardFocus();
    resized();
    repaint();
}

void MainComponent::popOutButtonPressed()
{
    if (! playlistInDrawer)
    {
        popOutPlaylist();
        return;
    }
    // Closing leaves playlistInDrawer set; playlistDrawerClosed needs it to know that the panel
    // still has to go back.
    if (playlistDrawer != nullptr && playlistDrawer->isOpen())
    {
        playlistDrawer->close();
        return;
    }
    // Reached when the flag is set but no drawer is open: only the flag is cleared and the window
    // laid out again.
    playlistInDrawer = false;
    resized();
    repaint();
}

void MainComponent::returnPlaylistFromDrawer()
{
    if (! playlistInDrawer)
        return;
    if (playlistDrawer != nullptr)
    {
        // The panel is taken out before the drawer closes, so it does not have to wait for the
        // drawer.
        playlistDrawer->setContent (nullptr);
        if (playlistDrawer->isOpen())
            playlistDrawer->close();
    }
    // With the flag cleared, a playlistDrawerClosed that comes later takes its early return and
    // does not move the panel again.
    playlistInDrawer = false;
    if (playlistPanel != nullptr)
    {
        addAndMakeVisible (*playlistPanel);
        playlistPanel->setPoppedOut (false);
        playlistPanel->expanded = true;
    }
    popOutButton.setButtonText ("^");
    playlistButton.setToggleState (false, juce::dontSendNotification);
    resized();
    repaint();
}

void MainComponent::playlistDrawerClosed()
{
    // Taken back already (the compact player borrowed it): only the empty drawer is left.
    if (! playlistInDrawer)
    {
        if (playlistDrawer != nullptr)
            playlistDrawer->setContent (nullptr);
        return;
    }
    if (playlistDrawer != nullptr)
        playlistDrawer->setContent (nullptr);
    if (playlistPanel != nullptr)
    {
        // Adding the panel here makes the window its parent again, which the layout below relies
        // on.
        addAndMakeVisible (*playlistPanel);
        playlistPanel->setPoppedOut (false);
        playlistPanel->expanded = true;
    }
    playlistInDrawer = false;
    popOutButton.setButtonText ("^");
    playlistButton.setToggleState (false, juce::dontSendNotification);
    resized();
    repaint();
}

//==============================================================================
void MainComponent::PlaylistDismissListener::mouseDown (const juce::MouseEvent& e)
{
    pressedAt (e.getScreenPosition(), e.eventComponent);
}

void MainComponent::PlaylistDismissListener::pressedAt (juce::Point<int> screenPosition, juce::Component* pressed)
{
    auto& m = *owner;
    // While MIDI learn or key assignment is active, a press anywhere leaves the drawer open.
    if (m.midiLearnActive || m.keyAssignActive)
        return;
    auto* drawer = m.playlistDrawer.get();
    if (drawer == nullptr || ! drawer->isOpen())
        return;
    if (drawer->getScreenBounds().contains (screenPosition))
        return;
    // These buttons handle the drawer in their own click. If the press closed it first, the click
    // that follows could find it closed and open it again. Walking up the parents also covers a
    // press on a child of a button.
    for (auto* c = pressed; c != nullptr; c = c->getParentComponent())
        if (c == &m.playlistButton || c == &m.popOutButton)
            return;
    // The playlist's own menus and its question box are windows of their own
    // that may lie outside the drawer: a press in another window is no press
    // outside it.
    if (pressed != nullptr && pressed->getTopLevelComponent() != m.getTopLevelComponent())
        return;
    drawer->close();
}
