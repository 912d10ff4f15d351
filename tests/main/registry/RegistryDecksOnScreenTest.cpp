/*
 * Drives the running application with scripted MIDI messages and a simulated key, then checks that
 * the engine's values and the on-screen controls agree. The fixture starts the program and waits
 * for the welcome screen to go. The test then waits for the audio device, loads a track, maps
 * controllers, plays and stops deck 1, and saves three snapshots. Much of this completes through
 * the message loop, so the waits poll with pumpUntil.
 */
#include "app/StartupTestSupport.h"
#include "look/LookTestSupport.h"
#include "support/FakeMidiDevices.h"
#include "support/Requirements.h"
#include "support/FakeServices.h"
#include "support/Fixtures.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace vxm::test;

namespace
{
// Checks before each 10 ms turn and once more after the last, so a condition met during the final
// turn still counts. The default of 5000 ms gives at most 500 turns.
template <typename Done>
bool pumpUntil (Done done, int maxMs = 5000)
{
    for (int waited = 0; waited < maxMs; waited += 10)
    {
        if (done())
            return true;
        pumpMessages (10);
    }
    return done();
}

// Returns void because the ASSERT macros need it; a failure leaves this function alone and the
// test goes on. A null pointer fails here too, before it is dereferenced.
void pressHeader (juce::Component* c)
{
    ASSERT_NE (dynamic_cast<juce::Button*> (c), nullptr);
    // Through the component, as the mouse would reach it.
    auto& component = *c;
    const auto centre = component.getLocalBounds().getCentre().toFloat();
    component.mouseDown (mouseAt (component, centre));
    component.mouseUp (mouseAt (component, centre));
}

// The whole application after "FULL CONTROL", on the screen, with a scripted
// controller in place of the MIDI devices.
class RegistryDecksOnScreen : public ::testing::Test
{
protected:
    RegistryDecksOnScreen()
    {
        // The input is listed before the application starts, so it is there for any device scan at
        // startup.
        devices.addInput ("Registry Pad In");
        running = std::make_unique<RunningApp>();
        running->choose ("FULL CONTROL");
        pumpUntil ([this] { return running->window()->getWelcomeScreen() == nullptr; }, 3000);
    }

    ~RegistryDecksOnScreen() override
    {
        // Menus are closed and their messages pumped while the application still exists. The theme
        // is static state, so it is put back for later tests.
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages (50);
        running.reset();
        HalvaneLookAndFeel::setTheme (UiTheme::defaultDark);
    }

    MainComponent& main() { return *running->window()->getMainComponent(); }

    // The map key repeats the channel and number held in the mapping. Messages sent on JUCE
    // channel 1 are expected to find mappings stored under channel 0.
    void map (int controller, const char* param, int mode)
    {
        MidiMapping m;
        m.channel = 0;
        m.number = controller;
        m.param = param;
        m.mode = mode;
        main().getMidiMapper().mappings[MidiMapping::keyFor (0, controller)] = m;
    }

    void shoot (const juce::String& name)
    {
        pumpMessages (300);
        auto* decks = main().getDeckContainer();
        const auto shot = decks->createComponentSnapshot (decks->getLocalBounds(), true, 1.0f);
        writePng (shot, juce::File (VEXMOOR_APP_PATH).getParentDirectory().getChildFile ("tests/registry-images"), name);
    }

    FakeDialogs dialogs;
    FakeFileChooser chooser;
    LookStateGuard look;
    TempFolder folder;
    FakeMidiDevices devices;
    // Declared after devices, which it refers to, so it is destroyed before them.
    ScopedMidiDeviceProvider scope { devices };
    std::unique_ptr<RunningApp> running;
};
} // namespace

