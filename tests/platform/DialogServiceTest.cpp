/*
 * Checks how dialog boxes number their answers, how fakes stand in for the desktop services, and
 * how file choosers get their flags and starting folders. The alert test shows real windows and
 * pumps the message loop by hand, because an answer arrives through a callback after show has
 * returned. The folder test uses a fake chooser that records each request as it was opened, then
 * answers some of them to see what later requests remember.
 */
#include "look/LookTestSupport.h"
#include "platform/DialogService.h"
#include "platform/FileChooserService.h"
#include "support/FakeServices.h"
#include "support/Fixtures.h"
#include "support/PlayerHelpers.h"

#include <gtest/gtest.h>

using vxm::platform::DialogService;
using vxm::platform::FileChooserService;

namespace
{
// Returns null when no alert is modal, which the test also uses to see that a box has closed.
juce::AlertWindow* openAlert()
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (i)))
            return alert;
    return nullptr;
}

// Looks at direct children only and needs the exact caption.
juce::Button* buttonOf (juce::Component& alert, const juce::String& caption)
{
    for (auto* child : alert.getChildren())
        if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && b->getButtonText() == caption)
            return b;
    return nullptr;
}
} // namespace

TEST (PlatformDialogs, ResultsNumberButtonsAsTheFrameworkDoes)
{
    // A lone button gives 0. With more, the last gives 0 and the others their index plus one: of
    // three buttons, index 1 gives 2 and index 2 gives 0.
    EXPECT_EQ (DialogService::resultForButton (0, 1), 0);
    EXPECT_EQ (DialogService::resultForButton (0, 2), 1);
    EXPECT_EQ (DialogService::resultForButton (1, 2), 0);
    EXPECT_EQ (DialogService::resultForButton (0, 3), 1);
    EXPECT_EQ (DialogService::resultForButton (1, 3), 2);
    EXPECT_EQ (DialogService::resultForButton (2, 3), 0);
    // An index beyond the last button also counts as 0.
    EXPECT_EQ (DialogService::resultForButton (5, 3), 0);
}

// The program's own boxes: a real alert window, answered by its buttons.
TEST (PlatformDialogs, AlertWindowsAreAsyncAndAnswerByButton)
{
    vxm::test::LookStateGuard look;
    HalvaneLookAndFeel laf;
    juce::LookAndFeel::setDefaultLookAndFeel (&laf);

    struct Case { juce::StringArray buttons; juce::String press; int result; };
    const Case cases[] = {
        { { "Load", "Cancel" }, "Load", 1 },
        { { "Load", "Cancel" }, "Cancel", 0 },
        { { "Single File", "Split (2 GB parts)", "Cancel" }, "Split (2 GB parts)", 2 },
        { { "OK" }, "OK", 0 },
    };
    for (const auto& c : cases)
    {
        // No button gives -1, so it marks an answer that has not come yet.
        int answer = -1;
        auto box = DialogService::okCancel (juce::MessageBoxIconType::QuestionIcon, "Load New Track?",
                                            "The deck is currently playing. Load the new track anyway?", "", "");
        // The case's captions replace those the helper set, which lets one box stand for one, two
        // or three buttons.
        box.buttons = c.buttons;
        DialogService::current().show (box, [&answer] (int r) { answer = r; });
        EXPECT_EQ (answer, -1) << "nothing waits for the answer";

        vxm::test::pumpMessages (100);
        auto* alert = openAlert();
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (alert->getName(), "Load New Track?");
        auto* button = buttonOf (*alert, c.press);
        ASSERT_NE (button, nullptr) << c.press;
        // The click is posted as a message, so the callback runs only once the loop is pumped.
        button->triggerClick();
        ASSERT_TRUE (vxm::test::pumpMessagesUntil ([&] { return answer != -1; }));
        EXPECT_EQ (answer, c.result) << c.press;
        // Lets the closed window leave the modal list, or the next case could find this one's
        // alert.
        vxm::test::pumpMessages (50);
        EXPECT_EQ (openAlert(), nullptr);
    }
}

