/*
 * Switches the main component in and out of compact mode inside a real DocumentWindow and checks
 * what the user sees and what deck 1 does. The fixture lends its component to the window and
 * records each mode change in modes, unless a test installs its own callback. The compact player
 * is made on first entry and kept, so tests hold its pointer across later switches. Time is driven
 * by hand: renderPeak() moves the audio on, tick() makes the player look at the deck, and
 * pumpMessages() delivers posted clicks and delayed work. Tests that depend on a deck's state need
 * these in the order in which they stand.
 */
#include "panels/compact/CompactTestSupport.h"

#include "look/LookTestSupport.h"
#include "support/UiTestSupport.h"

#include "panels/playlist/PlaylistPanel.h"

#include <sys/stat.h>

using namespace vxm::test;

namespace
{
// The main component in a window of its own, as the program shows it.
class CompactMode : public MainFixture
{
protected:
    // The window borrows the component and the fixture stays its owner. Passing true makes the
    // window follow the content's size, which is why the tests can read the compact heights from
    // the window.
    CompactMode()
    {
        window = std::make_unique<juce::DocumentWindow> ("Vexmoor", juce::Colours::black, 0);
        window->setContentNonOwned (main.get(), true);
        window->setBounds (0, 0, 1440, 800);
        main->onCompactModeChanged = [this] (bool on) { modes.push_back (on); };
    }

    // This body runs before the base class destroys main, so the window lets go of its content
    // while that is still alive.
    ~CompactMode() override
    {
        window->clearContentComponent();
        window.reset();
    }

    // The frame count is the rate times the seconds, so the length in seconds is exact enough for
    // tests that seek close to the end.
    juce::File writeTrack (const juce::String& name, double seconds)
    {
        const auto file = folder.file (name);
        writeAudioFile (file, makeSine (220.0, rate, (int) (rate * seconds), 0.3f), rate, 16);
        return file;
    }

    std::unique_ptr<juce::DocumentWindow> window;
    std::vector<bool> modes;
};

// Looks through submenus too, and both id and text must match. A missing item is recorded as a
// failure of its own, so EXPECT_FALSE on the result cannot pass merely because the item is gone.
bool ticked (const juce::PopupMenu& menu, int id, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID == id && it.getItem().text == text)
            return it.getItem().isTicked;
    ADD_FAILURE() << "no item " << id;
    return false;
}
} // namespace

TEST_F (CompactMode, ThePlayerIsMadeOnceCoversTheWindowAndReportsItsHeight)
{
    // Before the first entry the layout reports no player, which shows that it is not built along
    // with the main component.
    EXPECT_FALSE (main->getCompactLayout().hasPlayer);
    main->setCompactMode (true);
    auto* cp = main->getCompactPlayer();
    ASSERT_NE (cp, nullptr);
    EXPECT_TRUE (cp->isVisible());
    EXPECT_EQ (window->getWidth(), 470);
    EXPECT_EQ (window->getHeight(), 278);
    EXPECT_EQ (cp->getBounds(), main->getLocalBounds());
    EXPECT_EQ (modes, (std::vector<bool> { true }));

    cp->toggleSection();
    // Opening the section adds 117 pixels to the 278 of the closed player, and the window follows.
    EXPECT_EQ (window->getHeight(), 395);
    EXPECT_TRUE (main->getCompactLayout().crossoverPadsShown);

    main->setCompactMode (false);
    EXPECT_FALSE (cp->isVisible());
    main->setCompactMode (true);
    // The same object comes back with its section still open, so the window returns at 395 and not
    // at 278.
    EXPECT_EQ (main->getCompactPlayer(), cp);
    EXPECT_EQ (window->getHeight(), 395);
    EXPECT_TRUE (cp->sectionButton.getToggleState());
    EXPECT_EQ (modes, (std::vector<bool> { true, false, true }));
}

TEST_F (CompactMode, ViewItemSwitchesBothWaysAndIsTickedWhileOn)
{
    // The tick is fixed when the menu is built, so the menu is built anew for each check.
    EXPECT_FALSE (ticked (main->buildSettingsMenu(), 501, "Compact Player Mode"));
    main->settingsMenuChosen (501);
    EXPECT_TRUE (main->isCompactMode());
    EXPECT_TRUE (ticked (main->buildSettingsMenu(), 501, "Compact Player Mode"));
    main->settingsMenuChosen (501);
    EXPECT_FALSE (main->isCompactMode());

    const juce::KeyPress chord ('c', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0);
    // The chord is handed straight to the component, so the test does not depend on keyboard
    // focus. The true result means the key was consumed.
    EXPECT_TRUE (main->keyPressed (chord, main.get()));
    EXPECT_TRUE (main->isCompactMode());
    EXPECT_TRUE (main->keyPressed (chord, main.get()));
    EXPECT_FALSE (main->isCompactMode());

    // FULL CONTROL leaves as well.
    main->setCompactMode (true);
    main->getCompactPlayer()->expandButton.triggerClick();
    pumpMessages (20);
    EXPECT_FALSE (main->isCompactMode());
}