TEST_F (RegistryDecksOnScreen, AControllerAndAKeyPlayDeckOneAndItsControlsFollow)
{
    if (! jackHasOutputDevice())
        VXM_SKIP_OR_FAIL_IN_CI ("no JACK server running");
    bringToFront (*running->window());
    pressHeader (main().getHeaderControl ("2 DECKS"));
    ASSERT_FALSE (main().singleDeckView);

    auto& engine = main().getEngine();
    ASSERT_TRUE (pumpUntil ([&] { return engine.deviceManager.getCurrentAudioDevice() != nullptr; }, 10000))
        << "the audio device did not open";

    const auto track = folder.file ("Rockers Dub.wav");
    ASSERT_TRUE (writeAudioFile (track, makeSine (110.0, 48000.0, 48000 * 20, 0.4f), 48000.0));
    main().loadIntoDeck (0, track);
    auto& deck1 = *main().getDeck1Panel();
    auto& deck2 = *main().getDeck2Panel();
    ASSERT_TRUE (pumpUntil ([&] { return deck1.loadedName == "Rockers Dub.wav"; }, 10000));

    auto& mapper = main().getMidiMapper();
    mapper.openDevices();
    ASSERT_TRUE (devices.isOpen ("Registry Pad In"));
    map (7, "d1_vol", -1);
    map (74, "d1_filter", -1);
    map (9, "d1_pitch", -1);
    map (20, "xover_kill_mh", -1);

    // The controller, from its own thread.
    std::thread controller ([this]
    {
        devices.send ("Registry Pad In", juce::MidiMessage::controllerEvent (1, 7, 64));
        devices.send ("Registry Pad In", juce::MidiMessage::controllerEvent (1, 74, 32));
        devices.send ("Registry Pad In", juce::MidiMessage::controllerEvent (1, 9, 127));
        devices.send ("Registry Pad In", juce::MidiMessage::controllerEvent (1, 20, 127));
    });
    // Joined before the next assertion, since returning early with a joinable thread would end the
    // process.
    controller.join();
    ASSERT_TRUE (pumpUntil ([&] { return deck1.killButton.getToggleState(); }));
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (engine.deck1Player.volume.load() - 64.0f / 127.0f) < 1.0e-4f; }));
    EXPECT_NEAR (deck1.volumeSlider.getValue(), 64.0 / 127.0, 1.0e-4);
    // The filter maps 0..1 onto -1..1: 32 / 127 is about 0.252, which gives about -0.496. For
    // pitch, 127 puts the slider at 18 while the player holds -18, the opposite sign.
    EXPECT_NEAR (deck1.filterCutoffKnob->slider.getValue(), 2.0 * 32.0 / 127.0 - 1.0, 1.0e-4);
    EXPECT_NEAR (deck1.pitchSlider.getValue(), 18.0, 1.0e-4);
    EXPECT_FLOAT_EQ (engine.deck1Player.pitchPercent.load(), -18.0f);
    EXPECT_TRUE (deck2.killButton.getToggleState());
    EXPECT_TRUE (engine.crossover.bandKill[2].load() && engine.crossover.bandKill[3].load());

    // A key on deck 1's PLAY/STOP, read by the mapper's polling.
    std::atomic<bool> held { false };
    mapper.environment.isKeyDown = [&held] (int code) { return code == 'p' && held.load(); };
    mapper.keyMappings['p'] = "d1_playstop";
    mapper.startKeyPolling();
    // Each state lasts 120 ms of pumped messages, giving the polling time to see the press and the
    // release apart.
    const auto tap = [&]
    {
        held = true;
        pumpMessages (120);
        held = false;
        pumpMessages (120);
    };
    tap();
    ASSERT_TRUE (pumpUntil ([&] { return engine.deck1Player.isPlaying(); })) << "the key started deck 1";
    ASSERT_TRUE (pumpUntil ([&] { return deck1.playButton.getToggleState(); })) << "PLAY lights";
    pumpMessages (500);
    shoot ("decks-playing-dark");

    HalvaneLookAndFeel::setTheme (UiTheme::creamWhite);
    running->window()->repaint();
    shoot ("decks-playing-cream-white");

    tap();
    ASSERT_TRUE (pumpUntil ([&] { return ! engine.deck1Player.isPlaying(); })) << "the key stopped deck 1";
    ASSERT_TRUE (pumpUntil ([&] { return ! deck1.playButton.getToggleState(); }));
    const double held1 = engine.deck1Player.getCurrentPosition();
    EXPECT_GT (held1, 0.3);
    shoot ("decks-stopped-cream-white");
}
