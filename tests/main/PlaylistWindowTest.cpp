/*
 * Tests the playlist panel and the drawer it slides out in, from the drawer alone up to real
 * clicks in a window on the desktop. The drawer tests step the animation by hand. The window tests
 * follow the panel as it moves from the main component into the drawer and back, which happens
 * only when the closing slide has ended. Others follow a track from the list to a deck, where
 * loading and stopping run on after the call, so they pump messages, and render audio where
 * playback has to advance, before they look.
 */
#include "main/PlaylistDrawer.h"
#include "look/HalvaneLookAndFeel.h"
#include "look/KeptPicture.h"
#include "look/LookTestSupport.h"
#include "panels/deck/DeckTestSupport.h"
#include "panels/playlist/PlaylistTestSupport.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

using namespace vxm::test;

namespace
{

// Both positions are in the component's own coordinates. A drag is described by where the mouse is
// now and where it went down, so the same downAt has to be passed for the press, the drag and the
// release.
juce::MouseEvent dragEvent (juce::Component& c, juce::Point<float> where, juce::Point<float> downAt)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), where,
                             juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure, 0.0f,
                             0.0f, 0.0f, 0.0f, &c, &c, now, downAt, now, 1, false);
}

// Gives each test a window wide enough for the deck panels and the docked playlist, with helpers
// that wait for work which ends later.
class PlaylistWindow : public MainFixture
{
protected:
    PlaylistWindow() { main->setSize (1400, 900); }

    PlaylistPanel& playlist() { return *main->getPlaylistPanel(); }

    // Pumps messages until the analysis of the added files has ended, for at most 20 seconds, so
    // that it does not run on into the steps of the test.
    void addTracks (std::initializer_list<juce::File> files)
    {
        juce::StringArray paths;
        for (auto& f : files)
            paths.add (f.getFullPathName());
        playlist().addFiles (paths);
        pumpMessagesUntil ([this] { return ! playlist().analysing; }, 20000);
    }

    // Both conditions are needed: a deck that already holds a track stays loaded while the next
    // one is on its way, so isLoaded alone would be true too early.
    bool waitLoaded (AudioFilePlayer& p, const juce::File& f)
    {
        return pumpMessagesUntil ([&] { return p.isLoaded() && p.getCurrentFile() == f; }, 5000);
    }
};
} // namespace

TEST (PlaylistDrawerTicks, OpensInAboutSeventeenTicksAndTurnsBackWithoutAJump)
{
    // No message loop runs here, so the drawer moves only when tick is called and the ticks can be
    // counted.
    juce::Component parent;
    parent.setSize (1000, 600);
    PlaylistDrawer drawer;
    parent.addChildComponent (drawer);
    // The parent got its size before the drawer was added, so its resize never reached the drawer;
    // this call makes the drawer place itself. Closed, it starts at x = 1000, just past the
    // parent's right edge.
    drawer.parentSizeChanged();
    EXPECT_EQ (drawer.getX(), 1000);

    int closed = 0;
    std::vector<bool> changes;
    drawer.onClosed = [&] { ++closed; };
    drawer.onOpenChanged = [&] (bool open) { changes.push_back (open); };

    // Opening shows the drawer at once, before the first tick, so that the slide can be seen.
    drawer.open();
    EXPECT_TRUE (drawer.isVisible());
    int ticks = 0;
    // The bound of 100 ends the loop with a failed count below if the animation never arrives.
    while (drawer.isAnimating() && ticks < 100)
    {
        drawer.tick();
        ++ticks;
    }
    EXPECT_GE (ticks, 15);
    EXPECT_LE (ticks, 19);
    // Fully open, the drawer takes 700 of the parent's 1000 pixels and stands against its right
    // edge, so x is 300.
    EXPECT_EQ (drawer.getBounds(), juce::Rectangle<int> (300, 0, 700, 600));

    // Out again, then in again half-way: it turns from where it is.
    drawer.close();
    for (int i = 0; i < 3; ++i)
        drawer.tick();
    drawer.open();
    drawer.tick();
    drawer.close();
    // From here the drawer may only move outwards. A close that started again from fully open
    // would raise the fraction, and one that skipped the slide would drop it by more than 0.3 in a
    // single tick.
    float last = drawer.getSlideFraction();
    int closingTicks = 0;
    while (drawer.isAnimating() && closingTicks < 100)
    {
        drawer.tick();
        EXPECT_LE (drawer.getSlideFraction(), last);
        EXPECT_GE (drawer.getSlideFraction(), last - 0.3f); // no jump
        last = drawer.getSlideFraction();
        ++closingTicks;
    }
    // Two closes were asked for but only one ended, as the first was turned back. onClosed reports
    // the end of a slide, while onOpenChanged reports each change of direction, four in all.
    EXPECT_EQ (closed, 1);
    EXPECT_FALSE (drawer.isVisible());
    EXPECT_EQ (changes, (std::vector<bool> { true, false, true, false }));
    // A tick that comes after the drawer has shut must not report the closing a second time.
    drawer.tick();
    EXPECT_EQ (closed, 1);
}