TEST_F (CompactMode, ThePlaylistIsLentAndComesBackOnLeaving)
{
    PlaylistPanel playlist (engine().deck1Player, engine().deck2Player);
    // Added as a hidden child, so that visibility after the visit comes from the switch and not
    // from the setup.
    main->addChildComponent (playlist);
    main->playlistForCompact = &playlist;

    main->setCompactMode (true);
    auto* cp = main->getCompactPlayer();
    EXPECT_TRUE (cp->playlistButton.isVisible());
    cp->playlistButton.triggerClick();
    pumpMessages (20);
    EXPECT_EQ (playlist.getParentComponent(), cp);
    EXPECT_TRUE (playlist.embeddedInCompactPlayer);
    // The open playlist adds 240 pixels to the 278 of the closed player.
    EXPECT_EQ (window->getHeight(), 518);
    EXPECT_TRUE (cp->playlistButton.getToggleState());

    main->setCompactMode (false);
    // Leaving with the playlist open hands it back to the main component, visible and no longer
    // marked as embedded.
    EXPECT_EQ (playlist.getParentComponent(), main.get());
    EXPECT_TRUE (playlist.isVisible());
    EXPECT_FALSE (playlist.embeddedInCompactPlayer);

    // Next visit: the playlist section starts closed.
    main->setCompactMode (true);
    EXPECT_EQ (window->getHeight(), 278);
    cp->playlistButton.triggerClick();
    pumpMessages (20);
    cp->playlistButton.triggerClick();
    pumpMessages (20);
    // Closed by its button during the visit, the playlist goes back to the main component at once
    // but stays hidden.
    EXPECT_EQ (playlist.getParentComponent(), main.get());
    EXPECT_FALSE (playlist.isVisible());
    main->setCompactMode (false);
    // The panel is a local that dies before the fixture's main component, so both the pointer and
    // the child link are undone here.
    main->playlistForCompact = nullptr;
    main->removeChildComponent (&playlist);
}

TEST_F (CompactMode, TheListButtonShowsOnlyWithAPlaylistToLend)
{
    main->setCompactMode (true);
    // Without any setup the button is there, because the main component already has a playlist to
    // lend.
    EXPECT_TRUE (main->getCompactPlayer()->playlistButton.isVisible()) << "the window's own playlist";
    main->setCompactMode (false);

    main->playlistForCompact = nullptr;
    // The pointer is cleared while compact mode is off. Entering again makes the existing player
    // decide anew whether to show the button.
    main->setCompactMode (true);
    EXPECT_FALSE (main->getCompactPlayer()->playlistButton.isVisible());
}

TEST_F (CompactMode, APoppedOutPlaylistComesBackFromItsDrawerToTheCompactPlayer)
{
    auto* list = main->getPlaylistPanel();
    ASSERT_NE (list, nullptr);
    main->playlistForCompact = list;
    main->popOutPlaylist();
    ASSERT_TRUE (main->isPlaylistInDrawer());

    main->setCompactMode (true);
    EXPECT_FALSE (main->isPlaylistInDrawer());
    // Calls the player's hook directly, as its list button would, so the list moves without
    // waiting for a posted click.
    main->getCompactPlayer()->onPlaylistToggle (true);
    EXPECT_TRUE (main->getCompactPlayer()->isParentOf (list));
    pumpMessages (600); // the drawer's slide ends without taking the list back
    EXPECT_TRUE (main->getCompactPlayer()->isParentOf (list));

    main->setCompactMode (false);
    EXPECT_EQ (list->getParentComponent(), main.get());
}

TEST_F (CompactMode, LeavingShowsTheFileTheCompactPlayerLoadedOnDeckOne)
{
    main->setCompactMode (true);
    const auto track = writeTrack ("Dropped Dub.wav", 4.0);
    main->getCompactPlayer()->filesDropped ({ track.getFullPathName() }, 5, 5);
    // Loading finishes in the background, so the file is awaited first and playback after it. Only
    // then does the check of the deck's name mean anything.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return engine().deck1Player.getCurrentFile() == track; }, 5000));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return engine().deck1Player.isPlaying(); }, 2000));
    // While compact mode is on, the deck panel still shows its earlier name; the switch back
    // brings it up to date.
    EXPECT_NE (deck (0).loadedName, "Dropped Dub.wav");
    main->setCompactMode (false);
    EXPECT_EQ (deck (0).loadedName, "Dropped Dub.wav");
}

