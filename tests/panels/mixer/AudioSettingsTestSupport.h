#pragma once

#include "look/LookTestSupport.h"
#include "panels/mixer/AudioSettingsWindow.h"
#include "support/FakeAudioDevice.h"
#include "support/PlayerHelpers.h"

#include <map>
#include <vector>

// Stand-ins for the audio settings window: a device type whose devices say
// what the test scripts (channels, rates, sizes, a refusal to open) and run
// their callback only when the test renders, and scripted MIDI lists.
namespace vxm::test
{
struct ScriptedDeviceLayout
{
    juce::String name;
    juce::StringArray outputChannels { "Out 1", "Out 2" };
    juce::Array<double> rates { 44100.0, 48000.0 };
    juce::Array<int> sizes { 256, 512, 1024 };
    juce::String openError;   // not empty: every open fails with it
};

class ScriptedDevice : public FakeAudioDevice
{
public:
    explicit ScriptedDevice (ScriptedDeviceLayout s) : FakeAudioDevice (s.name, "Scripted"), layout (std::move (s)) {}
    ~ScriptedDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return layout.outputChannels; }
    juce::StringArray getInputChannelNames() override { return { "In 1", "In 2" }; }
    juce::Array<double> getAvailableSampleRates() override { return layout.rates; }
    juce::Array<int> getAvailableBufferSizes() override { return layout.sizes; }
    int getDefaultBufferSize() override
    {
        return layout.sizes.contains (512) || layout.sizes.isEmpty() ? 512 : layout.sizes.getFirst();
    }

    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double sampleRate,
                       int bufferSize) override
    {
        if (layout.openError.isNotEmpty())
            return layout.openError;
        currentRate = sampleRate > 0.0 ? sampleRate : 48000.0;
        block = bufferSize > 0 ? bufferSize : 512;
        activeInputs = inputs;
        activeOutputs = outputs;
        for (int bit = layout.outputChannels.size(); bit <= activeOutputs.getHighestBit(); ++bit)
            activeOutputs.clearBit (bit);
        opened = true;
        return {};
    }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }

    // Runs the device's callback for numSamples into one buffer per active
    // output channel, as the audio thread would; empty when nothing plays.
    juce::AudioBuffer<float> render (int numSamples, int blockSize = 512)
    {
        const int channels = activeOutputs.countNumberOfSetBits();
        juce::AudioBuffer<float> out (juce::jmax (1, channels), numSamples);
        out.clear();
        if (callback == nullptr || channels == 0)
            return out;
        juce::AudioBuffer<float> blockBuffer (channels, blockSize);
        for (int done = 0; done < numSamples; done += blockSize)
        {
            const int n = juce::jmin (blockSize, numSamples - done);
            blockBuffer.clear();
            callback->audioDeviceIOCallbackWithContext (nullptr, 0, blockBuffer.getArrayOfWritePointers(), channels, n,
                                                        {});
            for (int ch = 0; ch < channels; ++ch)
                out.copyFrom (ch, done, blockBuffer, ch, 0, n);
        }
        return out;
    }

    const ScriptedDeviceLayout layout;

private:
    juce::BigInteger activeInputs, activeOutputs;
};

class ScriptedDeviceType : public juce::AudioIODeviceType
{
public:
    ScriptedDeviceType (std::vector<ScriptedDeviceLayout> outputDevices, juce::StringArray inputDeviceNames = {})
        : juce::AudioIODeviceType ("Scripted"), outputs (std::move (outputDevices)), inputs (std::move (inputDeviceNames))
    {
    }

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        if (wantInputNames)
            return inputs;
        juce::StringArray names;
        for (const auto& s : outputs)
            names.add (s.name);
        return names;
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool asInput) const override
    {
        return d == nullptr ? -1 : getDeviceNames (asInput).indexOf (d->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        for (const auto& s : outputs)
            if (s.name == outputName)
                return new ScriptedDevice (s);
        if (outputName.isEmpty() && inputs.contains (inputName))
            return new ScriptedDevice ({ inputName });
        return nullptr;
    }

    std::vector<ScriptedDeviceLayout> outputs;
    juce::StringArray inputs;
};

// A device manager that finds no device type at all.
class TypelessDeviceManager : public juce::AudioDeviceManager
{
protected:
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>&) override {}
};

// MIDI lists and switches as the test writes them; every call is kept.
class ScriptedMidi : public MidiDeviceSettings
{
public:
    juce::Array<juce::MidiDeviceInfo> inputs, outputs;
    std::map<juce::String, bool> enabled;
    juce::String chosenOutput;
    // The device does not take a switch: the state stays as it was.
    bool refusesSwitches = false;
    std::vector<std::pair<juce::String, bool>> switches;
    std::vector<juce::String> outputChoices;

    juce::Array<juce::MidiDeviceInfo> availableInputs() override { return inputs; }
    juce::Array<juce::MidiDeviceInfo> availableOutputs() override { return outputs; }
    bool isInputEnabled (const juce::String& identifier) override
    {
        const auto it = enabled.find (identifier);
        return it != enabled.end() && it->second;
    }
    void setInputEnabled (const juce::String& identifier, bool on) override
    {
        switches.emplace_back (identifier, on);
        if (! refusesSwitches)
            enabled[identifier] = on;
    }
    juce::String defaultOutput() override { return chosenOutput; }
    void setDefaultOutput (const juce::String& identifier) override
    {
        outputChoices.push_back (identifier);
        chosenOutput = identifier;
    }
};

// A device manager over a scripted type, opened on a device, with the
// settings content on it (MIDI scripted).
class ScriptedRig
{
public:
    ScriptedRig (std::vector<ScriptedDeviceLayout> outputs, juce::StringArray inputs = {})
    {
        auto owned = std::make_unique<ScriptedDeviceType> (std::move (outputs), std::move (inputs));
        type = owned.get();
        manager.addAudioDeviceType (std::move (owned));
    }

    ~ScriptedRig()
    {
        settings.reset();
        manager.closeAudioDevice();
    }

    // Opens the named output (default: the type's first) with the given rate,
    // size and output channels (empty: the default pair), then builds the content.
    void open (const juce::String& name = {}, double rate = 0.0, int size = 0, juce::BigInteger outputs = {})
    {
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.outputDeviceName = name.isNotEmpty() ? name : type->outputs.front().name;
        setup.sampleRate = rate;
        setup.bufferSize = size;
        setup.useDefaultInputChannels = false;
        setup.useDefaultOutputChannels = outputs.isZero();
        setup.outputChannels = outputs;
        manager.initialise (0, 2, nullptr, false, {}, &setup);
        build();
    }

    void build() { settings = std::make_unique<CustomAudioSettings> (manager, midi); }

    ScriptedDevice* device() { return dynamic_cast<ScriptedDevice*> (manager.getCurrentAudioDevice()); }

    juce::AudioDeviceManager manager;
    ScriptedDeviceType* type = nullptr;
    ScriptedMidi midi;
    std::unique_ptr<CustomAudioSettings> settings;
};

// Every item text of a list, in order.
inline juce::StringArray itemTexts (const juce::ComboBox& box)
{
    juce::StringArray texts;
    for (int i = 0; i < box.getNumItems(); ++i)
        texts.add (box.getItemText (i));
    return texts;
}

inline juce::MidiDeviceInfo midiDevice (const juce::String& name, const juce::String& identifier)
{
    return juce::MidiDeviceInfo (name, identifier);
}
} // namespace vxm::test
