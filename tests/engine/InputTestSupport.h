/*
 * Lets tests feed an engine's capture side without hardware. installFakeInputs hands a fake device
 * type to a device manager, which then creates and opens devices from the type's fixed list. The
 * type's current pointer leads a test to the device that exists now, and deliver() pushes audio
 * into the callback the manager started on it. renderWithInput interleaves such deliveries with
 * engine blocks by their end times, all on one thread, so a run has the same order each time.
 */
#pragma once

#include "support/EngineHarness.h"
#include "support/FakeAudioDevice.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <vector>

// A stand-in input interface: a device type whose devices open without
// hardware and deliver whatever a test hands them, on the test's thread.
namespace vxm::test
{
// The type's list fills these fields by position, so their order matters. rates must not be empty,
// as open() falls back to its first entry.
struct FakeDeviceSetup
{
    juce::String name;
    int channels = 2;
    std::vector<double> rates { 44100.0, 48000.0, 96000.0 };
    bool fails = false;
};

class FakeCaptureType;

class FakeCaptureDevice : public FakeAudioDevice
{
public:
    FakeCaptureDevice (FakeCaptureType& owner, const FakeDeviceSetup& setup);
    ~FakeCaptureDevice() override;

    juce::StringArray getOutputChannelNames() override { return {}; }
    juce::StringArray getInputChannelNames() override
    {
        juce::StringArray names;
        for (int i = 0; i < setup.channels; ++i)
            names.add ("in " + juce::String (i + 1));
        return names;
    }
    juce::Array<double> getAvailableSampleRates() override
    {
        juce::Array<double> r;
        for (auto v : setup.rates)
            r.add (v);
        return r;
    }
    juce::Array<int> getAvailableBufferSizes() override { return { 64, 128, 256, 441, 512, 1024 }; }

    // As JUCE expects, an empty string means success and any other text is the error. A failing
    // setup returns before any state changes.
    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger&, double rate, int bufferSize) override
    {
        if (setup.fails)
            return "The interface does not answer";
        active.clear();
        for (int i = 0; i < setup.channels; ++i)
            if (inputs[i])
                active.setBit (i);
        // A rate the device does not offer falls back to its first one: "Fake 44k" asked for 48000
        // runs at 44100, and a test reads the real rate back from the device.
        currentRate = setup.rates.front();
        for (auto v : setup.rates)
            if (v == rate)
                currentRate = v;
        // Any positive size is taken, listed above or not; zero or less gives 512.
        block = bufferSize > 0 ? bufferSize : 512;
        opened = true;
        return {};
    }
    juce::BigInteger getActiveOutputChannels() const override { return {}; }
    juce::BigInteger getActiveInputChannels() const override { return active; }

    // Delivers n frames of source (one channel per active input, missing
    // channels as silence) from start, as the device's thread would.
    void deliver (const juce::AudioBuffer<float>& source, int start, int n);

    const FakeDeviceSetup setup;

private:
    // The destructor still writes to the owner, so the type must outlive its devices.
    FakeCaptureType& owner;
    juce::BigInteger active;
    juce::AudioBuffer<float> scratch { 8, 8192 };
};

class FakeCaptureType : public juce::AudioIODeviceType
{
public:
    FakeCaptureType()
        : juce::AudioIODeviceType ("Fake"),
          setups { { "Fake Mono", 1 }, { "Fake Stereo", 2 }, { "Fake Eight", 8 },
                  { "Fake 44k", 2, { 44100.0 } }, { "Fake Broken", 2, { 48000.0 }, true } }
    {
    }

    void scanForDevices() override {}
    // Only inputs are listed; asked for outputs, the type returns an empty list.
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        juce::StringArray names;
        if (wantInputNames)
            for (auto& s : setups)
                names.add (s.name);
        return names;
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool asInput) const override
    {
        return asInput && d != nullptr ? getDeviceNames (true).indexOf (d->getName()) : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    // The caller owns the returned device. The output name is ignored, and an input name not in
    // the list gives null.
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String& inputName) override
    {
        for (auto& s : setups)
            if (s.name == inputName)
                return new FakeCaptureDevice (*this, s);
        return nullptr;
    }

    // The device the manager holds now, if any.
    FakeCaptureDevice* current = nullptr;
    int devicesCreated = 0;

private:
    std::vector<FakeDeviceSetup> setups;
};

inline FakeCaptureDevice::FakeCaptureDevice (FakeCaptureType& t, const FakeDeviceSetup& s)
    : FakeAudioDevice (s.name, "Fake"), setup (s), owner (t)
{
    owner.current = this;
    ++owner.devicesCreated;
}