TEST_F (CompactMode, DroppedFoldersPipesAndOtherFilesLoadNothing)
{
    main->setCompactMode (true);
    auto* cp = main->getCompactPlayer();
    const auto pipe = folder.file ("stream.wav");
    // Opening a pipe for reading blocks until something writes to it, so a loader that trusted the
    // extension would hang here.
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto notes = folder.file ("notes.wav");
    // Text under an audio extension: the name passes for a track, but the contents cannot be
    // decoded.
    notes.replaceWithText ("not audio at all");
    const auto dir = folder.file ("crate.wav");
    dir.createDirectory();
    for (const auto& f : { dir, pipe, folder.file ("readme.txt"), notes })
    {
        cp->filesDropped ({ f.getFullPathName() }, 1, 1);
        // Gives a wrongly started background load time to show itself before the deck is checked.
        pumpMessages (100);
        EXPECT_FALSE (engine().deck1Player.isLoaded()) << f.getFileName();
    }
}

TEST_F (CompactMode, PreviousRestartsALoadedTrackPastThreeSeconds)
{
    const auto track = writeTrack ("Restart.wav", 8.0);
    ASSERT_TRUE (engine().deck1Player.loadFile (track));
    // 3.5 s is just past the three-second limit after which "previous" restarts the track.
    engine().deck1Player.setPosition (3.5);
    renderPeak (0.01);
    main->setCompactMode (true);
    main->getCompactPlayer()->previousButton.triggerClick();
    pumpMessages (20);
    renderPeak (0.01);
    // The 0.1 s margin leaves room for the 10 ms rendered after the restart. The deck was not
    // playing, and restarting does not start it.
    EXPECT_LT (engine().deck1Player.getCurrentPosition(), 0.1);
    EXPECT_FALSE (engine().deck1Player.isPlaying());
}

TEST_F (CompactMode, PlayGlyphPlaysPausesAndStopsLikeVinyl)
{
    const auto track = writeTrack ("Glyph.wav", 8.0);
    ASSERT_TRUE (engine().deck1Player.loadFile (track));
    main->setCompactMode (true);
    auto* cp = main->getCompactPlayer();
    engine().vinylStopMode.store (false);
    cp->playPausePressed();
    EXPECT_TRUE (engine().deck1Player.isPlaying());
    renderPeak (0.1);
    // The glyph is refreshed by tick(), not by the press, so the tick has to come before the
    // check.
    cp->tick();
    EXPECT_EQ (cp->playButton.glyph, 2);
    cp->playPausePressed();
    // A fade-out, then the deck holds where it was.
    EXPECT_TRUE (engine().deck1Player.pendingAction.load() == AudioFilePlayer::pauseAction || ! engine().deck1Player.isPlaying());
    // 0.2 s of audio lets the fade run out, so the vinyl part below does not begin in the middle
    // of a pause.
    for (int i = 0; i < 10; ++i)
    {
        renderPeak (0.02);
        pumpMessages (10);
    }

    engine().vinylStopMode.store (true);
    engine().deck1Player.play();
    renderPeak (0.05);
    cp->playPausePressed();
    // The stop may already be running or still be waiting for the audio side to pick it up; either
    // proves that the press chose the vinyl stop.
    EXPECT_TRUE (engine().stopActive[0].load() || engine().tapeStopPending[0].load());
}

TEST_F (CompactMode, AnOpenDrawerClosesOnTheWayIn)
{
    // The content factory has to be set before the toggle, which builds the drawer.
    main->makeMasterDrawerContent = [] { return std::make_unique<juce::Component>(); };
    main->toggleMasterDrawer();
    ASSERT_NE (main->getMasterDrawer(), nullptr);
    ASSERT_TRUE (main->getMasterDrawer()->isOpen());
    main->setCompactMode (true);
    EXPECT_FALSE (main->getMasterDrawer()->isOpen());
    // Nothing of the full window stays above the player.
    const auto& kids = main->getChildren();
    // Later children are drawn above earlier ones, so the loop starts just after the player. A
    // component may stay visible there as long as it lies outside the window.
    for (int i = kids.indexOf (main->getCompactPlayer()) + 1; i < kids.size(); ++i)
        EXPECT_FALSE (kids[i]->isVisible() && kids[i]->getBounds().intersects (main->getLocalBounds())) << typeid (*kids[i]).name();
}