TEST (PlaylistDrawerTicks, TheLeftEdgeResizesWithinLimits)
{
    juce::Component parent;
    parent.setSize (1000, 600);
    PlaylistDrawer drawer;
    parent.addChildComponent (drawer);
    drawer.open();
    arrive (drawer);

    // x = 3 lies within the strip at the left edge that takes hold of the drawer; the press at x =
    // 40 further down does not.
    const juce::Point<float> down (3.0f, 100.0f);
    drawer.mouseDown (dragEvent (drawer, down, down));
    // Dragging 400 to the left asks for 700 + 400 = 1100. The width is held to 950, which leaves
    // 50 pixels of the parent in view.
    drawer.mouseDrag (dragEvent (drawer, down.translated (-400.0f, 0.0f), down));
    drawer.mouseUp (dragEvent (drawer, down.translated (-400.0f, 0.0f), down));
    EXPECT_EQ (drawer.getDrawerWidth(), 950);
    EXPECT_EQ (drawer.getX(), 50);

    drawer.mouseDown (dragEvent (drawer, down, down));
    // 950 - 900 would be 50, so the minimum of 300 applies. The width is read before the release:
    // it follows the drag and does not wait for mouseUp.
    drawer.mouseDrag (dragEvent (drawer, down.translated (900.0f, 0.0f), down));
    EXPECT_EQ (drawer.getDrawerWidth(), 300);

    // A press away from the edge drags nothing.
    drawer.mouseUp (dragEvent (drawer, down, down));
    const juce::Point<float> inside (40.0f, 100.0f);
    drawer.mouseDown (dragEvent (drawer, inside, inside));
    drawer.mouseDrag (dragEvent (drawer, inside.translated (-200.0f, 0.0f), inside));
    EXPECT_EQ (drawer.getDrawerWidth(), 300);

    // On a narrow parent it keeps its minimum width.
    parent.setSize (320, 600);
    // Ends the drag begun inside the drawer, so that the next press starts afresh.
    drawer.mouseUp (dragEvent (drawer, down, down));
    drawer.mouseDown (dragEvent (drawer, down, down));
    // The drag asks for 400 in a parent 320 wide. The drawer stays at 300 and keeps its right edge
    // on the parent's, so it is not pushed out of view.
    drawer.mouseDrag (dragEvent (drawer, down.translated (-100.0f, 0.0f), down));
    EXPECT_EQ (drawer.getDrawerWidth(), 300);
    EXPECT_EQ (drawer.getRight(), 320);
}

