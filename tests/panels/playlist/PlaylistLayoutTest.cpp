/*
 * Pins down the playlist panel's geometry and the texts it shows, in the one-row, popped-out,
 * collapsed and embedded layouts. A test picks a layout through setPoppedOut,
 * setEmbeddedInCompactPlayer or toggleExpanded, gives the panel a size, and compares the bounds of
 * its buttons and table with fixed pixel values. The later tests fill the track list or drive the
 * two decks, call the panel's update methods by hand instead of waiting for a timer, and read the
 * labels, the scroll position and the repaint count. The fixture's panel starts popped out, so
 * tests of the one-row layout switch that off first.
 */
#include "panels/playlist/PlaylistTestSupport.h"

#include "look/ThemePalette.h"

using namespace vxm::test;

namespace
{
class PlaylistLayout : public PlaylistFixture
{
protected:
    void oneRow (int w, int h)
    {
        panel->setPoppedOut (false);
        panel->setSize (w, h);
        // JUCE calls resized() from setSize only when the size really changes, so the layout is
        // run by hand in case the panel already had this size.
        panel->resized();
    }
};
} // namespace

TEST_F (PlaylistLayout, OneRowAtWidth400)
{
    oneRow (400, 300);
    EXPECT_EQ (panel->addFilesButton.getBounds(), juce::Rectangle<int> (7, 10, 58, 24));
    EXPECT_EQ (panel->clearButton.getBounds(), juce::Rectangle<int> (70, 10, 46, 24));
    EXPECT_EQ (panel->saveButton.getBounds(), juce::Rectangle<int> (121, 10, 40, 24));
    EXPECT_EQ (panel->loadButton.getBounds(), juce::Rectangle<int> (166, 10, 40, 24));
    EXPECT_EQ (panel->cueButton.getBounds(), juce::Rectangle<int> (220, 10, 42, 24));
    // The first four buttons stand 5 pixels apart, but load ends at 206 and cue starts at 220.
    // This wider gap of 14 has its middle at 213.
    EXPECT_EQ ((panel->loadButton.getRight() + panel->cueButton.getX()) / 2, 213);
    for (auto* hidden : { &panel->play1Button, &panel->removeButton, &panel->fileMenuButton, &panel->bigButton })
        EXPECT_FALSE (hidden->isVisible());
    EXPECT_TRUE (panel->statusBarArea.isEmpty());

    // The table always holds a whole number of rows.
    for (int h : { 140, 171, 233, 300 })
    {
        oneRow (400, h);
        const auto& t = panel->table;
        // Pixels that do not make up a full row must stay outside the table, or the last row would
        // be cut. Even the lowest panel here keeps room for one row.
        EXPECT_EQ ((t.getHeight() - t.getHeaderHeight()) % t.getRowHeight(), 0) << h;
        EXPECT_GE (t.getHeight(), t.getHeaderHeight() + t.getRowHeight()) << h;
    }
}

