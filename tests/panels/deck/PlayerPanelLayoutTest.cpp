/*
 * Pins down the geometry, mouse and drag routing, timed highlights and painting of a deck panel.
 * Most tests hold a panel alone over an engine harness, set its size and fields, call its handlers
 * directly, and read back bounds, callbacks or painted pixels. Layout happens in resized(), which
 * a new size triggers by itself but a changed flag does not. The title and hover timeout are
 * worked out in timerCallback(), which the tests call by hand. The pad drop and countdown tests
 * use the whole main component instead, because they need a deck with a real track loaded.
 */
#include "panels/deck/DeckTestSupport.h"
#include "support/EngineHarness.h"

using namespace vxm::test;

namespace
{
// A deck on its own, in a desktop window so that presses travel the real way.
class DeckAlone : public ::testing::Test
{
protected:
    DeckAlone()
        : panel (h->deck1Player, "DECK 1", h->mainDelay, h->reverb, h->tapeStop[0], h->spinRewind[0],
                 h->filterSweep[0])
    {
        panel.setSize (714, 560);
    }

    // A press and release at a child's centre, sent through the window's peer.
    void clickThroughPeer (juce::Component& target, bool rightButton)
    {
        // The window is made on the first click only, so layout tests never open one. The pumped
        // messages give it time to appear before events are sent to it.
        if (! panel.isOnDesktop())
        {
            panel.addToDesktop (0);
            panel.setVisible (true);
            pumpMessages (50);
        }
        auto* peer = panel.getPeer();
        ASSERT_NE (peer, nullptr);
        // The peer expects positions relative to its own top-level component. That is the panel
        // here, so the target's centre is converted to panel coordinates.
        const auto pos = panel.getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
        const auto touch = juce::MouseInputSource::InputSourceType::mouse;
        const auto now = juce::Time::currentTimeMillis();
        const auto button = rightButton ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
        peer->handleMouseEvent (touch, pos, juce::ModifierKeys (button), juce::MouseInputSource::defaultPressure, 0.0f,
                                now);
        // The bar splits the log: entries before it came from the press, entries after it from the
        // release.
        events.add ("|");
        // Modifiers without any button are what makes this event a release.
        peer->handleMouseEvent (touch, pos, juce::ModifierKeys(), juce::MouseInputSource::defaultPressure, 0.0f,
                                now + 30);
    }

    ~DeckAlone() override
    {
        // The window has to go while the panel is still whole, before the members are destroyed.
        if (panel.isOnDesktop())
            panel.removeFromDesktop();
    }

    LookStateGuard look;
    // Has to stand before panel: the panel's constructor is handed this harness's player and
    // effects, so the harness must be built first and destroyed after it.
    EngineHarness h;
    PlayerPanel panel;
    juce::StringArray events;
    TempFolder folder;
};
} // namespace