// Shown, the drawer is copied from a picture of itself: what repaints beneath
// it (the decks' waveforms, many times a second) does not draw its list again,
// a change in its content or width shows as a full paint shows it, and hidden
// it lets the picture go.
TEST (PlaylistDrawerTicks, ShownItIsCopiedFromAPictureThatFollowsItsContent)
{
    LookStateGuard look;
    // Counts its paints and changes colour without repainting itself, so the test decides how much
    // is marked as changed. The text colour is read from the palette while painting, so a new
    // theme shows only if paint runs again.
    struct Counting : juce::Component
    {
        int paints = 0;
        juce::Colour colour { 0xff204060 }, mark { 0xffe0e0e0 };
        void paint (juce::Graphics& g) override
        {
            ++paints;
            g.fillAll (colour);
            g.setColour (mark);
            g.fillRect (10, 10, 50, 50);
            g.setColour (juce::Colour (vxm::look::palette.text));
            g.drawText ("list", getLocalBounds(), juce::Justification::centred);
        }
    };
    juce::Component parent;
    parent.setOpaque (true);
    parent.setSize (1000, 600);
    Counting beneath, content;
    beneath.setOpaque (true);
    parent.addAndMakeVisible (beneath);
    beneath.setBounds (parent.getLocalBounds());
    PlaylistDrawer drawer;
    parent.addChildComponent (drawer);
    // The content is a local of this test, so the drawer only borrows it.
    drawer.setContent (&content);
    drawer.open();
    arrive (drawer);
    ASSERT_NE (drawer.getCachedComponentImage(), nullptr);

    // A snapshot of the parent draws each child through its cached image where it has one, so this
    // shows what the window would show, kept picture included.
    const auto picture = [&parent] { return parent.createComponentSnapshot (parent.getLocalBounds(), false); };
    // What a full paint shows, without the picture; then a new picture is kept.
    const auto fresh = [&]
    {
        drawer.setCachedComponentImage (nullptr);
        auto image = picture();
        drawer.setCachedComponentImage (new vxm::look::KeptPicture (drawer));
        return image;
    };
    // Counts the pixels that differ, compared exactly and without tolerance, over the size of the
    // first image.
    const auto differing = [] (const juce::Image& a, const juce::Image& b)
    {
        int n = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return n;
    };
    // The order matters: fresh() throws the kept picture away, so the picture has to be read
    // first, or two full paints would be compared with each other.
    const auto showsAsAFullPaint = [&]
    {
        const auto shown = picture();
        return differing (shown, fresh()) == 0;
    };

    (void) picture(); // the picture is made
    // The count is taken after a first snapshot, so the paint that fills the picture is not
    // counted against the repaint beneath.
    const int painted = content.paints;
    beneath.repaint();
    (void) picture();
    EXPECT_EQ (content.paints, painted) << "a repaint beneath draws the list again";

    // Only the square that paint fills with the mark colour is marked as changed, so the picture
    // has to take over a partial repaint in the right place.
    content.mark = juce::Colour (0xff604020);
    content.repaint (10, 10, 50, 50);
    EXPECT_TRUE (showsAsAFullPaint()) << "a change in the list";
    content.colour = juce::Colour (0xff206040);
    content.repaint();
    EXPECT_TRUE (showsAsAFullPaint()) << "the whole list";

    // A theme chosen from the menu repaints the window, not the drawer.
    (void) picture();
    // The snapshot just before filled the new picture in the old theme. Only the parent is
    // repainted, so the drawer gets no word of the change and its picture has to notice the new
    // palette itself; otherwise the old colours would stay.
    HalvaneLookAndFeel::setTheme (UiTheme::creamWhite);
    parent.repaint();
    EXPECT_TRUE (showsAsAFullPaint()) << "a new theme";

    const juce::Point<float> down (3.0f, 100.0f);
    drawer.mouseDown (dragEvent (drawer, down, down));
    // The drag of 120 to the left takes the width from 700 to 820, so a picture of the old size no
    // longer fits.
    drawer.mouseDrag (dragEvent (drawer, down.translated (-120.0f, 0.0f), down));
    drawer.mouseUp (dragEvent (drawer, down.translated (-120.0f, 0.0f), down));
    ASSERT_EQ (drawer.getDrawerWidth(), 820);
    EXPECT_TRUE (showsAsAFullPaint()) << "a wider drawer";

    drawer.close();
    arrive (drawer);
    EXPECT_FALSE (drawer.isVisible());
    EXPECT_EQ (drawer.getCachedComponentImage(), nullptr);
    // Detaches the content before the locals of this test are destroyed.
    drawer.setContent (nullptr);
}

//==============================================================================
TEST_F (PlaylistWindow, PlaylistAndItsPopOutButtonAreShownAndTheDrawerReturnsThePanel)
{
    auto& pl = playlist();
    EXPECT_TRUE (main->getPlaylistButton().isVisible());
    EXPECT_TRUE (main->getPopOutButton().isVisible());
    EXPECT_EQ (pl.getParentComponent(), main.get());
    EXPECT_TRUE (pl.isVisible());

    // PLAYLIST twice quickly: out, then back only once the slide has ended.
    pressButton (main->getPlaylistButton());
    // This pointer is used again after the drawer has closed and reopened, so closing has to hide
    // the drawer and not delete it.
    auto* drawer = main->getPlaylistDrawer();
    ASSERT_NE (drawer, nullptr);
    EXPECT_EQ (pl.getParentComponent(), drawer);
    EXPECT_TRUE (pl.poppedOut);
    EXPECT_TRUE (main->getPlaylistButton().getToggleState());
    EXPECT_EQ (main->getPopOutButton().getButtonText(), "v");
    // One tick brings the drawer part of the way out, so the second press has a slide to turn
    // back.
    drawer->tick();
    pressButton (main->getPlaylistButton());
    EXPECT_FALSE (main->getPlaylistButton().getToggleState());
    // The button shows the new state at once, but the panel stays in the drawer until the slide
    // has ended; moved earlier, it would vanish from a drawer still in view.
    EXPECT_EQ (pl.getParentComponent(), drawer);
    arrive (*drawer);
    EXPECT_EQ (pl.getParentComponent(), main.get());
    EXPECT_FALSE (pl.poppedOut);
    EXPECT_TRUE (pl.expanded);
    EXPECT_EQ (main->getPopOutButton().getButtonText(), "^");
    // One listener remains after a full round, so opening the drawer does not add another each
    // time.
    EXPECT_EQ (MainComponent::liveGlobalMouseListeners(), 1);

    // "^" pops it out as well, and closes it.
    pressButton (main->getPopOutButton());
    EXPECT_TRUE (drawer->isOpen());
    arrive (*drawer);
    EXPECT_EQ (drawer->getRight(), main->getWidth());
    // "v" lies over the drawer, where a press reaches it.
    EXPECT_EQ (main->getPopOutButton().getButtonText(), "v");
    // A higher child index lies further in front, and the front component gets the mouse. Behind
    // the drawer the button could not be pressed to close it.
    EXPECT_GT (main->getIndexOfChildComponent (&main->getPopOutButton()), main->getIndexOfChildComponent (drawer));
    pressButton (main->getPopOutButton());
    arrive (*drawer);
    EXPECT_EQ (pl.getParentComponent(), main.get());

    // The desktop keeps plain pointers to its global listeners, so one left registered would be
    // called after its window is gone.
    main.reset();
    EXPECT_EQ (MainComponent::liveGlobalMouseListeners(), 0);
}

