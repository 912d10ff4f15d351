/*
 * Builds the playlist panel's controls from one table of button styles, wires their clicks to the
 * panel's methods, and switches the panel between its display modes. Big rows, popped out and
 * embedded are separate flags that share one row height and one layout, so a switch stores its
 * flag, adjusts the controls and then lays out and repaints the panel. Setters called from code
 * update their button without notification, so clicks and calls take the same path and do not
 * loop. Menus and the file chooser answer later, when the panel may be gone, so their callbacks
 * hold a pointer that turns null with it.
 */
#include "panels/playlist/PlaylistPanel.h"

#include "look/Contrast.h"
#include "look/PanelDrawing.h"
#include "look/ThemePalette.h"
#include "platform/FileChooserService.h"

// The nineteen buttons, the search box, the labels, the FILE menu and the
// popped-out mode.

namespace
{
using vxm::look::colourOf;

// The palette's text, unless a light theme would put dark text on a dark body.
juce::Colour readableTextOn (juce::Colour body)
{
    return vxm::look::readableOn (colourOf (vxm::look::palette.text), body, vxm::look::bodyContrast,
                                  juce::Colour (0xffe8dcc8));
}

// One row of the button table in buildControls. A colour of 0 means not set: the button then keeps
// what the look gives it.
struct ButtonStyle
{
    juce::TextButton* button;
    const char* tooltip;
    const char* param;
    // With toggle a click flips the button's state, with onPress the click counts when the mouse
    // goes down instead of up, and textColour asks for the palette's text colour.
    bool toggle, onPress, textColour;
    juce::uint32 body = 0, onBody = 0, onText = 0, offText = 0;
};
} // namespace

