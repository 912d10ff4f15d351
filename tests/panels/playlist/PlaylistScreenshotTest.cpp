/*
 * Draws the playlist panel in the themes of pictureThemes and checks beside the pictures what can
 * be measured: captions, row heights and the bounds of overlays. Each pass of a theme loop sets
 * the theme, builds a new panel and stops its timer, so the panel changes when the test changes
 * it. The long theme test walks one panel through its states by setting flags and sizes directly.
 * A flag raised for one picture is lowered again before the next state, or it would show there
 * too.
 */
#include "panels/playlist/PlaylistTestSupport.h"

#include "panels/effects/EffectPanelTestSupport.h"

#include "look/PanelDrawing.h"

using namespace vxm::test;

namespace
{
class PlaylistScreens : public LookTest
{
protected:
    TempFolder folder;
    AudioFilePlayer deck1, deck2;

    // Every button with room on screen shows its whole caption.
    static void expectCaptionsFit (PlaylistPanel& panel)
    {
        for (auto* button : panel.allButtons())
        {
            // The collapsed layout takes a button away by giving it empty bounds, so zero width
            // counts as off screen as well.
            if (! button->isVisible() || button->getWidth() == 0)
                continue;
            // The size is 40% of the button's height, held between 9 and 13: 30 px gives 12, 20 px
            // gives 9 and not 8, 40 px gives 13.
            const juce::Font font (uiTypefaceName(), juce::jlimit (9.0f, 13.0f, button->getHeight() * 0.4f),
                                   juce::Font::bold);
            EXPECT_LE (font.getStringWidthFloat (button->getButtonText()) + 4.0f, (float) button->getWidth())
                << button->getButtonText();
        }
    }
};
} // namespace

// The list in a dark and a light theme: a track on a deck, a played one, one
// unreadable and one still being analysed; then every layout and overlay.
TEST_F (PlaylistScreens, TheListInADarkAndALightTheme)
{
    const auto a = writeTrack (folder, "Dub Plate Special.wav", 3.0);
    const auto b = writeTrack (folder, "Rockers Uptown Version.wav", 2.0);
    const auto c = writeUndecodable (folder, "Broken Rip.wav");
    const auto d = writeTrack (folder, "Zion Gate.wav", 1.0);

    for (auto [theme, name] : pictureThemes)
    {
        SCOPED_TRACE (name);
        HalvaneLookAndFeel::setTheme (theme);
        deck1.prepareToPlay (256, playlistRate);
        PlaylistPanel panel (deck1, deck2);
        panel.stopTicks();
        panel.setSize (860, 300);
        // The indexes below count on the three files standing by name, not in the order given:
        // Broken Rip 0, Dub Plate 1, Rockers 2.
        panel.addFiles ({ a.getFullPathName(), b.getFullPathName(), c.getFullPathName() });
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! panel.analysing; }, 20000));
        // Added after the wait and not waited for, so its row still shows "..." as its tempo in
        // the pictures.
        panel.addFiles ({ d.getFullPathName() });
        ASSERT_TRUE (deck1.loadFile (b));
        deck1.play();
        // Deck numbers count from 0. The deck was loaded directly, so the panel is told here:
        // first the track played earlier, then the one now on the deck.
        panel.markTrackLoaded (a.getFullPathName(), 0);
        panel.markTrackLoaded (b.getFullPathName(), 0);
        panel.table.selectRow (0);
        // The timer is stopped; this one tick carries the deck's playing state into the rows,
        // which deckPlaying below relies on.
        panel.timerCallback();
        panel.autoButton.setToggleState (true, juce::dontSendNotification);
        // The broken rip as AUTO leaves it: marked in its status column.
        panel.tracks[0].unplayable = true;

        const juce::String n (name);
        snapshot (panel, "playlist-" + n);
        expectCaptionsFit (panel);
        EXPECT_TRUE (panel.tracks[2].deckPlaying);
        EXPECT_EQ (panel.tracks[3].bpmText, "...");
        EXPECT_GT (panel.table.getHeight(), 4 * panel.table.getRowHeight());

        // The analysis overlay over the table.
        snapshot (panel, "playlist-analysing-" + n);

        panel.setPoppedOut (true);
        panel.setSize (860, 420);
        // AUTO gave up: the status bar says why, the mark shows unselected.
        panel.table.deselectAllRows();
        panel.autoGaveUp = true;
        snapshot (panel, "playlist-popped-" + n);
        panel.autoGaveUp = false;
        expectCaptionsFit (panel);
        press (panel.bigButton);
        EXPECT_TRUE (panel.bigRows);
        EXPECT_EQ (panel.table.getRowHeight(), 60);
        snapshot (panel, "playlist-popped-big-" + n);
        expectCaptionsFit (panel);
        // Leaving the popped-out state drops the big rows by itself: 60 px go back to 30 without a
        // second press.
        panel.setPoppedOut (false);
        EXPECT_FALSE (panel.bigRows);
        EXPECT_EQ (panel.table.getRowHeight(), 30);

        panel.setSize (640, 320);
        panel.dropInsertRow = 2;
        snapshot (panel, "playlist-insertion-line-" + n);
        panel.dropInsertRow = -1;
        panel.fileDragHover = true;
        snapshot (panel, "playlist-drag-highlight-" + n);
        panel.fileDragHover = false;

        panel.setEmbeddedInCompactPlayer (true);
        panel.setSize (400, 260);
        snapshot (panel, "playlist-embedded-" + n);
        expectCaptionsFit (panel);
        panel.setEmbeddedInCompactPlayer (false);

        panel.toggleExpanded();
        panel.setSize (640, 32);
        snapshot (panel, "playlist-collapsed-" + n);
        for (auto* button : panel.allButtons())
            EXPECT_TRUE (button->getBounds().isEmpty()) << button->getButtonText();

        deck1.unload();
        // Lets the last file's analysis end before the panel is destroyed. The result is not
        // checked, so running out of time fails nothing here.
        pumpMessagesUntil ([&] { return ! panel.analysing; }, 20000);
    }
}

