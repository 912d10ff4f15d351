/*
 * Follows the input switches, the chosen device and the microphone permission through to whether a
 * capture device is open. The tests drive an engine whose capture manager holds fake devices, then
 * read back its published flags and the fake type's current device. A permission that must first
 * be asked for is answered through the message loop, so those tests pump it before they look at
 * the outcome. One test also renders on a second thread while the switches change.
 */
#include "engine/InputTestSupport.h"
#include "platform/MicrophonePermission.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vxm::test;
using vxm::platform::MicrophoneAccess;

namespace
{
// The engine's device manager owns the object that type refers to, and the initialiser of type
// uses h, so h must stay declared before it.
struct Rig
{
    Rig() : type (installFakeInputs (h->inputCapture.captureDeviceManager)) {}

    EngineHarness h;
    FakeCaptureType& type;
    bool isOpen() { return h->inputCapture.isOpen.load(); }
};

void pumpMessages()
{
    // Twenty milliseconds give queued messages, such as a permission answer, time to be handled.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}
} // namespace

TEST (InputSwitch, TheFirstInputOpensTheDeviceAndTheLastClosesIt)
{
    Rig r;
    auto& in = r.h->inputs;

    // No device chosen: nothing to switch on.
    r.h->setMicEnabled (true);
    EXPECT_FALSE (in.micOn.load());
    EXPECT_FALSE (r.isOpen());

    r.h->selectInputDevice ("Fake Stereo");
    EXPECT_FALSE (r.isOpen()); // choosing alone opens nothing

    r.h->setMicEnabled (true);
    EXPECT_TRUE (in.micOn.load());
    EXPECT_TRUE (in.inputRunning.load());
    ASSERT_TRUE (r.isOpen());
    ASSERT_NE (r.type.current, nullptr);
    EXPECT_EQ (r.type.current->getName(), "Fake Stereo");
    EXPECT_EQ (r.h->inputCapture.getNumActiveChannels(), 2);

    r.h->setLine2Enabled (true);
    r.h->setMicEnabled (false);
    EXPECT_TRUE (r.isOpen());
    EXPECT_TRUE (in.inputRunning.load());

    // Nothing renders in this test, so the block stays unread; the check after closing then shows
    // that closing discards it.
    r.type.current->deliver (makeSine (440.0, 48000.0, 512), 0, 512);
    EXPECT_TRUE (r.h->inputCapture.hasNewData());

    r.h->setLine2Enabled (false);
    EXPECT_FALSE (r.isOpen());
    EXPECT_FALSE (r.h->inputCapture.hasNewData());
    EXPECT_FALSE (in.inputRunning.load());
    EXPECT_EQ (r.type.current, nullptr); // the interface is released
}

TEST (InputSwitch, ADeviceThatCannotOpenLeavesTheInputsOff)
{
    // Two ways to fail: the first name is not in the fake type's list, the second is listed but
    // its open() returns an error.
    for (const char* name : { "No Such Interface", "Fake Broken" })
    {
        SCOPED_TRACE (name);
        Rig r;
        r.h->selectInputDevice (name);
        r.h->setMicEnabled (true);
        r.h->setLine1Enabled (true);
        EXPECT_FALSE (r.h->inputs.micOn.load());
        EXPECT_FALSE (r.h->inputs.line1On.load());
        EXPECT_FALSE (r.h->inputs.inputRunning.load());
        EXPECT_FALSE (r.isOpen());
        // The engine keeps rendering silence.
        EXPECT_EQ (r.h.renderBlock().getMagnitude (0, 256), 0.0f);
    }
}

TEST (InputSwitch, ChoosingAnotherDeviceMovesTheOpenInputs)
{
    Rig r;
    r.h->selectInputDevice ("Fake Stereo");
    r.h->setLine1Enabled (true);
    ASSERT_TRUE (r.isOpen());

    r.h->selectInputDevice ("Fake Eight");
    ASSERT_TRUE (r.isOpen());
    EXPECT_EQ (r.type.current->getName(), "Fake Eight");
    EXPECT_EQ (r.h->inputCapture.getNumActiveChannels(), 8);
    EXPECT_TRUE (r.h->inputs.inputRunning.load());

    // A choice that fails leaves the inputs on but not running.
    r.h->selectInputDevice ("Fake Broken");
    EXPECT_FALSE (r.isOpen());
    EXPECT_FALSE (r.h->inputs.inputRunning.load());
    EXPECT_TRUE (r.h->inputs.line1On.load());
}

TEST (InputSwitch, ListsTheDevicesOfTheCurrentType)
{
    Rig r;
    const auto names = r.h->inputCapture.getInputDeviceNames();
    EXPECT_TRUE (names.contains ("Fake Stereo"));
    EXPECT_TRUE (names.contains ("Fake Eight"));
}

TEST (InputSwitch, SwitchingWhileTheCallbackRunsIsSafe)
{
    // The callback only reads published atomics, never the device objects
    // the message thread opens and frees.
    Rig r;
    r.h->selectInputDevice ("Fake Stereo");
    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> out (2, 256);
        while (! stop.load())
        {
            out.clear();
            r.h->getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, 256));
        }
    });

    const auto tone = makeSine (440.0, 48000.0, 512);
    for (int i = 0; i < 200; ++i)
    {
        r.h->setMicEnabled (true);
        r.h->setLine1Enabled (i % 2 == 0);
        // The pointer is read on the thread that works the switches, so the device cannot be freed
        // between this check and the delivery.
        if (r.type.current != nullptr)
            r.type.current->deliver (tone, 0, 512);
        r.h->setMicEnabled (false);
        r.h->setLine1Enabled (false);
    }
    stop.store (true);
    // The thread calls into r.h, so it must have ended before r is destroyed; destroying a
    // std::thread that is still joinable would also terminate the program.
    audio.join();
    EXPECT_FALSE (r.isOpen());
}

