/*
 * Drives one deck of a whole main component through button presses, drops and direct load calls,
 * then checks the deck's player, title line, callbacks and dialogs. The suite runs once for each
 * deck, with the deck's index as the test parameter. Loads report back through the message loop,
 * so a test pumps messages before it reads their result. Sound, playback position and fade-outs
 * move on only when renderPeak pulls blocks from the engine, so several checks first render and
 * then pump. Dialogs are answered through the fakes, which record each request.
 */
#include "panels/deck/DeckTestSupport.h"

using namespace vxm::test;

namespace
{
// The fakes are members of this class, so they are built after the base constructor has made the
// main component and are gone before the base destructor releases it.
class DeckTransport : public MainFixture, public ::testing::WithParamInterface<int>
{
protected:
    // The deck's own fallbacks, without the main component's transport wiring
    // (tested with the main component).
    DeckTransport()
    {
        // Hooks not cleared here stay as the main component set them: the folder test calls
        // onPadLoadRequest and needs it filled. A test that wants one of the cleared hooks sets
        // its own afterwards, and from then on the panel calls that.
        for (int d = 0; d < 2; ++d)
        {
            deck (d).onPlay = nullptr;
            deck (d).onStop = nullptr;
            deck (d).onLoadFileRequest = nullptr;
            deck (d).onFileLoaded = nullptr;
            deck (d).onFilesDropped = nullptr;
        }
    }

    PlayerPanel& panel() { return deck (GetParam()); }
    AudioFilePlayer& player() { return engine().deckPlayer (GetParam()); }

    // LOAD pressed and answered with a file by the fake chooser.
    void loadThroughChooser (const juce::File& file)
    {
        // The count is taken first because a test may load more than once; exactly one more
        // request proves that this press opened a single dialog. ASSERT macros return from the
        // function they stand in, so the helper has to be void.
        const auto before = chooser.opened.size();
        pressOn (panel().loadButton);
        ASSERT_EQ (chooser.opened.size(), before + 1);
        ASSERT_TRUE (chooser.choose ({ file }));
    }

    // Loaded, titled and playing through the PLAY button.
    void loadAndPlay (const juce::File& file)
    {
        loadThroughChooser (file);
        // The choice only starts the load. PLAY has to wait until the title shows the file, or it
        // would be pressed on a deck that has nothing loaded yet.
        ASSERT_TRUE (waitForTitle (panel(), file.getFileName()));
        pressOn (panel().playButton);
        ASSERT_TRUE (player().isPlaying());
    }

    FakeFileChooser chooser;
    FakeDialogs dialogs;
};
} // namespace

TEST_P (DeckTransport, LoadThroughTheChooserTitlesTheDeckAndPlayIsHeard)
{
    const auto track = tone ("riddim.wav");
    // Only a report of this very file counts, so the later value of 1 means the track was reported
    // exactly once.
    int loaded = 0;
    panel().onFileLoaded = [&] (const juce::File& f) { loaded += f == track ? 1 : 0; };

    loadThroughChooser (track);
    const auto& request = chooser.opened.back().request;
    EXPECT_EQ (request.title, "Open Audio File");
    EXPECT_EQ (request.patterns, "*.wav;*.aif;*.aiff;*.mp3;*.flac;*.ogg;*.m4a");
    EXPECT_FALSE (request.saving);
    EXPECT_EQ (request.initialFileOrFolder, home.home()) << "a fresh run without a Music folder starts at home";

    ASSERT_TRUE (waitForTitle (panel(), "riddim.wav"));
    EXPECT_EQ (panel().loadedName, "riddim.wav");
    EXPECT_EQ (player().getCurrentFile(), track);
    EXPECT_EQ (loaded, 1);
    EXPECT_TRUE (dialogs.shown.empty()) << "a stopped deck loads without asking";

    // renderPeak rounds up to whole blocks: 0.1 s is 4800 samples, which takes 19 blocks of 256.
    EXPECT_LT (renderPeak (0.1), 1.0e-4f) << "silent until PLAY";
    pressOn (panel().playButton);
    EXPECT_TRUE (panel().playButton.getToggleState());
    EXPECT_GT (renderPeak (0.3), 0.05f) << "the deck is heard through the engine's output";

    // PLAY off fades the deck out through the player's own pause.
    pressOn (panel().playButton);
    // The button goes off at once, while the player may still count as playing until its fade has
    // been rendered.
    EXPECT_FALSE (panel().playButton.getToggleState());
    // The fade moves on only with rendered blocks, so some are pulled before waiting. The result
    // of the wait is not used, since the expectation after it reports a player that never stopped.
    renderPeak (0.1);
    pumpMessagesUntil ([&] { return ! player().isPlaying(); });
    EXPECT_FALSE (player().isPlaying());
    EXPECT_LT (renderPeak (0.1), 1.0e-4f);
}

