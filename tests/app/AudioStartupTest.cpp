#include "app/AudioStartup.h"
#include "engine/AudioEngine.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

namespace
{
bool jackHasOutputDevice()
{
    juce::AudioDeviceManager probe;
    for (auto* type : probe.getAvailableDeviceTypes())
        if (type->getTypeName() == "JACK")
        {
            type->scanForDevices();
            return ! type->getDeviceNames (false).isEmpty();
        }
    return false;
}
} // namespace

// Opens the real device through the start-up path: needs the JACK dummy server
// that the test script starts.
TEST (AudioStartupDevice, StartPathRunsTheEngineCallback)
{
    if (! jackHasOutputDevice())
        GTEST_SKIP() << "no JACK server running";

    vxm::test::TempFolder temp;
    auto file = temp.file ("tone.wav");
    ASSERT_TRUE (vxm::test::writeAudioFile (file, vxm::test::makeSine (440.0, 48000.0, 48000 * 5), 48000.0));

    auto engine = std::make_unique<AudioEngine>();
    juce::XmlElement settings ("VexmoorSettings");
    settings.setAttribute ("audioSampleRate", 48000.0);
    settings.setAttribute ("audioBufferSize", 256);
    startEngineAudio (*engine, &settings);

    auto* device = engine->deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 2);
    EXPECT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 0);

    ASSERT_TRUE (engine->deck1Player.loadFile (file));
    engine->deck1Player.play();

    bool heard = false;
    for (int i = 0; i < 200 && ! heard; ++i)
    {
        juce::Thread::sleep (50);
        heard = engine->outputLevelLeft.load() > 0.1f;
    }
    EXPECT_TRUE (heard) << "the engine's callback never rendered the playing deck";
    EXPECT_EQ (engine->sampleRate, device->getCurrentSampleRate());
}

TEST (AudioStartup, IgnoresMissingOrNonPositiveStoredValues)
{
    // A device manager with no device types cannot open anything, but the
    // engine must still be wired to its source player.
    auto engine = std::make_unique<AudioEngine>();
    juce::XmlElement settings ("VexmoorSettings");
    settings.setAttribute ("audioSampleRate", -5.0);
    settings.setAttribute ("audioBufferSize", 0);
    startEngineAudio (*engine, &settings);
    EXPECT_EQ (engine->sourcePlayer.getCurrentSource(), engine.get());
    engine->deviceManager.closeAudioDevice();
}