// The compact player moves the set on only while it is shown: once FULL
// CONTROL has hidden it, deck 1's end loads nothing (there AUTO decides),
// also when the end came just before the switch.
TEST_F (CompactMode, OnlyTheShownPlayerMovesTheSetOnAtATracksEnd)
{
    const auto first = writeTrack ("1 First.wav", 3.0);
    const auto second = writeTrack ("2 Second.wav", 3.0);
    auto& list = *main->getPlaylistPanel();
    list.addFiles ({ first.getFullPathName(), second.getFullPathName() });
    // Adding files starts an analysis in the background. The list has to be complete before a
    // track's end can move on to its second entry.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! list.analysing; }, 20000));
    auto& d1 = engine().deck1Player;
    main->setCompactMode (true);
    auto* cp = main->getCompactPlayer();

    // Deck 1 plays its last half second and runs out.
    auto runToTheEnd = [&]
    {
        // Of the 3 s track, 0.5 s is left. The short render and the tick let the player see the
        // deck running, and the full second then takes it past the end. A failing ASSERT leaves
        // only this lambda, not the test.
        ASSERT_TRUE (d1.loadFile (first));
        d1.setPosition (2.5);
        d1.play();
        renderPeak (0.02);
        cp->tick();
        renderPeak (1.0);
        ASSERT_FALSE (d1.isPlaying());
    };

    enum When { hiddenBefore, hiddenWithinTheDelay, shown };
    for (const auto when : { hiddenBefore, hiddenWithinTheDelay, shown })
    {
        SCOPED_TRACE ((int) when);
        // The first case hides the player before the track starts; the other two run to the end
        // with it shown.
        main->setCompactMode (when != hiddenBefore);
        runToTheEnd();
        // This tick is where the player notices that the deck has stopped. The track change
        // follows after a delay, which the second case uses to leave compact mode.
        cp->tick();
        if (when == hiddenWithinTheDelay)
            main->setCompactMode (false);
        // Long enough for a pending track change to come due, so finding the first file still
        // loaded means that the change was dropped.
        pumpMessages (500);
        if (when == shown)
        {
            EXPECT_TRUE (pumpMessagesUntil ([&] { return d1.getCurrentFile() == second; }, 3000));
        }
        else
        {
            EXPECT_EQ (d1.getCurrentFile().getFileName(), first.getFileName());
            EXPECT_FALSE (d1.isPlaying());
        }
    }
}

// "TOP" shows what the window is: the compact hook puts the window on top
// at every entry, also after TOP was switched off, and each click then
// switches what it shows and what the window does together.
TEST_F (CompactMode, TopShowsWhetherTheWindowStaysOnTop)
{
    // As the main window's compact hook does.
    main->onCompactModeChanged = [this] (bool on) { window->setAlwaysOnTop (on); };
    main->setCompactMode (true);
    auto* cp = main->getCompactPlayer();
    auto& top = cp->alwaysOnTopButton;
    ASSERT_TRUE (window->isAlwaysOnTop());
    EXPECT_TRUE (top.getToggleState());

    // One press must change both the window and the button. Checking them together catches a
    // button that merely flips its own state.
    pressOn (top);
    EXPECT_FALSE (window->isAlwaysOnTop());
    EXPECT_FALSE (top.getToggleState());

    main->setCompactMode (false);
    main->setCompactMode (true);
    ASSERT_TRUE (window->isAlwaysOnTop());
    // Checked before any tick, so the entry itself must have read the window's state; the tick
    // below must then leave it alone.
    EXPECT_TRUE (top.getToggleState()) << "entered again after TOP was switched off";
    cp->tick();
    EXPECT_TRUE (top.getToggleState());
    for (const auto theme : { UiTheme::defaultDark, UiTheme::creamWhite })
    {
        HalvaneLookAndFeel::setTheme (theme);
        // Tells the player and its children that the look has changed, so the picture is drawn
        // with the new theme.
        cp->sendLookAndFeelChange();
        writePng (cp->createComponentSnapshot (cp->getLocalBounds()),
                  juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getChildFile ("compact-images"),
                  juce::String ("compact-top-after-reentry-") + (theme == UiTheme::creamWhite ? "cream" : "dark"));
    }

    pressOn (top);
    EXPECT_FALSE (window->isAlwaysOnTop());
    EXPECT_FALSE (top.getToggleState());
    pressOn (top);
    EXPECT_TRUE (window->isAlwaysOnTop());
    EXPECT_TRUE (top.getToggleState());
}
