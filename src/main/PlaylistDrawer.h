#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The playlist popped out: a panel that slides in from the right edge of its
// parent, eases in and out on its own 33 ms ticks, and is widened or narrowed
// by dragging its left edge. The content is not owned. Message thread only.
class PlaylistDrawer : public juce::Component, private juce::Timer
{
public:
    PlaylistDrawer();
    ~PlaylistDrawer() override;

    void setContent (juce::Component* content);
    juce::Component* getContent() const noexcept { return hosted; }

    void open();
    void close();
    bool isOpen() const noexcept { return openTarget; }
    float getSlideFraction() const noexcept { return slideFraction; }
    int getDrawerWidth() const noexcept { return drawerWidth; }

    // One animation step; the timer calls it, tests call it by hand.
    void tick();
    bool isAnimating() const { return isTimerRunning(); }

    // Told when an open (true) or a close (false) begins.
    std::function<void (bool)> onOpenChanged;
    // Told once the slide-out has ended and the drawer has hidden itself.
    std::function<void()> onClosed;
    // Told after the drawer has brought itself to the front, for controls that stay above it.
    std::function<void()> onRaised;

    static constexpr int tickMs = 33, edgeZone = 10, minimumWidth = 300, parentMargin = 50, initialWidth = 700;
    static constexpr float easing = 0.28f, snap = 0.004f;

    void paint (juce::Graphics&) override;
    void resized() override;
    void parentSizeChanged() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    void timerCallback() override { tick(); }
    void place();

    juce::Component* hosted = nullptr;
    int drawerWidth = initialWidth;
    float slideFraction = 0.0f;
    bool openTarget = false;
    bool edgeDragging = false;
    int dragStartWidth = initialWidth;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaylistDrawer)
};
