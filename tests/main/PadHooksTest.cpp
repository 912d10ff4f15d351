/*
 * Exercises the sample pads from the user's side: menus, wheel, Ctrl-drag, file choosers and drops
 * on the decks and the pad panel. The engine's sample bank holds the real state, and the buttons
 * keep copies of captions, volume and playing flags that a refresh or a deck timer brings up to
 * date. The tests therefore compare three places after an action: the bank, the views and the
 * saved XML file. Sound is checked by rendering and measuring the peak, and file choosers are
 * answered by hand through a fake.
 */
#include "panels/deck/DeckTestSupport.h"
#include "persistence/AppFolders.h"
#include "persistence/SamplePadFile.h"
#include "support/CompressedFixtures.h"
#include "support/UiTestSupport.h"

using namespace vxm::test;

namespace
{
const juce::ModifierKeys ctrlLeft (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier);

juce::MouseEvent eventAt (juce::Component& c, float x, juce::ModifierKeys mods, int clicks = 1)
{
    return vxm::test::mouseAt (c, x, mods, clicks);
}

juce::MouseWheelDetails wheel (float deltaY)
{
    // Zeroes every field first, so only the vertical movement counts.
    juce::MouseWheelDetails w {};
    w.deltaY = deltaY;
    return w;
}

// The entries of "sample_pads.xml" as (index, path) in document order.
std::vector<std::pair<int, juce::String>> savedPads()
{
    // A missing or unreadable file gives the same empty list as a file without entries, so a test
    // that needs to know the file was written must check that it exists. An entry without an index
    // shows up as -1.
    std::vector<std::pair<int, juce::String>> pads;
    if (const auto xml = juce::parseXML (MainComponent::getSamplePadsFile()))
        for (const auto* e : xml->getChildIterator())
            pads.push_back ({ e->getIntAttribute ("index", -1), e->getStringAttribute ("path") });
    return pads;
}

class PadHooks : public MainFixture
{
protected:
    SamplePlayer& bank() { return engine().samplePlayer; }
    SamplePadPanel& padPanel() { return *main->getSamplePadPanel(); }

    // The caption every view shows for a pad: both decks and the panel.
    std::array<juce::String, 3> captions (int pad)
    {
        // Both decks and the panel keep their own copy of the caption, so comparing all three at
        // once catches a view that was not refreshed.
        return { deck (0).padButtons[(size_t) pad].sampleName, deck (1).padButtons[(size_t) pad].sampleName,
                 padPanel().pads[(size_t) pad].sampleName };
    }

    static std::array<juce::String, 3> everywhere (const juce::String& caption) { return { caption, caption, caption }; }

    void playFromDecks()
    {
        // Pad play from a deck belongs to the deck wiring; here the bank is pressed directly.
        for (int d = 0; d < 2; ++d)
            deck (d).onPadPlay = [this] (int p) { bank().startPad (p); };
    }

    // Records each request and leaves it waiting until the test calls choose or cancel, so no real
    // dialog opens.
    FakeFileChooser chooser;
};
} // namespace

