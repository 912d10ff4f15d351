#include "panels/playlist/PlaylistPanel.h"

#include "look/LearnOverlayState.h"

// The 100 ms tick: PLAY buttons kept in step, end detection, the siren
// between tracks and the automatic load of the next entry.

juce::PopupMenu PlaylistPanel::buildAutoPlayOptions() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Auto-Play Options");
    menu.addItem (1, "Siren between tracks", true, sirenBetweenTracks);
    return menu;
}

void PlaylistPanel::autoPlayOptionChosen (int itemId)
{
    if (itemId != 1)
        return;
    sirenBetweenTracks = ! sirenBetweenTracks;
    repaint();
}

void PlaylistPanel::showAutoPlayOptions()
{
    juce::Component::SafePointer<PlaylistPanel> safe (this);
    buildAutoPlayOptions().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&autoButton), [safe] (int id)
    {
        if (safe != nullptr)
            safe->autoPlayOptionChosen (id);
    });
}

void PlaylistPanel::openBetweenTracksSiren()
{
    sirenOpen = true;
    if (onSirenBetweenTracksStart)
        onSirenBetweenTracksStart();
}

void PlaylistPanel::closeBetweenTracksSiren()
{
    sirenFired = false;
    if (! sirenOpen)
        return;
    sirenOpen = false;
    if (onSirenBetweenTracksStop)
        onSirenBetweenTracksStop();
}

bool PlaylistPanel::nearEnd (AudioFilePlayer& player, double seconds) const
{
    const double length = player.getLengthInSeconds();
    return player.isPlaying() && length > minAutoSeconds && length - player.getCurrentPosition() <= seconds;
}

void PlaylistPanel::handleEnd (int deckThatEnded)
{
    (deckThatEnded == 0 ? deck1Ending : deck2Ending) = false;
    if (autoPlay && ! tracks.empty())
    {
        const int count = (int) tracks.size();
        const int next = currentIndex >= 0 && currentIndex < count - 1 ? currentIndex + 1 : 0;
        loadGuarded (next, deckThatEnded == 0 ? 1 : 0, true, { LoadRun::By::autoPlay, count - 1 });
        closeBetweenTracksSiren();
        autoLoadCooldown = cooldownTicks;
    }
    else
    {
        // No load follows, so nothing else would ever close the gate.
        closeBetweenTracksSiren();
    }
}

void PlaylistPanel::timerCallback()
{
    if (fileDragHover && clock() - lastFileDragTime > (juce::uint32) staleHoverMs)
    {
        fileDragHover = false;
        repaint();
    }
    if (LearnOverlayState::anyLearnActive())
        repaint();

    if (autoLoadCooldown > 0)
    {
        --autoLoadCooldown;
        deck1WasPlaying = deck1.isPlaying();
        deck2WasPlaying = deck2.isPlaying();
        return;
    }

    const bool p1 = deck1.isPlaying(), p2 = deck2.isPlaying();
    if (play1Button.getToggleState() != p1)
        play1Button.setToggleState (p1, juce::dontSendNotification);
    if (play2Button.getToggleState() != p2)
        play2Button.setToggleState (p2, juce::dontSendNotification);

    AudioFilePlayer* players[2] = { &deck1, &deck2 };
    bool* ending[2] = { &deck1Ending, &deck2Ending };
    for (int d = 0; d < 2; ++d)
    {
        auto& player = *players[d];
        if (! player.isPlaying())
            continue;
        const double length = player.getLengthInSeconds();
        const double remaining = length - player.getCurrentPosition();
        if (autoPlay)
        {
            if (length <= minAutoSeconds)
                continue;
            if (remaining <= sirenSeconds && ! sirenFired)
            {
                sirenFired = true;
                if (sirenBetweenTracks)
                    openBetweenTracksSiren();
            }
            if (remaining < endSeconds)
                *ending[d] = true;
        }
        else if (length > minManualSeconds && remaining < endSeconds)
        {
            *ending[d] = true;
        }
    }

    // A deck that stops after it came within a second of its end has ended.
    bool handled = false;
    if (deck1WasPlaying && ! p1 && deck1Ending)
    {
        handleEnd (0);
        handled = true;
    }
    else if (deck2WasPlaying && ! p2 && deck2Ending)
    {
        handleEnd (1);
        handled = true;
    }

    // The siren between tracks belongs to an end that is coming: with AUTO
    // off, or once no playing deck is near its end (stopped by hand, moved
    // back), it closes instead of sounding on.
    if (! handled && (sirenFired || sirenOpen)
        && (! autoPlay || ! (nearEnd (deck1, sirenSeconds) || nearEnd (deck2, sirenSeconds))))
        closeBetweenTracksSiren();

    deck1WasPlaying = p1;
    deck2WasPlaying = p2;
    updateDeckStatus();
}
