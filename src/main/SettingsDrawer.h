#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Paints the drawer's own header buttons (AUTO-HIDE and the close cross).
class DrawerButtonLAF : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

    // Caption ink for a button that is off: the theme's text, or a light ink
    // where the theme's text is dark (the drawer stays dark in every theme).
    static juce::Colour offTextColour();
};

// A panel that slides in from the right edge of its parent, animated by its
// own 33 ms timer. Its left edge can be dragged to widen it; with AUTO-HIDE on
// it closes itself after 30 s without a touch. It hosts a content component
// that it does not own.
class SettingsDrawer : public juce::Component, private juce::Timer
{
public:
    static constexpr int timerPeriodMs = 33;
    static constexpr float easing = 0.28f;
    static constexpr float snapDistance = 0.004f;
    static constexpr juce::uint32 autoHideMs = 30000;
    static constexpr int minimumWidth = 300;
    static constexpr int parentMargin = 50;
    static constexpr int edgeGrabWidth = 10;
    static constexpr int headerHeight = 40;

    SettingsDrawer();
    ~SettingsDrawer() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void parentSizeChanged() override;

    void setContent (juce::Component* newContent, int height);
    void setTitle (const juce::String&);
    void setDrawerWidth (int);
    void setFitHeightToContent (bool);
    void setShowAutoHide (bool);
    void setShowHeader (bool);
    // The minimum height given to the content.
    void setContentHeight (int);

    void openDrawer();
    void closeDrawer();
    bool isOpen() const noexcept { return open; }

    // One animation step, as the timer takes it (tests call it directly).
    void tick();
    bool isAnimating() const { return isTimerRunning(); }

    // Milliseconds on the process-wide counter; tests put their own clock in.
    using Clock = std::function<juce::uint32()>;
    void setClock (Clock);

    // Called once when a close animation has finished.
    std::function<void()> onClose;

    int drawerWidth = minimumWidth;
    bool edgeDragging = false;
    int widthAtDragStart = minimumWidth;
    bool fitHeightToContent = false;
    DrawerButtonLAF buttonLookAndFeel;
    juce::Label titleLabel;
    juce::TextButton autoHideButton { "AUTO-HIDE" };
    juce::TextButton closeButton { juce::String (juce::CharPointer_UTF8 ("\xc3\x97")) };
    juce::Viewport viewport;
    juce::Component* content = nullptr;
    int contentHeight = 700;
    float openFraction = 0.0f;
    bool open = false;
    juce::uint32 openedAtMs = 0;
    bool showAutoHide = true;
    bool showHeader = true;
    juce::uint32 lastInteractionMs = 0;

private:
    void timerCallback() override;
    juce::uint32 now() const;
    void applyPositionRule();
    void startAnimating();
    // The x of an event in the drawer's own coordinates, wherever it landed.
    float drawerX (const juce::MouseEvent&) const;
    // Gives the component that shows the resize cursor its own cursor back.
    void restoreCursor();

    Clock clock;
    float dragStartX = 0.0f;   // screen x of the press that began an edge drag
    juce::Component::SafePointer<juce::Component> contentGuard;
    juce::Component::SafePointer<juce::Component> cursorTarget;
    juce::MouseCursor savedCursor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsDrawer)
};
