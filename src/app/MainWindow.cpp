#include "app/MainWindow.h"

#include "app/AudioStartup.h"
#include "persistence/SettingsFile.h"

MainWindow::MainWindow (const juce::String& name)
    : juce::DocumentWindow (name, juce::Colour (0xff101014), juce::DocumentWindow::allButtons)
{
    setUsingNativeTitleBar (true);
    mainComponent = new MainComponent();
    setContentOwned (mainComponent, false);
    setResizable (true, true);

    juce::Rectangle<int> area (0, 0, 1280, 720);
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
    {
        const auto work = display->userArea;
        area = { 0, 0, juce::jmin (1440, (int) (work.getWidth() * 0.9)), juce::jmin (800, (int) (work.getHeight() * 0.9)) };
    }
    centreWithSize (area.getWidth(), area.getHeight());
    setVisible (true);

    // Open the audio device once the window is up.
    juce::Component::SafePointer<MainWindow> safe (this);
    juce::MessageManager::callAsync ([safe]
    {
        if (safe == nullptr || safe->mainComponent == nullptr)
            return;
        auto settings = vxm::settings::read();
        startEngineAudio (safe->mainComponent->getEngine(), settings.get());
    });
}

MainWindow::~MainWindow()
{
    clearContentComponent();
}

void MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