// Three answers that must not load: a cancelled dialog, an existing folder, and a path with no
// file behind it.
TEST_P (DeckTransport, CancelledOrFolderChoicesChangeNothing)
{
    pressOn (panel().loadButton);
    ASSERT_TRUE (chooser.cancel());
    pressOn (panel().loadButton);
    ASSERT_TRUE (chooser.choose ({ folder.get() }));
    pressOn (panel().loadButton);
    ASSERT_TRUE (chooser.choose ({ folder.file ("gone.wav") }));
    pumpMessages (200);
    // The title line is written by the deck's timer: wait for its next tick.
    const auto empty = panel().deckName + "   |   No file loaded";
    pumpMessagesUntil ([&] { return panel().titleLabel.getText() == empty; });
    EXPECT_FALSE (player().isLoaded());
    EXPECT_EQ (panel().titleLabel.getText(), empty);

    // A new LOAD press lets the previous dialog go.
    EXPECT_TRUE (chooser.opened[0].handle.expired());
    EXPECT_FALSE (chooser.opened.back().handle.expired());
}

// Each kind of dialog starts where the last one of its kind ended, for the
// run; a fresh run starts in the Music folder.
TEST_P (DeckTransport, LoadStartsInTheFolderOfTheLastLoad)
{
    // Music has to exist before the first press, because without it the dialog would start at the
    // home folder.
    const auto music = home.home().getChildFile ("Music");
    ASSERT_TRUE (music.createDirectory());
    const auto crate = folder.get().getChildFile ("crate");
    ASSERT_TRUE (crate.createDirectory());
    // The tone is written to the temporary folder and then moved, so the folder of this load
    // differs from both Music and the temporary folder itself.
    const auto first = crate.getChildFile ("first.wav");
    ASSERT_TRUE (tone ("first.wav").moveFileTo (first));

    const auto proposed = [this] { return chooser.opened.back().request.initialFileOrFolder; };
    pressOn (panel().loadButton);
    EXPECT_EQ (proposed(), music);
    ASSERT_TRUE (chooser.cancel());
    pressOn (panel().loadButton);
    EXPECT_EQ (proposed(), music) << "a cancelled dialog moves nothing";
    ASSERT_TRUE (chooser.choose ({ first }));
    ASSERT_TRUE (waitForTitle (panel(), "first.wav"));

    pressOn (panel().loadButton);
    EXPECT_EQ (proposed(), crate) << "the second load starts where the first was chosen";
    ASSERT_TRUE (chooser.cancel());

    // Pads keep a folder of their own.
    ASSERT_TRUE (panel().onPadLoadRequest != nullptr);
    panel().onPadLoadRequest (0);
    // The deck has just remembered the crate folder, so a pad dialog that still proposes Music
    // shows that the two kinds do not share their memory.
    EXPECT_EQ (proposed(), music);
    EXPECT_EQ (chooser.opened.back().request.kind, vxm::platform::FileChooserService::Kind::padSample);
    ASSERT_TRUE (chooser.cancel());

    {
        // While this second fake lives it receives the requests instead of the first. The
        // remembered folder goes with the chooser and not with the panel: here the same panel
        // proposes Music, and after the scope ends the first chooser's crate folder is back.
        FakeFileChooser freshRun;
        pressOn (panel().loadButton);
        ASSERT_EQ (freshRun.opened.size(), 1u);
        EXPECT_EQ (freshRun.opened.back().request.initialFileOrFolder, music) << "a fresh start proposes the Music folder";
        ASSERT_TRUE (freshRun.cancel());
    }

    // A remembered folder that went away gives way to the Music folder.
    pressOn (panel().loadButton);
    EXPECT_EQ (proposed(), crate);
    ASSERT_TRUE (chooser.cancel());
    ASSERT_TRUE (crate.deleteRecursively());
    pressOn (panel().loadButton);
    EXPECT_EQ (proposed(), music);
    ASSERT_TRUE (chooser.cancel());
}

