#include "engine/AudioEngine.h"
#include "engine/DeviceReopener.h"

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