void PlaylistPanel::buildControls()
{
    const auto text = vxm::look::palette.text;
    // Fields left out at the end of a row take their defaults, so a row lists colours only as far
    // as the last one it needs. The cue stop row passes two zeros just to reach offText.
    const ButtonStyle styles[] = {
        { &addFilesButton, "Add audio files to playlist", "", false, true, true },
        { &clearButton, "Clear all tracks", "", false, true, true },
        { &load1Button, "Load selected track to Deck 1", "pl_load1", false, false, true, 0xff1a1408 },
        { &play1Button, "Play / Pause Deck 1", "pl_play1", true, true, false },
        { &dropButton, "Load + play selected on Deck 1 (vinyl-stop the current track first)", "pl_drop1", false, true, false },
        { &load2Button, "Load selected track to Deck 2", "pl_load2", false, false, true, 0xff201008 },
        { &play2Button, "Play / Pause Deck 2", "pl_play2", true, true, false },
        { &removeButton, "Remove selected track", "", false, true, true },
        { &autoButton, "Auto-play next track when current ends", "", true, false, true, 0, 0xffffffff, 0xffff9800 },
        { &saveButton, "Save playlist to file", "", false, true, true },
        { &loadButton, "Load playlist from file", "", false, true, true },
        { &fileMenuButton, "Playlist file menu: save or load the list.", "", false, true, true, 0xff0f0b05 },
        { &cueButton, "Preview selected track via cue output", "", true, true, false },
        { &cueStopButton, "Stop cue preview", "", false, true, false, 0xff0a1020, 0, 0, 0xff3c7fb8 },
        { &bigButton, "40+ mode: big high-contrast display for dark stages and 40+ year old eyes", "", true, false, true,
          0xff1a140a, 0xff3e2e0e, 0xffff9800 },
        { &nextTuneButton, "Load next track to whichever deck is not playing", "pl_load_next", false, true, true, 0xff081408 },
        { &playNextButton, "Play next: start the idle deck and stop the playing one", "pl_playnext", false, true, true,
          0xff081410, 0xff00aaaa, 0xff001a1a },
        { &s1Button, "S1 siren: hold to play, release to stop", "", false, false, true, 0xff1a140a },
        { &rewindButton, "Rewind: hold to rewind active deck, release to stop", "", false, false, true },
    };

    for (const auto& style : styles)
    {
        auto& b = *style.button;
        b.setTooltip (style.tooltip);
        if (*style.param != 0)
            b.getProperties().set ("midiParam", juce::String (style.param));
        b.setClickingTogglesState (style.toggle);
        b.setTriggeredOnMouseDown (style.onPress);
        if (style.textColour)
            b.setColour (juce::TextButton::textColourOffId, colourOf (text));
        if (style.offText != 0)
            b.setColour (juce::TextButton::textColourOffId, colourOf (style.offText));
        if (style.body != 0)
            b.setColour (juce::TextButton::buttonColourId, colourOf (style.body));
        // Replaces the plain palette text set above, since text on a body of its own must stand
        // out against that body. It would replace offText as well, so a row with a body and an
        // offText has to leave textColour false, as the cue stop row does.
        if (style.textColour && style.body != 0)
            b.setColour (juce::TextButton::textColourOffId, readableTextOn (colourOf (style.body)));
        if (style.onBody != 0)
            b.setColour (juce::TextButton::buttonOnColourId, colourOf (style.onBody));
        if (style.onText != 0)
            b.setColour (juce::TextButton::textColourOnId, colourOf (style.onText));
        // Added hidden, then all shown but BIG, which setPoppedOut shows and hides.
        addChildComponent (b);
        b.setVisible (&b != &bigButton);
    }
    bigButton.setButtonText ("BIG");
    bigButton.setComponentID ("plainDialog");
    playNextButton.setComponentID ("plainDialog");

    addFilesButton.onClick = [this] { chooseFilesToAdd(); };
    clearButton.onClick = [this] { clearTracks(); };
    load1Button.onClick = [this] { loadToDeck (getSelectedTrack(), 0, false); };
    load2Button.onClick = [this] { loadToDeck (getSelectedTrack(), 1, false); };
    play1Button.onClick = [this] { playToggled (0); };
    play2Button.onClick = [this] { playToggled (1); };
    dropButton.onClick = [this] { dropSelectedToDeck1(); };
    removeButton.onClick = [this] { removeSelectedTracks(); };
    // JUCE flips a toggle button before it calls onClick, so the state read here is already the
    // one the user asked for.
    autoButton.onClick = [this] { setAutoPlay (autoButton.getToggleState()); };
    autoButton.onOptions = [this] { showAutoPlayOptions(); };
    saveButton.onClick = [this] { savePlaylist(); };
    loadButton.onClick = [this] { loadPlaylist(); };
    fileMenuButton.onClick = [this] { showFileMenu(); };
    cueButton.onClick = [this] { cueToggled(); };
    cueStopButton.onClick = [this] { cueStopped(); };
    bigButton.onClick = [this] { setBigRows (bigButton.getToggleState()); };
    nextTuneButton.onClick = [this] { loadNextToIdleDeck(); };
    playNextButton.onClick = [this]
    {
        if (onPlayNext)
            onPlayNext();
    };
    // The panel hears the presses and releases of the held buttons.
    s1Button.addMouseListener (this, false);
    rewindButton.addMouseListener (this, false);

    // The search box
    searchBox.setTextToShowWhenEmpty ("Search...", colourOf (0xff6a6a6a));
    searchBox.setColour (juce::TextEditor::backgroundColourId, colourOf (0xff0e0e0c));
    searchBox.setColour (juce::TextEditor::textColourId, colourOf (text));
    searchBox.setColour (juce::TextEditor::outlineColourId, colourOf (vxm::look::palette.border));
    searchBox.setColour (juce::TextEditor::focusedOutlineColourId, colourOf (vxm::look::palette.accent));
    searchBox.setColour (juce::CaretComponent::caretColourId, colourOf (vxm::look::palette.accent));
    searchBox.setFont (juce::Font (uiTypefaceName(), 14.0f, juce::Font::plain));
    searchBox.setJustification (juce::Justification::centredLeft);
    searchBox.setMultiLine (false);
    searchBox.onTextChange = [this] { rebuildFilteredRows(); };
    searchBox.onEscapeKey = [this]
    {
        // Setting the text with false sends no change message, so onTextChange stays silent and
        // the rows have to be rebuilt by hand.
        searchBox.setText ({}, false);
        rebuildFilteredRows();
    };
    addAndMakeVisible (searchBox);
    applyPaletteColours();

    const std::pair<juce::Label*, const char*> labels[] = { { &nowPlayingLabel, "np" }, { &remainingLabel, "tr" },
                                                             { &totalLabel, "td" } };
    for (auto [label, name] : labels)
    {
        label->setName (name);
        label->setFont (juce::Font (uiTypefaceName(), 14.0f, juce::Font::bold));
        label->setColour (juce::Label::textColourId, colourOf (vxm::look::palette.textdim));
        label->setJustificationType (label == &nowPlayingLabel ? juce::Justification::centredLeft
                                                               : juce::Justification::centredRight);
        // A scale of 1 forbids squeezing the letters: a text too long for its label is cut short
        // with an ellipsis instead.
        label->setMinimumHorizontalScale (1.0f);
        // Clicks on a label fall through to the panel behind it, as if the label were not there.
        label->setInterceptsMouseClicks (false, false);
        addChildComponent (*label);
    }
    addChildComponent (dropZone);
}