TEST_P (DeckTransport, ClearWhilePlayingLeavesPlayOffWithoutCallbacks)
{
    loadAndPlay (tone ("clear-me.wav"));
    // The counting hooks are set after loadAndPlay, so its PLAY press is not counted and still
    // starts the player directly.
    int plays = 0, stops = 0;
    panel().onPlay = [&] { ++plays; };
    panel().onStop = [&] { ++stops; };

    panel().clearButton.setVisible (true);   // the deck timer shows it while a file is loaded
    // Painted red by hand, so that finding the normal text colour afterwards proves that clearing
    // resets it. No messages are pumped before the checks: CLEAR has to take full effect within
    // the press.
    panel().titleLabel.setColour (juce::Label::textColourId, juce::Colours::red);
    pressOn (panel().clearButton);

    EXPECT_FALSE (panel().playButton.getToggleState());
    EXPECT_EQ (plays, 0);
    EXPECT_EQ (stops, 0);
    EXPECT_FALSE (player().isLoaded());
    EXPECT_TRUE (panel().loadedName.isEmpty());
    EXPECT_EQ (panel().titleLabel.findColour (juce::Label::textColourId), juce::Colour (vxm::look::palette.text));
    EXPECT_LT (renderPeak (0.1), 1.0e-4f);
}

TEST_P (DeckTransport, OnlyTheNewerOfTwoQuickLoadsUpdatesAndABadFileChangesNothing)
{
    const auto first = tone ("first.wav", 220.0, 3.0);
    const auto second = tone ("second.wav", 330.0, 1.0);
    juce::Array<juce::File> reported;
    panel().onFileLoaded = [&] (const juce::File& f) { reported.add (f); };

    // No messages run between the two calls, so the first load cannot report before the second one
    // replaces it.
    panel().loadFile (first);
    panel().loadFile (second);
    ASSERT_TRUE (waitForTitle (panel(), "second.wav"));
    // Leaves time for a late report of the first, longer file; it would show up as an extra entry
    // in the list.
    pumpMessages (300);
    EXPECT_EQ (reported, juce::Array<juce::File> { second });
    EXPECT_EQ (player().getCurrentFile(), second);
    EXPECT_TRUE (panel().titleLabel.getText().contains ("   |   second   |   "));

    panel().loadFile (corrupt ("broken.wav"));
    // A failed load gives no signal to wait for, so the test waits a fixed time and then checks
    // that nothing moved.
    pumpMessages (400);
    EXPECT_EQ (reported.size(), 1) << "a failed load reports nothing";
    EXPECT_EQ (player().getCurrentFile(), second);
    EXPECT_EQ (panel().loadedName, "second.wav");
    EXPECT_TRUE (panel().titleLabel.getText().contains ("   |   second   |   "));
}

TEST_P (DeckTransport, LoadNewTrackQuestionAnsweredCancelThenLoad)
{
    const auto playing = tone ("playing.wav", 220.0, 4.0);
    const auto next = tone ("next.wav", 330.0, 1.0);
    loadAndPlay (playing);

    loadThroughChooser (next);
    ASSERT_EQ (dialogs.shown.size(), 1u);
    // This reference is read only before the second question is added to the list.
    const auto& box = dialogs.shown.back().box;
    EXPECT_EQ (box.title, "Load New Track?");
    EXPECT_EQ (box.message, "The deck is currently playing. Load the new track anyway?");
    EXPECT_EQ (box.buttons, (juce::StringArray { "Load", "Cancel" }));
    EXPECT_EQ (box.icon, juce::MessageBoxIconType::QuestionIcon);
    EXPECT_EQ (box.associated, nullptr);

    ASSERT_TRUE (dialogs.answer ("Cancel"));
    pumpMessages (300);
    EXPECT_EQ (player().getCurrentFile(), playing);
    EXPECT_TRUE (player().isPlaying()) << "Cancel leaves the deck playing its track";

    loadThroughChooser (next);
    // Asked again for the same file: an earlier Cancel is not remembered as an answer.
    ASSERT_EQ (dialogs.shown.size(), 2u);
    ASSERT_TRUE (dialogs.answer ("Load"));
    ASSERT_TRUE (waitForTitle (panel(), "next.wav"));
    EXPECT_EQ (player().getCurrentFile(), next);
}

