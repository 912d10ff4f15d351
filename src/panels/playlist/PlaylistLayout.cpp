/*
 * Places the panel's children, paints the frame and the overlays, and words the texts that report
 * on tracks and decks. resized picks one of four layouts and resets what paint reads later: the
 * status bar area, the separator lines and the row separator's x. updateDeckStatus copies the
 * players' state into the tracks, then derives the labels from it. It shares shownStatusText with
 * paint, so a deck update redraws the bar only when its words differ. The drop zone is a separate
 * component that draws its hint in the list's area.
 */
#include "panels/playlist/PlaylistPanel.h"

#include "look/Contrast.h"
#include "look/PanelDrawing.h"
#include "look/ThemePalette.h"

// The frame, the four layouts, the status labels and the drop zone.

namespace
{
using vxm::look::colourOf;

// Fills a row from the left; a slot never takes more than the width left.
struct RowFiller
{
    // x is the next free position and moves right as slots are taken; right is the limit, while y
    // and h stay the same for the whole row.
    int x, right, y, h;
    // With x at 90 and right at 100, a request for 44 yields a slot 10 wide, and later requests
    // yield width 0. Buttons at the end of a narrow row therefore shrink away instead of running
    // past the limit.
    juce::Rectangle<int> take (int w)
    {
        const int width = juce::jlimit (0, juce::jmax (0, right - x), w);
        juce::Rectangle<int> slot (x, y, width, h);
        x += width;
        return slot;
    }
    // The inner jmax keeps x from moving backwards when it already lies beyond right, as it can in
    // a very narrow panel.
    void gap (int g) { x = juce::jmin (x + g, juce::jmax (x, right)); }
};

// Shrinks a slot to the button drawn in it: 60 by 28 becomes 58 by 24. With sides false the full
// width is kept, which puts a button closer to its neighbour. Width and height stop at 0 for slots
// that are too small.
juce::Rectangle<int> inset (juce::Rectangle<int> slot, bool sides = true)
{
    return { slot.getX() + (sides ? 1 : 0), slot.getY() + 2, juce::jmax (0, slot.getWidth() - (sides ? 2 : 0)),
             juce::jmax (0, slot.getHeight() - 4) };
}

// The light grey of the glyph and the drop zone, darkened where a light theme would wash it out.
juce::Colour greyOn (juce::uint32 background)
{
    return vxm::look::readableOn (colourOf (0xffaaaaaa), colourOf (background), vxm::look::bodyContrast,
                                  colourOf (vxm::look::palette.textdim));
}

// Whole seconds of a running time, rounded alike for the status bar and TOTAL.
juce::int64 wholeSeconds (double seconds)
{
    // The finite test comes first because limiting a NaN would not give a usable number. Negative
    // times become 0, and the upper limit keeps the conversion to an integer in range.
    return (juce::int64) std::llround (std::isfinite (seconds) ? juce::jlimit (0.0, 1.0e12, seconds) : 0.0);
}

juce::String formatTotal (double seconds)
{
    // Rounding comes before the choice of format, so 3599.6 seconds gives 3600 and shows as
    // 1:00:00, not as 59:60. 3725 seconds shows as 1:02:05.
    const auto s = wholeSeconds (seconds);
    if (s < 3600)
        return juce::String::formatted ("%d:%02d", (int) (s / 60), (int) (s % 60));
    return juce::String::formatted ("%d:%02d:%02d", (int) (s / 3600), (int) (s / 60 % 60), (int) (s % 60));
}
} // namespace

//==============================================================================
void PlaylistPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    // Below this size the children keep the bounds of the last layout.
    if (W < 20 || H < 20)
        return;
    // These belong to single layouts. Without the reset, paint would go on drawing the status bar
    // or the separators of the layout shown before.
    separatorLines.clear();
    statusBarArea = {};
    rowSeparatorX = -1;
    // The embedded case is tested first because it has its own arrangement whether or not the
    // panel is expanded.
    if (embeddedInCompactPlayer)
        layoutEmbedded();
    else if (! showsList())
        layoutCollapsed();
    else if (poppedOut)
        layoutPoppedOut();
    else
        layoutOneRow();
}

