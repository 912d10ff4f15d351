/*
 * Supplies output devices that exist in memory alone, so that cue output code can be run without
 * sound hardware. The install function hands a device type to a manager, which asks it for names
 * and has it create devices. A name on the failing list still yields a device, but one whose
 * open() returns an error.
 */
#pragma once

#include "support/FakeAudioDevice.h"

// A stand-in output device type for the cue: devices that open without
// hardware (or refuse to, by name) and run no thread of their own.
namespace vxm::test
{
class FakeOutputDevice : public FakeAudioDevice
{
public:
    FakeOutputDevice (const juce::String& name, bool failsToOpen) : FakeAudioDevice (name, "Fake Out"), fails (failsToOpen) {}
    ~FakeOutputDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return { "out 1", "out 2" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 256, 512 }; }

    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double sampleRate, int bufferSize) override
    {
        // JUCE takes a non-empty string as the error text and an empty one as success. A failed
        // open leaves the rate, block size and opened flag as they were.
        if (fails)
            return "The device does not answer";
        // A rate or block size of zero or less means no preference and becomes 48000 Hz or 512
        // samples.
        currentRate = sampleRate > 0.0 ? sampleRate : 48000.0;
        block = bufferSize > 0 ? bufferSize : 512;
        opened = true;
        return {};
    }
    // The bits of 3 are channels 0 and 1, matching the two names above, whatever channels open()
    // was asked for.
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }

private:
    const bool fails;
};

class FakeOutputType : public juce::AudioIODeviceType
{
public:
    FakeOutputType (juce::StringArray deviceNames, juce::StringArray failing = {})
        : juce::AudioIODeviceType ("Fake Out"), names (std::move (deviceNames)), broken (std::move (failing))
    {
    }

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        return wantInputNames ? juce::StringArray() : names;
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool asInput) const override
    {
        // Devices are matched by name. Inputs and null give -1, JUCE's value for not found.
        return ! asInput && d != nullptr ? names.indexOf (d->getName()) : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        // Counts the attempt before the name is checked, so unknown names count too.
        ++created;
        if (! names.contains (outputName))
            return nullptr;
        // The caller owns the new device, as JUCE expects of createDevice.
        return new FakeOutputDevice (outputName, broken.contains (outputName));
    }

    int created = 0;

private:
    juce::StringArray names, broken;
};

// Puts the fake type into the cue's device manager before it is first
// initialised, so that it is the only type there is.
inline FakeOutputType& installFakeCueOutputs (juce::AudioDeviceManager& manager, juce::StringArray names,
                                              juce::StringArray failing = {})
{
    auto type = std::make_unique<FakeOutputType> (std::move (names), std::move (failing));
    // Taken before the move, since the manager owns the type afterwards. The reference returned is
    // good for as long as the manager keeps it, and lets a test read the created count.
    auto& ref = *type;
    manager.addAudioDeviceType (std::move (type));
    return ref;
}
} // namespace vxm::test
