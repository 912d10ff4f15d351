#pragma once

#include "engine/AudioEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Owner of the engine and, later, of every panel.
class MainComponent : public juce::Component
{
public:
    MainComponent();
    ~MainComponent() override;

    void paint (juce::Graphics&) override;

    // Filled by the window: switches between full control and the compact player.
    std::function<void (bool)> onCompactModeChanged;
    void setCompactMode (bool compact);

    AudioEngine& getEngine() noexcept { return engine; }

private:
    AudioEngine engine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