//==============================================================================
TEST_F (PadHooks, DeckMenuShowsTheVolumeAndClearPadSilencesThePadEverywhere)
{
    playFromDecks();
    main->loadPadSample (2, tone ("Dub Horn.wav", 330.0));
    ASSERT_TRUE (bank().pads[2].loaded.load());
    EXPECT_EQ (captions (2), everywhere ("Dub Horn"));

    auto& button = deck (0).padButtons[2];
    EXPECT_TRUE (button.isVisible());
    EXPECT_FLOAT_EQ (button.padVolume, 0.8f);
    {
        // The menu stays alive for this whole block because the volumes pointer found below points
        // into a submenu it owns.
        const auto menu = button.createMenu();
        juce::PopupMenu::MenuItemIterator it (menu);
        std::vector<juce::String> top;
        const juce::PopupMenu* volumes = nullptr;
        while (it.next())
        {
            top.push_back (it.getItem().text);
            if (it.getItem().subMenu != nullptr)
                volumes = it.getItem().subMenu.get();
        }
        EXPECT_EQ (top, (std::vector<juce::String> { "Load Sample...", "Clear Pad", "Volume: 80%" }));
        ASSERT_NE (volumes, nullptr);
        std::vector<int> ids;
        for (juce::PopupMenu::MenuItemIterator v (*volumes); v.next();)
        {
            ids.push_back (v.getItem().itemID);
            EXPECT_FALSE (v.getItem().text.endsWith (" (*)")) << v.getItem().text;
            EXPECT_FALSE (v.getItem().isTicked);
        }
        // At 80% none of the four entries is marked, although 75% is only five points away. The
        // next step marks 75% at 0.74, so the match allows a difference of 0.01 but not 0.05.
        EXPECT_EQ (ids, (std::vector<int> { 10, 11, 12, 13 }));
    }

    // At 0.74 the 75% entry is marked; the menu's choice reaches the bank.
    bank().pads[2].gain.store (0.74f);
    // The gain was written straight into the bank, so the buttons still hold 0.8 until this
    // refresh copies the new value.
    main->refreshPadViews();
    {
        const auto menu = button.createMenu();
        juce::PopupMenu::MenuItemIterator it (menu);
        // The empty body is intended: the loop stops with the iterator on the first item that has
        // a submenu, which is the volume entry.
        while (it.next() && it.getItem().subMenu == nullptr) {}
        juce::StringArray texts;
        for (juce::PopupMenu::MenuItemIterator v (*it.getItem().subMenu); v.next();)
            texts.add (v.getItem().text);
        EXPECT_EQ (texts, juce::StringArray ({ "25%", "50%", "75% (*)", "100%" }));
    }
    // Ids 10 to 13 follow the order 25%, 50%, 75%, 100%, so 11 sets a gain of 0.5.
    button.handleMenuResult (11);
    EXPECT_FLOAT_EQ (bank().pads[2].gain.load(), 0.5f);

    // Played from the deck, then cleared from its menu: silent, empty on every view, saved without it.
    pressOn (button);
    ASSERT_TRUE (bank().pads[2].playing.load());
    EXPECT_GT (renderPeak (0.05), 0.05f);
    // The buttons learn about playing from the deck timers, called by hand here. The press was on
    // the first deck, yet the second must show the pad as playing too, because both look at the
    // same bank.
    deck (0).timerCallback();
    deck (1).timerCallback();
    EXPECT_TRUE (deck (1).padButtons[2].playing);

    button.handleMenuResult (2);
    EXPECT_FALSE (bank().pads[2].loaded.load());
    EXPECT_FALSE (bank().pads[2].playing.load());
    renderPeak (0.02);   // the pad's short fade
    // Comparing with exactly zero works only because the fade was rendered and thrown away just
    // before.
    EXPECT_EQ (renderPeak (0.1), 0.0f);
    EXPECT_EQ (captions (2), everywhere ("---"));
    EXPECT_TRUE (savedPads().empty());
    // Separates a saved file with no entries from no file at all, which the empty list above
    // cannot do.
    ASSERT_TRUE (MainComponent::getSamplePadsFile().existsAsFile());

    // An empty pad's menu only loads.
    const auto menu = deck (1).padButtons[2].createMenu();
    EXPECT_EQ (menu.getNumItems(), 1);
}

TEST_F (PadHooks, WheelAndCtrlDragOnADeckSetTheGainOfLoadedPadsOnly)
{
    main->loadPadSample (0, tone ("Kick.wav"));
    auto& loaded = deck (1).padButtons[0];
    auto& empty = deck (1).padButtons[1];
    // Ctrl-drag turns a horizontal position into a gain, so the width must be fixed for the
    // numbers below to hold.
    for (auto* b : { &loaded, &empty })
        b->setSize (60, 30);

    // The expected values fit (x - 8) / (60 - 16), an inset of 8 pixels at each side: x = 8 gives
    // 0, and x = 41 gives 33 / 44 = 0.75.
    loaded.mouseDown (eventAt (loaded, 8.0f, ctrlLeft));
    EXPECT_FLOAT_EQ (bank().pads[0].gain.load(), 0.0f);
    loaded.mouseDrag (eventAt (loaded, 41.0f, ctrlLeft));
    EXPECT_FLOAT_EQ (bank().pads[0].gain.load(), 0.75f);
    loaded.mouseUp (eventAt (loaded, 41.0f, {}));
    // One small wheel step upwards adds 0.05, taking 0.75 to 0.8.
    loaded.mouseWheelMove (eventAt (loaded, 30.0f, {}), wheel (0.1f));
    EXPECT_FLOAT_EQ (bank().pads[0].gain.load(), 0.8f);
    EXPECT_FALSE (bank().pads[0].playing.load());   // a Ctrl-press does not play

    // The same gestures on an empty pad must leave both the bank's gain and the button's own copy
    // alone, so the value is remembered instead of assumed.
    const float before = bank().pads[1].gain.load();
    empty.mouseDown (eventAt (empty, 50.0f, ctrlLeft));
    empty.mouseDrag (eventAt (empty, 10.0f, ctrlLeft));
    empty.mouseWheelMove (eventAt (empty, 30.0f, {}), wheel (-1.0f));
    EXPECT_FLOAT_EQ (bank().pads[1].gain.load(), before);
    EXPECT_FLOAT_EQ (empty.padVolume, before);

    // The other deck shows the new gain after the next refresh.
    main->refreshPadViews();
    // The wheel was turned on the second deck, so the first one shows 0.8 only because the refresh
    // read it from the bank.
    EXPECT_FLOAT_EQ (deck (0).padButtons[0].padVolume, 0.8f);
}