int PlaylistPanel::smallestListHeight() const
{
    // Mirrors the heights used by layoutOneRow and layoutLower: margin, button row, search box,
    // then the table's header, one row and the bottom margin. The fixed parts add up to 72, so a
    // header of 24 and rows of 22 need 118. A change to those layouts has to be made here too.
    return 6 + 2 + 28 + 2 + 24 + 4 + table.getHeaderHeight() + table.getRowHeight() + 6;
}

bool PlaylistPanel::showsList() const
{
    // Only the one-row form depends on the height; when it is too low for a single list row, the
    // panel is laid out and painted as collapsed even though expanded is set.
    return expanded && (embeddedInCompactPlayer || poppedOut || getHeight() >= smallestListHeight());
}

void PlaylistPanel::layoutCollapsed()
{
    // Empty bounds take the children off the panel while the visible flags of the buttons and
    // labels stay as they are; a later layout gives back the bounds it needs.
    for (auto* b : allButtons())
        b->setBounds ({});
    for (juce::Component* c : std::initializer_list<juce::Component*> { &searchBox, &table, &nowPlayingLabel,
                                                                         &remainingLabel, &totalLabel, &dropZone })
        c->setBounds ({});
    dropZone.setVisible (false);
}

void PlaylistPanel::layoutEmbedded()
{
    const int W = getWidth(), H = getHeight();
    // The pointers in the braced list must share one type for the loop variable to be deduced,
    // hence the cast.
    for (auto* b : { &removeButton, &clearButton, (juce::TextButton*) &autoButton, &load1Button, &load2Button,
                     &play1Button, &play2Button, &dropButton, &cueButton, &cueStopButton, &nextTuneButton,
                     &playNextButton, &s1Button, &rewindButton, &fileMenuButton, &bigButton })
        b->setBounds ({});
    for (auto* l : { &nowPlayingLabel, &remainingLabel, &totalLabel })
        l->setBounds ({});
    table.setOutlineThickness (0);
    table.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    for (auto* b : { &addFilesButton, &saveButton, &loadButton })
    {
        b->setColour (juce::TextButton::buttonColourId, colourOf (0xff0e0e0c));
        b->setColour (juce::TextButton::textColourOffId, colourOf (0xff8a9060));
        b->setVisible (true);
    }

    const auto inner = juce::Rectangle<int> (6, 6, W - 12, H - 12);
    // The inner width is W - 12 and two gaps take 8 more, which leaves W - 20 for three equal
    // buttons. At W = 300 each slot is 93 wide and the last one ends at 293, inside the limit of
    // 294.
    const int slot = (W - 20) / 3;
    RowFiller row { 6, 6 + inner.getWidth(), 8, 28 };
    addFilesButton.setBounds (inset (row.take (slot)));
    row.gap (4);
    saveButton.setBounds (inset (row.take (slot)));
    row.gap (4);
    loadButton.setBounds (inset (row.take (slot)));

    int y = 36 + 2;
    searchBox.setVisible (true);
    searchBox.setBounds (6, y, inner.getWidth(), 22);
    y += 22 + 3;
    table.setBounds (6, y, inner.getWidth(), juce::jmax (0, inner.getBottom() - y));
    // The zone covers the table only while there are no tracks, and it is told the header's height
    // so that it can draw its hint below it.
    dropZone.setBounds (tracks.empty() ? table.getBounds() : juce::Rectangle<int>());
    dropZone.headerHeight = table.getHeaderHeight();
    dropZone.setVisible (tracks.empty());
}

