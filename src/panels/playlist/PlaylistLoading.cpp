/*
 * Loads playlist entries onto the two decks and passes the play, stop and cue buttons on to
 * callbacks or players. A load goes through loadGuarded, which may ask first, or straight to
 * startLoad; the player answers later in completeLoad, which marks the entry and starts playback
 * if wanted. Between those steps an entry is known by its path, since its index can change. After
 * a failure in an automatic run, nextLoadFailed sends the next entry back through loadGuarded
 * until the run's tries are spent.
 */
#include "panels/playlist/PlaylistPanel.h"

#include "platform/DialogService.h"

// Loading entries to the decks, the next-track rules, the PLAY toggles and the cue preview.

void PlaylistPanel::loadToDeck (int index, int deck, bool play)
{
    loadGuarded (index, deck, play, {});
}

void PlaylistPanel::loadToDeckUnconfirmed (int index, int deck, bool play)
{
    startLoad (index, deck, play, {});
}

void PlaylistPanel::loadGuarded (int index, int deck, bool play, LoadRun run)
{
    if (index < 0 || index >= (int) tracks.size())
        return;
    // The flag lives outside the panel and may not be set at all, which counts as off. While it is
    // on, a playing deck is replaced without a question.
    const bool vinylStopMode = vinylStopModeFlag != nullptr && *vinylStopModeFlag;
    if (playerFor (deck).isPlaying() && ! vinylStopMode)
        askToReplace (index, deck, play, run);
    else
        startLoad (index, deck, play, run);
}

void PlaylistPanel::askToReplace (int index, int deck, bool play, LoadRun run)
{
    using Dialogs = vxm::platform::DialogService;
    const auto& t = tracks[(size_t) index];
    const juce::String deckName = deck == 0 ? "Deck 1" : "Deck 2";
    auto box = Dialogs::okCancel (juce::MessageBoxIconType::QuestionIcon, "Replace Currently Playing Track?",
                                  deckName + " is currently playing. Load \"" + t.name + "\" and replace it?",
                                  "Replace", "Cancel");
    box.associated = this;

    // The question names a file: the answer loads that file, wherever a sort
    // or a removal has moved it meanwhile, and nothing when it has gone.
    juce::WeakReference<PlaylistPanel> weak (this);
    const auto path = t.path;
    Dialogs::current().show (box, [weak, path, deck, play, run] (int result)
    {
        auto* self = weak.get();
        if (self == nullptr || result != 1)
            return;
        const int i = self->indexOfPath (path);
        if (i >= 0)
            self->startLoad (i, deck, play, run);
    });
}

void PlaylistPanel::startLoad (int index, int deck, bool play, LoadRun run)
{
    if (index < 0 || index >= (int) tracks.size())
        return;
    // Any number other than 0 means the second deck from here on, so the callback and currentDeck
    // see only 0 or 1.
    deck = deck == 0 ? 0 : 1;
    const auto path = tracks[(size_t) index].path;
    juce::WeakReference<PlaylistPanel> weak (this);
    playerFor (deck).loadFileAsync (juce::File (path), [weak, path, deck, play, run] (bool ok)
    {
        if (auto* self = weak.get())
            self->completeLoad (ok, path, deck, play, run);
    });
}

void PlaylistPanel::completeLoad (bool ok, const juce::String& path, int deck, bool play, LoadRun run)
{
    if (! ok)
    {
        // A failed load by hand ends here and leaves the marks alone; the other kinds of run go on
        // to another entry.
        if (run.by != LoadRun::By::hand)
            nextLoadFailed (path, deck, play, run);
        return;
    }
    // The entry is found by its path: the one loaded is the one marked.
    const int index = indexOfPath (path);
    if (index < 0)
        return;

    for (size_t i = 0; i < tracks.size(); ++i)
    {
        tracks[i].onDeck = (int) i == index;
        tracks[i].deckPlaying = false;
    }
    auto& t = tracks[(size_t) index];
    t.played = true;
    t.unplayable = false;
    currentIndex = index;
    currentDeck = deck;
    table.updateContent();
    table.repaint();
    updateDeckStatus();
    repaint();

    // Copied out because the callbacks below may change the list, which would leave t dangling.
    // They may even delete the panel, so safe is tested before members are used again.
    const float bpm = t.bpm;
    juce::Component::SafePointer<PlaylistPanel> safe (this);
    if (onTrackLoaded)
        onTrackLoaded (juce::File (path), deck);
    if (safe == nullptr)
        return;
    if (onBpmKnown && bpm > 0.0f)
        onBpmKnown (bpm);
    if (safe == nullptr || ! play)
        return;
    auto& callback = deck == 0 ? onPlayDeck1 : onPlayDeck2;
    if (callback)
        callback();
    else
        playerFor (deck).play();
}

