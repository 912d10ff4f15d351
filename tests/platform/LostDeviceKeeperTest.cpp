#include "platform/LostDeviceKeeper.h"
#include "support/FakeAudioDevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using vxm::test::FakeAudioDevice;

namespace
{
// What a device's life left behind, kept outside the device.
struct Trace
{
    bool destroyed = false;
    int lateCalls = 0;
};

// A device whose server can go away under it, as a JACK server does: it stops
// and reads closed without being closed, and may be called back later still.
class ServerDevice : public FakeAudioDevice
{
public:
    ServerDevice (const juce::String& name, Trace& t) : FakeAudioDevice (name, "Server"), trace (t) {}
    ~ServerDevice() override { trace.destroyed = true; }

    juce::StringArray getOutputChannelNames() override { return { "Out 1", "Out 2" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 256 }; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override
    {
        opened = true;
        return {};
    }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }

    void serverGone()
    {
        stop();
        opened = false;
    }
    // The library's second shutdown call: it touches the device.
    void lateShutdown() { ++trace.lateCalls; }

    Trace& trace;
};

class ServerType : public juce::AudioIODeviceType
{
public:
    ServerType() : juce::AudioIODeviceType ("Server") {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        return wantInputNames ? juce::StringArray() : juce::StringArray { "system", "other" };
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool asInput) const override
    {
        // Only its own devices: a wrapper must hand over the one it wraps.
        return dynamic_cast<ServerDevice*> (d) != nullptr ? getDeviceNames (asInput).indexOf (d->getName()) : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        if (! getDeviceNames (false).contains (outputName))
            return nullptr;
        last = new ServerDevice (outputName, traces[getDeviceNames (false).indexOf (outputName)]);
        return last;
    }

    Trace traces[2];
    ServerDevice* last = nullptr;
};

class LostDeviceKeeper : public ::testing::Test
{
protected:
    LostDeviceKeeper()
    {
        auto inner = std::make_unique<ServerType>();
        type = inner.get();
        manager.addAudioDeviceType (std::make_unique<KeepingDeviceType> (std::move (inner)));
        manager.setCurrentAudioDeviceType ("Server", true);
    }

    void openDevice (const juce::String& name)
    {
        auto setup = manager.getAudioDeviceSetup();
        setup.outputDeviceName = name;
        setup.useDefaultOutputChannels = true;
        ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), juce::String());
        ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
        ASSERT_TRUE (manager.getCurrentAudioDevice()->isOpen());
    }

    juce::AudioDeviceManager manager;
    ServerType* type = nullptr;
};
} // namespace

TEST_F (LostDeviceKeeper, ADeviceWhoseServerWentIsKeptForItsLateCallsAndAClosedOneIsDeleted)
{
    openDevice ("system");
    auto* device = manager.getCurrentAudioDevice();
    EXPECT_EQ (device->getName(), "system");
    EXPECT_EQ (device->getTypeName(), "Server");
    EXPECT_EQ (type->getIndexOfDevice (type->last, false), 0);
    EXPECT_EQ (manager.getAvailableDeviceTypes().getFirst()->getIndexOfDevice (device, false), 0);

    // Moving to another device deletes the one that was closed.
    openDevice ("other");
    EXPECT_TRUE (type->traces[0].destroyed);
    const int keptBefore = KeepingDeviceType::keptDeviceCount();

    // Its server goes, from the library's own thread; the manager lets it go;
    // the library calls it again.
    auto* gone = type->last;
    EXPECT_TRUE (manager.getCurrentAudioDevice()->isPlaying());
    std::thread library ([gone] { gone->serverGone(); });
    library.join();
    EXPECT_FALSE (manager.getCurrentAudioDevice()->isPlaying());
    manager.closeAudioDevice();
    EXPECT_FALSE (type->traces[1].destroyed);
    EXPECT_EQ (KeepingDeviceType::keptDeviceCount(), keptBefore + 1);
    gone->lateShutdown();
    EXPECT_EQ (type->traces[1].lateCalls, 1);

    // A device opened again after the loss runs as any other.
    openDevice ("other");
    EXPECT_TRUE (manager.getCurrentAudioDevice()->isOpen());
}

// The JACK type is the one wrapped; the others are left as they are.
TEST (KeepingDeviceManager, WrapsOnlyTheJackType)
{
    KeepingDeviceManager manager;
    int jack = 0;
    for (auto* t : manager.getAvailableDeviceTypes())
    {
        jack += t->getTypeName() == "JACK" ? 1 : 0;
        EXPECT_EQ (dynamic_cast<KeepingDeviceType*> (t) != nullptr, t->getTypeName() == "JACK") << t->getTypeName();
    }
    EXPECT_EQ (jack, 1);
}