TEST_F (PlaylistLayout, PoppedOutShowsEveryButtonAndTheStatusBar)
{
    panel->setSize (900, 400);
    for (auto* b : panel->allButtons())
        EXPECT_TRUE (b->isVisible()) << b->getButtonText();
    // The file menu button takes the place that the add button has in the one-row layout, which is
    // why the add button must have empty bounds here.
    EXPECT_EQ (panel->fileMenuButton.getBounds(), juce::Rectangle<int> (7, 10, 58, 24));
    EXPECT_EQ (panel->load1Button.getBounds(), juce::Rectangle<int> (7, 41, 60, 24));
    EXPECT_EQ (panel->play1Button.getBounds(), juce::Rectangle<int> (70, 41, 44, 24));
    EXPECT_TRUE (panel->cueStopButton.getBounds().isEmpty());
    EXPECT_TRUE (panel->addFilesButton.getBounds().isEmpty());
    // The bar keeps 6 pixels from the panel's sides and bottom: 6 + 888 = 894 of 900, and 370 + 24
    // = 394 of 400.
    EXPECT_EQ (panel->statusBarArea, juce::Rectangle<int> (6, 370, 888, 24));
    EXPECT_EQ (panel->separatorLines.size(), 3u);
    EXPECT_EQ (panel->totalLabel.getRight(), 894 - 28);
    EXPECT_EQ (panel->totalLabel.getWidth(), 130);

    // Collapsing leaves nothing on show.
    panel->toggleExpanded();
    for (auto* b : panel->allButtons())
        EXPECT_TRUE (b->getBounds().isEmpty()) << b->getButtonText();
    EXPECT_TRUE (panel->table.getBounds().isEmpty());
    EXPECT_TRUE (panel->statusBarArea.isEmpty());

    // The glyph: from W - 30 up to W - 7 at its height.
    panel->setSize (600, 32);
    int calls = 0;
    panel->onExpandedChanged = [&] { ++calls; };
    // A 26-pixel glyph centred in 32 pixels leaves 3 above it, so both presses land at y = 8 and
    // differ only in x: 594 is just outside, 593 is just inside and opens the panel.
    const int t = (32 - 26) / 2;
    panel->mouseDown (mouseAt (*panel, { 600.0f - 6.0f, (float) t + 5.0f }));
    EXPECT_EQ (calls, 0);
    panel->mouseDown (mouseAt (*panel, { 600.0f - 7.0f, (float) t + 5.0f }));
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (panel->expanded);
}

TEST_F (PlaylistLayout, LeavingThePoppedOutViewTurns40PlusOff)
{
    pressButton (panel->bigButton);
    EXPECT_TRUE (panel->bigRows);
    EXPECT_EQ (panel->table.getRowHeight(), 60);
    // The button is hidden in the one-row layout, so rows left at double height could not be
    // turned back from there. The flag, the toggle state and the row height have to be reset
    // together.
    panel->setPoppedOut (false);
    EXPECT_FALSE (panel->bigRows);
    EXPECT_FALSE (panel->bigButton.getToggleState());
    EXPECT_FALSE (panel->bigButton.isVisible());
    EXPECT_EQ (panel->table.getRowHeight(), 30);
}

TEST_F (PlaylistLayout, TheEmbeddedLayoutAndItsOutlineComeBackAfterwards)
{
    panel->setPoppedOut (false);
    panel->setSize (400, 300);
    EXPECT_EQ (panel->table.getOutlineThickness(), 1);
    panel->setEmbeddedInCompactPlayer (true);
    EXPECT_EQ (panel->table.getOutlineThickness(), 0);
    EXPECT_EQ (panel->table.getRowHeight(), 22);
    EXPECT_FALSE (panel->table.getHeader().isVisible());
    // Two buttons of 124 pixels with 6 between them: 7 + 124 = 131, and the next starts at 137.
    EXPECT_EQ (panel->addFilesButton.getBounds(), juce::Rectangle<int> (7, 10, 124, 24));
    EXPECT_EQ (panel->saveButton.getBounds(), juce::Rectangle<int> (137, 10, 124, 24));
    for (auto* b : { &panel->clearButton, &panel->cueButton, &panel->play1Button })
        EXPECT_TRUE (b->getBounds().isEmpty());
    EXPECT_EQ (panel->searchBox.getBounds(), juce::Rectangle<int> (6, 38, 388, 22));

    // Whatever embedding changed on the table has to be undone here: outline, row height and
    // header. Row height goes from 22 back to 30.
    panel->setEmbeddedInCompactPlayer (false);
    EXPECT_EQ (panel->table.getOutlineThickness(), 1);
    EXPECT_EQ (panel->table.findColour (juce::ListBox::outlineColourId), juce::Colour (vxm::look::palette.border));
    EXPECT_EQ (panel->table.getRowHeight(), 30);
    EXPECT_TRUE (panel->table.getHeader().isVisible());
}

