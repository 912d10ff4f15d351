/*
 * Presses REC on the main component, answers its dialogs through fakes, and checks that the
 * button, the time label, the remembered file, the recorders and the files on disk agree. A press
 * opens the save dialog; a master take then asks for the format, a stem take does not, and a
 * question about existing files may follow before recording begins. A second press stops the take
 * and shows a summary, while a radio station, a reset or a failing recorder can end it in other
 * ways. The tests share one recordings folder per fixture and empty it where older files would
 * change the questions. The last test renders on a thread of its own while the message thread
 * loads and records.
 */
#include "panels/deck/DeckTestSupport.h"
#include "persistence/AppFolders.h"
#include "platform/FolderReveal.h"
#include "support/RealtimeGuard.h"
#include "support/UiTestSupport.h"

#include <atomic>
#include <thread>

using namespace vxm::test;

namespace
{
class Recording : public MainFixture
{
protected:
    Recording()
    {
        auto& rec = main->getRecButton();
        // The header places it; here it stands alone.
        rec.setBounds (0, 0, 80, 30);
        // Shown and given a size, so that a press has something to land on.
        rec.setVisible (true);
        // The button acts on the press and does not wait for the release.
        rec.setTriggeredOnMouseDown (true);
    }

    // A test left early by a failed ASSERT may still have a take running; it is stopped before the
    // base class takes the component down.
    ~Recording() override { engine().stopAllRecorders(); }

    void clickRec() { pressOn (main->getRecButton()); }
    // This is what the performer sees, not whether a recorder runs; the two can differ while a
    // dialog is open, so tests check both.
    bool recOn() { return main->getRecButton().getToggleState(); }

    // REC pressed and the save dialog answered with a file in the recordings folder.
    void startTake (const juce::String& typed)
    {
        // In mode 0 the format question is still open on return; in mode 1 the take already runs,
        // unless a file is in the way. A failed ASSERT here leaves only this helper, not the
        // calling test.
        clickRec();
        ASSERT_FALSE (chooser.opened.empty());
        ASSERT_TRUE (chooser.choose ({ MainComponent::recordingsFolder().getChildFile (typed) }));
    }

    juce::File inRecordings (const juce::String& name) { return MainComponent::recordingsFolder().getChildFile (name); }
    juce::Colour labelColour() { return main->getRecTimeLabel().findColour (juce::Label::textColourId); }

    // Both keep a request until the test answers it. Answered boxes stay in shown, so tests
    // compare its size, look at back(), or clear it between rounds.
    FakeFileChooser chooser;
    FakeDialogs dialogs;
};
} // namespace

TEST_F (Recording, RefusedInRadioModeWithTheReason)
{
    // The flag alone is enough for the refusal; no station is started.
    main->getRadioControl().radioOn = true;
    clickRec();
    main->getRadioControl().radioOn = false;

    EXPECT_FALSE (recOn());
    // The refusal comes before the save dialog, so no file name is asked for in vain.
    EXPECT_TRUE (chooser.opened.empty());
    ASSERT_EQ (dialogs.shown.size(), 1u);
    const auto& box = dialogs.shown[0].box;
    EXPECT_EQ (box.title, "Recording Unavailable");
    EXPECT_EQ (box.message, "Radio streams cannot be recorded.\n\nStop radio mode to record the master output.");
    EXPECT_EQ (box.buttons, juce::StringArray ({ "OK" }));
    EXPECT_EQ (box.icon, juce::MessageBoxIconType::InfoIcon);
}

