#include "engine/AudioEngine.h"
#include "engine/DeviceReopener.h"
#include "panels/mixer/AudioSettingsTestSupport.h"

#include <gtest/gtest.h>

namespace
{
void runMessageLoop (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}
} // namespace

TEST (DeviceReopener, KeepsFailingDeviceFromFloodingTheMessageThread)
{
    DeviceReopener reopener;
    bool open = false;
    int opens = 0;
    reopener.isDeviceOpen = [&] { return open; };
    // A failed open makes the device manager broadcast again.
    reopener.openDefaultDevice = [&]
    {
        ++opens;
        juce::MessageManager::callAsync ([&] { reopener.deviceChanged(); });
    };

    reopener.deviceChanged();
    runMessageLoop (1500);

    EXPECT_GE (opens, 2);
    EXPECT_LE (opens, 8) << "retries must be paced, not made once per broadcast";
    EXPECT_TRUE (reopener.isRetryPending());

    // Success stops the retries.
    reopener.openDefaultDevice = [&] { ++opens; open = true; };
    runMessageLoop (4500);
    const int afterSuccess = opens;
    EXPECT_FALSE (reopener.isRetryPending());
    runMessageLoop (500);
    EXPECT_EQ (opens, afterSuccess);
}

TEST (DeviceReopener, DoesNothingWhileADeviceIsOpen)
{
    DeviceReopener reopener;
    int opens = 0;
    reopener.isDeviceOpen = [] { return true; };
    reopener.openDefaultDevice = [&] { ++opens; };
    reopener.deviceChanged();
    runMessageLoop (200);
    EXPECT_EQ (opens, 0);
    EXPECT_FALSE (reopener.isRetryPending());
}

TEST (DeviceReopener, EngineIgnoresOtherBroadcasters)
{
    auto engine = std::make_unique<AudioEngine>();
    juce::ChangeBroadcaster other;
    engine->changeListenerCallback (&other);
    EXPECT_FALSE (engine->deviceReopener.isRetryPending());

    // Its own manager with no device open schedules a re-open.
    engine->changeListenerCallback (&engine->deviceManager);
    EXPECT_TRUE (engine->deviceReopener.isRetryPending());
    engine->deviceReopener.cancel();
}

//==============================================================================
// The engine's own device manager on scripted devices that run their callback
// only when the test renders, as the start-up wires it.
namespace
{
using vxm::test::ScriptedDeviceLayout;
using vxm::test::ScriptedDeviceType;
using vxm::test::ScriptedDevice;

class EngineOutputLoss : public ::testing::Test
{
protected:
    EngineOutputLoss()
    {
        auto owned = std::make_unique<ScriptedDeviceType> (std::vector<ScriptedDeviceLayout> {
            { "Desk", { "Main L", "Main R" }, { 44100.0, 48000.0 }, { 256, 512 } },
            { "Spare", { "Out 1", "Out 2" }, { 48000.0 }, { 512 } } });
        type = owned.get();
        manager().addAudioDeviceType (std::move (owned));
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.outputDeviceName = "Desk";
        setup.sampleRate = 44100.0;
        setup.bufferSize = 256;
        manager().initialise (0, 2, nullptr, false, {}, &setup);
        engine->sourcePlayer.setSource (engine.get());
        manager().addAudioCallback (&engine->sourcePlayer);
        manager().addChangeListener (engine.get());
        engine->watchOutput();
        render();
        runMessageLoop (50);
    }

    ~EngineOutputLoss() override
    {
        engine->deviceReopener.cancel();
        manager().removeChangeListener (engine.get());
    }

    juce::AudioDeviceManager& manager() { return engine->deviceManager; }
    ScriptedDevice* device() { return dynamic_cast<ScriptedDevice*> (manager().getCurrentAudioDevice()); }
    void render (int samples = 2048)
    {
        if (auto* d = device())
            d->render (samples, 256);
    }
    bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
    {
        for (int waited = 0; waited < timeoutMs; waited += 20)
        {
            if (done())
                return true;
            runMessageLoop (20);
        }
        return done();
    }

    std::unique_ptr<AudioEngine> engine = std::make_unique<AudioEngine>();
    ScriptedDeviceType* type = nullptr;
};
} // namespace

