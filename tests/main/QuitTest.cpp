#include "app/StartupTestSupport.h"
#include "look/LookTestSupport.h"
#include "panels/mixer/AudioSettingsTestSupport.h"
#include "support/AlertPictures.h"
#include "support/FakeServices.h"
#include "support/FilePermissions.h"

#include <gtest/gtest.h>

using namespace vxm::test;

namespace
{
using SaveResult = MainComponent::SessionSaveResult;

// The application after "FULL CONTROL", once the chooser is gone, with a
// stand-in for the session save dialog.
class Quit : public ::testing::Test
{
protected:
    Quit()
    {
        running.choose ("FULL CONTROL");
        // The chooser outlives the choice for a moment, and a quit request made while it exists
        // skips the prompt. This waits for it in steps of 10 ms, at most 300 of them, and goes on
        // without failing if it is still there.
        for (int waited = 0; window().getWelcomeScreen() != nullptr && waited < 3000; waited += 10)
            pumpMessages (10);
        main().saveSessionDialog = [this] (std::function<void (SaveResult)> done)
        {
            ++saveDialogs;
            // Kept instead of called, so a test can look at the state while the save dialog counts
            // as open.
            pendingSave = std::move (done);
        };
    }

    MainWindow& window() { return *running.window(); }
    MainComponent& main() { return *window().getMainComponent(); }

    // Finishes the open save dialog.
    void finishSave (SaveResult result)
    {
        // A failed ASSERT here returns from this helper but not from the test that called it.
        ASSERT_TRUE (pendingSave != nullptr);
        // The member is emptied before the call, because the callback may lead to a new save
        // dialog that stores its own callback here. A moved-from std::function has an unspecified
        // value, so the null is set explicitly.
        auto done = std::move (pendingSave);
        pendingSave = nullptr;
        done (result);
    }

    // Declared before running, so it exists when the application starts and is destroyed after it.
    FakeDialogs dialogs;
    RunningApp running;
    int saveDialogs = 0;
    // Not null exactly while a save dialog is waiting for its result.
    std::function<void (SaveResult)> pendingSave;
};
} // namespace

TEST_F (Quit, PromptAsksAndEachAnswerDoesItsPart)
{
    struct Case
    {
        const char* button;
        // The number the dialog reports for the button. Of three buttons the last gives 0 and the
        // others their index plus one: Save 0 + 1 = 1, Don't Save 1 + 1 = 2, Cancel 0.
        int result;
        bool quits;
        bool saveDialog;
    };
    // "Don't Save" last: it leaves the prompt flag set, as the application is ending.
    const Case cases[] { { "Cancel", 0, false, false }, { "Save", 1, true, true }, { "Don't Save", 2, true, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.button);
        // All cases run in one application, so what the case before left behind is cleared first;
        // after "Save", for example, quitRequests stands at 1.
        dialogs.shown.clear();
        running.quitRequests = 0;
        saveDialogs = 0;

        window().closeButtonPressed();
        ASSERT_EQ (dialogs.shown.size(), 1u);
        const auto& box = dialogs.shown[0].box;
        EXPECT_EQ (box.title, "Quit Vexmoor");
        EXPECT_EQ (box.message, "Do you want to save the current session before quitting?");
        EXPECT_EQ (box.buttons, juce::StringArray ({ "Save", "Don't Save", "Cancel" }));
        EXPECT_EQ (box.icon, juce::MessageBoxIconType::QuestionIcon);
        EXPECT_EQ (box.associated, &main());
        EXPECT_EQ (vxm::platform::DialogService::resultForButton (box.buttons.indexOf (c.button), 3), c.result);
        EXPECT_TRUE (main().isQuitPromptOpen());

        ASSERT_TRUE (dialogs.answer (c.button));
        EXPECT_EQ (saveDialogs, c.saveDialog ? 1 : 0);
        if (c.saveDialog)
        {
            EXPECT_EQ (running.quitRequests, 0) << "not before the session is written";
            EXPECT_TRUE (main().isQuitPromptOpen()) << "the save dialog still belongs to the prompt";
            // Success with an empty message: this is what lets the held-back quit go through.
            finishSave ({ true, {} });
            EXPECT_FALSE (main().isQuitPromptOpen());
        }
        EXPECT_EQ (running.quitRequests, c.quits ? 1 : 0);
        if (! c.quits)
            EXPECT_FALSE (main().isQuitPromptOpen());
        EXPECT_EQ (dialogs.shown.size(), 1u) << "no further box";
    }
}