TEST_F (Recording, SaveDialogAndFormatQuestion)
{
    clickRec();
    // REC lights up at the press, while nothing is being recorded yet.
    EXPECT_TRUE (recOn());
    ASSERT_EQ (chooser.opened.size(), 1u);
    const auto& request = chooser.opened[0].request;
    EXPECT_EQ (request.title, "Save Recording As");
    EXPECT_EQ (request.patterns, "*.wav");
    EXPECT_TRUE (request.saving);
    EXPECT_TRUE (request.warnAboutOverwriting);
    const auto suggested = request.initialFileOrFolder;
    EXPECT_EQ (suggested.getParentDirectory(), vxm::documentsFolder().getChildFile ("Recordings"));
    EXPECT_TRUE (suggested.getParentDirectory().isDirectory()) << "made before the dialog opens";
    EXPECT_TRUE (suggested.getFullPathName().startsWith (home.home().getFullPathName()));
    const auto name = suggested.getFileName();
    // 11 characters of prefix, 8 of date, an underscore, 6 of time and 4 of extension make 30.
    EXPECT_TRUE (name.startsWith ("DubSession_") && name.endsWith (".wav") && name.length() == 30) << name;
    // Characters 11 to 25 are the date and time; turning the underscore into a digit lets one
    // digits-only check cover both.
    EXPECT_TRUE (name.substring (11, 26).replaceCharacter ('_', '0').containsOnly ("0123456789")) << name;
    // juce::Time counts months from 0, so month 2 is March and appears as 03.
    EXPECT_EQ (MainComponent::suggestedRecordingName (juce::Time (2025, 2, 5, 21, 7, 9)),
               "DubSession_20250305_210709.wav");

    ASSERT_TRUE (chooser.choose ({ inRecordings ("take.wav") }));
    ASSERT_EQ (dialogs.shown.size(), 1u);
    const auto& box = dialogs.shown[0].box;
    EXPECT_EQ (box.title, "Recording Format");
    EXPECT_EQ (box.message, "Record the master output as a single WAV file, or auto-split into multiple parts?\n\n"
                            "Splitting starts a new file every 2 GB. Single file is simplest for shorter sessions.");
    EXPECT_EQ (box.buttons, juce::StringArray ({ "Single File", "Split (2 GB parts)", "Cancel" }));

    // Cancel leaves no file and REC off.
    ASSERT_TRUE (dialogs.answer ("Cancel"));
    EXPECT_FALSE (recOn());
    EXPECT_FALSE (inRecordings ("take.wav").exists());
    EXPECT_FALSE (engine().masterRecorder.isRecording());

    // A cancelled dialog too.
    clickRec();
    ASSERT_TRUE (chooser.cancel());
    EXPECT_FALSE (recOn());
    // If this stayed set, later presses of REC would be ignored.
    EXPECT_FALSE (main->isRecordingDialogPending());
}

