/*
 * Drives the audio settings against scripted devices, once for the sound TEST makes and once for a
 * device that refuses to open. The tone is rendered straight from the scripted device into a
 * buffer and measured by shapeOf and upwardCrossings, so no hardware or real time is involved. The
 * second test uses the device manager of a real AudioEngine, where the fall-back arrives later
 * through messages and has to be pumped for.
 */
#include "panels/mixer/AudioSettingsTestSupport.h"

#include "engine/AudioEngine.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

using namespace vxm::test;

namespace
{
// Where a signal first and last leaves silence, and how often it crosses zero between.
struct ToneShape
{
    // Both stay -1 when no sample rises above the threshold.
    int first = -1, last = -1;
    float peak = 0.0f;
};

// Samples of 0.001 or less in size count as silence, so the quiet tips of a fade are left out and
// the measured length comes out slightly short. The peak is an absolute value and stays 0 for a
// silent channel.
ToneShape shapeOf (const juce::AudioBuffer<float>& b, int channel)
{
    ToneShape s;
    const auto* x = b.getReadPointer (channel);
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (std::abs (x[i]) > 1.0e-3f)
        {
            if (s.first < 0)
                s.first = i;
            s.last = i;
            s.peak = juce::jmax (s.peak, std::abs (x[i]));
        }
    return s;
}

// Counts steps from below zero to zero or above, which a plain sine makes once per cycle. Each
// step looks one sample back, so the loop starts at start + 1 and reads nothing before start;
// start + length must lie within the buffer.
int upwardCrossings (const juce::AudioBuffer<float>& b, int channel, int start, int length)
{
    const auto* x = b.getReadPointer (channel);
    int n = 0;
    for (int i = start + 1; i < start + length; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            ++n;
    return n;
}
} // namespace

TEST (AudioSettingsTestTone, TestPlaysAnA440OfAboutOneSecondOnEveryActiveOutput)
{
    ScriptedDeviceLayout four { "Studio", { "1", "2", "3", "4" }, { 48000.0 }, { 512 } };
    ScriptedRig rig ({ four });
    juce::BigInteger all;
    // Bits 0 to 3 switch on all four outputs, so the tone can be checked beyond the first pair.
    all.setRange (0, 4, true);
    rig.open ({}, 48000.0, 512, all);
    auto& s = *rig.settings;
    ASSERT_NE (rig.device(), nullptr);

    EXPECT_EQ (s.testButton.getComponentID(), "header");
    EXPECT_EQ (s.testButton.getButtonText(), "TEST");
    // TEST fires as the mouse button goes down.
    static_cast<juce::Component&> (s.testButton).mouseDown (mouseAt (s.testButton, { 10.0f, 10.0f }));

    constexpr double rate = 48000.0;
    // 1.5 s is 72000 samples, enough to hold the whole tone of about one second and the silence
    // after it.
    const auto out = rig.device()->render ((int) (1.5 * rate));
    ASSERT_EQ (out.getNumChannels(), 4);
    for (int ch = 0; ch < 4; ++ch)
    {
        SCOPED_TRACE (ch);
        const auto shape = shapeOf (out, ch);
        EXPECT_NEAR (shape.peak, 0.5f, 0.02f);
        EXPECT_LT (shape.first, (int) (0.01 * rate)) << "it starts at once, fading in";
        EXPECT_NEAR ((double) (shape.last - shape.first) / rate, 1.0, 0.02);
        // 440 Hz in the steady middle: 176 cycles in 0.4 s.
        EXPECT_NEAR (upwardCrossings (out, ch, (int) (0.3 * rate), (int) (0.4 * rate)), 176, 1);
        EXPECT_NEAR (out.getMagnitude (ch, (int) (0.4 * rate), 480), 0.5f, 0.02f);
        // A 440 Hz cycle is about 109 samples at 48 kHz, so any 100 samples contain a crest. A
        // magnitude below 0.15 therefore shows a fade still under way at 20 ms, not a lucky zero
        // crossing.
        EXPECT_LT (out.getMagnitude (ch, (int) (0.02 * rate), 100), 0.15f) << "faded in";
    }

    // Without a device TEST does nothing, and nothing waits for the next one.
    rig.manager.closeAudioDevice();
    s.testButton.onClick();
    rig.manager.restartLastAudioDevice();
    ASSERT_NE (rig.device(), nullptr);
    // 4800 samples are 0.1 s; a tone left waiting would show here, since it starts within 10 ms.
    EXPECT_EQ (rig.device()->render (4800).getMagnitude (0, 4800), 0.0f);
}

//==============================================================================
// The engine's device manager, whose re-opener goes back to the default
// output when a chosen one will not open.
TEST (AudioSettingsFailedOpen, TheErrorStaysWhileTheReopenerFallsBackAndGoesWithTheNextGoodChange)
{
    auto engine = std::make_unique<AudioEngine>();
    auto& manager = engine->deviceManager;
    ScriptedDeviceLayout good { "Desk", { "Out 1", "Out 2" }, { 44100.0, 48000.0 }, { 256, 512 } };
    ScriptedDeviceLayout broken { "Broken", { "Out 1", "Out 2" }, { 48000.0 }, { 512 }, "The device does not answer" };
    // The scripted type goes in before initialise, which then has a device to open by default.
    manager.addAudioDeviceType (std::make_unique<ScriptedDeviceType> (std::vector<ScriptedDeviceLayout> { good, broken }));
    manager.initialise (0, 2, nullptr, true);
    manager.addChangeListener (engine.get());
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);

    ScriptedMidi midi;
    auto settings = std::make_unique<CustomAudioSettings> (manager, midi);
    auto& s = *settings;
    EXPECT_EQ (s.outputDeviceBox.getText(), "Desk");

    // Ids follow the order of the layouts from 1, so 2 is the broken device. The error is expected
    // right after this call, before any message is pumped.
    s.outputDeviceBox.setSelectedId (2, juce::sendNotificationSync);
    const juce::String error = "Could not open \"Broken\": The device does not answer";
    EXPECT_EQ (s.getErrorText(), error);
    EXPECT_EQ (s.errorLabel.getText(), error);

    // The engine opens the default output again; the lists show it, the word stays.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return manager.getCurrentAudioDevice() != nullptr; }, 5000));
    EXPECT_EQ (manager.getCurrentAudioDevice()->getName(), "Desk");
    // Desk has two rates and Broken one, so two items show that the lists were rebuilt from the
    // reopened device.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return s.outputDeviceBox.getText() == "Desk" && s.sampleRateBox.getNumItems() == 2; }));
    EXPECT_EQ (s.getErrorText(), error);
    EXPECT_EQ (s.errorLabel.getText(), error);

    // The next change that works clears it.
    s.sampleRateBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (manager.getCurrentAudioDevice()->getCurrentSampleRate(), 44100.0);
    EXPECT_TRUE (s.getErrorText().isEmpty());
    EXPECT_TRUE (s.errorLabel.getText().isEmpty());

    // The settings hold on to the manager inside the engine, so they go first. The engine then
    // stops listening and any pending reopen is cancelled before it is destroyed.
    settings.reset();
    manager.removeChangeListener (engine.get());
    engine->deviceReopener.cancel();
}
