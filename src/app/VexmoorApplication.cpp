#include "app/VexmoorApplication.h"

void VexmoorApplication::initialise (const juce::String&)
{
    mainWindow = std::make_unique<MainWindow> (getApplicationName());
}

void VexmoorApplication::shutdown()
{
    mainWindow.reset();
}

void VexmoorApplication::systemRequestedQuit()
{
    quit();
}