TEST_P (DeckTransport, DroppedFilesLoadTheFirstAndPassTheRestOn)
{
    // The third file is never loaded here; it is only passed along as a path, first among the rest
    // of a drop and then to the owner's hook.
    const auto a = tone ("a.wav"), b = tone ("b.wav"), c = tone ("c.flac");
    juce::Array<juce::StringArray> passed;
    panel().onFilesDropped = [&] (const juce::StringArray& paths) { passed.add (paths); };
    const auto centre = panel().getLocalBounds().getCentre();

    panel().filesDropped ({ a.getFullPathName(), b.getFullPathName(), c.getFullPathName() }, centre.x, centre.y);
    ASSERT_TRUE (waitForTitle (panel(), "a.wav"));
    ASSERT_EQ (passed.size(), 1);
    EXPECT_EQ (passed[0], (juce::StringArray { b.getFullPathName(), c.getFullPathName() }));
    EXPECT_TRUE (dialogs.shown.empty());

    // A folder, a missing path and an empty one are skipped; one file passes nothing on.
    panel().filesDropped ({ folder.get().getFullPathName(), "", folder.file ("nope.wav").getFullPathName(),
                            b.getFullPathName() },
                          centre.x, centre.y);
    ASSERT_TRUE (waitForTitle (panel(), "b.wav"));
    // The valid file was the last path, so nothing is left over and the hook is not called at all,
    // not even with an empty list.
    EXPECT_EQ (passed.size(), 1);

    // With the owner's hook filled the owner decides.
    juce::Array<juce::File> requested;
    panel().onLoadFileRequest = [&] (const juce::File& f) { requested.add (f); };
    panel().filesDropped ({ c.getFullPathName() }, centre.x, centre.y);
    EXPECT_EQ (requested, juce::Array<juce::File> { c });
    pumpMessages (200);
    EXPECT_EQ (player().getCurrentFile(), b);
}

TEST_P (DeckTransport, DropOnAPlayingDeckAsksAndCancelKeepsTheTrack)
{
    const auto playing = tone ("on-air.wav", 220.0, 4.0);
    loadAndPlay (playing);
    panel().filesDropped ({ tone ("dropped.wav").getFullPathName() }, 10, 10);
    ASSERT_EQ (dialogs.shown.size(), 1u);
    EXPECT_EQ (dialogs.shown[0].box.title, "Load New Track?");
    ASSERT_TRUE (dialogs.answer ("Cancel"));
    pumpMessages (200);
    EXPECT_EQ (player().getCurrentFile(), playing);
    EXPECT_TRUE (player().isPlaying());
}

TEST_P (DeckTransport, RestartJumpsToTheStartAndSeeksFollowTheWaveform)
{
    loadAndPlay (tone ("restart.wav", 440.0, 3.0));
    // 0.5 s takes 94 blocks, about 0.501 s of audio, so the limit of 0.4 leaves room for a delayed
    // start.
    renderPeak (0.5);
    EXPECT_GT (player().getCurrentPosition(), 0.4);

    pressOn (panel().restartButton);
    // The jump is seen once blocks are rendered. These ten blocks play about 0.053 s from the
    // start, well under the limit of 0.2.
    renderPeak (0.05);
    pumpMessagesUntil ([&] { return player().getCurrentPosition() < 0.2; });
    EXPECT_LT (player().getCurrentPosition(), 0.2);

    panel().waveform->onSeek (2.0);
    renderPeak (0.05);
    pumpMessagesUntil ([&] { return player().getCurrentPosition() > 1.9; });
    EXPECT_GT (player().getCurrentPosition(), 1.9);

    // In radio mode RESTART asks the owner and leaves the track alone.
    int previous = 0;
    panel().onRestart = [&] { ++previous; };
    panel().setRadioMode (true, "Station", {}, {});
    // The position is near 2 s after the seek, so a jump to the start would fall clearly below
    // this value.
    const auto before = player().getCurrentPosition();
    pressOn (panel().restartButton);
    pumpMessages (50);
    EXPECT_EQ (previous, 1);
    EXPECT_GE (player().getCurrentPosition(), before);
}

TEST_P (DeckTransport, LoadCompletionAfterThePanelIsGoneDoesNothing)
{
    panel().loadFile (tone ("late.wav"));
    // The main component goes with its panels before the load reports back.
    main.reset();
    pumpMessages (400);
    // There is no value left to compare: the test passes if a late report touches nothing that has
    // been destroyed.
    SUCCEED();
}

// The lambda turns the index into the test name's suffix, so index 0 is listed as Deck1 and index
// 1 as Deck2.
INSTANTIATE_TEST_SUITE_P (BothDecks, DeckTransport, ::testing::Values (0, 1),
                          [] (const auto& info) { return info.param == 0 ? "Deck1" : "Deck2"; });
