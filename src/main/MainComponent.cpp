#include "main/MainComponent.h"

#include "persistence/LookSettings.h"
#include "persistence/SettingsFile.h"

MainComponent::MainComponent()
{
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    vxm::settings::restoreLook();
    setSize (1280, 720);
}

MainComponent::~MainComponent()
{
    // Remember the device for the next start.
    if (auto* device = engine.deviceManager.getCurrentAudioDevice())
    {
        const auto name = device->getName();
        const auto rate = device->getCurrentSampleRate();
        const auto size = device->getCurrentBufferSizeSamples();
        vxm::settings::update ([&] (juce::XmlElement& xml)
        {
            xml.setAttribute ("audioOutputDevice", name);
            xml.setAttribute ("audioSampleRate", rate);
            xml.setAttribute ("audioBufferSize", size);
        });
    }

    // Nothing may keep pointing at our look-and-feel once it is gone.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (vxm::look::palette.bg));
}

void MainComponent::setCompactMode (bool compact)
{
    if (onCompactModeChanged)
        onCompactModeChanged (compact);
}
