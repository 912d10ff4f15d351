/*
 * Tests how stored audio settings become a device setup and a running engine. The first test feeds
 * XML to audioSetupFromSettings and compares the fields; the second checks the engine's wiring
 * whether or not a device opens. The device tests need a JACK server: they start through
 * startFromSettingsFile under a temporary home and look at the device that opened, and one also
 * plays a tone until the output level rises.
 */
#include "app/AudioStartup.h"
#include "app/StartupTestSupport.h"
#include "engine/AudioEngine.h"
#include "persistence/SettingsFile.h"
#include "support/Fixtures.h"
#include "support/Requirements.h"

#include <gtest/gtest.h>

namespace
{
// Start-up as the window runs it: the stored file, then the device.
std::unique_ptr<AudioEngine> startFromSettingsFile()
{
    auto engine = std::make_unique<AudioEngine>();
    const auto settings = vxm::settings::read();
    startEngineAudio (*engine, settings.get());
    return engine;
}
} // namespace

TEST (AudioStartupSetup, StoredValuesAreUsedOnlyWhenUsable)
{
    // Null settings give the baseline: an empty name and zero rate and size, which leave the
    // choice to JUCE's defaults.
    const auto plain = audioSetupFromSettings (nullptr);
    EXPECT_TRUE (plain.outputDeviceName.isEmpty());
    EXPECT_TRUE (plain.inputDeviceName.isEmpty());
    EXPECT_EQ (plain.sampleRate, 0.0);
    EXPECT_EQ (plain.bufferSize, 0);
    EXPECT_TRUE (plain.inputChannels.isZero());
    // Were this true, JUCE would ignore the empty mask and open its default inputs.
    EXPECT_FALSE (plain.useDefaultInputChannels);
    // Mask 3 is binary 11: output channels 0 and 1, a stereo pair.
    EXPECT_EQ (plain.outputChannels.toInteger(), 3);
    EXPECT_TRUE (plain.useDefaultOutputChannels);

    struct Case
    {
        const char* attributes;
        const char* device;
        double rate;
        int size;
    };
    // Rate and size are judged separately: a rate of "nan" becomes 0 while the 512 beside it is
    // kept. Positive numbers can fail too, at both ends of the range: 12 and 3 are too small, 1e12
    // and 99999999 too large.
    const Case cases[] {
        { R"(audioOutputDevice="Desk" audioSampleRate="48000" audioBufferSize="256")", "Desk", 48000.0, 256 },
        { R"(audioSampleRate="44100.0" audioBufferSize="1024")", "", 44100.0, 1024 },
        { R"(audioOutputDevice="" audioSampleRate="0" audioBufferSize="-512")", "", 0.0, 0 },
        { R"(audioSampleRate="-48000" audioBufferSize="0")", "", 0.0, 0 },
        { R"(audioSampleRate="1e12" audioBufferSize="99999999")", "", 0.0, 0 },
        { R"(audioSampleRate="12" audioBufferSize="3")", "", 0.0, 0 },
        { R"(audioSampleRate="fast" audioBufferSize="big")", "", 0.0, 0 },
        { R"(audioSampleRate="nan" audioBufferSize="512")", "", 0.0, 512 },
        { R"(audioSampleRate="96000")", "", 96000.0, 0 },
    };
    for (const auto& c : cases)
    {
        // The values go through the XML parser as text, as they would from a file; a fragment that
        // does not parse ends the test.
        auto xml = juce::parseXML (juce::String ("<VexmoorSettings ") + c.attributes + "/>");
        ASSERT_NE (xml, nullptr) << c.attributes;
        const auto setup = audioSetupFromSettings (xml.get());
        EXPECT_EQ (setup.outputDeviceName, juce::String (c.device)) << c.attributes;
        EXPECT_EQ (setup.sampleRate, c.rate) << c.attributes;
        EXPECT_EQ (setup.bufferSize, c.size) << c.attributes;
        EXPECT_EQ (setup.outputChannels.toInteger(), 3) << c.attributes;
    }
}