TEST_F (PlaylistScreens, TheDropZoneOfAnEmptyList)
{
    for (auto [theme, name] : pictureThemes)
    {
        HalvaneLookAndFeel::setTheme (theme);
        PlaylistPanel panel (deck1, deck2);
        panel.stopTicks();
        panel.setSize (640, 320);
        EXPECT_TRUE (panel.dropZone.isVisible());
        EXPECT_EQ (panel.dropZone.getBounds(), panel.table.getBounds());
        snapshot (panel, juce::String ("playlist-drop-zone-") + name);
        panel.setSize (640, 160);
        snapshot (panel, juce::String ("playlist-drop-zone-small-") + name);
    }
}

// A list longer than the table: the last column stands whole beside the
// vertical scroll bar and nothing scrolls sideways.
TEST_F (PlaylistScreens, ALongListBesideItsScrollBar)
{
    for (auto [theme, name] : pictureThemes)
    {
        HalvaneLookAndFeel::setTheme (theme);
        PlaylistPanel panel (deck1, deck2);
        panel.stopTicks();
        for (int i = 0; i < 20; ++i)
        {
            // Entries put straight into the list skip addFiles, so no file has to exist, but the
            // rows must then be rebuilt by hand.
            PlaylistTrack t;
            t.path = "/m/Version " + juce::String (i + 1) + ".wav";
            t.name = "Version " + juce::String (i + 1);
            t.durationText = "0:19";
            t.bpmText = "120";
            t.keyText = "D#m";
            panel.tracks.push_back (t);
        }
        panel.rebuildFilteredRows();
        panel.setSize (640, 320);
        pumpMessages (20);
        // Twenty rows of 30 px need 600 px and the whole panel has 320, so the vertical bar must
        // appear.
        EXPECT_TRUE (panel.table.getVerticalScrollBar().isVisible());
        EXPECT_FALSE (panel.table.getHorizontalScrollBar().isVisible());
        snapshot (panel, juce::String ("playlist-scrolling-") + name);
    }
}