TEST_F (PlaylistWindow, APressOutsideClosesTheDrawerButNotOnItsButtonsOrInItsOwnWindows)
{
    main->popOutPlaylist();
    auto& drawer = *main->getPlaylistDrawer();
    arrive (drawer);
    auto* listener = main->getPlaylistDismissListener();
    ASSERT_NE (listener, nullptr);
    // The same point outside the drawer is used for several presses, so it is the component passed
    // along that decides.
    const auto outside = main->localPointToGlobal (juce::Point<int> (100, 400));

    // These buttons toggle the drawer themselves. If the press closed it already, the click that
    // follows would find it closed and open it again.
    listener->pressedAt (outside, &main->getPopOutButton());
    listener->pressedAt (outside, &main->getPlaylistButton());
    EXPECT_TRUE (drawer.isOpen());

    // A menu or question box of the playlist is a window of its own.
    juce::Component menuWindow;
    menuWindow.setSize (200, 100);
    listener->pressedAt (outside, &menuWindow);
    EXPECT_TRUE (drawer.isOpen());

    listener->pressedAt (drawer.getScreenBounds().getCentre(), &drawer);
    EXPECT_TRUE (drawer.isOpen());

    // A press on another part of the main window closes the drawer. The panel itself comes home
    // only after the slide, hence the wait before its parent is checked.
    listener->pressedAt (outside, main->getDeck1Panel());
    EXPECT_FALSE (drawer.isOpen());
    EXPECT_FALSE (main->getPlaylistButton().getToggleState());
    arrive (drawer);
    EXPECT_EQ (playlist().getParentComponent(), main.get());
}

TEST_F (PlaylistWindow, TheWindowWithTheDrawerOpen)
{
    const auto a = tone ("Dub Plate.wav");
    const auto b = tone ("Rockers.wav", 330.0);
    // Two analysed tracks give the list something to show in the pictures.
    addTracks ({ a, b });
    const std::pair<int, const char*> themes[] = { { UiTheme::defaultDark, "dark" }, { UiTheme::creamWhite, "cream" } };
    // The pictures go into a folder beside the test program, one with the drawer out and one
    // without for each theme.
    const auto folderOut = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                               .getParentDirectory().getChildFile ("main-images");
    for (auto [theme, name] : themes)
    {
        HalvaneLookAndFeel::setTheme (theme);
        // Setting the theme does not reach the components by itself here; this call tells the
        // whole window to take it up before the picture.
        main->sendLookAndFeelChange();
        main->popOutPlaylist();
        arrive (*main->getPlaylistDrawer());
        writePng (main->createComponentSnapshot (main->getLocalBounds()), folderOut,
                  juce::String ("window-playlist-drawer-") + name);
        // A component counts as showing only in a window on the screen. With the main component
        // off the desktop, the second half lets the check pass.
        EXPECT_TRUE (playlist().isShowing() || ! main->isShowing());
        // The same call that opened the drawer closes it again, so the next theme starts with the
        // panel docked.
        main->popOutPlaylist();
        arrive (*main->getPlaylistDrawer());
        writePng (main->createComponentSnapshot (main->getLocalBounds()), folderOut,
                  juce::String ("window-playlist-") + name);
    }
}