void PlaylistPanel::layoutOneRow()
{
    const int W = getWidth(), H = getHeight();
    restoreTableOutline();
    for (auto* b : { &bigButton, &fileMenuButton, &nextTuneButton, &playNextButton, &s1Button, &rewindButton,
                     &removeButton, &load1Button, &play1Button, &play2Button, &dropButton, &load2Button,
                     (juce::TextButton*) &autoButton })
    {
        b->setVisible (false);
        b->setBounds ({});
    }
    for (auto* l : { &nowPlayingLabel, &remainingLabel, &totalLabel })
    {
        l->setVisible (false);
        l->setBounds ({});
    }
    cueStopButton.setBounds ({});
    for (auto* b : { &addFilesButton, &clearButton, &saveButton, &loadButton, &cueButton })
        b->setVisible (true);

    const juce::Rectangle<int> inner (6, 6, W - 12, H - 12);
    // The 28 pixels kept free on the right leave room for the plus or minus sign that paint draws
    // from W - 30. The slots and gaps below add up to 257, so the row fits unshortened from a
    // panel width of 297.
    RowFiller row { 6, inner.getRight() - 28, 8, 28 };
    addFilesButton.setBounds (inset (row.take (60)));
    row.gap (3);
    clearButton.setBounds (inset (row.take (48)));
    row.gap (3);
    saveButton.setBounds (inset (row.take (42)));
    row.gap (3);
    loadButton.setBounds (inset (row.take (42)));
    row.gap (12);
    cueButton.setBounds (inset (row.take (44)));
    // Taken from the finished buttons, so it must follow their setBounds calls. In a wide enough
    // panel Load ends at 206 and Cue starts at 220, which puts the line at 213.
    rowSeparatorX = (loadButton.getRight() + cueButton.getX()) / 2;

    layoutLower (inner, 36);
}

void PlaylistPanel::layoutPoppedOut()
{
    const int W = getWidth(), H = getHeight();
    restoreTableOutline();
    for (auto* b : allButtons())
        b->setVisible (true);
    for (auto* l : { &nowPlayingLabel, &remainingLabel, &totalLabel })
        l->setVisible (true);

    const juce::Rectangle<int> inner (6, 6, W - 12, H - 12);
    // Both button rows use this height, and the second row, the separators and the lower part are
    // placed from it: row two starts at 39 with normal rows and at 49 with big ones.
    const int rowH = bigRows ? 38 : 28;
    const int right = inner.getRight() - 28;

    RowFiller row1 { 6, right, 8, rowH };
    fileMenuButton.setBounds (inset (row1.take (60)));
    row1.gap (6);
    autoButton.setBounds (inset (row1.take (46)));
    row1.gap (6);
    bigButton.setBounds (inset (row1.take (39)));
    row1.gap (8);
    {
        // The labels are placed from the right edge inwards: the total, the remaining time, then
        // the track name in what is left. With right at 766 they start at 636, 498 and 171. As the
        // window narrows the name shrinks to nothing first, then the remaining time, because each
        // edge stops at row1.x.
        const int tdX = juce::jmax (row1.x, right - 130);
        totalLabel.setBounds (tdX, 8, right - tdX, rowH);
        const int trRight = juce::jmax (row1.x, tdX - 8);
        const int trX = juce::jmax (row1.x, trRight - 130);
        remainingLabel.setBounds (trX, 8, trRight - trX, rowH);
        const int npRight = juce::jmax (row1.x, trX - 8);
        nowPlayingLabel.setBounds (row1.x, 8, npRight - row1.x, rowH);
    }
    cueStopButton.setBounds ({});

    const int row2Top = 8 + rowH + 3;
    RowFiller row2 { 6, right, row2Top, rowH };
    load1Button.setBounds (inset (row2.take (62)));
    row2.gap (2);
    play1Button.setBounds (inset (row2.take (44), false));
    row2.gap (10);
    load2Button.setBounds (inset (row2.take (62)));
    row2.gap (2);
    play2Button.setBounds (inset (row2.take (44), false));
    row2.gap (16);
    nextTuneButton.setBounds (inset (row2.take (84)));
    row2.gap (2);
    playNextButton.setBounds (inset (row2.take (44), false));
    row2.gap (16);
    s1Button.setBounds (inset (row2.take (38)));
    row2.gap (6);
    dropButton.setBounds (inset (row2.take (52)));
    row2.gap (6);
    rewindButton.setBounds (inset (row2.take (64)));
    row2.gap (6);
    cueButton.setBounds (inset (row2.take (44)));

    auto vertical = [] (int x, int top, int bottom)
    {
        return juce::Line<float> ((float) x, (float) top, (float) x, (float) bottom);
    };
    // The lines hang on the buttons' final edges and so come after the rows are filled. The two in
    // the second row stand 8 pixels into gaps of 16.
    separatorLines.push_back (vertical (bigButton.getRight() + 6, 8 + 4, 8 + rowH - 4));
    separatorLines.push_back (vertical (play2Button.getRight() + 8, row2Top + 4, row2Top + rowH - 4));
    separatorLines.push_back (vertical (playNextButton.getRight() + 8, row2Top + 4, row2Top + rowH - 4));

    // These have no slot in this layout, and empty bounds keep them off the panel whatever their
    // visible flag says.
    for (auto* b : { &addFilesButton, &removeButton, &clearButton, &saveButton, &loadButton })
        b->setBounds ({});

    layoutLower (inner, row2Top + rowH);
}

