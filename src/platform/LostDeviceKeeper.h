#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

// When a JACK server goes away, the JACK library tells the device through its
// shutdown callbacks, and may call a second one later from its own thread,
// after the device manager has already deleted the device. A device that
// stopped without being closed is therefore never deleted: it is kept until
// the program ends. Closed devices are deleted as usual.

// Wraps another device type's devices; every call goes to the wrapped one.
class KeepingDeviceType : public juce::AudioIODeviceType,
                          private juce::AudioIODeviceType::Listener
{
public:
    explicit KeepingDeviceType (std::unique_ptr<juce::AudioIODeviceType> wrapped);
    ~KeepingDeviceType() override;

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

    // How many devices whose server went away this program keeps.
    static int keptDeviceCount();

private:
    void audioDeviceListChanged() override { callDeviceChangeListeners(); }

    std::unique_ptr<juce::AudioIODeviceType> inner;
};

// A device manager whose JACK devices are kept once their server went away.
class KeepingDeviceManager : public juce::AudioDeviceManager
{
public:
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;
};