TEST_F (PlaylistWindow, DoubleClickLoadsFirstThenPlaysAndWaitsForAVinylStop)
{
    const auto a = tone ("A.wav", 440.0, 4.0);
    const auto b = tone ("B.wav", 330.0, 4.0);
    auto& pl = playlist();
    auto& d1 = engine().deck1Player;

    pl.onRowDoubleClicked (a);
    ASSERT_TRUE (waitLoaded (d1, a));
    // Gives a wrong start of playback time to show itself before the check that the deck is
    // silent.
    pumpMessages (50);
    EXPECT_FALSE (d1.isPlaying()); // the first only loads
    EXPECT_TRUE (main->isFirstDeck1LoadDone());

    pl.onRowDoubleClicked (b);
    ASSERT_TRUE (waitLoaded (d1, b));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return d1.isPlaying(); }, 2000));

    // Vinyl Stop Mode is on at start: the track slows first, then the new one comes.
    pl.onRowDoubleClicked (a);
    EXPECT_TRUE (engine().loadAfterStop[0].load());
    EXPECT_EQ (engine().pendingFile[0], a);
    EXPECT_EQ (d1.getCurrentFile(), b);
}

TEST_F (PlaylistWindow, ADropOnAPlayingDeckOneAlwaysWaitsForTheStop)
{
    const auto a = tone ("A.wav", 440.0, 4.0);
    const auto b = tone ("B.wav", 330.0, 4.0);
    auto& d1 = engine().deck1Player;
    ASSERT_TRUE (d1.loadFile (a));
    d1.play();
    main->getHeaderControl ("VINYL STOP MODE");
    dynamic_cast<juce::Button*> (main->getHeaderControl ("VINYL STOP MODE"))->setToggleState (false, juce::sendNotificationSync);
    // The stop mode was switched off just before, and still the drop waits: B becomes the pending
    // file and does not cut into the track that is playing.
    playlist().onDropToDeck1 (b);
    EXPECT_TRUE (engine().loadAfterStop[0].load());
    EXPECT_EQ (engine().pendingFile[0], b);
}

TEST_F (PlaylistWindow, AFailedLoadNamesNothingOnDeckOne)
{
    const auto good = tone ("Good.wav");
    const auto bad = writeUndecodable (folder, "Bad.wav");
    auto& pl = playlist();
    // The first load only loads, so it also gets that special case out of the way before the
    // failing one.
    pl.onRowDoubleClicked (good); // the first load
    ASSERT_TRUE (waitLoaded (engine().deck1Player, good));
    pumpMessages (50);
    EXPECT_EQ (main->getDeck1Panel()->loadedName, "Good.wav");
    pl.onRowDoubleClicked (bad);
    // The wait lets the failed load come back. The name may change only when a file has really
    // loaded, so the deck goes on naming the good one.
    pumpMessages (300);
    EXPECT_EQ (main->getDeck1Panel()->loadedName, "Good.wav");
}

// The play-next PLAY hands over from the playing deck to the idle one, and
// only to a deck with something to play: an empty deck, or one stopped at the
// end of its track, never takes the music into silence.
TEST_F (PlaylistWindow, PlayNextHandsOverOnlyToADeckWithSomethingToPlay)
{
    // An ended deck still has its file but has played it out, so being loaded is not enough to
    // take over the music.
    enum Deck { empty, loaded, playing, ended };
    struct Case
    {
        const char* what;
        Deck d1, d2;
        bool expect1, expect2;
    };
    const Case cases[] = {
        { "deck 1 plays, deck 2 empty: deck 1 plays on", playing, empty, true, false },
        { "deck 2 plays, deck 1 empty: deck 2 plays on", empty, playing, false, true },
        { "deck 1 plays, deck 2 at its end: deck 1 plays on", playing, ended, true, false },
        { "deck 2 plays, deck 1 at its end: deck 2 plays on", ended, playing, false, true },
        { "deck 1 plays, deck 2 loaded: over to deck 2", playing, loaded, false, true },
        { "deck 2 plays, deck 1 loaded: over to deck 1", loaded, playing, true, false },
        { "both idle and loaded: deck 1 starts", loaded, loaded, true, false },
        { "both idle, only deck 2 loaded: deck 2 starts", empty, loaded, false, true },
        { "both idle and empty: nothing", empty, empty, false, false },
        { "both play: both stop", playing, playing, false, false },
    };
    // The short track can be rendered to its end in a few steps, while the long one outlasts
    // everything rendered in a case and never stops by itself.
    const auto longTrack = tone ("Long.wav", 440.0, 6.0);
    const auto shortTrack = tone ("Short.wav", 330.0, 0.3);
    // With the mode off, the deck that hands over fades out quickly. A tape stop could still be
    // running when the states are compared.
    dynamic_cast<juce::Button*> (main->getHeaderControl ("VINYL STOP MODE"))->setToggleState (false, juce::sendNotificationSync);
    main->popOutPlaylist();
    auto& button = playlist().playNextButton;
    EXPECT_FALSE (button.getTooltip().containsIgnoreCase ("load")) << "it loads nothing: " << button.getTooltip();

    AudioFilePlayer* players[] = { &engine().deck1Player, &engine().deck2Player };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const Deck states[] = { c.d1, c.d2 };
        // Takes away what the last case left on the decks; this is also how an empty deck comes
        // about.
        for (auto* p : players)
            p->unload();
        // Ended decks first: rendering them to their end moves nothing else yet.
        for (int d = 0; d < 2; ++d)
            if (states[d] == ended)
            {
                ASSERT_TRUE (players[d]->loadFile (shortTrack));
                players[d]->play();
                // Playback moves on only as audio is rendered, so the condition renders a little
                // each time before it looks.
                ASSERT_TRUE (pumpMessagesUntil ([&] { renderPeak (0.05); return ! players[d]->isPlaying(); }, 2000));
            }
        for (int d = 0; d < 2; ++d)
            if (states[d] == loaded || states[d] == playing)
            {
                ASSERT_TRUE (players[d]->loadFile (longTrack));
                if (states[d] == playing)
                    players[d]->play();
            }
        renderPeak (0.05);

        pressButton (button);
        // Rendering lets the fade of the stopping deck run out, and pumping lets work posted to
        // the message thread be done. The handover may need both, so they take turns, 25 times
        // 0.02 of audio in all.
        for (int i = 0; i < 25; ++i)
        {
            renderPeak (0.02);
            pumpMessages (5);
        }
        EXPECT_EQ (players[0]->isPlaying(), c.expect1);
        EXPECT_EQ (players[1]->isPlaying(), c.expect2);
    }
}

