/*
 * Connects the deck panels, the radio and the record button to the engine, and decides what each
 * press means in the current state. wireTransport installs the callbacks and needs both deck
 * panels to exist already. PLAY, STOP and NEXT look first at whether the radio is on, since it
 * takes over deck 1. A file asked for on a deck goes through requestLoad, which asks before
 * replacing a playing track, and then loadIntoDeck, which chooses between a plain load, a load
 * that starts playing and a load after a tape stop.
 */
#include "main/MainComponent.h"

#include "platform/DialogService.h"

// What the decks' PLAY, STOP, NEXT and RESTART do, how files dropped on a deck
// are loaded; the radio on deck 1 is in MainRadio.cpp.

void MainComponent::wireTransport()
{
    // The callbacks are held by other objects and may run after this component is gone, so each
    // one tests this pointer first.
    juce::Component::SafePointer<MainComponent> safe (this);

    for (int d = 0; d < 2; ++d)
    {
        auto& panel = d == 0 ? *deck1Panel : *deck2Panel;
        panel.onPlay = [safe, d]
        {
            if (safe != nullptr)
                safe->startDeck (d);
        };
        panel.onStop = [safe, d]
        {
            if (safe != nullptr)
                safe->stopDeck (d);
        };
        panel.onNext = [safe, d]
        {
            if (safe != nullptr)
                safe->nextOnDeck (d);
        };
        panel.onLoadFileRequest = [safe, d] (const juce::File& file)
        {
            if (safe != nullptr)
                safe->requestLoad (d, file);
        };
        panel.onFileLoaded = [safe, d] (const juce::File& file)
        {
            if (safe != nullptr)
                safe->deckLoadedFile (d, file);
        };
        panel.onFilesDropped = [safe] (const juce::StringArray& paths)
        {
            if (safe != nullptr && safe->playlistPanel != nullptr)
                safe->playlistPanel->addFiles (paths);
        };
    }
    // Deck 2's RESTART never leaves the deck.
    deck1Panel->onRestart = [safe]
    {
        if (safe != nullptr)
            safe->previousStation();
    };

    // Used by the radio to end recordings: the flow is stopped directly and the button is then put
    // back without a notification, so recClicked does not run a second time.
    radio.onEndRecordings = [safe]
    {
        if (safe == nullptr)
            return;
        safe->stopRecordingFlow (false);
        safe->recButton.setToggleState (false, juce::dontSendNotification);
    };
    radio.onStopDecks = [safe]
    {
        if (safe == nullptr)
            return;
        for (int d = 0; d < 2; ++d)
        {
            auto& player = safe->engine.deckPlayer (d);
            // A deck that is silent or already slowing down is left alone, so a tape stop under
            // way is not begun again.
            if (! player.isPlaying() || safe->engine.stopActive[d].load())
                continue;
            if (safe->vinylStopMode)
                safe->engine.startTapeStop (d);
            else
                player.pause();
        }
    };

    // The button flips its own state before onClick runs, so the handler finds the new state, not
    // the old one.
    recButton.setClickingTogglesState (true);
    recButton.onClick = [safe]
    {
        if (safe != nullptr)
            safe->recClicked();
    };
    recTimeLabel.setColour (juce::Label::textColourId, juce::Colour (recMasterColour));
    recTimeLabel.setVisible (false);
}

//==============================================================================
void MainComponent::startDeck (int deck)
{
    // The radio plays on deck 1, so either deck's PLAY ends it.
    if (radio.radioOn)
        stopRadio();

    // Cueing needs both a cue mode other than 0 and at least one deck switched to cue; with a mode
    // but no cued deck, PLAY takes the normal route.
    const bool cueing = engine.cueMode.load() != 0 && (engine.cueDeck[0].load() || engine.cueDeck[1].load());
    if (cueing)
        engine.deckPlayer (deck).play(); // the other deck keeps playing
    else if (deck == 0)
        engine.playDeck1();
    else
        engine.playDeck2();
}

void MainComponent::stopDeck (int deck)
{
    // Only deck 1 can carry the radio, so STOP on deck 2 acts on its own player even while the
    // radio is on.
    if (deck == 0 && radio.radioOn)
    {
        // The tape stop is started before the radio is ended, and the return below keeps the
        // ordinary stop from running as well.
        if (vinylStopMode)
            engine.startTapeStop (0);
        stopRadio();
        return;
    }
    if (vinylStopMode)
        engine.startTapeStop (deck);
    else
        engine.deckPlayer (deck).pause();
}