// Names, the label's colour, the rate with no device, and the summary.
TEST_F (Recording, TakesAreNamedAndSummarised)
{
    struct Case
    {
        const char* typed;
        // 0 records the master output, 1 the stems.
        int mode;
        const char* format; // nullptr for stems
        // The complete list: the number of files in the folder is compared with it too.
        juce::StringArray written;
        const char* summary;
        juce::uint32 colour;
    };
    // A missing extension is added and a foreign one replaced. Split parts are numbered from 1
    // even if there is only one, and stems put their own name before the extension.
    const Case cases[] = {
        { "take", 0, "Single File", { "take.wav" }, "Saved: take.wav", 0xffcc2020 },
        { "take.mp3", 0, "Single File", { "take.wav" }, "Saved: take.wav", 0xffcc2020 },
        { "take.wav", 0, "Split (2 GB parts)", { "take_pt1.wav" }, "Saved in parts: take_pt1.wav", 0xffcc2020 },
        { "take.wav", 1, nullptr, { "take_Master.wav", "take_Mic.wav", "take_LineIn.wav" },
          "Saved 3 stems: take_Master.wav, take_Mic.wav, take_LineIn.wav", 0xffff9800 },
    };

    juce::Array<juce::File> revealed;
    // Takes the place of the real folder opener while in scope: it notes the folder and reports
    // success.
    vxm::platform::ScopedFolderOpener opener ([&] (const juce::File& f)
    {
        revealed.add (f);
        return true;
    });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.typed) + " " + (c.format != nullptr ? c.format : "stems"));
        // Older files would bring up the replace question and spoil the count below. Pressing REC
        // makes the folder again.
        MainComponent::recordingsFolder().deleteRecursively();
        main->setRecordingMode (c.mode);
        dialogs.shown.clear();
        startTake (c.typed);
        if (c.format != nullptr)
            ASSERT_TRUE (dialogs.answer (c.format));
        ASSERT_TRUE (recOn());
        EXPECT_TRUE (main->getRecTimeLabel().isVisible());
        EXPECT_EQ (labelColour(), juce::Colour (c.colour));
        // The remembered path is the typed name with .wav, even where the files written are called
        // otherwise: a split take remembers take.wav but writes take_pt1.wav.
        EXPECT_EQ (main->getRecordingFile(), inRecordings (c.typed).withFileExtension (".wav").getFullPathName());
        // The first stem recorder is the master stem, the one whose count the time label shows.
        auto& counting = c.mode == 1 ? engine().stemRecorders[0] : engine().masterRecorder;
        EXPECT_DOUBLE_EQ (counting.sampleRate, 48000.0) << "no device open";
        renderPeak (0.2);

        clickRec();
        EXPECT_FALSE (recOn());
        EXPECT_FALSE (main->getRecTimeLabel().isVisible());
        // Back to the master take's red, also after an orange stem take.
        EXPECT_EQ (labelColour(), juce::Colour (0xffcc2020u));
        EXPECT_TRUE (main->getRecordingFile().isEmpty());
        for (const auto& name : c.written)
            EXPECT_TRUE (inRecordings (name).existsAsFile()) << name;
        // Catches a file too many, such as a part or a stem that the summary does not name.
        EXPECT_EQ (MainComponent::recordingsFolder().getNumberOfChildFiles (juce::File::findFiles), c.written.size());

        ASSERT_FALSE (dialogs.shown.empty());
        const auto& box = dialogs.shown.back().box;
        EXPECT_EQ (box.title, "Recording Saved");
        EXPECT_EQ (box.message, juce::String (c.summary) + "\n\nLocation:\n"
                                    + MainComponent::recordingsFolder().getFullPathName());
        EXPECT_EQ (box.buttons, juce::StringArray ({ "Show in Folder", "Close" }));
        // The list grows from case to case, so exactly one more entry is expected.
        const auto before = revealed.size();
        ASSERT_TRUE (dialogs.answer ("Show in Folder"));
        ASSERT_EQ (revealed.size(), before + 1);
        EXPECT_EQ (revealed.getLast(), MainComponent::recordingsFolder());
    }
}

// A split take lists the parts it wrote, however many.
TEST_F (Recording, SplitSummaryListsThePartsWritten)
{
    startTake ("long.wav");
    ASSERT_TRUE (dialogs.answer ("Split (2 GB parts)"));
    ASSERT_TRUE (engine().masterRecorder.isRecording());
    // The writer's second and third parts, as a long take leaves them.
    inRecordings ("long_pt2.wav").replaceWithText ("x");
    // Small text files stand in for parts of 2 GB. As the summary has to name them, it must go by
    // the files in the folder, not by what this recorder wrote in this run.
    inRecordings ("long_pt3.wav").replaceWithText ("x");
    clickRec();
    EXPECT_TRUE (dialogs.shown.back().box.message.startsWith (
        "Saved in parts: long_pt1.wav, long_pt2.wav, long_pt3.wav\n\nLocation:\n"))
        << dialogs.shown.back().box.message;

    // The parts of the first take are still in the folder, so this also shows that only files with
    // the take's own name are listed.
    startTake ("short.wav");
    ASSERT_TRUE (dialogs.answer ("Split (2 GB parts)"));
    clickRec();
    EXPECT_TRUE (dialogs.shown.back().box.message.startsWith ("Saved in parts: short_pt1.wav\n\nLocation:\n"))
        << "no part that was never written";
}

