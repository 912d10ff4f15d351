/*
 * Plays the running program from a scripted controller and checks that engine values, knobs and
 * buttons agree, with a screenshot in two themes. Messages enter on a thread of their own, go
 * through the mappings in the mapper and take effect some time later, so the test pumps the
 * message loop until the expected state arrives. The mappings must be stored and the device open
 * before anything is sent.
 */
#include "app/StartupTestSupport.h"
#include "look/LookTestSupport.h"
#include "support/FakeMidiDevices.h"
#include "support/Requirements.h"

#include <thread>

using namespace vxm::test;

namespace
{
const juce::String controller = "Dub Desk MIDI In";

// Checks before each 10 ms pump, so a condition that already holds costs no wait, and once more
// after the last pump, so a change made by that pump still counts.
bool waitFor (std::function<bool()> done, int maxMs = 5000)
{
    for (int waited = 0; waited < maxMs; waited += 10)
    {
        if (done())
            return true;
        pumpMessages (10);
    }
    return done();
}
} // namespace

// The whole program after "FULL CONTROL", on the screen with its audio
// device, played from a scripted controller through the siren, delay and
// reverb rows.
class RegistrySirenEffectsOnScreen : public ::testing::Test
{
protected:
    RegistrySirenEffectsOnScreen()
    {
        running.choose ("FULL CONTROL");
        waitFor ([this] { return running.window()->getWelcomeScreen() == nullptr; }, 3000);
    }

    ~RegistrySirenEffectsOnScreen() override
    {
        // The theme is shared by the whole process, so it goes back to dark for whatever runs
        // next, while the window still exists to handle the change.
        HalvaneLookAndFeel::setTheme (UiTheme::defaultDark);
        pumpMessages (50);
    }

    MainComponent& main() { return *running.window()->getMainComponent(); }

    // Sends from a thread of its own, as a device's input thread would.
    void send (const juce::MidiMessage& m)
    {
        // Joining at once keeps the messages in order. It does not wait for what they cause on the
        // message thread; that is what waitFor is for.
        std::thread input ([this, m] { devices.send (controller, m); });
        input.join();
    }

    static FakeMidiDevices& withController (FakeMidiDevices& d)
    {
        d.addInput (controller);
        return d;
    }

    // Order matters: the devices hold the controller before the provider scope takes them, and
    // running comes last, so the program starts with them in place and is destroyed first.
    FakeMidiDevices devices;
    ScopedMidiDeviceProvider scope { withController (devices) };
    LookStateGuard look;
    RunningApp running;
};

TEST_F (RegistrySirenEffectsOnScreen, AControllerPlaysSirenDelayAndReverbWithTheirRowsOpen)
{
    if (! jackHasOutputDevice())
        VXM_SKIP_OR_FAIL_IN_CI ("no JACK server running");
    auto& m = main();
    auto& engine = m.getEngine();
    auto& mapper = m.getMidiMapper();
    ASSERT_TRUE (waitFor ([&] { return engine.deviceManager.getCurrentAudioDevice() != nullptr; }))
        << "the audio device runs the engine";

    m.setSectionExpanded (0, true);
    m.setSectionExpanded (2, true);
    mapper.params.at ("siren_engine2").setter (1.0f);

    const auto map = [&mapper] (int number, const char* param, int mode)
    {
        MidiMapping mapping;
        // Channel 0 here is channel 1 in JUCE's counting, which the messages below use.
        mapping.channel = 0;
        mapping.number = number;
        mapping.param = param;
        mapping.mode = mode;
        mapper.mappings[MidiMapping::keyFor (0, number)] = mapping;
    };
    map (20, "siren_pitch", 2);
    map (21, "delay_time", 2);
    map (22, "delay_feedback", 2);
    // Notes are keyed from 128 up, clear of controller numbers 0 to 127: note 60 becomes 188.
    map (128 + 60, "siren_trigger", -1);
    map (128 + 62, "reverb_crash", -1);
    mapper.openDevices();
    ASSERT_TRUE (waitFor ([&] { return devices.isOpen (controller); }));

    send (juce::MidiMessage::controllerEvent (1, 20, 64));
    send (juce::MidiMessage::controllerEvent (1, 21, 127));
    send (juce::MidiMessage::controllerEvent (1, 22, 100));
    send (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    send (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 127));
    ASSERT_TRUE (waitFor ([&] { return engine.siren.gate.load() && engine.mainDelay.delayMs.load() == 1000.0f; }));

    auto& siren = *m.getSirenPanel();
    // 64 / 127 is 0.504; over 11 steps that is 5.54, which lands on step 6, the 220 Hz note.
    EXPECT_EQ (siren.pitchKnob->slider.getValue(), 6.0);
    EXPECT_FLOAT_EQ (engine.siren.pitch.load(), 220.0f);
    EXPECT_TRUE (siren.triggerButton.getToggleState());
    auto& delayPanel = *m.getDelayPanel();
    EXPECT_EQ (delayPanel.timeKnob->slider.getValue(), 1000.0);
    EXPECT_NEAR (engine.mainDelay.feedback.load(), 1.15f * 100.0f / 127.0f, 1.0e-4f);
    EXPECT_NEAR (delayPanel.feedbackKnob->slider.getValue(), 1.15 * 100.0 / 127.0, 1.0e-3);
    EXPECT_TRUE (waitFor ([&] { return engine.reverb.returnLevel.load() > 0.01f; }))
        << "the crash rings through the springs";

    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getParentDirectory().getChildFile ("registry-images");
    const std::pair<int, const char*> themes[] { { UiTheme::defaultDark, "dark" }, { UiTheme::creamWhite, "cream" } };
    for (auto [theme, name] : themes)
    {
        HalvaneLookAndFeel::setTheme (theme);
        pumpMessages (300);
        writePng (running.snapshot(), folder, juce::String ("siren-delay-reverb-midi-") + name);
        // The siren's knob titles sit on its dark cards in every theme.
        for (auto* knob : { siren.pitchKnob.get(), siren.echoStrip->timeKnob.get() })
            EXPECT_GT (HalvaneLookAndFeel::labelTextColour (knob->titleLabel).getPerceivedBrightness(), 0.6f) << name;
    }

    send (juce::MidiMessage::noteOff (1, 60));
    EXPECT_TRUE (waitFor ([&] { return ! engine.siren.gate.load(); })) << "the release ends the note";
    EXPECT_FALSE (siren.triggerButton.getToggleState());
}