TEST (AudioStartup, IgnoresMissingOrNonPositiveStoredValues)
{
    // Whether or not a device opens, the engine must be wired to its source player.
    auto engine = std::make_unique<AudioEngine>();
    juce::XmlElement settings ("VexmoorSettings");
    settings.setAttribute ("audioSampleRate", -5.0);
    settings.setAttribute ("audioBufferSize", 0);
    startEngineAudio (*engine, &settings);
    EXPECT_EQ (engine->sourcePlayer.getCurrentSource(), engine.get());
    // Stops a device that did open before the engine is destroyed.
    engine->deviceManager.closeAudioDevice();
}

// Opens the real device through the start-up path: needs the JACK dummy server.
TEST (AudioStartupDevice, StartPathRunsTheEngineCallback)
{
    const auto jack = vxm::test::probeJackDevice();
    if (jack.name.isEmpty())
        VXM_SKIP_OR_FAIL_IN_CI ("no JACK server running");

    vxm::test::TempHome home;
    vxm::test::TempFolder temp;
    auto file = temp.file ("tone.wav");
    ASSERT_TRUE (vxm::test::writeAudioFile (file, vxm::test::makeSine (440.0, 48000.0, 48000 * 5), 48000.0));

    // The values come from the probe, so this server supports them and they can be compared
    // exactly below.
    vxm::test::writeSettingsText ("<VexmoorSettings audioOutputDevice=\"" + jack.name + "\" audioSampleRate=\""
                                  + juce::String (jack.sampleRate) + "\" audioBufferSize=\""
                                  + juce::String (jack.bufferSize) + "\" uiTheme=\"Carbon\"/>");
    auto engine = startFromSettingsFile();

    auto* device = engine->deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getName(), jack.name);
    EXPECT_EQ (device->getCurrentSampleRate(), jack.sampleRate);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), jack.bufferSize);
    // JACK counts a channel active once its port is connected, which a busy
    // server may report a moment later.
    for (int i = 0; i < 40 && device->getActiveOutputChannels().countNumberOfSetBits() < 2; ++i)
        vxm::test::pumpMessages (50);
    EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 2);
    EXPECT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 0);

    ASSERT_TRUE (engine->deck1Player.loadFile (file));
    engine->deck1Player.play();

    bool heard = false;
    // Waits up to 200 x 50 ms = 10 s, twice the tone's length. Sleeping runs no message loop, so
    // the level has to be raised from the audio thread, hence the atomic load.
    for (int i = 0; i < 200 && ! heard; ++i)
    {
        juce::Thread::sleep (50);
        heard = engine->outputLevelLeft.load() > 0.1f;
    }
    EXPECT_TRUE (heard) << "the engine's callback never rendered the playing deck";
    EXPECT_EQ (engine->sampleRate, device->getCurrentSampleRate());
}

TEST (AudioStartupDevice, UnusableSettingsStartOnTheDefaultDevice)
{
    const auto jack = vxm::test::probeJackDevice();
    if (jack.name.isEmpty())
        VXM_SKIP_OR_FAIL_IN_CI ("no JACK server running");

    struct Case
    {
        const char* what;
        juce::String text;   // empty: no file
    };
    // Folders and foreign roots read as no file at all (the settings file tests).
    const Case cases[] {
        { "missing", {} },
        { "not XML", "this is not a settings file" },
        { "device gone", R"(<VexmoorSettings audioOutputDevice="USB Desk That Was Unplugged"/>)" },
        { "device gone, values kept", R"(<VexmoorSettings audioOutputDevice="Gone" audioSampleRate="48000" audioBufferSize="256"/>)" },
        { "negative values", R"(<VexmoorSettings audioSampleRate="-44100" audioBufferSize="-64"/>)" },
        { "absurd values", R"(<VexmoorSettings audioSampleRate="1e15" audioBufferSize="2147483647"/>)" },
    };
    for (const auto& c : cases)
    {
        // Home and engine are new for each case, and the engine, declared later, is destroyed
        // first.
        vxm::test::TempHome home;
        if (c.text.isNotEmpty())
            vxm::test::writeSettingsText (c.text);

        auto engine = startFromSettingsFile();
        auto* device = engine->deviceManager.getCurrentAudioDevice();
        // Some device must open, but its name, rate and size are not compared, since the fallback
        // depends on the machine.
        ASSERT_NE (device, nullptr) << c.what;
        EXPECT_EQ (engine->sourcePlayer.getCurrentSource(), engine.get()) << c.what;
    }
}