//==============================================================================
void PlaylistPanel::chooseFilesToAdd()
{
    vxm::platform::FileChooserService::Request request;
    request.title = "Add Audio Files";
    // The same seven extensions as in isAcceptedAudioPath, which judges dragged files; a format
    // added to one belongs in the other too.
    request.patterns = "*.wav;*.aif;*.aiff;*.mp3;*.flac;*.ogg;*.m4a";
    request.multiple = true;
    // The panel may be closed while the chooser is open; the callback then finds null and drops
    // the answer.
    juce::WeakReference<PlaylistPanel> weak (this);
    activeChooser = vxm::platform::FileChooserService::current().browse (request,
        [weak] (const juce::Array<juce::File>& files)
        {
            auto* self = weak.get();
            if (self == nullptr)
                return;
            juce::StringArray paths;
            for (const auto& f : files)
                paths.add (f.getFullPathName());
            self->addFiles (paths);
        });
}

juce::PopupMenu PlaylistPanel::buildFileMenu() const
{
    juce::PopupMenu menu;
    // The ids are matched by number in fileMenuChosen. They start at 1 because JUCE reports 0 for
    // a menu closed without a choice, which fits neither branch there.
    menu.addItem (1, "Save Playlist...");
    menu.addItem (2, "Load Playlist...");
    return menu;
}

void PlaylistPanel::fileMenuChosen (int id)
{
    if (id == 1)
        savePlaylist();
    else if (id == 2)
        loadPlaylist();
}

void PlaylistPanel::showFileMenu()
{
    juce::Component::SafePointer<PlaylistPanel> safe (this);
    buildFileMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&fileMenuButton), [safe] (int id)
    {
        if (safe != nullptr)
            safe->fileMenuChosen (id);
    });
}

//==============================================================================
void PlaylistPanel::setAutoPlay (bool on)
{
    autoPlay = on;
    autoGaveUp = false;
    // Does nothing after a click, when the button already agrees; it matters for calls from code,
    // which must move the button without setting off onClick.
    if (autoButton.getToggleState() != on)
        autoButton.setToggleState (on, juce::dontSendNotification);
    // The tick would close the siren too, but not while its cooldown runs, so switching AUTO off
    // silences it here at once.
    if (! on)
        closeBetweenTracksSiren();
    repaint();
}

void PlaylistPanel::setBigRows (bool on)
{
    bigRows = on;
    if (bigButton.getToggleState() != on)
        bigButton.setToggleState (on, juce::dontSendNotification);
    // Embedded wins over big: rows are 22 high in the compact player, else 60 when big and 30 when
    // not. The big flag is kept even while embedded, and setEmbeddedInCompactPlayer applies the
    // same rule when it changes, so both places must agree.
    table.setRowHeight (embeddedInCompactPlayer ? 22 : (on ? 60 : 30));
    resized();
    repaint();
}