// Files the dialog did not warn about (a renamed ".mp3", parts, stems) are
// named and asked about first; Cancel keeps them and leaves REC off.
TEST_F (Recording, ExistingTargetsAreNamedBeforeTheyAreReplaced)
{
    struct Case
    {
        const char* typed;
        int mode;
        const char* format;
        juce::StringArray existing;
    };
    // The save dialog warns only about the name as typed, and take.mp3 ends up as take.wav. Parts
    // 1 and 4 leave a gap, so the search must not stop at the first missing number. For stems, one
    // existing file out of three is enough.
    const Case cases[] = {
        { "take.mp3", 0, "Single File", { "take.wav" } },
        { "take.wav", 0, "Split (2 GB parts)", { "take_pt1.wav", "take_pt4.wav" } },
        { "take.wav", 1, nullptr, { "take_Mic.wav" } },
    };
    for (const auto& c : cases)
        for (const juce::String answer : { "Cancel", "Replace" })
        {
            SCOPED_TRACE (juce::String (c.typed) + " " + (c.format != nullptr ? c.format : "stems") + " " + answer);
            MainComponent::recordingsFolder().deleteRecursively();
            // Made by hand here, because the older files have to be there before REC is pressed.
            MainComponent::recordingsFolder().createDirectory();
            for (const auto& name : c.existing)
                inRecordings (name).replaceWithText ("an older take");
            main->setRecordingMode (c.mode);
            dialogs.shown.clear();

            startTake (c.typed);
            if (c.format != nullptr)
                ASSERT_TRUE (dialogs.answer (c.format));
            ASSERT_FALSE (dialogs.shown.empty());
            const auto& box = dialogs.shown.back().box;
            // For a master take this follows the format question, since the format decides which
            // names will be written; for stems it comes straight after the save dialog.
            ASSERT_EQ (box.title, "Replace Existing Recording?");
            for (const auto& name : c.existing)
                EXPECT_TRUE (box.message.contains (name)) << box.message;
            EXPECT_EQ (box.buttons, juce::StringArray ({ "Replace", "Cancel" }));
            // Starting first and asking later would already have touched the older files.
            EXPECT_FALSE (engine().masterRecorder.isRecording() || engine().anyStemRecording()) << "asked first";

            ASSERT_TRUE (dialogs.answer (answer));
            if (answer == "Cancel")
            {
                EXPECT_FALSE (recOn());
                EXPECT_FALSE (engine().masterRecorder.isRecording() || engine().anyStemRecording());
                // The contents are compared, because a file that was opened and emptied would
                // still exist.
                for (const auto& name : c.existing)
                    EXPECT_EQ (inRecordings (name).loadFileAsString(), "an older take") << name;
            }
            else
            {
                EXPECT_TRUE (recOn());
                EXPECT_TRUE (engine().masterRecorder.isRecording() || engine().anyStemRecording());
                // Stopped before the next round deletes the folder.
                clickRec();
            }
        }

    // Nothing in the way: no question.
    MainComponent::recordingsFolder().deleteRecursively();
    // The last case left stems mode on, and the format question below needs mode 0.
    main->setRecordingMode (0);
    dialogs.shown.clear();
    startTake ("fresh.wav");
    ASSERT_TRUE (dialogs.answer ("Single File"));
    // The format question is the only box.
    EXPECT_EQ (dialogs.shown.size(), 1u);
    EXPECT_TRUE (engine().masterRecorder.isRecording());
    clickRec();
}