// Shared by the one-row and the popped-out layout. top is the bottom edge of the last button row;
// the search box, the table and, when popped out, the status bar are stacked beneath it.
void PlaylistPanel::layoutLower (juce::Rectangle<int> inner, int top)
{
    int y = top + 2;
    int bottom = inner.getBottom();
    if (poppedOut)
    {
        // This is the only place that gives the status bar a size, and both painting and updating
        // it depend on that size being above 0.
        statusBarArea = { inner.getX(), inner.getBottom() - 24, inner.getWidth(), 24 };
        bottom -= 24;
    }
    searchBox.setVisible (true);
    searchBox.setBounds (inner.getX(), y, inner.getWidth(), 24);
    y += 24 + 4;

    int tableH = juce::jmax (0, bottom - y);
    if (! poppedOut)
    {
        const int h = table.getHeaderHeight();
        // The lower limit of 1 guards the division below against a row height of 0.
        const int r = juce::jmax (1, table.getRowHeight());
        // The table is cut to whole rows so that none shows in part. With 190 pixels, a header of
        // 24 and rows of 22, seven rows fit and the height becomes 178. At least one row is kept.
        const int k = juce::jmax (1, (tableH - h) / r);
        tableH = h + k * r;
    }
    table.setBounds (inner.getX(), y, inner.getWidth(), tableH);
    dropZone.setBounds (table.getBounds());
    dropZone.headerHeight = table.getHeaderHeight();
    dropZone.setVisible (tracks.empty());
    resetColumnWidths();
}

//==============================================================================
void PlaylistPanel::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    if (W < 4 || H < 4)
        return;
    const auto& p = vxm::look::palette;
    const auto frame = getLocalBounds().toFloat();
    g.setColour (colourOf (p.panel));
    g.fillRoundedRectangle (frame, 6.0f);
    if (autoPlay)
    {
        // The tint is nearly transparent and lies over the panel colour filled just before, so the
        // two fills must stay in this order.
        g.setColour (colourOf (p.green).withAlpha ((juce::uint8) 0x14));
        g.fillRoundedRectangle (frame, 6.0f);
    }
    // The half-pixel inset puts a one-pixel stroke on whole pixels and keeps it inside the panel.
    const juce::Rectangle<float> outline (0.5f, 0.5f, juce::jmax (W - 1.0f, 0.0f), juce::jmax (H - 1.0f, 0.0f));
    g.setColour (colourOf (autoPlay ? p.green : p.border));
    g.drawRoundedRectangle (outline, 6.0f, autoPlay ? 2.0f : 1.0f);

    g.setColour (colourOf (p.text));
    g.setFont (uiFont (13.0f, juce::Font::bold));
    g.drawText ("PLAYLIST", 10, 8, 80, 22, juce::Justification::centredLeft, true);

    const bool list = showsList();
    if (list && ! poppedOut && ! embeddedInCompactPlayer && rowSeparatorX >= 0)
    {
        g.setColour (colourOf (p.border).withAlpha ((juce::uint8) 0x66));
        g.fillRect (rowSeparatorX, loadButton.getY() + 3, 1, juce::jmax (0, loadButton.getHeight() - 6));
    }
    if (poppedOut)
    {
        g.setColour (colourOf (p.border).withAlpha ((juce::uint8) 0x66));
        for (const auto& line : separatorLines)
            g.drawLine (line, 1.0f);
    }
    if (list && table.getWidth() > 0)
    {
        const int headerBottom = table.getY() + table.getHeaderHeight();
        g.setColour (colourOf (p.accent).withAlpha ((juce::uint8) 0x73));
        g.fillRect (table.getX(), headerBottom - 1, table.getWidth(), 2);
    }
    if (statusBarArea.getWidth() > 0 && statusBarArea.getHeight() > 0)
    {
        const auto a = statusBarArea;
        g.setColour (colourOf (p.panel2));
        g.fillRect (a);
        g.setColour (colourOf (p.border).withAlpha ((juce::uint8) 0x99));
        g.drawLine ((float) a.getX(), a.getY() + 0.5f, (float) a.getRight(), a.getY() + 0.5f, 1.0f);
        g.setColour (colourOf (p.textdim));
        g.setFont (uiFont (12.0f));
        // Records what is on screen, so that updateDeckStatus can tell whether the words have
        // changed since.
        shownStatusText = statusText();
        g.drawText (shownStatusText, a.getX() + 12, a.getY(), juce::jmax (a.getWidth() - 24, 0), a.getHeight(),
                    juce::Justification::centredLeft, true);
    }
    if (! embeddedInCompactPlayer)
    {
        g.setColour (greyOn (p.panel));
        g.setFont (uiFont (16.0f, juce::Font::bold));
        // A collapsed panel centres the sign in its height, for example at 7 when H is 36; with
        // the list shown it lines up with the top button row.
        const int gy = list ? 8 : (H - 22) / 2;
        g.drawText (list ? "-" : "+", W - 30, gy, 22, 22, juce::Justification::centred, false);
    }
}

