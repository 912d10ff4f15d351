/*
 * Handles the mouse, file and playlist drags, and the periodic refresh of a deck panel. Presses
 * and drops are turned into callbacks or a call to decideLoad(). The drag handlers only keep flags
 * such as dragHover, dragOverPads and rowDragOver, which the paint code shows as highlights.
 * timerCallback() copies the state of the player, the effects and the sample pads into the
 * controls, and it also clears highlights left by a drag that stopped reporting.
 */
#include "look/ThemePalette.h"
#include "panels/deck/PlayerPanel.h"
#include "platform/WebLink.h"

namespace
{
const juce::String rowPrefix ("PlaylistRow:");
const juce::String noTime ("--:--.---");
const juce::String titleSeparator ("   |   ");

bool isUsableFile (const juce::String& path)
{
    // The absolute path test comes first because juce::File expects a full path. Folders fail the
    // last test, so a dropped folder is ignored.
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
}
} // namespace

//==============================================================================
// Mouse

void PlayerPanel::mouseDown (const juce::MouseEvent& e)
{
    // The event may come from a child component, so its position is converted to panel coordinates
    // before it is compared with the stored areas.
    const auto pos = e.getEventRelativeTo (this).getPosition();
    // The lamp is only painted, so its clicks are recognised by area. This returns before
    // onSelected, so a click on the lamp does not select the deck.
    if (! limiterLampArea.isEmpty() && ! e.mods.isRightButtonDown() && limiterLampArea.contains (pos))
    {
        if (onLimiterClicked)
            onLimiterClicked();
        return;
    }

    // In radio mode the display opens the page of the station that plays.
    if (radioMode && waveform != nullptr && waveform->getBounds().contains (pos))
    {
        if (waveform->openAddress && vxm::platform::isWebAddress (stationWebPage))
            waveform->openAddress (stationWebPage.trim());
        // The click is used up even when there is no page to open, and the deck is not selected by
        // it.
        return;
    }

    if (onSelected)
        onSelected();

    if (e.eventComponent == &rewindButton)
    {
        if (onRewindStart)
            onRewindStart();
        return;
    }

    const auto slots = sirenSlotButtons();
    for (int i = 0; i < 4; ++i)
        if (e.eventComponent == slots[(size_t) i])
        {
            // A right press is the slot's own: it opens the slot's menu.
            if (! e.mods.isRightButtonDown() && onSirenSlotPress)
                onSirenSlotPress (i);
            return;
        }
}

void PlayerPanel::mouseUp (const juce::MouseEvent& e)
{
    if (e.eventComponent == &rewindButton)
    {
        // A component that received the press also receives the release, even if the pointer has
        // left it by then, so each rewind start is followed by a stop.
        if (onRewindStop)
            onRewindStop();
        return;
    }

    const auto slots = sirenSlotButtons();
    for (int i = 0; i < 4; ++i)
        if (e.eventComponent == slots[(size_t) i])
        {
            // Sent for every mouse button, while mouseDown() leaves out right presses. The
            // receiver must therefore accept a release that had no press before it.
            if (onSirenSlotRelease)
                onSirenSlotRelease (i);
            return;
        }
}

//==============================================================================
// File drags from the desktop

bool PlayerPanel::anyPadDropHover() const noexcept
{
    for (const auto& pad : padButtons)
        if (pad.dropHover)
            return true;
    return false;
}

void PlayerPanel::fileDragEnter (const juce::StringArray&, int x, int y)
{
    dragHover = true;
    dragOverPads = padArea.contains (x, y);
    // Restarts the wait of the watchdog in timerCallback(), as each move does too. Without this a
    // long drag would lose its highlight while still over the panel.
    lastDragMs = millisecondClock();
    repaint();
}

void PlayerPanel::fileDragMove (const juce::StringArray&, int x, int y)
{
    dragHover = true;
    lastDragMs = millisecondClock();
    const bool overPads = padArea.contains (x, y);
    // Moves arrive in quick succession, so a repaint is requested only when the pointer crosses
    // the edge of the pad area.
    if (overPads != dragOverPads)
    {
        dragOverPads = overPads;
        repaint();
    }
}

void PlayerPanel::fileDragExit (const juce::StringArray&)
{
    dragHover = false;
    dragOverPads = false;
    repaint();
}