TEST (PlatformDialogs, TestServicesReplaceTheDesktopOnesForTheirScope)
{
    auto* desktopDialogs = &DialogService::current();
    auto* desktopChooser = &FileChooserService::current();
    {
        vxm::test::FakeDialogs dialogs;
        vxm::test::FakeFileChooser chooser;
        EXPECT_EQ (&DialogService::current(), &dialogs);
        EXPECT_EQ (&FileChooserService::current(), &chooser);
    }
    // Leaving the scope must bring back the very same objects, hence the comparison of addresses.
    EXPECT_EQ (&DialogService::current(), desktopDialogs);
    EXPECT_EQ (&FileChooserService::current(), desktopChooser);
}

TEST (PlatformFileChooser, FlagsFollowTheRequest)
{
    using B = juce::FileBrowserComponent;
    // A request left at its defaults opens one existing file.
    FileChooserService::Request open;
    EXPECT_EQ (FileChooserService::browserFlags (open), B::openMode | B::canSelectFiles);
    open.multiple = true;
    EXPECT_EQ (FileChooserService::browserFlags (open), B::openMode | B::canSelectFiles | B::canSelectMultipleItems);

    FileChooserService::Request save;
    save.saving = true;
    EXPECT_EQ (FileChooserService::browserFlags (save), B::saveMode | B::canSelectFiles);
    save.warnAboutOverwriting = true;
    EXPECT_EQ (FileChooserService::browserFlags (save), B::saveMode | B::canSelectFiles | B::warnAboutOverwriting);
}

// Each kind of dialog starts in the folder of its last choice in the run; a
// save dialog keeps its proposed name; a first-time folder a caller names
// counts before Music; without a Music folder, home.
TEST (PlatformFileChooser, EachKindStartsWhereItsLastChoiceWasMade)
{
    using Kind = FileChooserService::Kind;
    vxm::test::TempHome home;
    vxm::test::TempFolder folder;
    vxm::test::FakeFileChooser chooser;
    const auto music = home.home().getChildFile ("Music");
    const auto recordings = folder.get().getChildFile ("Recordings");
    const auto crate = folder.get().getChildFile ("crate");
    ASSERT_TRUE (recordings.createDirectory() && crate.createDirectory());

    // Opens a dialog and leaves it unanswered, so asking does not change the remembered folders.
    // What comes back is the starting place after the service has worked it out, not the one
    // passed in.
    const auto proposedFor = [&] (Kind kind, juce::File initial = {})
    {
        FileChooserService::Request request;
        request.kind = kind;
        request.initialFileOrFolder = initial;
        FileChooserService::browseFor (request, {});
        return chooser.opened.back().request.initialFileOrFolder;
    };

    // Music is created only after this check, so the same request first falls back to home and
    // then finds Music.
    EXPECT_EQ (proposedFor (Kind::playlist), home.home()) << "no Music folder";
    ASSERT_TRUE (music.createDirectory());
    EXPECT_EQ (proposedFor (Kind::playlist), music);
    EXPECT_EQ (proposedFor (Kind::recording, recordings.getChildFile ("take.wav")), recordings.getChildFile ("take.wav"));

    // The returned value is held while the fake answers, and replaced when the next dialog opens.
    auto keep = FileChooserService::browseFor ({ Kind::playlist }, {});
    ASSERT_TRUE (chooser.choose ({ crate.getChildFile ("set.m3u") }));
    keep = FileChooserService::browseFor ({ Kind::recording }, {});
    ASSERT_TRUE (chooser.choose ({ crate.getChildFile ("take.wav") }));

    EXPECT_EQ (proposedFor (Kind::playlist), crate);
    // The remembered folder wins over the caller's, but the proposed name stays:
    // Recordings/next.wav becomes crate/next.wav.
    EXPECT_EQ (proposedFor (Kind::recording, recordings.getChildFile ("next.wav")), crate.getChildFile ("next.wav"));
    for (const auto other : { Kind::deckTrack, Kind::padSample, Kind::preset })
        EXPECT_EQ (proposedFor (other), music) << "kinds keep their own folders";

    // Requests of no kind go as they are.
    EXPECT_EQ (proposedFor (Kind::general), juce::File());
    EXPECT_EQ (proposedFor (Kind::general, recordings), recordings);
}