TEST_F (Quit, EveryWayOfQuittingShowsOnePromptAtATime)
{
    // The first request opens the prompt; the next three find it open and must add neither a box
    // nor a quit.
    window().closeButtonPressed();
    window().userTriedToCloseWindow();
    running.app->systemRequestedQuit();
    // The shortcut still counts as handled although it opens nothing.
    EXPECT_TRUE (main().keyPressed (juce::KeyPress ('q', juce::ModifierKeys::commandModifier, 0), nullptr));
    EXPECT_EQ (dialogs.shown.size(), 1u);
    EXPECT_EQ (running.quitRequests, 0);

    // Save, then the save dialog cancelled: still running, and asked again next time.
    ASSERT_TRUE (dialogs.answer ("Save"));
    // The box has been answered, but the prompt flag stays set until the save dialog reports back,
    // so this request is swallowed.
    window().closeButtonPressed();
    EXPECT_EQ (dialogs.shown.size(), 1u) << "nothing while the save dialog is open";
    // Failure with an empty message stands for a cancelled dialog; a failure with text, as in the
    // next test, brings up a warning.
    finishSave ({ false, {} });
    EXPECT_EQ (running.quitRequests, 0);
    EXPECT_EQ (dialogs.shown.size(), 1u) << "a cancelled dialog needs no message";
    EXPECT_FALSE (main().isQuitPromptOpen());

    window().closeButtonPressed();
    EXPECT_EQ (dialogs.shown.size(), 2u);
}