TEST_F (DeckAlone, LaysOutAt714By560)
{
    panel.showCueButton = true;
    // Called directly because the size has not changed, and setting the same size again would not
    // lay anything out.
    panel.resized();
    // The waveform ends at x = 614 and y = 370; the pitch slider starts 6 px to its right, at 620.
    EXPECT_EQ (panel.waveform->getBounds(), juce::Rectangle<int> (6, 38, 608, 332));
    EXPECT_EQ (panel.transportStrip, juce::Rectangle<int> (12, 383, 596, 22));
    EXPECT_EQ (panel.playButton.getBounds(), juce::Rectangle<int> (12, 383, 40, 22));
    // The buttons follow each other 4 px apart: PLAY ends at 52, RESTART spans 56 to 84, NEXT 88
    // to 116, and REWIND starts at 120. REWIND is 4 px taller than the strip and sticks out 2 px
    // above and below it.
    EXPECT_EQ (panel.restartButton.getX(), 56);
    EXPECT_EQ (panel.restartButton.getRight(), 84);
    EXPECT_EQ (panel.nextButton.getX(), 88);
    EXPECT_EQ (panel.nextButton.getRight(), 116);
    EXPECT_EQ (panel.rewindButton.getBounds(), juce::Rectangle<int> (120, 381, 88, 26));
    EXPECT_EQ (panel.separatorX[0], 219);

    // The bottom row ends at 416 + 138 = 554, 6 px above the panel's edge. Its boxes are also 6 px
    // apart: the send box ends at 256 and the filter box starts at 262.
    EXPECT_EQ (panel.sendBox, juce::Rectangle<int> (6, 416, 250, 138));
    EXPECT_EQ (panel.filterBox, juce::Rectangle<int> (262, 416, 110, 138));
    EXPECT_EQ (panel.sirenBox.getX(), 378);
    EXPECT_EQ (panel.padArea, juce::Rectangle<int> (430, 416, 220, 138));
    EXPECT_EQ (panel.padArea.getRight(), 650);
    EXPECT_EQ (panel.limiterLampArea, juce::Rectangle<int> (656, 38, 52, 28));
    EXPECT_EQ (panel.pitchSlider.getX(), 620);

    for (auto& pad : panel.padButtons)
    {
        EXPECT_EQ (pad.getWidth(), 49);
        EXPECT_EQ (pad.getHeight(), 29);
    }
    EXPECT_EQ (panel.padButtons[0].getPosition(), juce::Point<int> (435, 422));
    // Pad 3 lies one column right and one row down from pad 0. Each step is the pad's size plus a
    // gap of 3: 49 + 3 = 52 across and 29 + 3 = 32 down.
    EXPECT_EQ (panel.padButtons[3].getPosition(), juce::Point<int> (435 + 52, 422 + 32));
    EXPECT_EQ (panel.padDelaySendKnob->getBounds().getWidth(), 44);
    EXPECT_EQ (panel.padDelaySendKnob->getBounds().getHeight(), 74);

    // S1..S4 stacked in the SIREN column.
    EXPECT_EQ (panel.sirenSlot1Button.getBounds(), juce::Rectangle<int> (381, 422, 40, 29));
    // The sum is 518: a 6 px inset, three slots of 29 and three gaps of 3 below the box's top at
    // 416.
    EXPECT_EQ (panel.sirenSlot4Button.getY(), 416 + 3 * 29 + 15);

    EXPECT_FALSE (panel.cueButton.getBounds().isEmpty());
    // The layout leaves a part out by giving it empty bounds, so that is what is checked here, not
    // visibility.
    for (auto* hidden : std::initializer_list<juce::Component*> { &panel.killButton, &panel.infiniteButton,
                                                                  &panel.echoLowButton, &panel.filterMorphButton,
                                                                  &panel.remainingTimeLabel, &panel.micOnButton })
        EXPECT_TRUE (hidden->getBounds().isEmpty());
}

TEST_F (DeckAlone, SingleDeckViewDropsCueAndWidensThePadKnobs)
{
    panel.showCueButton = false;
    panel.resized();
    EXPECT_TRUE (panel.cueButton.getBounds().isEmpty());
    // Zero stands for a separator that is not drawn at any position, since the CUE section it
    // belongs to is gone.
    EXPECT_EQ (panel.separatorX[1], 0);
    EXPECT_EQ (panel.padDelaySendKnob->getWidth(), 70);
    EXPECT_EQ (panel.padDelaySendKnob->getHeight(), 84);

    // Taller: only the waveform grows.
    panel.setSize (714, 760);
    // All of the extra 200 px go to the waveform: 332 + 200 = 532.
    EXPECT_EQ (panel.waveform->getHeight(), 532);
    EXPECT_EQ (panel.sendBox.getHeight(), 138);

    // A narrow left area drops the phaser column and the slots.
    panel.setSize (560, 560);
    EXPECT_TRUE (panel.sirenBox.isEmpty());
    EXPECT_TRUE (panel.sirenSlot1Button.getBounds().isEmpty());
    EXPECT_TRUE (panel.phaserButton.getBounds().isEmpty());
    // The send box is one 64 px column narrower without the phaser: the filter box moves from 6 +
    // 4 * 64 = 262 to 198.
    EXPECT_EQ (panel.filterBox.getX(), 6 + 3 * 64);

    // Too small: the last layout stays.
    const auto before = panel.waveform->getBounds();
    // At a width of 19 the layout gives up before it moves anything, so the children keep their
    // bounds from the 560 px layout.
    panel.setSize (19, 400);
    EXPECT_EQ (panel.waveform->getBounds(), before);
}

