#include "main/MainComponent.h"
#include "persistence/SettingsFile.h"
#include "platform/DialogService.h"

juce::StringArray MainComponent::writeFilesAtQuit()
{
    juce::StringArray notWritten;
    const auto lastSession = getLastSessionFile();
    if (const auto failure = writeLastSession(); failure.isNotEmpty())
        notWritten.add (lastSession.getFileName() + " was not written. " + failure
                        + " This set-up is not kept as the last session.");

    // The device is written back at teardown, once the message loop has
    // ended: a settings file that cannot take it is found now, while the
    // performer can still be told.
    if (engine.deviceManager.getCurrentAudioDevice() != nullptr)
    {
        juce::String why;
        if (! vxm::settings::update ({}, &why))
            notWritten.add (vxm::settings::file().getFileName() + " was not updated: " + why
                            + ". The audio output is not remembered for the next start.");
    }
    return notWritten;
}

void MainComponent::promptSaveSessionThenQuit (std::function<void()> endRun)
{
    // Every normal quit leaves the set-up behind as the last session; what
    // could not be written is told before the program ends.
    juce::Component::SafePointer<MainComponent> self (this);
    const std::function<void()> quit = [self, endRun]
    {
        const auto notWritten = self != nullptr ? self->writeFilesAtQuit() : juce::StringArray();
        if (notWritten.isEmpty())
        {
            if (endRun)
                endRun();
            return;
        }
        // No second prompt while the program is ending.
        self->quitPromptOpen = true;
        auto box = vxm::platform::DialogService::message (juce::MessageBoxIconType::WarningIcon, "Files Not Written",
                                                         "Vexmoor is quitting, but could not write everything.\n\n"
                                                             + notWritten.joinIntoString ("\n\n"),
                                                         "Quit");
        box.associated = self.getComponent();
        vxm::platform::DialogService::current().show (box, [endRun] (int)
        {
            if (endRun)
                endRun();
        });
    };

    // Without a way to save a session there is nothing to ask.
    if (! saveSessionDialog)
    {
        if (quit)
            quit();
        return;
    }

    if (quitPromptOpen)
        return;
    quitPromptOpen = true;

    vxm::platform::DialogService::Box box;
    box.icon = juce::MessageBoxIconType::QuestionIcon;
    box.title = "Quit Vexmoor";
    box.message = "Do you want to save the current session before quitting?";
    box.buttons = { "Save", "Don't Save", "Cancel" };
    box.associated = this;

    juce::Component::SafePointer<MainComponent> safe (this);
    vxm::platform::DialogService::current().show (box, [safe, quit] (int result)
    {
        if (safe == nullptr)
            return;

        if (result == 2)
        {
            // The flag stays set: the application is ending.
            if (quit)
                quit();
            return;
        }

        if (result != 1 || ! safe->saveSessionDialog)
        {
            safe->quitPromptOpen = false;
            return;
        }

        safe->saveSessionDialog ([safe, quit] (SessionSaveResult saved)
        {
            if (safe == nullptr)
                return;
            safe->quitPromptOpen = false;

            if (saved.written)
            {
                if (quit)
                    quit();
                return;
            }

            // A cancelled dialog returns quietly; a failed write must not
            // pass for a saved session and end the program.
            if (saved.failure.isEmpty())
                return;
            auto failed = vxm::platform::DialogService::message (juce::MessageBoxIconType::WarningIcon, "Session Not Saved",
                                                               "The session could not be saved, so Vexmoor keeps "
                                                               "running.\n\n" + saved.failure);
            failed.associated = safe.getComponent();
            vxm::platform::DialogService::current().show (failed, [] (int) {});
        });
    });
}