//==============================================================================
TEST_F (PadHooks, TheDeckChooserLoadsThePadRefreshesEveryViewAndSaves)
{
    // A double click on an empty pad asks for a file.
    auto& pad = deck (0).padButtons[5];
    // Pads are counted from 0 and named from A, so index 5 appears as pad F in the title.
    pad.mouseDoubleClick (eventAt (pad, 10.0f, {}, 2));
    ASSERT_EQ (chooser.opened.size(), 1u);
    const auto& request = chooser.opened[0].request;
    EXPECT_EQ (request.title, "Load sample for pad F");
    EXPECT_EQ (request.patterns, "*.wav;*.aif;*.aiff;*.mp3;*.flac;*.ogg");
    EXPECT_FALSE (request.saving);
    EXPECT_FALSE (request.multiple);
    EXPECT_EQ (request.initialFileOrFolder, home.home()) << "a fresh run without a Music folder starts at home";

    // Cancelled, or a folder: nothing changes and nothing is written.
    ASSERT_TRUE (chooser.cancel());
    // The fake answers the same request again after the cancel, and once more with a real file
    // below. That is why only one request has been opened until the menu asks for another.
    ASSERT_TRUE (chooser.choose ({ folder.get() }));
    EXPECT_FALSE (bank().pads[5].loaded.load());
    EXPECT_FALSE (MainComponent::getSamplePadsFile().exists());

    const auto file = tone ("Gun Shot.aiff");
    ASSERT_TRUE (chooser.choose ({ file }));
    EXPECT_TRUE (bank().pads[5].loaded.load());
    EXPECT_EQ (captions (5), everywhere ("Gun Shot"));
    // The entry keeps the pad's index and the full path, while the caption is the file name
    // without its extension.
    EXPECT_EQ (savedPads(), (std::vector<std::pair<int, juce::String>> { { 5, file.getFullPathName() } }));

    // "Load Sample..." from the menu names the pad too.
    deck (1).padButtons[0].handleMenuResult (1);
    ASSERT_EQ (chooser.opened.size(), 2u);
    EXPECT_EQ (chooser.opened[1].request.title, "Load sample for pad A");
}

TEST_F (PadHooks, DropsOnADeckPadLoadItAndKeepTheDeckHighlightAlive)
{
    auto& pad = deck (1).padButtons[3];
    juce::uint32 now = 100000;
    // Replaces the deck's clock with a variable, so the watchdog can be tested without waiting.
    deck (1).millisecondClock = [&] { return now; };

    // While drag events keep arriving the deck's watchdog leaves the highlight alone.
    pad.fileDragEnter ({ "/x/a.wav" }, 2, 2);
    EXPECT_EQ (deck (1).lastDragMs, now);
    EXPECT_TRUE (deck (1).anyPadDropHover());
    // Four steps of 1000 ms make 4 seconds in all, but each move renews the time of the last drag
    // event before the timer looks, so the measured gap stays at zero.
    for (int step = 0; step < 4; ++step)
    {
        now += 1000;
        pad.fileDragMove ({ "/x/a.wav" }, 3, 3);
        deck (1).timerCallback();
        EXPECT_TRUE (pad.dropHover) << step;
    }
    // A drag the system dropped without an exit: cleared once events stop.
    now += PlayerPanel::dragWatchdogMs + 1;
    // The clock now stands one millisecond past the limit since the last move, and the timer
    // itself has to clear the highlight because no exit event ever comes.
    deck (1).timerCallback();
    EXPECT_FALSE (pad.dropHover);
    // Hovers again, so the drops below start from a highlighted pad.
    pad.fileDragEnter ({ "/x/a.wav" }, 2, 2);

    // Not audio: the pad stays as it was.
    const auto bad = corrupt ("fake.wav");
    pad.filesDropped ({ bad.getFullPathName() }, 2, 2);
    EXPECT_FALSE (bank().pads[3].loaded.load());
    EXPECT_EQ (captions (3), everywhere ("---"));

    const auto good = tone ("Air Horn.wav", 550.0);
    // Two files land on one pad: the first is loaded and the unreadable second one does no harm,
    // leaving a single saved entry.
    pad.filesDropped ({ good.getFullPathName(), bad.getFullPathName() }, 2, 2);
    EXPECT_FALSE (pad.dropHover);
    EXPECT_TRUE (bank().pads[3].loaded.load());
    EXPECT_EQ (bank().pads[3].path, good.getFullPathName());
    EXPECT_EQ (captions (3), everywhere ("Air Horn"));
    EXPECT_EQ (savedPads().size(), 1u);
}