// Where the phaser column and the siren slots would squeeze the pads below a
// size that reads, they give way, as they do on a narrower deck: over the
// widths a deck has in the two-deck view of every window size.
TEST_F (DeckAlone, PadsNeverShrinkBelowTheirSizeForThePhaserAndTheSlots)
{
    panel.showCueButton = true;
    int withSlots = 0;
    // Steps of 3 px from 555 to 720 give 56 widths, on both sides of the point where the slots
    // appear.
    for (int w = 555; w <= 720; w += 3)
    {
        SCOPED_TRACE (w);
        panel.setSize (w, 387);
        for (auto& pad : panel.padButtons)
        {
            ASSERT_GE (pad.getWidth(), 24);
            ASSERT_GE (pad.getHeight(), 16);
        }
        const bool slots = ! panel.sirenSlot1Button.getBounds().isEmpty();
        withSlots += slots ? 1 : 0;
        // The siren box, its slots and the phaser button have to come and go together; a width
        // that shows only some of them fails.
        EXPECT_EQ (slots, ! panel.sirenBox.isEmpty());
        EXPECT_EQ (slots, ! panel.phaserButton.getBounds().isEmpty());
    }
    // Without this the loop would also pass if the slots never appeared at any width.
    EXPECT_GT (withSlots, 0);

    // The two-deck view of a 1440 x 800 window keeps the slots: 705 wide.
    panel.showCueButton = true;
    panel.setSize (705, 387);
    EXPECT_FALSE (panel.sirenBox.isEmpty());
    EXPECT_EQ (panel.padButtons[0].getWidth(), 45);
}

TEST_F (DeckAlone, MouseRoutesLampSelectRewindAndSlots)
{
    int limiter = 0;
    panel.onLimiterClicked = [&] { ++limiter; events.add ("limiter"); };
    panel.onSelected = [&] { events.add ("select"); };
    panel.onRewindStart = [&] { events.add ("rewind"); };
    panel.onRewindStop = [&] { events.add ("rewind-stop"); };
    panel.onSirenSlotPress = [&] (int slot) { events.add ("press" + juce::String (slot)); };
    panel.onSirenSlotRelease = [&] (int slot) { events.add ("release" + juce::String (slot)); };
    int menus = 0;
    panel.sirenSlot2Button.onRightClick = [&] (const juce::MouseEvent&) { ++menus; };
    // A press through the window reaches only visible components, so the buttons under test are
    // shown by hand.
    for (auto* b : panel.sirenSlotButtons())
        b->setVisible (true);
    panel.rewindButton.setVisible (true);

    clickThroughPeer (panel.sirenSlot2Button, true);
    // Slots count from 0, so S2 reports as 1. The release is reported even though no press was, so
    // an owner's release hook has to cope with a slot that was never pressed.
    EXPECT_EQ (events.joinIntoString (","), "select,|,release1") << "a right press selects without pressing S2";
    EXPECT_EQ (menus, 1);
    events.clear();

    clickThroughPeer (panel.sirenSlot3Button, false);
    EXPECT_EQ (events.joinIntoString (","), "select,press2,|,release2");
    events.clear();

    clickThroughPeer (panel.rewindButton, false);
    EXPECT_EQ (events.joinIntoString (","), "select,rewind,|,rewind-stop") << "select first, then the spin-back";
    events.clear();

    // The lamp: a left press only.
    const auto lamp = panel.limiterLampArea.getCentre().toFloat();
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    for (auto mods : { juce::ModifierKeys::leftButtonModifier, juce::ModifierKeys::rightButtonModifier })
        panel.mouseDown (juce::MouseEvent (source, lamp, juce::ModifierKeys (mods), 1.0f, 0, 0, 0, 0, &panel, &panel,
                                           now, lamp, now, 1, false));
    EXPECT_EQ (limiter, 1);
    // A single pair for two presses: the right press neither reports the lamp nor selects the
    // deck. On the lamp its own callback comes before the selection, the reverse of the order on
    // the buttons.
    EXPECT_EQ (events.joinIntoString (","), "limiter,select");
}

