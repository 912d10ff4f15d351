#include "app/AudioStartup.h"

#include "engine/AudioEngine.h"

namespace
{
// Stored values outside these ranges come from a damaged or hand-edited file.
constexpr double minSampleRate = 8000.0, maxSampleRate = 768000.0;
constexpr int minBufferSize = 16, maxBufferSize = 16384;

bool isOpen (juce::AudioDeviceManager& manager)
{
    return manager.getCurrentAudioDevice() != nullptr;
}

void openWith (juce::AudioDeviceManager& manager, const juce::AudioDeviceManager::AudioDeviceSetup& setup)
{
    // The error text is not shown: the caller falls back or runs without a device.
    manager.initialise (0, 2, nullptr, true, {}, &setup);
}

// The device manager opens names of its current type only; a device stored
// from another type (JACK next to ALSA) needs that type made current first.
bool selectTypeListing (juce::AudioDeviceManager& manager, const juce::String& outputName)
{
    for (auto* type : manager.getAvailableDeviceTypes())
        if (type->getDeviceNames (false).contains (outputName))
        {
            if (type->getTypeName() == manager.getCurrentAudioDeviceType())
                return false;
            manager.setCurrentAudioDeviceType (type->getTypeName(), false);
            return true;
        }
    return false;
}
} // namespace

juce::AudioDeviceManager::AudioDeviceSetup audioSetupFromSettings (const juce::XmlElement* settings)
{
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = {};
    setup.inputDeviceName = {};
    setup.sampleRate = 0.0;
    setup.bufferSize = 0;
    setup.inputChannels.clear();
    setup.useDefaultInputChannels = false;
    setup.outputChannels.clear();
    setup.outputChannels.setRange (0, 2, true);
    setup.useDefaultOutputChannels = true;

    if (settings == nullptr)
        return setup;

    const auto name = settings->getStringAttribute ("audioOutputDevice");
    if (name.isNotEmpty())
        setup.outputDeviceName = name;

    const double rate = settings->getDoubleAttribute ("audioSampleRate", 0.0);
    if (rate >= minSampleRate && rate <= maxSampleRate)
        setup.sampleRate = rate;

    const int size = settings->getIntAttribute ("audioBufferSize", 0);
    if (size >= minBufferSize && size <= maxBufferSize)
        setup.bufferSize = size;

    return setup;
}

void startEngineAudio (AudioEngine& engine, const juce::XmlElement* settings)
{
    auto& manager = engine.deviceManager;
    auto setup = audioSetupFromSettings (settings);

    openWith (manager, setup);

    if (! isOpen (manager) && setup.outputDeviceName.isNotEmpty() && selectTypeListing (manager, setup.outputDeviceName))
        openWith (manager, setup);

    // A stored device that is gone or busy: the default one, still at the stored rate and size.
    if (! isOpen (manager) && setup.outputDeviceName.isNotEmpty())
    {
        setup.outputDeviceName = {};
        openWith (manager, setup);
    }

    // The default device may refuse the stored rate or size: then its own.
    if (! isOpen (manager) && (setup.sampleRate > 0.0 || setup.bufferSize > 0))
        openWith (manager, audioSetupFromSettings (nullptr));

    engine.sourcePlayer.setSource (&engine);
    manager.addAudioCallback (&engine.sourcePlayer);
    manager.addChangeListener (&engine);
    // From here on a device that stops under the engine is reported and opened again.
    engine.watchOutput();
}
