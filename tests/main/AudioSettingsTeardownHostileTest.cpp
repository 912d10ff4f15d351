#include "main/FakeCueOutputs.h"
#include "panels/deck/DeckTestSupport.h"
#include "panels/mixer/AudioSettingsWindow.h"

#include <gtest/gtest.h>

using namespace vxm::test;

// The Audio Settings window listens to the engine's device manager: it must
// be off it before the engine goes, and leave nothing behind that a later
// change message could reach.
TEST (HostileAudioSettingsTeardown, TheWindowLeavesTheDeviceManagerBeforeTheEngineGoes)
{
    TempHome home;
    LookStateGuard look;
    auto main = std::make_unique<MainComponent>();
    auto& manager = main->getEngine().deviceManager;
    installFakeCueOutputs (manager, { "Fake Desk", "Fake Booth" });
    manager.initialise (0, 2, nullptr, true);

    main->settingsMenuChosen (101);
    main->audioMenuChosen (1);
    ASSERT_NE (main->getAudioSettingsWindow(), nullptr);

    // A change on its way while everything is torn down.
    auto setup = manager.getAudioDeviceSetup();
    setup.outputDeviceName = "Fake Booth";
    manager.setAudioDeviceSetup (setup, true);
    main.reset();
    pumpMessages (50);
}

TEST (HostileAudioSettingsTeardown, ContentGoneBeforeItsDeviceManagerLeavesNoListener)
{
    TempHome home;
    juce::AudioDeviceManager manager;
    installFakeCueOutputs (manager, { "Fake Desk" });
    manager.initialise (0, 2, nullptr, true);
    {
        auto content = std::make_unique<CustomAudioSettings> (manager);
        manager.sendSynchronousChangeMessage();
        EXPECT_EQ (content->outputDeviceBox.getText(), "Fake Desk");
    }
    // A listener left behind would be called here, on freed memory.
    manager.sendSynchronousChangeMessage();
    manager.closeAudioDevice();
    pumpMessages (20);
}
