#pragma once

#include "app/MainWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class VexmoorApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Vexmoor"; }
    const juce::String getApplicationVersion() override { return JUCE_APPLICATION_VERSION_STRING; }
    bool moreThanOneInstanceAllowed() override { return false; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;
    void anotherInstanceStarted (const juce::String&) override {}

private:
    std::unique_ptr<MainWindow> mainWindow;
};