// REC clicked while a dialog is open is ignored, so the answer never starts
// a take behind a button that is off, and the next take starts and stops.
TEST_F (Recording, ClicksWhileADialogIsOpenAreIgnoredAndEveryStopEmptiesTheFile)
{
    clickRec();
    clickRec(); // while the save dialog is open
    EXPECT_TRUE (recOn());
    EXPECT_TRUE (main->isRecordingDialogPending());
    // The ignored press has not closed or replaced the dialog: it still takes its answer.
    ASSERT_TRUE (chooser.choose ({ inRecordings ("one.wav") }));
    clickRec(); // while the format question is open
    EXPECT_TRUE (recOn());
    ASSERT_TRUE (dialogs.answer ("Single File"));
    EXPECT_TRUE (engine().masterRecorder.isRecording());
    // The last answer ends the pending state, so the next press stops the take instead of being
    // ignored.
    EXPECT_FALSE (main->isRecordingDialogPending());
    clickRec();
    EXPECT_FALSE (engine().masterRecorder.isRecording());
    EXPECT_EQ (dialogs.shown.back().box.title, "Recording Saved");

    // The next take starts and can be stopped.
    startTake ("two.wav");
    ASSERT_TRUE (dialogs.answer ("Single File"));
    EXPECT_TRUE (engine().masterRecorder.isRecording());
    EXPECT_TRUE (recOn());

    // A radio station ends it: no summary, REC off, the file forgotten.
    const auto boxes = dialogs.shown.size();
    main->getRadioControl().stations = { RadioStation { "http://127.0.0.1:1/", "A", "", "" },
                                         RadioStation { "http://127.0.0.1:1/", "B", "", "" },
                                         RadioStation { "http://127.0.0.1:1/", "C", "", "" } };
    main->startRadioStation (0);
    EXPECT_FALSE (engine().masterRecorder.isRecording());
    EXPECT_FALSE (recOn());
    EXPECT_FALSE (main->getRecTimeLabel().isVisible());
    EXPECT_TRUE (main->getRecordingFile().isEmpty());
    EXPECT_EQ (dialogs.shown.size(), boxes);
    main->stopRadio();

    // Answers that come after a stop belong to nothing: the format question
    // left open when the radio ended the choosing.
    startTake ("three.wav");
    // Calls the radio's callback directly, so the choosing ends without a station being started.
    // The format question stays on screen.
    main->getRadioControl().onEndRecordings();
    EXPECT_FALSE (recOn());
    // The box can still be answered, but the late answer must neither start a recorder nor create
    // the file.
    ASSERT_TRUE (dialogs.answer ("Single File"));
    EXPECT_FALSE (engine().masterRecorder.isRecording());
    EXPECT_FALSE (inRecordings ("three.wav").exists());
    EXPECT_FALSE (main->isRecordingDialogPending());
}

TEST_F (Recording, AFailedRecorderTurnsRecOffAndSaysWhy)
{
    // A folder of its own, so that it can vanish without taking the recordings folder along.
    const auto folder = MainComponent::recordingsFolder().getChildFile ("gone");
    folder.createDirectory();
    clickRec();
    ASSERT_TRUE (chooser.choose ({ folder.getChildFile ("lost.wav") }));
    ASSERT_TRUE (dialogs.answer ("Single File"));
    ASSERT_TRUE (engine().masterRecorder.isRecording());
    // The take is already running, so the recorder itself has to find out that its file is gone.
    ASSERT_TRUE (folder.deleteRecursively());

    // The failure does not show at once: audio has to be rendered and messages handled until the
    // engine reports a reason, for 5000 ms at most.
    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        renderPeak (0.05);
        return engine().recorderFailure().isNotEmpty();
    }, 5000));
    // Up to here only the engine knows; the heartbeat carries the failure to the button, the label
    // and the dialog.
    main->heartbeat();
    EXPECT_FALSE (recOn());
    EXPECT_FALSE (main->getRecTimeLabel().isVisible());
    EXPECT_TRUE (main->getRecordingFile().isEmpty());
    const auto& box = dialogs.shown.back().box;
    EXPECT_EQ (box.title, "Recording Stopped");
    EXPECT_EQ (box.message, engine().recorderFailure());
    // The engine still reports the failure after the first beat, as the check above shows, so the
    // heartbeat has to remember that it has told it.
    const auto boxes = dialogs.shown.size();
    main->heartbeat();
    EXPECT_EQ (dialogs.shown.size(), boxes) << "told once";
}