TEST_F (PlaylistWindow, TempoFromThePlaylistIsClampedAndMatchedByExactPath)
{
    auto& pl = playlist();
    auto entry = [] (const juce::String& path, float bpm)
    {
        PlaylistTrack t;
        t.path = path;
        t.bpm = bpm;
        return t;
    };
    // The tracks are written straight into the list and their files need not exist, as the tempo
    // is looked up by path alone.
    pl.tracks = { entry ("/m/fast.wav", 350.0f), entry ("/m/slow.wav", 12.0f), entry ("/m/none.wav", 0.0f),
                  entry ("/m/Case.wav", 90.0f) };
    struct Case { const char* path; double before, after; };
    // Tempos are held to 20 to 300, so 350 gives 300 and 12 gives 20. A track with tempo 0 leaves
    // the engine's as it is, and so does a path that differs only in the case of one letter.
    const Case cases[] = { { "/m/fast.wav", 100.0, 300.0 }, { "/m/slow.wav", 100.0, 20.0 },
                           { "/m/none.wav", 100.0, 100.0 }, { "/m/case.wav", 100.0, 100.0 } };
    for (const auto& c : cases)
    {
        // Each case starts from 100 again, so a tempo left alone can be told from one that was
        // set.
        engine().bpmSync.bpm = c.before;
        pl.onTrackLoaded (juce::File (c.path), 0);
        EXPECT_DOUBLE_EQ (engine().bpmSync.bpm, c.after) << c.path;
    }
    engine().bpmSync.bpm = 100.0;
    // A tempo reported without a path goes through the same limits.
    pl.onBpmKnown (350.0f);
    EXPECT_DOUBLE_EQ (engine().bpmSync.bpm, 300.0);
    pl.onBpmKnown (12.0f);
    EXPECT_DOUBLE_EQ (engine().bpmSync.bpm, 20.0);
}

TEST_F (PlaylistWindow, TheBetweenTracksSirenNeverRepeatsASlot)
{
    auto& pl = playlist();
    // -1 is no slot, so the first round passes whichever slot it gets.
    int previous = -1;
    // If the four slots were drawn freely, the 59 later rounds would all differ from the one
    // before with a chance of 0.75 to the power of 59, about 4 in 100 million, so a missing rule
    // would show.
    for (int i = 0; i < 60; ++i)
    {
        pl.onSirenBetweenTracksStart();
        const int slot = main->getLastBetweenTracksSlot();
        EXPECT_GE (slot, 0);
        EXPECT_LE (slot, 3);
        EXPECT_NE (slot, previous);
        previous = slot;
        pl.onSirenBetweenTracksStop();
    }
    // Each stop has to close the siren's gate, or it would sound on into the next track.
    EXPECT_FALSE (engine().siren.gate.load());
}