void MainComponent::nextOnDeck (int deck)
{
    if (deck == 0 && radio.radioOn)
    {
        // Steps through stations 0 to 2 and wraps: from 2, (2 + 1) % 3 gives 0.
        startRadioStation ((radio.radioStation + 1) % 3);
        return;
    }
    if (playlistPanel != nullptr)
        playlistPanel->loadNextTrack (deck == 0 ? 0 : 1);
}

void MainComponent::previousStation()
{
    // Adding 2 is one step back without going negative: from 0 it gives 2, from 1 it gives 0. With
    // the radio off nothing is done here.
    if (radio.radioOn)
        startRadioStation ((radio.radioStation + 2) % 3);
}

void MainComponent::requestLoad (int deck, const juce::File& file)
{
    // A deck that is not playing has nothing to lose, so it loads without asking.
    if (! engine.deckPlayer (deck).isPlaying())
    {
        loadIntoDeck (deck, file);
        return;
    }

    juce::Component::SafePointer<MainComponent> safe (this);
    using Dialogs = vxm::platform::DialogService;
    const juce::String message = juce::String (deck == 0 ? "Deck 1" : "Deck 2") + " is currently playing. Load \""
                               + file.getFileNameWithoutExtension() + "\" and replace it?";
    Dialogs::current().show (Dialogs::okCancel (juce::MessageBoxIconType::QuestionIcon,
                                                "Replace Currently Playing Track?", message, "Replace", "Cancel"),
                             [safe, deck, file] (int result)
                             {
                                 // The deck is looked at again now, not as it was when asked.
                                 if (result == 1 && safe != nullptr)
                                     safe->loadIntoDeck (deck, file);
                             });
}

// With both decks in view a load never starts playback. In the single deck view the first load on
// deck 1 also stays silent, and later loads start by themselves.
void MainComponent::loadIntoDeck (int deck, const juce::File& file)
{
    auto& panel = deck == 0 ? *deck1Panel : *deck2Panel;
    auto& player = engine.deckPlayer (deck);
    juce::Component::SafePointer<PlayerPanel> safePanel (&panel);

    juce::Component::SafePointer<MainComponent> safeMain (this);
    // This lambda captures by reference because it is only called before the function returns. The
    // inner one runs when the load is done, so it holds copies and weak pointers.
    const auto loadThen = [&] (bool start)
    {
        juce::WeakReference<AudioFilePlayer> weak (&player);
        player.loadFileAsync (file, [safePanel, safeMain, weak, file, start, deck] (bool ok)
        {
            // A failed load leaves the deck and its title as they were.
            if (! ok || safePanel == nullptr || weak.get() == nullptr)
                return;
            if (start)
                weak->play();
            safePanel->setLoadedFileName (file);
            // A playlist row dropped on the deck shows as loaded there.
            if (safeMain != nullptr && safeMain->playlistPanel != nullptr
                && safeMain->playlistPanel->getTrackPath (0).isNotEmpty())
                for (const auto& t : safeMain->playlistPanel->tracks)
                    if (t.path == file.getFullPathName())
                    {
                        // Marking stops at the first row with this path.
                        safeMain->playlistPanel->markTrackLoaded (t.path, deck);
                        break;
                    }
        });
    };

    bool firstLoad = false;
    // The flag is spent only by a deck 1 load in the single deck view; loads made with both decks
    // showing do not use it up.
    if (singleDeckView && deck == 0 && ! firstDeck1LoadDone)
    {
        firstDeck1LoadDone = true;
        firstLoad = true;
    }

    if (! singleDeckView || firstLoad)
    {
        loadThen (false);
        return;
    }
    // With nothing playing, or with vinyl stop off, there is no slowing down to wait for, so the
    // new track loads and starts at once.
    if (! player.isPlaying() || ! vinylStopMode)
    {
        loadThen (true);
        return;
    }

    // Slows to a halt first; the heartbeat loads and starts it when the stop ends.
    engine.loadAfterTapeStop (deck, file);
    // loadThen is not used on this path, so the title is set here, while the old track is still
    // slowing down.
    panel.setLoadedFileName (file);
}

// Brings the rest of the window up to date after a load: the playlist's mark first, then the
// tempo, and last the delay's BPM label.
void MainComponent::deckLoadedFile (int deck, const juce::File& file)
{
    if (playlistPanel != nullptr)
        playlistPanel->markTrackLoaded (file.getFullPathName(), deck);
    takePlaylistTempo (file);
    if (delayPanel != nullptr)
        delayPanel->updateBpmLabel();
}
