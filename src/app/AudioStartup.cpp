#include "app/AudioStartup.h"

#include "engine/AudioEngine.h"

void startEngineAudio (AudioEngine& engine, const juce::XmlElement* settings)
{
    juce::AudioDeviceManager::AudioDeviceSetup preferred;
    if (settings != nullptr)
    {
        const double rate = settings->getDoubleAttribute ("audioSampleRate", 0.0);
        const int size = settings->getIntAttribute ("audioBufferSize", 0);
        if (rate > 0.0)
            preferred.sampleRate = rate;
        if (size > 0)
            preferred.bufferSize = size;
    }

    // The error text is not shown: with no device the program still runs.
    engine.deviceManager.initialise (0, 2, nullptr, true, {}, &preferred);
    engine.sourcePlayer.setSource (&engine);
    engine.deviceManager.addAudioCallback (&engine.sourcePlayer);
    engine.deviceManager.addChangeListener (&engine);
}