TEST_F (PlaylistWindow, WindowDropsDeckNextAndADecksOwnLoad)
{
    const auto a = tone ("A.wav");
    const auto b = tone ("B.wav", 330.0);
    const auto text = folder.file ("notes.txt");
    text.replaceWithText ("x");
    EXPECT_FALSE (main->isInterestedInFileDrag ({ text.getFullPathName() }));
    EXPECT_FALSE (main->isInterestedInFileDrag ({}));
    // One audio file among others is enough, and its ending counts in capitals too. Only B.wav was
    // written, so the answer comes from the name.
    EXPECT_TRUE (main->isInterestedInFileDrag ({ text.getFullPathName(), b.getFullPathName().replace (".wav", ".WAV") }));

    auto& pl = playlist();
    // The panel is collapsed first, so that the drop has to open it.
    pl.toggleExpanded();
    ASSERT_FALSE (pl.expanded);
    // Three files are dropped and two tracks arrive: the text file is left out without stopping
    // the others.
    main->filesDropped ({ a.getFullPathName(), b.getFullPathName(), text.getFullPathName() }, 10, 10);
    EXPECT_EQ (pl.getNumTracks(), 2);
    EXPECT_TRUE (pl.expanded);
    EXPECT_GT (pl.getHeight(), 32);
    pumpMessagesUntil ([&] { return ! pl.analysing; }, 20000);

    // Extra files dropped on a deck join the list.
    const auto c = tone ("C.wav", 220.0);
    deck (1).onFilesDropped ({ c.getFullPathName() });
    EXPECT_EQ (pl.getNumTracks(), 3);
    pumpMessagesUntil ([&] { return ! pl.analysing; }, 20000);

    // A deck's own load marks the track; NEXT loads the one after it.
    deck (0).onFileLoaded (a);
    EXPECT_TRUE (pl.tracks[0].played);
    EXPECT_EQ (pl.currentIndex, 0);
    // The current index is shared by both decks: deck 1's load set it to 0, so NEXT on deck 2
    // loads entry 1, which is B.
    deck (1).onNext();
    ASSERT_TRUE (waitLoaded (engine().deck2Player, b));
}

//==============================================================================
namespace
{
// Puts the window on the desktop and sends mouse events through its peer, so that hit testing,
// focus and the global mouse listener take part, which direct calls to the hooks leave out.
class PlaylistOnScreen : public PlaylistWindow
{
protected:
    void putOnScreen()
    {
        main->setSize (1400, 900);
        main->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        main->setTopLeftPosition (20, 20);
        main->setVisible (true);
        vxm::test::bringToFront (*main);
        auto at = main->getScreenPosition();
        // A window manager may still move the window after it is shown. The loop waits until the
        // position has stayed the same for ten polls of 10 ms, about 100 ms, and gives up after 3
        // seconds; any move sets the count back to 0.
        for (int steady = 0, waited = 0; steady < 10 && waited < 3000; waited += 10)
        {
            pumpMessages (10);
            const auto now = main->getScreenPosition();
            steady = now == at ? steady + 1 : 0;
            at = now;
        }
        main->setInterceptsMouseClicks (true, true);
    }

    // A left press and release through the window's peer, as the X server gives them.
    void clickAt (juce::Point<float> pos)
    {
        auto* peer = main->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto touch = juce::MouseInputSource::InputSourceType::mouse;
        // The events carry times from this counter, not from the real clock. Two calls in a row
        // put their presses 30 + 40 = 70 ms apart however slow the machine is, so they count as a
        // double-click.
        clockMs += 40;
        peer->handleMouseEvent (touch, pos, juce::ModifierKeys::leftButtonModifier,
                                juce::MouseInputSource::defaultPressure, 0.0f, clockMs);
        clockMs += 30;
        peer->handleMouseEvent (touch, pos, juce::ModifierKeys(), juce::MouseInputSource::defaultPressure, 0.0f,
                                clockMs);
        pumpMessages (5);
    }

    void click (juce::Component& target)
    {
        clickAt (main->getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat());
    }

    // A test may have reset the main component itself, hence the check. Open menus are windows of
    // their own and are dismissed before the main window leaves the desktop.
    ~PlaylistOnScreen() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        if (main != nullptr)
            main->removeFromDesktop();
    }

    juce::int64 clockMs = juce::Time::currentTimeMillis();
};
} // namespace

