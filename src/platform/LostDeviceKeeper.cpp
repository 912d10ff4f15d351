/*
 * Wraps the devices of an audio device type so that one whose server went away is set aside, not
 * deleted. KeepingDeviceManager swaps the JACK type for a KeepingDeviceType, whose createDevice()
 * hands out KeepingDevice objects. Such an object stands between the manager and the inner device:
 * calls go inward, and callbacks come back out through target. A loss is noticed when the device
 * stops on another thread, or when it reads closed although close() was not called; the destructor
 * then passes the inner device to keep().
 */
#include "platform/LostDeviceKeeper.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace
{
std::atomic<int> keptCount { 0 };

// Never freed: the JACK library may call a kept device back at any time,
// also while the program exits.
void keep (std::unique_ptr<juce::AudioIODevice> device)
{
    static std::mutex lock;
    static auto* kept = new std::vector<juce::AudioIODevice*>();
    const std::lock_guard<std::mutex> hold (lock);
    kept->push_back (device.release());
    keptCount.fetch_add (1);
}

// Runs the wrapped device with itself as the callback, so that it sees the
// device stop by itself: the JACK library stops it from its own thread when
// the server goes, before the device reads closed.
class KeepingDevice : public juce::AudioIODevice,
                      private juce::AudioIODeviceCallback
{
public:
    explicit KeepingDevice (std::unique_ptr<juce::AudioIODevice> wrapped)
        : juce::AudioIODevice (wrapped->getName(), wrapped->getTypeName()), inner (std::move (wrapped))
    {
    }

    // noteLoss() comes first, to catch a loss that no callback reported. A device that was not
    // lost is reset here rather than with the members: inner is declared first, so it would be
    // destroyed last, after the atomics that its callbacks into this object use.
    ~KeepingDevice() override
    {
        noteLoss();
        if (lost.load())
            keep (std::move (inner));
        else
            inner.reset();
    }

    juce::AudioIODevice* wrapped() const noexcept { return inner.get(); }

    juce::StringArray getOutputChannelNames() override { return inner->getOutputChannelNames(); }
    juce::StringArray getInputChannelNames() override { return inner->getInputChannelNames(); }
    juce::Array<double> getAvailableSampleRates() override { return inner->getAvailableSampleRates(); }
    juce::Array<int> getAvailableBufferSizes() override { return inner->getAvailableBufferSizes(); }
    int getDefaultBufferSize() override { return inner->getDefaultBufferSize(); }

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double sampleRate,
                       int bufferSizeSamples) override
    {
        auto error = inner->open (inputChannels, outputChannels, sampleRate, bufferSizeSamples);
        opened = error.isEmpty() && inner->isOpen();
        return error;
    }

    void close() override
    {
        // A loss can be told only before the lines below: they clear opened, and inner->close()
        // makes the device read closed in any case.
        noteLoss();
        stop();
        opened = false;
        inner->close();
    }

    bool isOpen() override { return inner->isOpen(); }

    // Starting with the current callback does nothing; a new one replaces the old after a full
    // stop(), and null just stops. target is set before inner->start(), since the device calls
    // audioDeviceAboutToStart() from there. running copies what the device reports, as a start can
    // fail.
    void start (juce::AudioIODeviceCallback* callback) override
    {
        if (callback == target.load())
            return;
        stop();
        target.store (callback);
        if (callback != nullptr)
        {
            inner->start (this);
            running.store (inner->isPlaying());
        }
    }

    void stop() override
    {
        // The device stops first, with target still set, so that the audioDeviceStopped() it sends
        // reaches the real callback.
        inner->stop();
        running.store (false);
        target.store (nullptr);
    }

    // Not playing only once a stop from the device's side counts as a loss,
    // so the device is never let go while that thread is still in it.
    bool isPlaying() override { return running.load(); }

    juce::String getLastError() override { return inner->getLastError(); }
    int getCurrentBufferSizeSamples() override { return inner->getCurrentBufferSizeSamples(); }
    double getCurrentSampleRate() override { return inner->getCurrentSampleRate(); }
    int getCurrentBitDepth() override { return inner->getCurrentBitDepth(); }
    juce::BigInteger getActiveOutputChannels() const override { return inner->getActiveOutputChannels(); }
    juce::BigInteger getActiveInputChannels() const override { return inner->getActiveInputChannels(); }
    int getOutputLatencyInSamples() override { return inner->getOutputLatencyInSamples(); }
    int getInputLatencyInSamples() override { return inner->getInputLatencyInSamples(); }
    bool hasControlPanel() const override { return inner->hasControlPanel(); }
    bool showControlPanel() override { return inner->showControlPanel(); }
    bool setAudioPreprocessingEnabled (bool enabled) override { return inner->setAudioPreprocessingEnabled (enabled); }
    int getXRunCount() const noexcept override { return inner->getXRunCount(); }

private:
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override
    {
        // Loaded once, so that a stop() between the test and the call cannot turn the pointer
        // null.
        if (auto* t = target.load())
            t->audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override
    {
        // Passes the wrapper, not the inner device, because the wrapper is the device the manager
        // was given.
        if (auto* t = target.load())
            t->audioDeviceAboutToStart (this);
    }

    void audioDeviceStopped() override
    {
        // Stops asked for here come from the message thread.
        if (! juce::MessageManager::existsAndIsCurrentThread())
            lost.store (true);
        if (auto* t = target.load())
            t->audioDeviceStopped();
        // Cleared last: once isPlaying() turns false here, a loss is already noted and the target
        // has finished its own stop.
        running.store (false);
    }

    void audioDeviceError (const juce::String& message) override
    {
        if (auto* t = target.load())
            t->audioDeviceError (message);
    }

    // Opened here and no longer open, though never closed here: its server went.
    void noteLoss()
    {
        if (opened && ! inner->isOpen())
            lost.store (true);
    }

    std::unique_ptr<juce::AudioIODevice> inner;
    std::atomic<juce::AudioIODeviceCallback*> target { nullptr };
    // Atomic because audioDeviceStopped() may write them from the device's thread. lost is never
    // cleared, so a device reopened after a loss is still kept.
    std::atomic<bool> running { false }, lost { false };
    bool opened = false;
};
} // namespace