void PlayerPanel::filesDropped (const juce::StringArray& files, int x, int y)
{
    dragHover = false;

    // A drop on a pad button loads that pad only.
    for (auto* c = getComponentAt (x, y); c != nullptr && c != this; c = c->getParentComponent())
    {
        for (auto& pad : padButtons)
        {
            if (c != &pad)
                continue;
            // The pad takes the first usable file and ignores the others. If none is usable, the
            // drop ends here and does not reach the deck.
            for (const auto& path : files)
            {
                if (! isUsableFile (path))
                    continue;
                if (onPadFileDropped)
                    onPadFileDropped (pad.padIndex, juce::File (path));
                repaint();
                return;
            }
            return;
        }
    }

    juce::File first;
    juce::StringArray extra;
    for (const auto& path : files)
    {
        if (! isUsableFile (path))
            continue;
        // A default juce::File marks that no file has been chosen yet. Of three usable files the
        // first goes to decideLoad() and the other two are passed on through onFilesDropped.
        if (first == juce::File())
            first = juce::File (path);
        else
            extra.add (path);
    }

    if (first != juce::File())
        decideLoad (first);
    if (! extra.isEmpty() && onFilesDropped)
        onFilesDropped (extra);
    repaint();
}

//==============================================================================
// Playlist rows dragged onto the deck

juce::String PlayerPanel::pathFromPlaylistRow (const juce::String& description)
{
    if (! description.startsWith (rowPrefix))
        return {};
    // Drops the prefix and then everything up to the next colon. "PlaylistRow:3:C:\Music\a.wav"
    // becomes "C:\Music\a.wav"; later colons stay, so a drive letter survives. Without a second
    // colon the result is empty, which isUsableFile() rejects.
    return description.fromFirstOccurrenceOf (rowPrefix, false, false).fromFirstOccurrenceOf (":", false, false);
}

bool PlayerPanel::isInterestedInDragSource (const SourceDetails& details)
{
    return details.description.toString().startsWith (rowPrefix);
}

void PlayerPanel::itemDragEnter (const SourceDetails&)
{
    dragHover = true;
    // Kept apart from dragHover so that the watchdog can tell a row drag from a file drag. Row
    // drags do not refresh lastDragMs and would otherwise be cleared too early.
    rowDragOver = true;
    repaint();
}

void PlayerPanel::itemDragExit (const SourceDetails&)
{
    dragHover = false;
    rowDragOver = false;
    repaint();
}

void PlayerPanel::itemDropped (const SourceDetails& details)
{
    dragHover = false;
    rowDragOver = false;
    const auto path = pathFromPlaylistRow (details.description.toString());
    if (isUsableFile (path))
        decideLoad (juce::File (path));
    repaint();
}

//==============================================================================
// The 33 ms refresh: each control is touched only when its state changed.

void PlayerPanel::clearDragHighlights()
{
    dragHover = false;
    dragOverPads = false;
    for (auto& pad : padButtons)
        if (pad.dropHover)
        {
            pad.dropHover = false;
            pad.repaint();
        }
    repaint();
}