TEST_F (PadHooks, AnMp4DroppedOnADeckPadLoadsThroughTheMpeg4Reader)
{
    const auto file = folder.file ("Toast.mp4");
    // Needs an encoder on the machine to make its input, so it is skipped where there is none.
    if (! writeCompressedFile (file, makeSine (440.0, rate, (int) rate, 0.5f), rate, Codec::alac))
        GTEST_SKIP() << "no MPEG-4 encoder here";
    auto& pad = deck (0).padButtons[7];
    ASSERT_TRUE (pad.isInterestedInFileDrag ({ file.getFullPathName() }));
    pad.filesDropped ({ file.getFullPathName() }, 1, 1);
    ASSERT_TRUE (bank().pads[7].loaded.load());
    EXPECT_EQ (captions (7), everywhere ("Toast"));
    // One second of sound was written. Asking for more than half of it proves real audio was
    // decoded without relying on an exact sample count.
    EXPECT_GT (bank().pads[7].getLength(), (int) rate / 2);
}

//==============================================================================
// CLEAR ALL and "Clear Pad" on the panel empty the bank itself: what played
// stops, nothing comes back at the next refresh, and the file follows.
TEST_F (PadHooks, ClearAllSilencesPlayingPadsKeepsThemEmptyAndRewritesTheFile)
{
    // Three pads are loaded but only two are played, so clearing is tried on sounding and on
    // silent pads.
    main->loadPadSample (1, tone ("one.wav", 220.0));
    main->loadPadSample (4, tone ("two.wav", 440.0));
    main->loadPadSample (6, tone ("three.wav", 660.0));
    ASSERT_EQ (savedPads().size(), 3u);

    auto& panel = padPanel();
    pressOn (panel.pads[1]);
    pressOn (panel.pads[4]);
    ASSERT_TRUE (bank().pads[1].playing.load() && bank().pads[4].playing.load());
    EXPECT_GT (renderPeak (0.05), 0.1f);

    pressOn (panel.clearAllButton);
    // Renders the fade-out and ignores it, so the next measurement can demand exact silence.
    renderPeak (0.02);
    EXPECT_EQ (renderPeak (0.1), 0.0f);
    for (int k = 0; k < 8; ++k)
    {
        EXPECT_FALSE (bank().pads[(size_t) k].loaded.load()) << k;
        EXPECT_FALSE (bank().pads[(size_t) k].playing.load()) << k;
    }
    // A refresh copies the bank into the views. Had the clear emptied only the views, the old
    // captions would return here.
    main->refreshPadViews();
    for (int k : { 1, 4, 6 })
        EXPECT_EQ (captions (k), everywhere ("---")) << k;
    EXPECT_TRUE (savedPads().empty());

    // "Clear Pad" on the panel does the same for one pad.
    main->loadPadSample (0, tone ("four.wav"));
    main->loadPadSample (2, tone ("five.wav"));
    panel.pads[0].handleMenuResult (2);
    EXPECT_FALSE (bank().pads[0].loaded.load());
    main->refreshPadViews();
    EXPECT_EQ (captions (0), everywhere ("---"));
    // The remaining entry keeps index 2; clearing a lower pad does not renumber the others.
    EXPECT_EQ (savedPads(), (std::vector<std::pair<int, juce::String>> { { 2, folder.file ("five.wav").getFullPathName() } }));
}