void PlaylistPanel::setPoppedOut (bool popped)
{
    poppedOut = popped;
    // The panel takes the keyboard only in its popped-out form; docked, it leaves the focus to
    // others.
    setWantsKeyboardFocus (popped);
    if (popped)
    {
        bigButton.setVisible (true);
        // JUCE expects a component to be on screen when it grabs the focus, and this can be called
        // before the window is shown.
        if (isShowing())
            grabKeyboardFocus();
    }
    else
    {
        bigButton.setVisible (false);
        // With its button hidden, big mode could no longer be switched off by hand, so docking the
        // panel ends it.
        setBigRows (false);
    }
    resized();
    repaint();
}

void PlaylistPanel::setEmbeddedInCompactPlayer (bool embedded)
{
    // A repeated call changes nothing, so it also skips the layout and the colour reset below.
    if (embeddedInCompactPlayer == embedded)
        return;
    embeddedInCompactPlayer = embedded;
    table.getHeader().setVisible (! embedded);
    table.setHeaderHeight (embedded ? 0 : 28);
    table.setRowHeight (embedded ? 22 : (bigRows ? 60 : 30));
    if (! embedded)
    {
        // Returns these three to what buildControls gave them: no body or on-text colour of their
        // own, and the palette's text when off. The colour is read again here, so it follows the
        // palette as it is now.
        for (auto* b : { &addFilesButton, &saveButton, &loadButton })
        {
            b->removeColour (juce::TextButton::buttonColourId);
            b->removeColour (juce::TextButton::textColourOnId);
            b->setColour (juce::TextButton::textColourOffId, colourOf (vxm::look::palette.text));
        }
    }
    resized();
    repaint();
}

//==============================================================================
void PlaylistPanel::mouseDown (const juce::MouseEvent& e)
{
    // The held buttons have no onClick, because a hold needs both its start and its end; mouseUp
    // is the other half of each pair.
    if (e.eventComponent == &s1Button)
    {
        if (onSirenHoldStart)
            onSirenHoldStart();
        return;
    }
    if (e.eventComponent == &rewindButton)
    {
        if (onRewindHoldStart)
            onRewindHoldStart();
        return;
    }
    // A child's event carries positions within that child, so the test below holds only for
    // presses on the panel itself.
    if (e.eventComponent != this)
        return;

    // The "+" box is 24 wide and 26 high, 6 from the right edge. In a panel 400 wide it spans x
    // 370 to 393; its top is at 6 with the list shown, or centred when collapsed, so at 7 for a
    // height of 40.
    const int W = getWidth(), H = getHeight();
    const int t = showsList() ? 6 : (H - 26) / 2;
    if (e.x >= W - 30 && e.x < W - 6 && e.y >= t && e.y < t + 26)
        toggleExpanded();
}

// JUCE sends the release to the component that was pressed, even if the mouse has left it, so a
// hold ends wherever the button is let go.
void PlaylistPanel::mouseUp (const juce::MouseEvent& e)
{
    if (e.eventComponent == &s1Button)
    {
        if (onSirenHoldStop)
            onSirenHoldStop();
    }
    else if (e.eventComponent == &rewindButton)
    {
        if (onRewindHoldStop)
            onRewindHoldStop();
    }
}

void PlaylistPanel::toggleExpanded()
{
    // Shown collapsed for want of room, the "+" asks for the list again.
    expanded = ! showsList();
    // The owner's callback may rebuild its layout and delete this panel, so no member is touched
    // after it until the pointer shows the panel is still there. The new expanded value is set
    // before the call, so the owner can already read it.
    juce::Component::SafePointer<PlaylistPanel> safe (this);
    if (onExpandedChanged)
        onExpandedChanged();
    if (safe == nullptr)
        return;
    resized();
    repaint();
}
