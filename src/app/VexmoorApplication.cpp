#include "app/VexmoorApplication.h"

void VexmoorApplication::initialise (const juce::String&)
{
    // Clicks and keys must never wait in Xlib's queue for unrelated traffic.
    eventPump = std::make_unique<vxm::platform::X11EventPump>();

    auto look = std::make_unique<HalvaneLookAndFeel>();
    juce::LookAndFeel::setDefaultLookAndFeel (look.get());
    lookAndFeel = std::move (look);

    // Before anything reads or writes them: a file of ours that cannot be
    // read is set aside whole, and the performer is told once.
    const auto setAside = MainComponent::setAsideUnreadableFiles();

    mainWindow = std::make_unique<MainWindow> (getApplicationName());
    MainComponent::reportFilesSetAside (setAside, mainWindow.get());
    probe = TestProbe::createIfRequested();
}

void VexmoorApplication::shutdown()
{
    probe.reset();
    mainWindow.reset();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    lookAndFeel.reset();
    eventPump.reset();
}

void VexmoorApplication::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->requestQuit();
    else
        quit();
}