// JUCE calls this after the children have been painted, which lets the veil and its text cover the
// table while analysis runs.
void PlaylistPanel::paintOverChildren (juce::Graphics& g)
{
    const auto& p = vxm::look::palette;
    if (analysing && table.getWidth() > 0 && table.getHeight() > 0)
    {
        g.setColour (colourOf (p.bg).withAlpha ((juce::uint8) 0x99));
        g.fillRect (table.getBounds());
        g.setColour (colourOf (p.accent).withAlpha ((juce::uint8) 0xd9));
        g.setFont (uiFont (12.0f, juce::Font::bold));
        g.drawText ("ANALYZING...", table.getBounds(), juce::Justification::centred, false);
    }
    // Over the table, which would hide it if it were drawn beneath.
    paintDropLine (g);
    if (fileDragHover)
    {
        const float w = (float) getWidth(), h = (float) getHeight();
        g.setColour (colourOf (0x26aaaaaa));
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);
        g.setColour (colourOf (0xffaaaaaa));
        g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 6.0f, 2.5f);
    }
}

// Counts afresh from tracks on each call and keeps nothing, so it cannot lag behind the list.
// Three tracks of 725 seconds in all, one of them played, read as "3 tracks", "12:05 total" and "1
// played" with dots between.
juce::String PlaylistPanel::statusText() const
{
    const int n = (int) tracks.size();
    double sum = 0.0;
    int played = 0, unplayable = 0;
    for (const auto& t : tracks)
    {
        // A single duration that is not finite would spoil the whole sum, so it counts as 0.
        sum += std::isfinite (t.durationSeconds) ? t.durationSeconds : 0.0;
        played += t.played ? 1 : 0;
        unplayable += t.unplayable ? 1 : 0;
    }
    const juce::String dot = juce::String ("   ") + juce::String::charToString ((juce::juce_wchar) 0x00b7) + "   ";
    auto text = juce::String (n) + (n == 1 ? " track" : " tracks") + dot + formatTotal (sum) + " total";
    if (played > 0)
        text << dot << played << " played";
    if (unplayable > 0)
        text << dot << unplayable << " could not be played";
    // First, where the ellipsis of a narrow bar cannot hide it.
    if (autoGaveUp)
        text = "AUTO stopped: no track could be played" + dot + text;
    return text;
}

void PlaylistPanel::updateTrackCountLabel()
{
    totalSeconds = 0.0;
    for (const auto& t : tracks)
        totalSeconds += std::isfinite (t.durationSeconds) ? juce::jmax (0.0, t.durationSeconds) : 0.0;
    juce::String text;
    // As long as no duration is known the label falls back to the number of tracks, and an empty
    // list leaves it blank. 185 seconds shows as 3m 05s; from an hour on the seconds are dropped,
    // so 3725 shows as 1h 02m.
    if (totalSeconds > 0.0)
    {
        const auto s = wholeSeconds (totalSeconds);
        if (s >= 3600)
            text = "TOTAL  " + juce::String ((int) (s / 3600)) + "h " + juce::String::formatted ("%02d", (int) (s / 60 % 60)) + "m";
        else
            text = "TOTAL  " + juce::String ((int) (s / 60)) + "m " + juce::String::formatted ("%02d", (int) (s % 60)) + "s";
    }
    else if (! tracks.empty())
    {
        text = juce::String ((int) tracks.size()) + (tracks.size() == 1 ? " track" : " tracks");
    }
    totalLabel.setText (text, juce::dontSendNotification);
}