inline FakeCaptureDevice::~FakeCaptureDevice()
{
    // A newer device may have registered itself before this one is destroyed; its pointer must
    // then stay.
    if (owner.current == this)
        owner.current = nullptr;
}

inline void FakeCaptureDevice::deliver (const juce::AudioBuffer<float>& source, int start, int n)
{
    // Without a started callback there is nobody to deliver to, and the block is dropped.
    if (callback == nullptr)
        return;
    // Pointers are packed by active input, not by device channel: with only the third and fourth
    // inputs active, source channels 0 and 1 feed them as entries 0 and 1.
    const float* ptrs[8] {};
    const int numActive = active.countNumberOfSetBits();
    // The last argument keeps the allocated memory when a smaller block follows a larger one. Old
    // samples may remain, so each active channel below is either filled or cleared.
    scratch.setSize (8, juce::jmax (n, 1), false, false, true);
    for (int ch = 0; ch < numActive; ++ch)
    {
        if (ch < source.getNumChannels() && start < source.getNumSamples())
        {
            // A block that runs past the end of the source is padded with silence: with 1000
            // frames, start 768 and n 512, 232 are copied and 280 cleared.
            const int m = juce::jmin (n, source.getNumSamples() - start);
            scratch.copyFrom (ch, 0, source, ch, start, m);
            if (m < n)
                scratch.clear (ch, m, n - m);
        }
        else
        {
            scratch.clear (ch, 0, n);
        }
        ptrs[ch] = scratch.getReadPointer (ch);
    }
    callback->audioDeviceIOCallbackWithContext (ptrs, numActive, nullptr, 0, n, {});
}

// Puts the fake device type into a capture manager's device manager and
// makes it current.
inline FakeCaptureType& installFakeInputs (juce::AudioDeviceManager& manager)
{
    auto type = std::make_unique<FakeCaptureType>();
    // Taken before the move, since the manager owns the type afterwards; the reference is valid as
    // long as the manager keeps it.
    auto& ref = *type;
    manager.addAudioDeviceType (std::move (type));
    manager.setCurrentAudioDeviceType ("Fake", true);
    return ref;
}

// Renders numSamples of engine output, in blocks that renderBlock (n) returns,
// while the device delivers source (at its own rate and block size) on a
// shared timeline.
template <typename RenderBlock>
juce::AudioBuffer<float> renderWithInput (RenderBlock&& renderBlock, double engineRate, int engineBlock,
                                          FakeCaptureDevice& device, const juce::AudioBuffer<float>& source,
                                          int numSamples)
{
    juce::AudioBuffer<float> out (2, numSamples);
    // Read once for the whole run, so the device must stay open and unchanged until the render
    // ends. Each call starts again at the beginning of source.
    const double deviceRate = device.getCurrentSampleRate();
    const int deviceBlock = device.getCurrentBufferSizeSamples();

    int delivered = 0, rendered = 0;
    while (rendered < numSamples)
    {
        // Whichever block ends first goes next. With a device at 44100 in blocks of 441 and an
        // engine at 48000 in blocks of 256, the device block ends at 10 ms and the engine's at
        // 5.33 and 10.67 ms, so the order is engine, device, engine.
        const double nextDevice = (delivered + deviceBlock) / deviceRate;
        const int n = juce::jmin (engineBlock, numSamples - rendered);
        const double nextEngine = (rendered + n) / engineRate;
        // On a tie the device goes first, so the engine block finds the input of its own time span
        // already delivered.
        if (nextDevice <= nextEngine)
        {
            device.deliver (source, delivered, deviceBlock);
            delivered += deviceBlock;
            continue;
        }
        // The block is copied out before the next call, so renderBlock may reuse one buffer; it
        // needs two channels of at least n frames.
        const auto& b = renderBlock (n);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, rendered, b, ch, 0, n);
        rendered += n;
    }
    return out;
}

inline juce::AudioBuffer<float> renderWithInput (EngineHarness& h, FakeCaptureDevice& device,
                                                 const juce::AudioBuffer<float>& source, int numSamples)
{
    // The written return type makes the lambda pass on a reference; a deduced one would copy the
    // buffer for each block.
    return renderWithInput ([&h] (int n) -> const juce::AudioBuffer<float>& { return h.renderBlock (n); },
                            h.sampleRate(), h.blockSize(), device, source, numSamples);
}
} // namespace vxm::test