void PlayerPanel::timerCallback()
{
    const auto now = millisecondClock();

    // Highlights an operating-system drag left behind without an exit.
    if (dragHover || dragOverPads || anyPadDropHover())
    {
        auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
        // A row drag may come from another container (the playlist's); the
        // framework always ends it with an exit or a drop.
        const bool internalDrag = rowDragOver || (container != nullptr && container->isDragAndDropActive());
        if (! internalDrag && now - lastDragMs > dragWatchdogMs)
            clearDragHighlights();
    }

    const bool loaded = player.isLoaded();
    const bool clearShown = loaded && ! radioMode;
    if (clearButton.isVisible() != clearShown)
        clearButton.setVisible (clearShown);

    // The labels should be visible exactly when radioMode is off, so equal values mean that they
    // are out of date.
    if (remainingTimeLabel.isVisible() == radioMode)
    {
        remainingTimeLabel.setVisible (! radioMode);
        totalTimeLabel.setVisible (! radioMode);
    }

    const bool playing = player.isPlaying();
    // In radio mode the title and both times are left untouched here.
    if (! radioMode)
    {
        juce::String remainingText = noTime, totalText = noTime, title;
        auto titleColour = juce::Colour (vxm::look::palette.text);
        if (! loaded)
        {
            title = deckName + titleSeparator + "No file loaded";
        }
        else
        {
            const double total = juce::jmax (0.0, player.getLengthInSeconds());
            const double position = juce::jmax (0.0, player.getCurrentPosition());
            const double remaining = total - position;
            // A position beyond the end gives a negative remainder, which is shown as zero.
            remainingText = "-" + formatTime (juce::jmax (remaining, 0.0));
            totalText = formatTime (total);
            // The title turns red for the last 1.5 seconds, but only while the deck is playing.
            if (playing && remaining > 0.0 && remaining <= 1.5)
                titleColour = juce::Colour (0xffff3b3b);

            auto name = loadedName.isEmpty() ? juce::String ("No file loaded") : loadedName;
            // Cuts only the last extension: "mix.v2.mp3" becomes "mix.v2".
            if (name.containsChar ('.'))
                name = name.upToLastOccurrenceOf (".", false, false);
            title = deckName + titleSeparator + name + titleSeparator + remainingText;
        }

        if (titleLabel.getText() != title)
            titleLabel.setText (title, juce::dontSendNotification);
        if (titleLabel.findColour (juce::Label::textColourId) != titleColour)
            titleLabel.setColour (juce::Label::textColourId, titleColour);
        if (remainingTimeLabel.getText() != remainingText)
            remainingTimeLabel.setText (remainingText, juce::dontSendNotification);
        if (totalTimeLabel.getText() != totalText)
            totalTimeLabel.setText (totalText, juce::dontSendNotification);
    }

    // Meter.
    float left = 0.0f, right = 0.0f;
    // The sources are tried in order: the radio level, then the deck level callbacks if both are
    // set, then the player's own levels. A radio level of zero falls through to the next source.
    if (radioMode && radioLevel > 0.0f)
        left = right = radioLevel;
    else if (getDeckLevelLeft && getDeckLevelRight)
        left = getDeckLevelLeft(), right = getDeckLevelRight();
    else
        left = player.levelLeft.load(), right = player.levelRight.load();
    levelMeter.levelL.store (left);
    levelMeter.levelR.store (right);

    if (playButton.getToggleState() != playing)
        playButton.setToggleState (playing, juce::dontSendNotification);

    // Sends.
    const bool delayOn = isDeck1 ? delay.send1.load() : delay.send2.load();
    if (delaySendButton.getToggleState() != delayOn)
    {
        // The button only mirrors the engine here. Without dontSendNotification the change would
        // be reported to its listeners as if the user had made it.
        delaySendButton.setToggleState (delayOn, juce::dontSendNotification);
        delaySendButton.repaint();
        if (delaySendKnob != nullptr)
            delaySendKnob->setDimmed (delayOn);
    }
    const bool reverbOn = isDeck1 ? reverb.deck1SendOn.load() : reverb.deck2SendOn.load();
    if (reverbSendButton.getToggleState() != reverbOn)
    {
        reverbSendButton.setToggleState (reverbOn, juce::dontSendNotification);
        reverbSendButton.repaint();
        if (reverbSendKnob != nullptr)
            reverbSendKnob->setDimmed (reverbOn);
    }

    // Echo bands follow the delay; they fade while this deck sends nothing.
    echoLowButton.setToggleState (delay.bandLow.load(), juce::dontSendNotification);
    echoMidButton.setToggleState (delay.bandMid.load(), juce::dontSendNotification);
    echoHighButton.setToggleState (delay.bandTop.load(), juce::dontSendNotification);
    const float bandAlpha = delayOn ? 1.0f : 0.3f;
    // One button stands for all three, as their alpha is set together. The tolerance allows for
    // rounding in the stored alpha, which could otherwise cause a new setAlpha() on each tick.
    if (std::abs (echoLowButton.getAlpha() - bandAlpha) > 0.01f)
        for (auto* b : { &echoLowButton, &echoMidButton, &echoHighButton })
            b->setAlpha (bandAlpha);

    // Set on every tick and not only on a change, so the knobs are also right when the send button
    // already matched at the start and the branch above did not run.
    if (intensityKnob != nullptr)
        intensityKnob->setDimmed (delayOn);
    if (delaySendKnob != nullptr)
        delaySendKnob->setDimmed (delayOn);

    if (isMicOn)
    {
        const bool on = isMicOn();
        if (micOnButton.getToggleState() != on)
        {
            micOnButton.setToggleState (on, juce::dontSendNotification);
            micOnButton.repaint();
        }
    }
    if (isMicMuted)
    {
        const bool muted = isMicMuted();
        if (micMuteButton.getToggleState() != muted)
        {
            micMuteButton.setToggleState (muted, juce::dontSendNotification);
            micMuteButton.repaint();
        }
    }

    if (samplePlayer != nullptr)
    {
        for (int i = 0; i < (int) padButtons.size(); ++i)
        {
            auto& pad = padButtons[(size_t) i];
            // Both lists are read with the same index, so samplePlayer needs at least as many pads
            // as the panel has buttons.
            const bool padPlaying = samplePlayer->pads[(size_t) i].playing.load();
            if (padPlaying != pad.playing)
            {
                pad.playing = padPlaying;
                pad.repaint();
            }
            else if (padPlaying)
            {
                pad.repaint();   // its pulse
            }
        }
    }

    // Whatever set the delay last (a preset, MIDI, the other deck), the knob
    // shows what runs, so touching it never jumps the echo.
    showDelayInForce();

    // Drives the fading slot mark that paintOverChildren() draws, since nothing else repaints the
    // panel steadily while it lasts.
    if (now < slotFlashUntilMs)
        repaint();
}