// An entry AUTO or NEXT TUNE could not load is marked and the next one is
// tried on the same deck; a set must not stop at a broken file. Once every
// entry has failed, AUTO goes off; NEXT TUNE leaves the marks to say so.
void PlaylistPanel::nextLoadFailed (const juce::String& path, int deck, bool play, LoadRun run)
{
    const int index = indexOfPath (path);
    if (index >= 0)
        tracks[(size_t) index].unplayable = true;
    table.repaint();
    repaint();
    // If AUTO was switched off while the file was loading, the entry keeps its mark but no further
    // one is tried.
    if (run.by == LoadRun::By::autoPlay && ! autoPlay)
        return;
    const int count = (int) tracks.size();
    if (run.triesLeft > 0 && count > 0)
    {
        // Wraps at the end: with three entries, a failure at index 2 goes on to 0. An entry
        // removed in the meantime also leads to 0.
        const int next = index >= 0 && index < count - 1 ? index + 1 : 0;
        loadGuarded (next, deck, play, { run.by, run.triesLeft - 1 });
        if (run.by == LoadRun::By::nextTune)
            scrollToAndSelect (next);
        return;
    }
    if (run.by == LoadRun::By::autoPlay)
    {
        setAutoPlay (false);
        autoGaveUp = true;
    }
}

void PlaylistPanel::loadNextTrack (int deck)
{
    const int count = (int) tracks.size();
    if (count == 0)
        return;
    int base = currentIndex >= 0 && currentIndex < count ? currentIndex : getSelectedTrack();
    if (base < 0)
        base = 0;
    const int next = base < count - 1 ? base + 1 : 0;
    // Starts playing at once and replaces whatever the deck holds without asking, unlike
    // loadNextToIdleDeck.
    loadToDeckUnconfirmed (next, deck, true);
    scrollToAndSelect (next);
}

void PlaylistPanel::loadNextToIdleDeck()
{
    const int count = (int) tracks.size();
    if (count == 0)
        return;
    const int next = currentIndex >= 0 && currentIndex < count - 1 ? currentIndex + 1 : 0;
    // The second deck is chosen only when the first plays alone. If both play, the first is the
    // target and loadGuarded decides whether to ask.
    const int target = deck1.isPlaying() && ! deck2.isPlaying() ? 1 : 0;
    // The first attempt is not counted as a try, so four entries give one load and up to three
    // more, enough to reach each entry once.
    loadGuarded (next, target, false, { LoadRun::By::nextTune, count - 1 });
    scrollToAndSelect (next);
}

void PlaylistPanel::dropSelectedToDeck1()
{
    const int i = getSelectedTrack();
    if (i < 0 || ! onDropToDeck1)
        return;
    onDropToDeck1 (juce::File (tracks[(size_t) i].path));
}

//==============================================================================
void PlaylistPanel::playToggled (int deck)
{
    auto& button = deck == 0 ? play1Button : play2Button;
    // The button has already changed its state when this runs, so an on state is a request to
    // start. A callback, where set, replaces the direct call to the player.
    if (button.getToggleState())
    {
        auto& callback = deck == 0 ? onPlayDeck1 : onPlayDeck2;
        if (callback)
            callback();
        else
            playerFor (deck).play();
    }
    else
    {
        auto& callback = deck == 0 ? onStopDeck1 : onStopDeck2;
        if (callback)
            callback();
        else
            playerFor (deck).stop();
    }
}

void PlaylistPanel::cueToggled()
{
    if (cueButton.getToggleState())
    {
        const int i = getSelectedTrack();
        if (i >= 0 && onCuePreview)
            onCuePreview (juce::File (tracks[(size_t) i].path), true);
    }
    else if (onCuePreview)
    {
        // An empty file together with false is how this panel asks for the preview to end.
        onCuePreview (juce::File(), false);
    }
}

void PlaylistPanel::cueStopped()
{
    if (onCuePreview)
        onCuePreview (juce::File(), false);
    // Without a notification the button's handler does not run, so the stop is not sent a second
    // time.
    cueButton.setToggleState (false, juce::dontSendNotification);
}