TEST_F (DeckAlone, FileDragsAreJudgedByExtension)
{
    // One acceptable path among several is enough, and upper or lower case makes no difference.
    EXPECT_FALSE (panel.isInterestedInFileDrag ({ "/tmp/notes.txt", "/tmp/more.TXT" }));
    EXPECT_TRUE (panel.isInterestedInFileDrag ({ "/tmp/notes.txt", "/tmp/LOUD.WAV" }));
    EXPECT_TRUE (panel.isInterestedInFileDrag ({ "/tmp/a.m4a" }));
    EXPECT_FALSE (panel.isInterestedInFileDrag ({ "/tmp/a.mp4" }));
}

TEST_F (DeckAlone, AFolderFirstLoadsTheSecondPathAndMissingOnesAreSkipped)
{
    juce::Array<juce::File> requested;
    juce::StringArray extra;
    panel.onLoadFileRequest = [&] (const juce::File& f) { requested.add (f); };
    panel.onFilesDropped = [&] (const juce::StringArray& paths) { extra = paths; };

    const auto a = folder.file ("a.wav"), b = folder.file ("b.wav"), c = folder.file ("c.wav");
    // The content does not matter, because the owner's hook takes the request and nothing is
    // decoded; the files only have to exist.
    for (const auto& f : { a, b, c })
        f.replaceWithText ("x");
    const auto sub = folder.file ("crate");
    sub.createDirectory();

    panel.filesDropped ({ sub.getFullPathName(), folder.file ("gone.wav").getFullPathName(), a.getFullPathName(),
                          b.getFullPathName(), c.getFullPathName() },
                        100, 100);
    ASSERT_EQ (requested.size(), 1);
    EXPECT_EQ (requested[0], a);
    EXPECT_EQ (extra, juce::StringArray (b.getFullPathName(), c.getFullPathName()));

    // Emptied so that an empty list afterwards proves that a drop of nothing but a folder calls
    // neither hook.
    requested.clear();
    extra.clear();
    panel.filesDropped ({ sub.getFullPathName() }, 100, 100);
    EXPECT_TRUE (requested.isEmpty());
    EXPECT_TRUE (extra.isEmpty());
}

TEST_F (DeckAlone, PlaylistRowsLoadByTheirPathAndMissingOnesOnlyRepaint)
{
    juce::Array<juce::File> requested;
    panel.onLoadFileRequest = [&] (const juce::File& f) { requested.add (f); };
    // The dragged text is a prefix, a row number and a path, separated by colons. The path is
    // everything after the second colon, so a file name with a colon of its own has to survive.
    const auto track = folder.file ("row: with colon.wav");
    track.replaceWithText ("x");

    auto row = [] (const juce::String& text)
    {
        return juce::DragAndDropTarget::SourceDetails (juce::var (text), nullptr, {});
    };
    EXPECT_TRUE (panel.isInterestedInDragSource (row ("PlaylistRow:3:/x.wav")));
    EXPECT_FALSE (panel.isInterestedInDragSource (row ("SomethingElse:3:/x.wav")));

    panel.itemDragEnter (row ("PlaylistRow:3:" + track.getFullPathName()));
    EXPECT_TRUE (panel.dragHover);
    EXPECT_FALSE (panel.dragOverPads);
    panel.itemDropped (row ("PlaylistRow:3:" + track.getFullPathName()));
    EXPECT_FALSE (panel.dragHover);
    ASSERT_EQ (requested.size(), 1);
    EXPECT_EQ (requested[0], track);

    // A path with no file behind it, a row with an empty path, and a prefix with nothing after it.
    for (const auto* bad : { "PlaylistRow:4:/no/such/file.wav", "PlaylistRow:5:", "PlaylistRow:" })
        panel.itemDropped (row (bad));
    panel.itemDropped (row ("PlaylistRow:6:" + folder.get().getFullPathName()));
    EXPECT_EQ (requested.size(), 1) << "missing paths, folders and empty rows only repaint";
}

