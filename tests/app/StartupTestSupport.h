#pragma once

#include "app/VexmoorApplication.h"
#include "persistence/SettingsFile.h"
#include "support/Fixtures.h"
#include "support/PlayerHelpers.h"
#include "support/Requirements.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vxm::test
{
// The build folder, where the start-up screenshots are left for a person.
inline juce::File screenshotFolder()
{
    return juce::File (VEXMOOR_APP_PATH).getParentDirectory().getChildFile ("startup-screenshots");
}

inline juce::File saveScreenshot (const juce::Image& image, const juce::String& name)
{
    return writePng (image, screenshotFolder(), name);
}

inline bool jackHasOutputDevice()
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

// The JACK server's first output device with the rate and buffer size it
// runs at; an empty name when no server runs.
struct JackDevice
{
    juce::String name;
    double sampleRate = 0.0;
    int bufferSize = 0;
};

inline JackDevice probeJackDevice()
{
    juce::AudioDeviceManager probe;
    for (auto* type : probe.getAvailableDeviceTypes())
        if (type->getTypeName() == "JACK")
        {
            type->scanForDevices();
            const auto names = type->getDeviceNames (false);
            if (names.isEmpty())
                return {};
            std::unique_ptr<juce::AudioIODevice> device (type->createDevice (names[0], {}));
            if (device == nullptr)
                return {};
            return { names[0], device->getCurrentSampleRate(), device->getCurrentBufferSizeSamples() };
        }
    return {};
}

inline juce::Button* findCard (juce::Component& chooser, const juce::String& label)
{
    for (auto* child : chooser.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            if (button->getButtonText() == label)
                return button;
    return nullptr;
}

inline void writeSettingsText (const juce::String& text)
{
    auto f = vxm::settings::file();
    f.getParentDirectory().createDirectory();
    f.replaceWithText (text);
}

// The real application object, started in this process as the framework
// would start it, with its quit request counted instead of ending the tests'
// message loop.
class RunningApp
{
public:
    // A settings text, when given, is stored before the application starts.
    explicit RunningApp (const juce::String& settingsText = {})
        : RunningApp ([&settingsText]
          {
              if (settingsText.isNotEmpty())
                  writeSettingsText (settingsText);
          })
    {
    }

    // Lays out the temporary home before the application starts.
    explicit RunningApp (const std::function<void()>& prepareHome)
    {
        if (prepareHome)
            prepareHome();
        app = std::make_unique<VexmoorApplication>();
        app->initialise ({});
        window()->quitApplication = [this] { ++quitRequests; };
    }

    ~RunningApp() { shutdown(); }

    void shutdown()
    {
        if (app != nullptr)
        {
            app->shutdown();
            app.reset();
        }
    }

    MainWindow* window() const { return app->getMainWindow(); }

    // Clicks a card of the chooser; the audio start it posts has not run yet.
    void choose (const juce::String& label)
    {
        auto* chooser = window()->getWelcomeScreen();
        ASSERT_NE (chooser, nullptr);
        auto* card = findCard (*chooser, label);
        ASSERT_NE (card, nullptr);
        ASSERT_TRUE (card->onClick != nullptr);
        card->onClick();
    }

    juce::Image snapshot() const
    {
        return window()->createComponentSnapshot (window()->getLocalBounds(), true, 1.0f);
    }

    TempHome home;
    std::unique_ptr<VexmoorApplication> app;
    int quitRequests = 0;
};
} // namespace vxm::test
