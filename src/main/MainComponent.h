#pragma once

#include "engine/AudioEngine.h"
#include "look/HalvaneLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Owner of the engine and, later, of every panel.
class MainComponent : public juce::Component
{
public:
    MainComponent();
    ~MainComponent() override;

    void paint (juce::Graphics&) override;

    // Filled by the window: resizes it between full control and the compact player.
    std::function<void (bool)> onCompactModeChanged;
    void setCompactMode (bool compact);

    // What the compact window's height follows: whether a compact player
    // exists and which of its optional sections it shows.
    struct CompactLayout
    {
        bool hasPlayer = false;
        bool crossoverPadsShown = false;
        bool playlistShown = false;
    };
    CompactLayout getCompactLayout() const noexcept { return {}; }

    AudioEngine& getEngine() noexcept { return engine; }

private:
    // First member: every child painted during construction already finds it,
    // and it outlives them all.
    HalvaneLookAndFeel lookAndFeel;
    AudioEngine engine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