TEST_F (PlaylistLayout, StatusBarAndTotalLabel)
{
    for (int i = 0; i < 125; ++i)
    {
        PlaylistTrack t;
        t.path = "/m/t" + juce::String (i) + ".wav";
        // Each track lasts 59.0768 s, and the sum of 7384.6 s rounds to 7385 s, which is 2:03:05.
        // Rounding each track first would give 125 x 59 = 7375 s, or 2:02:55, so the rounding must
        // come after the sum.
        t.durationSeconds = 7384.6 / 125.0;
        t.played = i < 2;
        panel->tracks.push_back (t);
    }
    // The tracks were put straight into the vector, so the label is refreshed by hand after each
    // change.
    panel->updateTrackCountLabel();
    const juce::String dot = juce::String ("   ") + juce::String::charToString ((juce::juce_wchar) 0x00b7) + "   ";
    EXPECT_EQ (panel->statusText(), "125 tracks" + dot + "2:03:05 total" + dot + "2 played");
    EXPECT_EQ (panel->totalLabel.getText(), "TOTAL  2h 03m");

    panel->tracks.resize (1);
    // With no known length the total label falls back to the track count, while the bar still
    // writes 0:00. The played part drops out of the bar when no track was played.
    panel->tracks[0].durationSeconds = 0.0;
    panel->tracks[0].played = false;
    panel->updateTrackCountLabel();
    EXPECT_EQ (panel->totalLabel.getText(), "1 track");
    EXPECT_EQ (panel->statusText(), "1 track" + dot + "0:00 total");
    panel->tracks[0].durationSeconds = 125.0;
    panel->updateTrackCountLabel();
    EXPECT_EQ (panel->totalLabel.getText(), "TOTAL  2m 05s");
    panel->tracks.clear();
    panel->updateTrackCountLabel();
    EXPECT_EQ (panel->totalLabel.getText(), "");

    // One rounding for both: 81.6 s is 1:22 in the bar and under TOTAL.
    for (double seconds : { 40.3, 41.3 })
    {
        PlaylistTrack t;
        t.durationSeconds = seconds;
        panel->tracks.push_back (t);
    }
    // Rounding 40.3 and 41.3 one by one, or cutting off the fraction of the sum, would give 81 s
    // and 1:21.
    panel->updateTrackCountLabel();
    EXPECT_EQ (panel->statusText(), "2 tracks" + dot + "1:22 total");
    EXPECT_EQ (panel->totalLabel.getText(), "TOTAL  1m 22s");
}

// The empty list's invitation is drawn in the list, under the column header,
// never across the header's line: on a short panel (what a 1438 x 775 window
// leaves it) as on a tall one, where the dashed box is drawn.
TEST_F (PlaylistLayout, TheDropInvitationStaysBelowTheColumnHeader)
{
    for (const int h : { 136, 161, 200, 420 })
    {
        SCOPED_TRACE (h);
        oneRow (1422, h);
        ASSERT_TRUE (panel->dropZone.isVisible());
        // Two snapshots that differ only in the drop zone's visibility: the pixels that change
        // between them are the ones the zone draws, whatever lies beneath it.
        const auto withZone = panel->createComponentSnapshot (panel->getLocalBounds());
        panel->dropZone.setVisible (false);
        const auto without = panel->createComponentSnapshot (panel->getLocalBounds());
        panel->dropZone.setVisible (true);

        const int headerBottom = panel->table.getY() + panel->table.getHeaderHeight();
        int drawn = 0, overHeader = 0;
        for (int y = 0; y < withZone.getHeight(); ++y)
            for (int x = 0; x < withZone.getWidth(); ++x)
                if (withZone.getPixelAt (x, y) != without.getPixelAt (x, y))
                {
                    ++drawn;
                    overHeader += y < headerBottom ? 1 : 0;
                }
        // Without this a zone that draws nothing would pass the header check as well.
        EXPECT_GT (drawn, 0);
        EXPECT_EQ (overHeader, 0);
    }
}