TEST_F (Quit, FailedSaveShowsWhyAndKeepsRunning)
{
    window().closeButtonPressed();
    ASSERT_TRUE (dialogs.answer ("Save"));
    finishSave ({ false, "The disk is full." });

    EXPECT_EQ (running.quitRequests, 0);
    EXPECT_FALSE (main().isQuitPromptOpen());
    ASSERT_EQ (dialogs.shown.size(), 2u);
    // Box 0 is the quit prompt already answered; box 1 is the warning about the save.
    const auto& box = dialogs.shown[1].box;
    EXPECT_EQ (box.title, "Session Not Saved");
    EXPECT_TRUE (box.message.contains ("The disk is full.")) << box.message;
    EXPECT_EQ (box.icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (box.buttons, juce::StringArray ({ "OK" }));
    ASSERT_TRUE (dialogs.answer ("OK"));
    EXPECT_EQ (running.quitRequests, 0);

    // Prompt, warning, new prompt: three boxes, as the list is not cleared in between.
    window().closeButtonPressed();
    EXPECT_EQ (dialogs.shown.size(), 3u) << "the next request asks again";
}

// With the program's folders read-only, either answer that quits says what
// could not be written, and why, before the program ends.
class QuitIntoReadOnlyFolders : public Quit, public ::testing::WithParamInterface<const char*>
{
};

TEST_P (QuitIntoReadOnlyFolders, SaysWhatWasNotWrittenThenQuits)
{
    // An open device: the settings file is to take it at teardown.
    auto& manager = main().getEngine().deviceManager;
    manager.addAudioDeviceType (std::make_unique<ScriptedDeviceType> (std::vector<ScriptedDeviceLayout> { { "Stage Out" } }));
    manager.setCurrentAudioDeviceType ("Scripted", true);
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);

    const auto settingsFolder = vxm::settings::file().getParentDirectory();
    const auto sessionFolder = MainComponent::getLastSessionFile().getParentDirectory();
    // The folders must exist before their mode is changed, and a write into them must then fail
    // for lack of permission, not for lack of a folder.
    ASSERT_TRUE (settingsFolder.createDirectory());
    ASSERT_TRUE (sessionFolder.createDirectory());
    PermissionsApply permissions;
    // Mode 0555 allows reading and entering but not creating files. Both locals live to the end of
    // the test, so the mode holds through the last answer.
    ScopedMode settingsReadOnly (settingsFolder, 0555), sessionsReadOnly (sessionFolder, 0555);

    window().closeButtonPressed();
    ASSERT_TRUE (dialogs.answer (GetParam()));
    // "Save" leaves a callback here; "Don't Save" does not open the save dialog.
    if (pendingSave != nullptr)
        finishSave ({ true, {} });   // the session itself went somewhere it could

    EXPECT_EQ (running.quitRequests, 0) << "not before the performer is told";
    ASSERT_EQ (dialogs.shown.size(), 2u);
    const auto& box = dialogs.shown[1].box;
    EXPECT_EQ (box.title, "Files Not Written");
    EXPECT_EQ (box.icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (box.buttons, juce::StringArray ({ "Quit" }));
    for (const auto& text : { juce::String ("last_session.vxm"), sessionFolder.getFullPathName() + " is read-only",
                              juce::String ("settings.xml"), settingsFolder.getFullPathName() + " is read-only" })
        EXPECT_TRUE (box.message.contains (text)) << text << " in " << box.message;
    // Confirms that the folder really refused the write the message speaks of.
    EXPECT_FALSE (MainComponent::getLastSessionFile().exists());
    if (juce::String (GetParam()) == "Don't Save")
        saveAlertPictures (box, "files-not-written-at-quit");

    window().closeButtonPressed();
    EXPECT_EQ (dialogs.shown.size(), 2u) << "no new prompt while the program ends";
    ASSERT_TRUE (dialogs.answer ("Quit"));
    EXPECT_EQ (running.quitRequests, 1);
}

// Test names may hold only letters, digits and underscores, so "Don't Save" needs another form.
// The first letter is enough to tell the two answers apart.
INSTANTIATE_TEST_SUITE_P (Answers, QuitIntoReadOnlyFolders, ::testing::Values ("Save", "Don't Save"),
                          [] (const auto& info) { return std::string (info.param[0] == 'S' ? "Save" : "DontSave"); });

TEST_F (Quit, WithoutASessionSaverQuittingIsImmediate)
{
    main().saveSessionDialog = nullptr;
    window().closeButtonPressed();
    EXPECT_EQ (running.quitRequests, 1);
    EXPECT_TRUE (dialogs.shown.empty()) << "no prompt offering a save that cannot happen";
}

TEST (QuitChoosing, ImmediateWhileTheChooserExists)
{
    FakeDialogs dialogs;
    RunningApp running;
    auto& window = *running.window();
    int saves = 0;
    // Counts calls and drops the callback; the count has to stay 0 because no save is offered
    // here.
    window.getMainComponent()->saveSessionDialog = [&saves] (std::function<void (SaveResult)>) { ++saves; };

    // Three routes give three quit requests at once. The plain letter without the command key is
    // not taken and adds none.
    window.closeButtonPressed();
    running.app->systemRequestedQuit();
    EXPECT_TRUE (window.keyPressed (juce::KeyPress ('Q', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_FALSE (window.keyPressed (juce::KeyPress ('q')));
    EXPECT_EQ (running.quitRequests, 3);

    // Still there in the 650 ms after the choice.
    running.choose ("FULL CONTROL");
    // Makes sure the next request really falls into the time between the choice and the chooser's
    // removal.
    ASSERT_NE (window.getWelcomeScreen(), nullptr);
    window.closeButtonPressed();
    EXPECT_EQ (running.quitRequests, 4);
    EXPECT_TRUE (dialogs.shown.empty());
    EXPECT_EQ (saves, 0);
}

//==============================================================================
TEST (QuitTeardown, LeavesNoGlobalListenerAndFinishesTheMasterTake)
{
    TempHome home;
    TempFolder folder;
    LookStateGuard look;
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    auto main = std::make_unique<MainComponent>();
    auto& engine = main->getEngine();
    engine.prepareToPlay (block, rate);

    // Taken with the component alive but its drawers not yet opened, so the later comparisons
    // measure what the drawers add and what destruction takes away.
    const int before = MainComponent::liveGlobalMouseListeners();
    main->setSize (1200, 800);
    main->toggleMasterDrawer();
    main->openSettingsDrawer (1, "MIC SETTINGS", 720);
    EXPECT_EQ (MainComponent::liveGlobalMouseListeners(), before + 1);

    const auto file = folder.file ("take.wav");
    ASSERT_TRUE (engine.startMasterRecording (file, 0, rate));
    juce::AudioBuffer<float> out (2, block);
    // Half a second is 24000 frames, so the loop renders 94 blocks of 256, which is 24064 frames.
    for (int done = 0; done < (int) (0.5 * rate); done += block)
    {
        out.clear();
        engine.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, block));
    }
    ASSERT_TRUE (engine.masterRecorder.isRecording());

    // Destroyed while still recording: the destructor has to end the take and remove the mouse
    // listener.
    main.reset();
    EXPECT_EQ (MainComponent::liveGlobalMouseListeners(), before);

    juce::WavAudioFormat wav;
    // The reader takes over the released stream, and the true flag deletes it if no reader can be
    // made.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr) << "the take is a finished WAV file";
    // The bound is 19200 frames, below the 24064 rendered, which leaves room for a shorter take.
    EXPECT_GE (reader->lengthInSamples, (juce::int64) (0.4 * rate));
    EXPECT_EQ (reader->sampleRate, rate);
}