TEST_F (PadHooks, ThePanelAsksForItsOwnChooserAndSavesWhatItLoads)
{
    pressOn (padPanel().pads[6]);   // empty: asks for a file
    ASSERT_EQ (chooser.opened.size(), 1u);
    // The panel's title names no pad, unlike the one opened from a deck.
    EXPECT_EQ (chooser.opened[0].request.title, "Load Sample");
    EXPECT_EQ (chooser.opened[0].request.patterns, "*.wav;*.aif;*.aiff;*.mp3;*.flac;*.ogg");
    ASSERT_TRUE (chooser.cancel());
    EXPECT_FALSE (MainComponent::getSamplePadsFile().exists());

    const auto file = tone ("Snare.flac");
    // The answer arrives well after the press, so the panel has to remember that pad 6 asked for
    // it.
    ASSERT_TRUE (chooser.choose ({ file }));
    EXPECT_EQ (captions (6), everywhere ("Snare"));
    EXPECT_EQ (savedPads(), (std::vector<std::pair<int, juce::String>> { { 6, file.getFullPathName() } }));

    // Files dropped on the panel fill the lowest empty pad and are saved too.
    padPanel().filesDropped ({ tone ("Bell.wav").getFullPathName() }, 5, 5);
    // Pad 6 is taken and the rest are empty, so the drop goes to pad 0.
    EXPECT_EQ (captions (0), everywhere ("Bell"));
    EXPECT_EQ (savedPads().size(), 2u);
}

//==============================================================================
TEST_F (PadHooks, PadsComeBackInANewMainComponent)
{
    const auto a = tone ("Pad A.wav"), f = tone ("Pad F.ogg", 880.0);
    main->loadPadSample (0, a);
    main->loadPadSample (5, f);
    const auto written = MainComponent::getSamplePadsFile();
    EXPECT_EQ (written, vxm::appDataFolder().getChildFile ("sample_pads.xml"));
    // No temporary file may be left beside the finished one after a successful save.
    EXPECT_FALSE (written.getSiblingFile ("sample_pads.xml.tmp").exists());
    const auto xml = juce::parseXML (written);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "VexmoorSamplePads");
    EXPECT_EQ (savedPads(), (std::vector<std::pair<int, juce::String>> { { 0, a.getFullPathName() },
                                                                          { 5, f.getFullPathName() } }));

    // Destroying the old component first matters: assigning alone would build the second while the
    // first was still alive. The pads found afterwards can then only have come from the file.
    main.reset();
    main = std::make_unique<MainComponent>();
    // Checks every pad, so a sample restored to the wrong place fails as surely as one that is
    // missing.
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (bank().pads[(size_t) k].loaded.load(), k == 0 || k == 5) << k;
    EXPECT_EQ (bank().pads[0].path, a.getFullPathName());
    EXPECT_EQ (bank().pads[5].path, f.getFullPathName());
    EXPECT_EQ (captions (0), everywhere ("Pad A"));
    EXPECT_EQ (captions (5), everywhere ("Pad F"));
}

TEST_F (PadHooks, AClearOutsideThePadsChangesNoPadButRewritesTheFile)
{
    main->loadPadSample (3, tone ("keep.wav"));
    const auto file = MainComponent::getSamplePadsFile();
    // The valid pads are 0 to 7, so -1 and 8 sit just outside each end and 1000 lies far beyond.
    for (int pad : { -1, 8, 1000 })
    {
        SCOPED_TRACE (pad);
        // Deleting the file first makes the rewrite visible: the single entry found below can only
        // come from a new save.
        ASSERT_TRUE (file.deleteFile());
        deck (0).onPadClear (pad);
        EXPECT_TRUE (bank().pads[3].loaded.load());
        EXPECT_EQ (captions (3), everywhere ("keep"));
        EXPECT_EQ (savedPads().size(), 1u);
    }
    // Loads with a bad pad or no file change nothing either.
    main->loadPadSample (9, tone ("nine.wav"));
    main->loadPadSample (2, juce::File());
    // A folder exists on disk but is no sample, so it is turned down just like the empty file
    // above.
    main->loadPadSample (2, folder.get());
    EXPECT_FALSE (bank().pads[2].loaded.load());
    EXPECT_EQ (savedPads().size(), 1u);
}

TEST_F (PadHooks, AFailedWriteKeepsTheFileAndThePads)
{
    main->loadPadSample (1, tone ("one.wav"));
    const auto file = MainComponent::getSamplePadsFile();
    const auto before = file.loadFileAsString();
    // A folder where the temporary file would go: the write fails quietly.
    const auto blocker = file.getSiblingFile ("sample_pads.xml.tmp");
    ASSERT_TRUE (blocker.createDirectory());
    // Something inside the folder keeps it from being removed as an empty one to make room for the
    // temporary file.
    blocker.getChildFile ("x").replaceWithText ("x");
    main->loadPadSample (2, tone ("two.wav"));
    // Loading and saving are separate steps: the pad is usable in this run even though the file
    // still lists only the first one.
    EXPECT_TRUE (bank().pads[2].loaded.load());
    EXPECT_EQ (file.loadFileAsString(), before);
    blocker.deleteRecursively();
}