//==============================================================================
void PlaylistPanel::updateDeckStatus()
{
    struct DeckState
    {
        bool loaded, playing, pastStart;
        juce::String path;
    };
    auto stateOf = [] (AudioFilePlayer& p)
    {
        // A stopped deck counts as paused only beyond a quarter of a second; nearer the start it
        // is merely loaded.
        return DeckState { p.isLoaded(), p.isPlaying(), p.getCurrentPosition() > 0.25,
                           p.isLoaded() ? p.getCurrentFile().getFullPathName() : juce::String() };
    };
    // Both decks are read once, before the loop, so that the rows are compared with one and the
    // same state.
    const DeckState decks[2] = { stateOf (deck1), stateOf (deck2) };

    int playingTrack = -1, playingDeck = -1, loadedTrack = -1, loadedDeck = -1;
    // A deck's change touches its tracks' rows alone: those are drawn again,
    // not the whole table.
    bool rowsChanged = false;
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        auto& t = tracks[i];
        int on = -1;
        // Linux paths differ by letter case: only an exact match is the deck's file.
        for (int d = 0; d < 2 && on < 0; ++d)
            if (decks[d].loaded && t.path == decks[d].path)
                on = d;
        const bool playing = on >= 0 && decks[on].playing;
        const bool paused = on >= 0 && ! playing && decks[on].pastStart;
        // The comparison needs the old flags and must stay ahead of the assignments below. A
        // negative row means the track has no row in the table at present, but its flags are still
        // updated.
        if (t.deck != on || t.onDeck != (on >= 0) || t.deckPlaying != playing || t.pausedOnDeck != paused)
        {
            rowsChanged = true;
            const int row = rowForTrack ((int) i);
            if (row >= 0)
                table.repaintRow (row);
        }
        t.deck = on;
        t.onDeck = on >= 0;
        t.deckPlaying = playing;
        t.pausedOnDeck = paused;
        // Later playing tracks overwrite earlier ones, while the first loaded one is kept. With
        // rows 2 and 7 both playing, 7 becomes the focus.
        if (t.deckPlaying)
        {
            playingTrack = (int) i;
            playingDeck = on;
        }
        else if (on >= 0 && loadedTrack < 0)
        {
            loadedTrack = (int) i;
            loadedDeck = on;
        }
    }

    // Counts the calls that changed a row, not the rows changed.
    if (rowsChanged)
        ++deckRepaintsAsked;
    // The status bar counts what was played: a load or an end changes it.
    if (statusBarArea.getWidth() > 0 && statusBarArea.getHeight() > 0)
    {
        auto text = statusText();
        if (text != shownStatusText)
        {
            shownStatusText = std::move (text);
            repaint (statusBarArea);
        }
    }

    int focus = -1, focusDeck = -1;
    if (playingTrack >= 0)
    {
        focus = playingTrack;
        focusDeck = playingDeck;
        // Holds a track index, not a table row. Scrolling only when the playing track changes
        // leaves the user free to scroll elsewhere during playback; the reset to -1 further down
        // makes a track scroll into view again when it restarts.
        if (playingTrack != lastScrolledRow)
        {
            lastScrolledRow = playingTrack;
            const int row = rowForTrack (playingTrack);
            if (row >= 0)
                table.scrollToEnsureRowIsOnscreen (row);
        }
    }
    else
    {
        lastScrolledRow = -1;
        // With nothing playing, a track loaded on a deck takes precedence over the entry last
        // loaded from this list.
        if (loadedTrack >= 0)
        {
            focus = loadedTrack;
            focusDeck = loadedDeck;
        }
        else if (currentIndex >= 0)
        {
            focus = currentIndex;
            focusDeck = currentDeck;
        }
    }

    const auto& p = vxm::look::palette;
    // currentIndex was taken without a check against the list's size, so the range is tested here
    // before it is used.
    if (focus >= 0 && focus < (int) tracks.size())
    {
        auto& player = playerFor (focusDeck == 0 ? 0 : 1);
        const bool playing = player.isPlaying();
        nowPlayingLabel.setText (juce::String (playing ? ">> " : "|| ") + (focusDeck == 0 ? "DECK 1" : "DECK 2") + ": "
                                     + juce::File (tracks[(size_t) focus].path).getFileNameWithoutExtension(),
                                 juce::dontSendNotification);
        nowPlayingLabel.setColour (juce::Label::textColourId, colourOf (playing ? p.accent : p.textdim));
        double left = player.getLengthInSeconds() - player.getCurrentPosition();
        if (! std::isfinite (left) || left < 0.0)
            left = 0.0;
        // The limit keeps the conversions to int in range. Fractions are cut off and hours are not
        // split out: 65.9 seconds left shows as -1:05 and 3725 as -62:05.
        const auto s = (juce::int64) juce::jmin (left, 1.0e9);
        remainingLabel.setText (juce::String::formatted ("-%d:%02d", (int) (s / 60), (int) (s % 60)),
                                juce::dontSendNotification);
        remainingLabel.setColour (juce::Label::textColourId, playing ? colourOf (0xffff9800) : colourOf (p.textdim));
    }
    else
    {
        nowPlayingLabel.setText ({}, juce::dontSendNotification);
        remainingLabel.setText ({}, juce::dontSendNotification);
    }
}

