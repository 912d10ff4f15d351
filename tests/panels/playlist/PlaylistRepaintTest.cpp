#include "panels/playlist/PlaylistTestSupport.h"
#include "support/IncrementalScreen.h"

#include "look/ThemePalette.h"

using namespace vxm::test;

namespace
{
using PlaylistRepaint = PlaylistFixture;

// Whether every asked rectangle lies within the allowed area.
bool within (const juce::RectangleList<int>& asked, const juce::RectangleList<int>& allowed)
{
    for (const auto& r : asked)
        if (! allowed.containsRectangle (r))
            return false;
    return true;
}
} // namespace

// The popped-out panel through ticks of its decks playing, pausing and
// loading: a tick asks for what changed (a row, a label, a button, the status
// bar), nothing when nothing did, and what the repaints leave on screen is what
// a full paint shows.
TEST_F (PlaylistRepaint, TicksRepaintWhatChangedAndLeaveNoStalePixels)
{
    std::vector<juce::File> files;
    juce::StringArray paths;
    for (int i = 0; i < 12; ++i)
    {
        files.push_back (writeTrack (folder, "T" + juce::String (i).paddedLeft ('0', 2) + ".wav", 3.0));
        paths.add (files.back().getFullPathName());
    }
    panel->addFiles (paths);
    ASSERT_TRUE (waitForAnalysis());
    panel->setSize (800, 420);
    panel->setVisible (true);
    ASSERT_FALSE (panel->statusBarArea.isEmpty());
    ASSERT_EQ (panel->tracks[3].path, files[3].getFullPathName());

    IncrementalScreen screen (*panel, juce::Colour (0xff15110d));
    auto& table = panel->table;
    auto rowArea = [&] (int row) { return table.getRowPosition (row, true).translated (table.getX(), table.getY()); };
    juce::RectangleList<int> labels;
    for (juce::Component* c : { (juce::Component*) &panel->nowPlayingLabel, (juce::Component*) &panel->remainingLabel,
                                (juce::Component*) &panel->play1Button, (juce::Component*) &panel->play2Button })
        labels.add (c->getBounds());
    const double tableArea = (double) table.getWidth() * table.getHeight();

    auto check = [&] (const juce::String& step, const juce::RectangleList<int>& allowed)
    {
        const auto asked = screen.update();
        EXPECT_TRUE (within (asked, allowed)) << step << ": asked " << asked.getBounds().toString();
        EXPECT_LT (IncrementalScreen::pixelsOf (asked), tableArea / 2) << step;
        juce::Point<int> at;
        EXPECT_EQ (screen.compareWithFresh (&at, 2), 0) << step << ": stale at " << at.toString();
        return asked;
    };

    tick();
    EXPECT_TRUE (check ("idle tick", {}).isEmpty());

    // Track 3 starts on deck 1: its row, the labels and the PLAY button.
    playOn (deck1, files[3]);
    auto allowed = labels;
    allowed.add (rowArea (3));
    tick();
    EXPECT_FALSE (check ("start", allowed).isEmpty());
    EXPECT_TRUE (panel->tracks[3].deckPlaying);

    // While it plays only the time left changes, once a second.
    int changed = 0;
    for (int i = 0; i < 12; ++i)
    {
        tick();
        const auto asked = check ("playing tick " + juce::String (i), panel->remainingLabel.getBounds());
        changed += asked.isEmpty() ? 0 : 1;
    }
    EXPECT_GE (changed, 1);
    EXPECT_LE (changed, 2);

    // Paused past its start: the row shows it paused.
    deck1.pause();
    tick();
    check ("paused", allowed);
    EXPECT_TRUE (panel->tracks[3].pausedOnDeck);

    // Track 5 loaded on deck 2: both rows and the status bar's count of played tracks.
    panel->markTrackLoaded (files[5].getFullPathName(), 1);
    ASSERT_TRUE (deck2.loadFile (files[5]));
    tick();
    screen.update();
    juce::Point<int> at;
    EXPECT_EQ (screen.compareWithFresh (&at, 2), 0) << "loaded: stale at " << at.toString();
    EXPECT_TRUE (panel->shownStatusText.contains ("1 played")) << panel->shownStatusText;

    // A tick that changes only the status bar's text repaints the bar alone.
    panel->autoGaveUp = true;
    tick();
    auto bar = labels;
    bar.add (panel->statusBarArea);
    const auto asked = check ("status text", bar);
    EXPECT_TRUE (asked.intersects (panel->statusBarArea));
    EXPECT_TRUE (panel->shownStatusText.startsWith ("AUTO stopped")) << panel->shownStatusText;
}