TEST_F (DeckAlone, HighlightsClear1500MsAfterTheLastDragEvent)
{
    juce::uint32 now = 100000;
    // The panel reads the time through this hook, so the test steps past the timeout without
    // sleeping.
    panel.millisecondClock = [&] { return now; };
    const juce::StringArray files { "/tmp/x.wav" };

    panel.fileDragEnter (files, 50, 50);
    EXPECT_TRUE (panel.dragHover);
    EXPECT_FALSE (panel.dragOverPads);
    now += 1000;
    const auto pads = panel.padArea.getCentre();
    panel.fileDragMove (files, pads.x, pads.y);
    EXPECT_TRUE (panel.dragOverPads);
    // Set by hand to show that the timeout also clears the highlight on single pads.
    panel.padButtons[4].dropHover = true;

    // The last event was at 101000, so this is 102500, exactly at the limit; only 102501 is past
    // it. Counted from the drag's start at 100000, the highlight would already have gone.
    now += 1500;
    panel.timerCallback();
    EXPECT_TRUE (panel.dragHover) << "1500 ms after the last event is not yet past it";
    now += 1;
    panel.timerCallback();
    EXPECT_FALSE (panel.dragHover);
    EXPECT_FALSE (panel.dragOverPads);
    EXPECT_FALSE (panel.padButtons[4].dropHover);

    panel.fileDragEnter (files, 50, 50);
    // Leaving clears the highlight at once, without waiting for the timer.
    panel.fileDragExit (files);
    EXPECT_FALSE (panel.dragHover);
}

TEST_F (DeckAlone, TitleLineAndSlotFlash)
{
    panel.timerCallback();
    EXPECT_EQ (panel.titleLabel.getText(), "DECK 1   |   No file loaded");
    EXPECT_EQ (panel.remainingTimeLabel.getText(), "--:--.---");
    EXPECT_EQ (panel.totalTimeLabel.getText(), "--:--.---");
    EXPECT_FALSE (panel.clearButton.isVisible());

    panel.slotFlashIndex = 2;
    panel.slotFlashUntilMs = juce::Time::getMillisecondCounter() + 1100;
    // Taking a snapshot paints the panel, and the flash's deadline is checked during painting.
    // With 1100 ms still to go, this paint has to leave the index alone.
    const auto flashing = panel.createComponentSnapshot (panel.sirenSlot3Button.getBounds());
    EXPECT_GE (panel.slotFlashIndex, 0);
    panel.slotFlashUntilMs = juce::Time::getMillisecondCounter() - 1;
    juce::ignoreUnused (panel.createComponentSnapshot (panel.getLocalBounds()));
    EXPECT_EQ (panel.slotFlashIndex, -1) << "cleared by the first paint after the deadline";
    juce::ignoreUnused (flashing);
}

//==============================================================================
using DeckDrops = MainFixture;

TEST_F (DeckDrops, APadDropLoadsOnlyThatPadEvenWhileTheDeckPlays)
{
    auto& d = deck (0);
    const auto track = tone ("deck.wav");
    d.loadFile (track);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return d.loadedName == "deck.wav"; }));
    engine().deck1Player.play();
    ASSERT_TRUE (engine().deck1Player.isPlaying());

    juce::Array<std::pair<int, juce::File>> padDrops;
    int deckLoads = 0;
    d.onPadFileDropped = [&] (int pad, juce::File f) { padDrops.add ({ pad, f }); };
    d.onLoadFileRequest = [&] (const juce::File&) { ++deckLoads; };
    for (auto& pad : d.padButtons)
        pad.setVisible (true);

    const auto sample = tone ("hit.wav", 880.0, 0.2), second = tone ("hit2.wav", 660.0, 0.2);
    const auto c = d.padButtons[2].getBounds().getCentre();
    // The missing path is skipped, so the pad gets the second one. The third goes neither to
    // another pad nor to the deck's load hook.
    d.filesDropped ({ folder.file ("missing.wav").getFullPathName(), sample.getFullPathName(),
                      second.getFullPathName() },
                    c.x, c.y);
    ASSERT_EQ (padDrops.size(), 1);
    EXPECT_EQ (padDrops[0].first, 2);
    EXPECT_EQ (padDrops[0].second, sample);
    EXPECT_EQ (deckLoads, 0);
    EXPECT_TRUE (engine().deck1Player.isPlaying());
    EXPECT_EQ (d.loadedName, "deck.wav");
}