// The columns fill the rows' width and no more: beside the vertical scroll
// bar while the rows need it (the last column is not cut behind it and nothing
// scrolls sideways), and the whole width when a search leaves a few rows.
TEST_F (PlaylistLayout, TheColumnsFitBesideTheScrollBar)
{
    for (int i = 0; i < 30; ++i)
    {
        PlaylistTrack t;
        // The padding makes the later search for "Track 07" fit one track of the thirty, few
        // enough for the scroll bar to go away.
        t.path = "/m/Track " + juce::String (i).paddedLeft ('0', 2) + ".wav";
        t.name = juce::File (t.path).getFileNameWithoutExtension();
        t.durationText = "0:19";
        panel->tracks.push_back (t);
    }
    auto& table = panel->table;
    auto& header = table.getHeader();
    for (bool popped : { false, true })
    {
        SCOPED_TRACE (popped ? "popped out" : "one row");
        // The first pass leaves its search in the box. Unless it is cleared, the second pass would
        // start with one row and have no scroll bar to test.
        panel->searchBox.setText ({}, false);
        panel->rebuildFilteredRows();
        panel->setPoppedOut (popped);
        panel->setSize (640, 320);
        panel->resized();
        pumpMessages (20);
        ASSERT_TRUE (table.getVerticalScrollBar().isVisible());
        EXPECT_FALSE (table.getHorizontalScrollBar().isVisible());
        EXPECT_EQ (header.getTotalWidth(), table.getVisibleRowWidth());
        // The 2 stands for the table's one-pixel outline on the left and right.
        EXPECT_EQ (table.getVisibleRowWidth(), table.getWidth() - 2 - table.getViewport()->getScrollBarThickness());

        panel->searchBox.setText ("Track 07", false);
        panel->rebuildFilteredRows();
        pumpMessages (20);
        ASSERT_FALSE (table.getVerticalScrollBar().isVisible());
        EXPECT_FALSE (table.getHorizontalScrollBar().isVisible());
        EXPECT_EQ (header.getTotalWidth(), table.getWidth() - 2);
    }
}

TEST_F (PlaylistLayout, DeckStatusNamesThePlayingTrackAndScrollsOnce)
{
    std::vector<juce::File> files;
    juce::StringArray paths;
    for (int i = 0; i < 12; ++i)
    {
        files.push_back (writeTrack (folder, "T" + juce::String (i) + ".wav", 2.0));
        paths.add (files.back().getFullPathName());
    }
    panel->addFiles (paths);
    waitForAnalysis();
    panel->setSize (800, 160); // few rows on show
    // Finds a row by its path, so the test does not depend on the order in which addFiles lists
    // the files.
    auto at = [this] (const juce::File& f)
    {
        for (int i = 0; i < panel->getNumTracks(); ++i)
            if (panel->tracks[(size_t) i].path == f.getFullPathName())
                return i;
        return -1;
    };
    const int i3 = at (files[3]), i5 = at (files[5]);
    ASSERT_GE (i3, 0);
    // The view starts at row 8, so finding row i3 at its top later shows that the panel scrolled
    // there itself.
    panel->table.getViewport()->setViewPosition (0, 8 * panel->table.getRowHeight());

    // Nothing loaded, nothing current: both labels empty.
    panel->updateDeckStatus();
    EXPECT_TRUE (panel->nowPlayingLabel.getText().isEmpty());
    EXPECT_TRUE (panel->remainingLabel.getText().isEmpty());

    playOn (deck1, files[3]);
    // Deck 2 is loaded and moved to the middle of its two seconds but not started, so its track
    // must be marked as paused and not as playing.
    ASSERT_TRUE (deck2.loadFile (files[5]));
    deck2.setPosition (1.0);
    renderPlayer (deck2, 256);
    panel->updateDeckStatus();
    // The deck field counts from 0 and the label from 1, so deck 0 is shown as DECK 1.
    EXPECT_EQ (panel->tracks[(size_t) i3].deck, 0);
    EXPECT_TRUE (panel->tracks[(size_t) i3].deckPlaying);
    EXPECT_EQ (panel->tracks[(size_t) i5].deck, 1);
    EXPECT_TRUE (panel->tracks[(size_t) i5].pausedOnDeck);
    EXPECT_EQ (panel->nowPlayingLabel.getText(), ">> DECK 1: T3");
    EXPECT_EQ (panel->nowPlayingLabel.findColour (juce::Label::textColourId), juce::Colour (vxm::look::palette.accent));
    // This is the playing deck's time: all of T3's 2 s are left, while the paused deck has 1 s
    // left.
    EXPECT_EQ (panel->remainingLabel.getText(), "-0:02");
    // The remembered row is what keeps later updates from scrolling again while the same track
    // plays. It goes back to -1 once the deck has stopped.
    EXPECT_EQ (panel->lastScrolledRow, i3);
    EXPECT_EQ (panel->table.getViewport()->getViewPositionY(), i3 * panel->table.getRowHeight());

    // Not again on later ticks: the performer may scroll away.
    panel->table.getViewport()->setViewPosition (0, 6 * panel->table.getRowHeight());
    panel->updateDeckStatus();
    EXPECT_EQ (panel->table.getViewport()->getViewPositionY(), 6 * panel->table.getRowHeight());

    // A tick with nothing changed asks no repaint of the table.
    const int asked = panel->deckRepaintsAsked;
    panel->updateDeckStatus();
    panel->updateDeckStatus();
    EXPECT_EQ (panel->deckRepaintsAsked, asked);
    deck1.stop();
    // Audio is rendered after stop() so that the player can act on it before the status is read.
    renderPlayer (deck1, 4800);
    panel->updateDeckStatus();
    EXPECT_GT (panel->deckRepaintsAsked, asked);
    EXPECT_EQ (panel->lastScrolledRow, -1);
}

