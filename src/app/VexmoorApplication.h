/*
 * Owns the objects that live as long as the program and ties them to JUCE's start, quit and
 * shutdown calls. A quit request goes to the main window while there is one, so that it can offer
 * to save the session first.
 */
#pragma once

#include "app/MainWindow.h"
#include "app/TestProbe.h"
#include "app/Version.h"
#include "look/HalvaneLookAndFeel.h"
#include "platform/X11EventPump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class VexmoorApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Vexmoor"; }
    const juce::String getApplicationVersion() override { return vxm::app::version; }
    // A second launch is a separate process.
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override;

    MainWindow* getMainWindow() const noexcept { return mainWindow.get(); }

private:
    // shutdown() empties these by hand, the window before the look-and-feel it draws with, so the
    // order of declaration does not decide the teardown.
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<HalvaneLookAndFeel> lookAndFeel;
    std::unique_ptr<TestProbe> probe;
    std::unique_ptr<vxm::platform::X11EventPump> eventPump;
};