// The running time sits between REC and SESSION and moves SESSION aside, in
// both deck views, whichever way the take starts or ends.
TEST_F (Recording, TheTimeLabelNeverCoversAnotherHeaderControl)
{
    auto& time = main->getRecTimeLabel();
    auto* rec = main->getHeaderControl ("REC");
    auto* session = main->getHeaderControl ("SESSION");
    ASSERT_NE (session, nullptr);
    // The height of the header in px: a child whose top lies above it counts as a header control,
    // and the pictures below are cut to it.
    const int header = 52;
    auto expectClearHeader = [&]
    {
        ASSERT_TRUE (time.isVisible());
        // From left to right: REC, 3 px, the time, 5 px, SESSION.
        EXPECT_EQ (time.getX(), rec->getRight() + 3);
        EXPECT_EQ (session->getX(), time.getRight() + 5);
        // Hidden or empty children take up no room on screen and are left out, as is the label
        // itself.
        for (auto* child : main->getChildren())
            if (child != &time && child->isVisible() && ! child->getBounds().isEmpty() && child->getY() < header)
                EXPECT_FALSE (time.getBounds().intersects (child->getBounds()))
                    << child->getName() << " " << child->getComponentID() << " at " << child->getBounds().toString();
    };
    auto expectTimeGone = [&]
    {
        EXPECT_FALSE (time.isVisible());
        // With the time gone, SESSION closes up to 5 px from REC.
        EXPECT_EQ (session->getX(), rec->getRight() + 5);
    };
    // At every width the window opens at, the header's groups keep their
    // frames apart (each frame reaches 5 px past its buttons) and clear of
    // the logo, with the time shown and gone.
    auto expectGroupsApartAtEveryWidth = [&]
    {
        // The loop below resizes the window, so its bounds are kept and put back for the checks
        // and pictures that follow.
        const auto size = main->getBounds();
        // Read in pairs, the last button of one group with the first of the next: LINE with 1
        // DECK, MASTER with REC, SESSION with RADIO. SETTINGS has no group before it and is
        // checked against the logo instead.
        const juce::StringArray firsts { "SETTINGS", "1 DECK", "REC", "RADIO" };
        const juce::StringArray lasts { "LINE", "MASTER", "SESSION" };
        for (const int width : { 1152, 1229, 1279, 1366, 1440 })
        {
            main->setSize (width, 648);
            for (int group = 0; group < lasts.size(); ++group)
            {
                auto* last = main->getHeaderControl (lasts[group]);
                auto* next = main->getHeaderControl (firsts[group + 1]);
                // Two neighbouring frames of 5 px each need at least 10 px between the buttons.
                EXPECT_GE (next->getX() - last->getRight(), 10)
                    << width << " px: " << lasts[group] << " at " << last->getBounds().toString() << ", "
                    << firsts[group + 1] << " at " << next->getBounds().toString();
            }
            // The last group's frame also has to fit inside the window, hence the 5 px.
            EXPECT_LE (main->getHeaderControl ("RADIO")->getRight(), width - 5) << width << " px";
            EXPECT_GE (main->getHeaderControl ("SETTINGS")->getX(), 185) << width << " px: the wordmark's room";
        }
        main->setBounds (size);
    };
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getParentDirectory().getChildFile ("main-images");

    for (const auto* view : { "1 DECK", "2 DECKS" })
    {
        SCOPED_TRACE (view);
        pressOn (*main->getHeaderControl (view));
        expectTimeGone();

        // Without this the second view would find take.wav from the first and be asked about
        // replacing it.
        MainComponent::recordingsFolder().deleteRecursively();
        startTake ("take");
        ASSERT_TRUE (dialogs.answer ("Single File"));
        expectClearHeader();
        // A beat writes the running time into the label; the layout has to hold after that too.
        main->heartbeat();
        expectClearHeader();
        expectGroupsApartAtEveryWidth();

        for (auto [theme, name] : { std::pair { (int) UiTheme::defaultDark, "dark" },
                                    std::pair { (int) UiTheme::creamWhite, "cream" } })
        {
            HalvaneLookAndFeel::setTheme (theme);
            writePng (main->createComponentSnapshot ({ 0, 0, main->getWidth(), header }), folder,
                      juce::String ("header-recording-") + (view[0] == '1' ? "one-deck-" : "two-decks-") + name);
        }
        // The theme is set through a static call and not on this component, so it is put back once
        // the pictures are taken.
        HalvaneLookAndFeel::setTheme (UiTheme::defaultDark);

        clickRec();
        expectTimeGone();
        expectGroupsApartAtEveryWidth();

        // A stem take ended by the reset.
        main->setRecordingMode (1);
        // Stems ask for no format, so the take is already running on return.
        startTake ("stems");
        expectClearHeader();
        main->resetToDefaults();
        expectTimeGone();
        EXPECT_FALSE (engine().stemRecorders[0].isRecording());
        EXPECT_TRUE (main->getRecordingFile().isEmpty());
        // The next view starts with a master take and waits for its format question.
        main->setRecordingMode (0);
    }
}