// However the device stops (it closes itself, as a JACK device does when its
// server goes, or its blocks stop coming, as when an interface is pulled), the
// engine says so, closes it, silences the meters and tries that device again,
// never another one, until it runs; the output is back once blocks come.
TEST_F (EngineOutputLoss, AStoppedDeviceIsReportedAndTheSameDeviceOpenedAgainOnceItRuns)
{
    struct Way
    {
        const char* what;
        std::function<void (ScriptedDevice&)> stop;
        int detectWithinMs;
    };
    const Way ways[] = {
        { "closes itself", [] (ScriptedDevice& d) { d.close(); }, 1000 },
        { "blocks stop coming", [] (ScriptedDevice&) {}, 4000 },
    };
    int events = 0;
    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.what);
        ASSERT_NE (device(), nullptr);
        ASSERT_FALSE (engine->isOutputLost());
        engine->outputLevelLeft.store (0.7f);
        engine->deckLevel[1].store (0.5f);
        engine->limiter.gainReduction.store (0.2f);
        const double lostBefore = engine->getOutputLostSeconds();

        type->outputs[0].openError = "The device is gone";
        way.stop (*device());
        ASSERT_TRUE (pumpUntil ([&] { return engine->isOutputLost(); }, way.detectWithinMs));
        EXPECT_EQ (engine->getOutputEvents(), ++events);
        EXPECT_EQ (engine->lostOutput().name, "Desk");
        EXPECT_EQ (engine->lostOutput().type, "Scripted");
        EXPECT_EQ (engine->lostOutput().channels, "Main L + Main R");
        EXPECT_EQ (engine->lostOutput().setup.sampleRate, 44100.0);
        EXPECT_EQ (engine->lostOutput().setup.bufferSize, 256);
        EXPECT_EQ (manager().getCurrentAudioDevice(), nullptr) << "the dead device is closed";
        EXPECT_EQ (engine->outputLevelLeft.load(), 0.0f);
        EXPECT_EQ (engine->deckLevel[1].load(), 0.0f);
        EXPECT_EQ (engine->limiter.gainReduction.load(), 0.0f);

        // Attempts go on while it stays away, on that device only.
        const int attempts = engine->deviceReopener.getAttempts();
        runMessageLoop (1500);
        EXPECT_GE (engine->deviceReopener.getAttempts(), attempts + 2);
        EXPECT_EQ (manager().getCurrentAudioDevice(), nullptr) << "no other device is taken meanwhile";
        EXPECT_TRUE (engine->isOutputLost());

        // It comes back: opened as it ran, and back once it renders.
        type->outputs[0].openError = {};
        ASSERT_TRUE (pumpUntil ([&] { return device() != nullptr; }, 3000));
        EXPECT_EQ (device()->getName(), "Desk");
        EXPECT_EQ (device()->getCurrentSampleRate(), 44100.0);
        EXPECT_EQ (device()->getCurrentBufferSizeSamples(), 256);
        EXPECT_TRUE (engine->isOutputLost()) << "open is not yet playing";
        render();
        ASSERT_TRUE (pumpUntil ([&] { return ! engine->isOutputLost(); }, 1000));
        EXPECT_EQ (engine->getOutputEvents(), ++events);
        EXPECT_GT (engine->getOutputLostSeconds() - lostBefore, 1.4);
        EXPECT_FALSE (engine->deviceReopener.isRetryPending());
        // Kept running for the next way.
        for (int i = 0; i < 10; ++i)
        {
            render (512);
            runMessageLoop (20);
        }
    }
    EXPECT_EQ (engine->getOutputLosses(), 2);
}

// A device the performer moves away from, or one that fails to open when
// chosen, is no loss: nothing is said, and the last device that ran comes back.
TEST_F (EngineOutputLoss, ADeviceClosedOnPurposeOrRefusedWhenChosenIsNoLoss)
{
    type->outputs[1].openError = "The device does not answer";
    auto setup = manager().getAudioDeviceSetup();
    setup.outputDeviceName = "Spare";
    EXPECT_TRUE (manager().setAudioDeviceSetup (setup, true).isNotEmpty());
    ASSERT_TRUE (pumpUntil ([&] { return device() != nullptr; }, 3000));
    EXPECT_EQ (device()->getName(), "Desk");
    EXPECT_EQ (device()->getCurrentSampleRate(), 44100.0);
    render();
    runMessageLoop (100);
    EXPECT_FALSE (engine->isOutputLost());
    EXPECT_EQ (engine->getOutputEvents(), 0);
}