TEST_F (PlaylistOnScreen, ClicksAddPlayPopOutAndPause)
{
    const auto a = tone ("A.wav", 440.0, 8.0);
    const auto b = tone ("B.wav", 330.0, 8.0);
    putOnScreen();
    auto& pl = playlist();
    ASSERT_TRUE (pl.addFilesButton.isShowing());

    // Stands in for the system's file dialog while the scoped object lives; the test then answers
    // with the files itself.
    FakeFileChooser chooser;
    vxm::platform::ScopedFileChooserService scoped (chooser);
    click (pl.addFilesButton);
    ASSERT_EQ (chooser.opened.size(), 1u);
    ASSERT_TRUE (chooser.choose ({ a, b }));
    ASSERT_EQ (pl.getNumTracks(), 2);
    pumpMessagesUntil ([&] { return ! pl.analysing; }, 20000);

    // A double-click on the first row: the first only loads, the next plays.
    const auto rowCentre = main->getLocalPoint (&pl.table, juce::Point<int> (200, pl.table.getHeaderHeight() + 15)).toFloat();
    auto& d1 = engine().deck1Player;
    clickAt (rowCentre);
    clickAt (rowCentre);
    // The expected file is read from the list and not assumed to be A, so the order in which the
    // files were added does not matter.
    ASSERT_TRUE (waitLoaded (d1, pl.tracks[0].path));
    pumpMessages (300);
    clickAt (rowCentre);
    clickAt (rowCentre);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return d1.isPlaying(); }, 5000));

    // PLAYLIST twice quickly: the panel comes back once the slide has ended.
    click (main->getPlaylistButton());
    ASSERT_NE (main->getPlaylistDrawer(), nullptr);
    EXPECT_TRUE (main->getPlaylistDrawer()->isOpen());
    click (main->getPlaylistButton());
    EXPECT_FALSE (main->getPlaylistDrawer()->isOpen());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return pl.getParentComponent() == main.get(); }, 3000));

    // "^" opens it; its own press is no press outside. The window has the
    // keyboard first (a busy window manager can be slow to give it), so the
    // panel can take the keys as it pops out.
    vxm::test::bringToFront (*main);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return main->getPeer()->isFocused(); }, 5000));
    click (main->getPopOutButton());
    // Lets anything the press set off take effect, so a drawer closed by its own opening press
    // would be seen as closed below.
    pumpMessages (50);
    auto& drawer = *main->getPlaylistDrawer();
    EXPECT_TRUE (drawer.isOpen());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! drawer.isAnimating(); }, 3000));
    EXPECT_TRUE (drawer.isOpen());
    EXPECT_TRUE (pl.poppedOut);

    // Popped out, the panel has the keys: space pauses at once (a fade, not a tape stop).
    dynamic_cast<juce::Button*> (main->getHeaderControl ("VINYL STOP MODE"))->setToggleState (false, juce::sendNotificationSync);
    ASSERT_TRUE (d1.isPlaying());
    EXPECT_TRUE (pl.hasKeyboardFocus (true));
    // The key goes in through the window's peer and so to whatever has the focus; it reaches the
    // playlist only because the panel took the keyboard when it popped out.
    main->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey));
    EXPECT_EQ (pl.lastPausedDeck, 0);
    // The pause is noted at once, but the deck counts as playing until its fade has been rendered.
    EXPECT_TRUE (pumpMessagesUntil ([&] { renderPeak (0.02); return ! d1.isPlaying(); }, 1000));

    // A press outside the drawer closes it.
    clickAt (main->getLocalPoint (main->getDeck1Panel(), juce::Point<int> (60, 150)).toFloat());
    EXPECT_FALSE (drawer.isOpen());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return pl.getParentComponent() == main.get(); }, 3000));

    // The window leaves the desktop before it is destroyed, and no global listener may outlive it.
    main->removeFromDesktop();
    main.reset();
    EXPECT_EQ (MainComponent::liveGlobalMouseListeners(), 0);
}

TEST_F (PlaylistWindow, ARowDroppedOnADeckIsMarkedOnceLoaded)
{
    const auto a = tone ("A.wav");
    const auto b = tone ("B.wav", 330.0);
    addTracks ({ a, b });
    auto& pl = playlist();
    juce::SparseSet<int> rows;
    // The end of a range is not included, so this selects row 1 only, which is B.
    rows.addRange ({ 1, 2 });
    const auto description = pl.getDragSourceDescription (rows);
    juce::DragAndDropTarget::SourceDetails details (description, &pl, { 10, 10 });
    ASSERT_TRUE (deck (1).isInterestedInDragSource (details));
    // Asks for the load as a real drop would. The load ends later, so the deck is waited for first
    // and the mark in the list after it.
    deck (1).itemDropped (details);
    ASSERT_TRUE (waitLoaded (engine().deck2Player, b));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return pl.tracks[1].played; }, 2000));
    // The index is that of the row and the deck counts from 0, so both are 1 here: the second
    // track on deck 2. The first track must stay unmarked.
    EXPECT_EQ (pl.currentIndex, 1);
    EXPECT_EQ (pl.currentDeck, 1);
    EXPECT_FALSE (pl.tracks[0].played);
}
