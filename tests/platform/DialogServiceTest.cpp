#include "look/LookTestSupport.h"
#include "platform/DialogService.h"
#include "platform/FileChooserService.h"
#include "support/FakeServices.h"
#include "support/PlayerHelpers.h"

#include <gtest/gtest.h>

using vxm::platform::DialogService;
using vxm::platform::FileChooserService;

namespace
{
juce::AlertWindow* openAlert()
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (i)))
            return alert;
    return nullptr;
}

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
    EXPECT_EQ (DialogService::resultForButton (0, 1), 0);
    EXPECT_EQ (DialogService::resultForButton (0, 2), 1);
    EXPECT_EQ (DialogService::resultForButton (1, 2), 0);
    EXPECT_EQ (DialogService::resultForButton (0, 3), 1);
    EXPECT_EQ (DialogService::resultForButton (1, 3), 2);
    EXPECT_EQ (DialogService::resultForButton (2, 3), 0);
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
        int answer = -1;
        auto box = DialogService::okCancel (juce::MessageBoxIconType::QuestionIcon, "Load New Track?",
                                            "The deck is currently playing. Load the new track anyway?", "", "");
        box.buttons = c.buttons;
        DialogService::current().show (box, [&answer] (int r) { answer = r; });
        EXPECT_EQ (answer, -1) << "nothing waits for the answer";

        vxm::test::pumpMessages (100);
        auto* alert = openAlert();
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (alert->getName(), "Load New Track?");
        auto* button = buttonOf (*alert, c.press);
        ASSERT_NE (button, nullptr) << c.press;
        button->triggerClick();
        ASSERT_TRUE (vxm::test::pumpMessagesUntil ([&] { return answer != -1; }));
        EXPECT_EQ (answer, c.result) << c.press;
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
    EXPECT_EQ (&DialogService::current(), desktopDialogs);
    EXPECT_EQ (&FileChooserService::current(), desktopChooser);
}

TEST (PlatformFileChooser, FlagsFollowTheRequest)
{
    using B = juce::FileBrowserComponent;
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