//==============================================================================
KeepingDeviceType::KeepingDeviceType (std::unique_ptr<juce::AudioIODeviceType> wrapped)
    : juce::AudioIODeviceType (wrapped->getTypeName()), inner (std::move (wrapped))
{
    inner->addListener (this);
}

KeepingDeviceType::~KeepingDeviceType()
{
    inner->removeListener (this);
}

void KeepingDeviceType::scanForDevices() { inner->scanForDevices(); }

juce::StringArray KeepingDeviceType::getDeviceNames (bool wantInputNames) const
{
    return inner->getDeviceNames (wantInputNames);
}

int KeepingDeviceType::getDefaultDeviceIndex (bool forInput) const { return inner->getDefaultDeviceIndex (forInput); }

int KeepingDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    // The inner type knows the devices it made, not their wrappers, so a wrapper is exchanged for
    // its inner device; other devices and null pass as they are.
    auto* keeping = dynamic_cast<KeepingDevice*> (device);
    return inner->getIndexOfDevice (keeping != nullptr ? keeping->wrapped() : device, asInput);
}

bool KeepingDeviceType::hasSeparateInputsAndOutputs() const { return inner->hasSeparateInputsAndOutputs(); }

juce::AudioIODevice* KeepingDeviceType::createDevice (const juce::String& outputDeviceName,
                                                      const juce::String& inputDeviceName)
{
    std::unique_ptr<juce::AudioIODevice> device (inner->createDevice (outputDeviceName, inputDeviceName));
    // Null stays null, since the KeepingDevice constructor reads the names through its argument.
    return device != nullptr ? new KeepingDevice (std::move (device)) : nullptr;
}

int KeepingDeviceType::keptDeviceCount() { return keptCount.load(); }

//==============================================================================
void KeepingDeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    juce::AudioDeviceManager::createAudioDeviceTypes (types);
    for (int i = 0; i < types.size(); ++i)
        if (types[i]->getTypeName() == "JACK")
        {
            // Taken out without being deleted and put back at the same index: with JACK at index 1
            // of two types, the list shrinks to one and grows to two again, so the order and the
            // loop's bound hold.
            std::unique_ptr<juce::AudioIODeviceType> jack (types.removeAndReturn (i));
            types.insert (i, new KeepingDeviceType (std::move (jack)));
        }
}