//==============================================================================
void PlaylistDropZone::paint (juce::Graphics& g)
{
    // The list's area, under the table's column header.
    const auto area = getLocalBounds().withTrimmedTop (juce::jlimit (0, getHeight(), headerHeight));
    const float w = (float) area.getWidth(), h = (float) area.getHeight();
    // Three sizes are told apart: too small for anything, text alone below a height of 150, and
    // the full box with its arrow above that.
    if (w < 40 || h < 28)
        return;
    const juce::String text ("Drag & drop audio files here");
    g.setFont (uiFont (13.0f));
    const auto grey = greyOn (vxm::look::palette.bg);
    if (h < 150)
    {
        g.setColour (grey);
        g.drawText (text, area, juce::Justification::centred, true);
        return;
    }
    // The box grows with the area up to fixed limits. An area of 600 by 300 gives a box of 330 by
    // 126, centred at x 135 and 87 below the area's top.
    const float bw = juce::jmin (0.55f * w, 380.0f), bh = juce::jmin (0.42f * h, 170.0f);
    const float x0 = w / 2 - bw / 2, y0 = (float) area.getY() + h / 2 - bh / 2;
    juce::Path box;
    box.addRoundedRectangle (x0, y0, bw, bh, 12.0f);
    juce::Path dashed;
    const float dashes[] = { 7.0f, 6.0f };
    // The result is the outline of the dashes, thickness included, which is why it is filled and
    // not stroked. Dashes are 7 long with gaps of 6.
    juce::PathStrokeType (1.6f).createDashedStroke (dashed, box, dashes, 2);
    g.setColour (colourOf (0xff3a3a3a));
    g.fillPath (dashed);

    // The arrow and the tray are drawn at fixed offsets from cx and t and do not scale with the
    // box: the shaft starts at t, the tip lies at t + 32 and the tray's base at t + 40.
    const float cx = x0 + bw / 2, t = y0 + 0.26f * bh;
    g.setColour (colourOf (0xb2aaaaaa));
    g.fillRect (cx - 2, t, 4.0f, 22.0f);
    juce::Path head;
    head.addTriangle (cx - 9, t + 19, cx + 9, t + 19, cx, t + 32);
    g.fillPath (head);
    g.drawLine (cx - 22, t + 40, cx + 22, t + 40, 2.4f);
    g.drawLine (cx - 22, t + 40, cx - 22, t + 32, 2.4f);
    g.drawLine (cx + 22, t + 40, cx + 22, t + 32, 2.4f);

    g.setColour (grey);
    const auto textBox = juce::Rectangle<float> (x0, t + 54, bw, juce::jmax (y0 + bh - (t + 54), 0.0f)).toNearestInt();
    g.drawText (text, textBox, juce::Justification::centredTop, true);
}