TEST_F (PlaylistLayout, HeldButtonsAndTheFileMenu)
{
    int sirenOn = 0, sirenOff = 0, rewindOn = 0, rewindOff = 0;
    panel->onSirenHoldStart = [&] { ++sirenOn; };
    panel->onSirenHoldStop = [&] { ++sirenOff; };
    panel->onRewindHoldStart = [&] { ++rewindOn; };
    panel->onRewindHoldStop = [&] { ++rewindOff; };

    // The release goes to the button that took the press, wherever it is.
    const auto press = mouseAt (panel->s1Button, { 5.0f, 5.0f });
    panel->mouseDown (press);
    EXPECT_EQ (sirenOn, 1);
    // The moved event still belongs to the siren button, though its point lies far outside.
    // Matching the release by position would miss the button and leave the siren held.
    panel->mouseUp (press.withNewPosition (juce::Point<float> (500.0f, 500.0f)));
    EXPECT_EQ (sirenOff, 1);
    const auto rewind = mouseAt (panel->rewindButton, { 5.0f, 5.0f });
    panel->mouseDown (rewind);
    panel->mouseUp (rewind);
    EXPECT_EQ (rewindOn, 1);
    EXPECT_EQ (rewindOff, 1);

    juce::StringArray items;
    const auto menu = panel->buildFileMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.add (it.getItem().text);
    EXPECT_EQ (items.joinIntoString ("|"), "Save Playlist...|Load Playlist...");
    EXPECT_EQ (panel->fileMenuButton.getTooltip(), "Playlist file menu: save or load the list.");
    EXPECT_EQ (panel->cueButton.getTooltip(), "Preview selected track via cue output");
    EXPECT_EQ (panel->load1Button.getProperties()["midiParam"].toString(), "pl_load1");
    EXPECT_EQ (panel->playNextButton.getProperties()["midiParam"].toString(), "pl_playnext");
    // The name and the visible text are set apart from each other, so a lookup by name must use
    // 40+ and not BIG.
    EXPECT_EQ (panel->bigButton.getName(), "40+");
    EXPECT_EQ (panel->bigButton.getButtonText(), "BIG");
}

TEST_F (PlaylistLayout, AddFilesGoesThroughTheChooser)
{
    const auto a = writeTrack (folder, "A.wav", 1.0);
    FakeFileChooser chooser;
    // The fake has to be in place before the button is pressed, so that the request reaches it.
    // Declared after the chooser, this object is also destroyed before it.
    vxm::platform::ScopedFileChooserService scoped (chooser);
    // The popped-out layout gives the add button no bounds, so the test moves to the layout that
    // shows it.
    panel->setPoppedOut (false);
    panel->resized();
    pressButton (panel->addFilesButton);
    ASSERT_EQ (chooser.opened.size(), 1u);
    EXPECT_EQ (chooser.opened[0].request.title, "Add Audio Files");
    EXPECT_TRUE (chooser.opened[0].request.multiple);
    EXPECT_TRUE (chooser.choose ({ a }));
    EXPECT_EQ (panel->getNumTracks(), 1);
    waitForAnalysis();
}