TEST_F (DeckDrops, DeckTitleCountsDownAndTurnsRedAtTheEnd)
{
    auto& d = deck (0);
    // Only the last dot starts the extension, so the earlier ones must remain in the title.
    d.loadFile (tone ("two.dots.track.wav", 220.0, 2.0));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return d.loadedName.isNotEmpty(); }));
    d.timerCallback();
    EXPECT_EQ (d.titleLabel.getText(), "DECK 1   |   two.dots.track   |   -00:02.0");
    EXPECT_EQ (d.totalTimeLabel.getText(), "00:02.0");
    EXPECT_TRUE (d.clearButton.isVisible());

    // Leaves one second of two, which is close enough to the end for the warning colour.
    engine().deck1Player.setPosition (1.0);
    engine().deck1Player.play();
    d.timerCallback();
    EXPECT_EQ (d.titleLabel.findColour (juce::Label::textColourId), juce::Colour (0xffff3b3b));
    // The player was started directly and not with the button, so the button can only have
    // followed through the timer.
    EXPECT_TRUE (d.playButton.getToggleState());
    engine().deck1Player.pause();
    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        renderPeak (0.02);   // the fade-out completes on the audio side
        return ! engine().deck1Player.isPlaying();
    }));
    d.timerCallback();
    // The position is still in the last second, so the return to the normal colour shows that red
    // also needs a playing deck.
    EXPECT_EQ (d.titleLabel.findColour (juce::Label::textColourId), juce::Colour (vxm::look::palette.text));
}

TEST_F (DeckAlone, LimiterLampGlowsAmberThenRedAndTheDeckIsPictured)
{
    panel.showCueButton = true;
    panel.resized();
    const auto lamp = panel.limiterLampArea;
    // With the lamp area 28 px high the radius is 7.98, cut to 7, so the sampled pixel is at x =
    // 656 + 7 + 5 = 668 and y = 52.
    const int r = (int) (0.285f * (float) lamp.getHeight());
    const juce::Point<int> centre (lamp.getX() + r + 5, lamp.getCentreY());

    // Each call paints afresh, so it shows the fields as they are now. At scale 1 the image's
    // pixels match the panel's coordinates.
    auto lampColour = [&]
    {
        const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
        return image.getPixelAt (centre.x, centre.y);
    };

    const auto idle = lampColour();
    EXPECT_LT (idle.getBrightness(), 0.3f);

    panel.limiterActive = true;
    panel.limiterReduction = 1.0f / 6.0f;
    const auto amber = lampColour();
    EXPECT_GT (amber.getBrightness(), 0.6f);
    EXPECT_GT (amber.getRed(), amber.getBlue());
    EXPECT_GT (amber.getGreen(), amber.getBlue());

    // limiterActive stays set, so this also shows that the hard state wins over the amber one.
    panel.limiterHard = true;
    const auto red = lampColour();
    EXPECT_GT (red.getRed(), 200);
    EXPECT_LT (red.getGreen(), amber.getGreen());

    // The deck with every section visible, in the program's look, for a person to look at.
    HalvaneLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    panel.sendLookAndFeelChange();
    panel.resized();
    // This local name hides the fixture's temporary folder, so the picture is kept beside the test
    // program after the run.
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getParentDirectory().getChildFile ("deck-images");
    folder.createDirectory();
    const auto file = folder.getChildFile ("deck-714x560-all-sections.png");
    // The output stream would append to an existing file, so the old picture has to be deleted
    // first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    juce::PNGImageFormat().writeImageToStream (panel.createComponentSnapshot (panel.getLocalBounds()), out);
    // The look is a local object, so the default is put back and the panel told about it before
    // the object goes out of scope.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    panel.sendLookAndFeelChange();
}