//==============================================================================
TEST (MicPermission, EachStatusTakesItsPath)
{
    // micOnAtOnce is the mic switch right after setMicEnabled, before any message has run;
    // openAfterAnswer is the device after the loop was pumped. grant matters only where a request
    // is made, which here is the notDetermined status.
    struct Case
    {
        MicrophoneAccess status;
        bool grant;
        bool micOnAtOnce;
        bool openAfterAnswer;
        int alerts;
        int requests;
    };
    const Case cases[] = {
        // A refusal that answers a request leaves the switch on.
        { MicrophoneAccess::authorised, true, true, true, 0, 0 },
        { MicrophoneAccess::restricted, true, false, false, 1, 0 },
        { MicrophoneAccess::denied, true, false, false, 1, 0 },
        { MicrophoneAccess::notDetermined, true, true, true, 0, 1 },
        { MicrophoneAccess::notDetermined, false, true, false, 1, 1 },
    };

    for (const auto& c : cases)
    {
        // The last digit of the trace is the grant, the digits before it the status.
        SCOPED_TRACE ((int) c.status * 10 + (c.grant ? 1 : 0));
        // Declared before the rig, so the status is in place when the mic is switched on and lasts
        // until the engine is gone.
        vxm::platform::ScopedMicrophoneAccess access (c.status, c.grant);
        Rig r;
        int alerts = 0;
        r.h->onInputDeviceEvent = [&] { ++alerts; };
        r.h->selectInputDevice ("Fake Stereo");

        r.h->setMicEnabled (true);
        EXPECT_EQ (r.h->inputs.micOn.load(), c.micOnAtOnce);
        // Running only once a device is really open.
        EXPECT_EQ (r.h->inputs.inputRunning.load(), r.isOpen());

        pumpMessages();
        EXPECT_EQ (r.isOpen(), c.openAfterAnswer);
        EXPECT_EQ (r.h->inputs.inputRunning.load(), c.openAfterAnswer);
        EXPECT_EQ (alerts, c.alerts);
        EXPECT_EQ (access.requests(), c.requests);
    }
}

TEST (MicPermission, AnAnswerAfterTheInputsWentOffOpensNothing)
{
    vxm::platform::ScopedMicrophoneAccess access (MicrophoneAccess::notDetermined, true);
    Rig r;
    r.h->selectInputDevice ("Fake Stereo");
    r.h->setMicEnabled (true);
    // The request is still unanswered here, because no message has run since the mic went on.
    r.h->setMicEnabled (false);
    pumpMessages();
    EXPECT_FALSE (r.isOpen());
    EXPECT_FALSE (r.h->inputs.inputRunning.load());
}

TEST (MicPermission, AnAnswerForAGoneEngineIsDropped)
{
    // Stands outside the inner block so that it outlives the engine and the granted answer can
    // still arrive after the engine is destroyed.
    vxm::platform::ScopedMicrophoneAccess access (MicrophoneAccess::notDetermined, true);
    {
        Rig r;
        r.h->selectInputDevice ("Fake Stereo");
        r.h->setMicEnabled (true);
    }
    pumpMessages(); // must not touch the destroyed manager
    SUCCEED();
}

TEST (MicPermission, LinuxAuthorises)
{
    EXPECT_EQ (vxm::platform::getMicrophoneAccess(), MicrophoneAccess::authorised);
}