//==============================================================================
// The audio thread renders while the heartbeat ticks, decks load (one behind
// a tape stop) and a take is recorded.
TEST_F (Recording, AudioThreadTakesNoLockAndAllocatesNothingWhileHeartbeatLoadsAndRecordingRun)
{
    const juce::File tracks[] = { tone ("rt-a.wav", 220.0, 3.0), tone ("rt-b.wav", 330.0, 2.0) };

    std::atomic<bool> running { true };
    // The audio thread adds to these and the test reads them, hence the atomics.
    std::atomic<std::size_t> allocations { 0 }, frees { 0 }, locks { 0 };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> out (2, block);
        // These blocks run without the guard, so work the engine does only on its first calls is
        // not counted.
        for (int i = 0; i < 4; ++i)
            engine().getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, block));
        while (running.load())
        {
            out.clear();
            {
                // The guard spans just the engine's call and the reading of its counts; clearing
                // the buffer and sleeping stay outside.
                RealtimeGuard guard;
                engine().getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, block));
                allocations += guard.allocations();
                frees += guard.frees();
                locks += guard.locks();
            }
            ++blocks;
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    // The audio thread is already running, so starting the recorder is part of what is tested.
    startTake ("rt.wav");
    ASSERT_TRUE (dialogs.answer ("Single File"));
    ASSERT_TRUE (engine().masterRecorder.isRecording());

    auto tick = [&] (int times)
    {
        for (int i = 0; i < times; ++i)
        {
            // A beat followed by 20 ms of messages, so loads and other posted work can move on
            // between beats.
            main->heartbeat();
            pumpMessages (20);
        }
    };
    for (int round = 0; round < 2; ++round)
    {
        // Round 0 loads track 0 and then 1, round 1 loads 1 and then 0, so track 0 is on the deck
        // at the end.
        deck (0).filesDropped ({ tracks[round].getFullPathName() }, 5, 5);
        // The answer's result is ignored, because the deck may or may not ask before it loads.
        dialogs.answer ("Replace");
        pumpMessagesUntil ([&] { return deck (0).loadedName == tracks[round].getFileName(); });
        engine().deckPlayer (0).play();
        tick (10);
        // Playing with vinyl stops: the next load waits for the tape stop.
        deck (0).filesDropped ({ tracks[1 - round].getFullPathName() }, 5, 5);
        dialogs.answer ("Replace");
        // The beat is part of the wait, so the held-back load can go on. It is over when the new
        // file is in and playing, with no further call to play().
        pumpMessagesUntil ([&]
        {
            main->heartbeat();
            return engine().deckPlayer (0).getCurrentFile() == tracks[1 - round]
                && engine().deckPlayer (0).isPlaying();
        }, 5000);
        tick (10);
    }
    // Stopped while audio is still being rendered, so closing the take is covered as well.
    clickRec();

    running = false;
    // Joined before the counters are read, so the numbers are final.
    audio.join();
    // Zeros would prove little if hardly any blocks had been rendered under the guard.
    EXPECT_GT (blocks.load(), 50);
    EXPECT_TRUE (inRecordings ("rt.wav").existsAsFile());
    EXPECT_EQ (engine().deckPlayer (0).getCurrentFile(), tracks[0]);
    EXPECT_EQ (allocations.load(), 0u);
    EXPECT_EQ (frees.load(), 0u);
    EXPECT_EQ (locks.load(), 0u);
}
