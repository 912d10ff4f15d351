#include "app/StartupTestSupport.h"
#include "look/ThemePalette.h"
#include "panels/compact/CompactPlayerComponent.h"

// Xlib's macros stay out of every header above.
#include "app/XClient.h"

#include <X11/keysym.h>

// The real window switched to the compact player and back with the real
// keyboard, while the window manager places every native window it is given.

using namespace vxm::test;

namespace
{
// The chord goes wherever the keyboard focus is; nothing is clicked first.
void pressCompactChord (XClient& x)
{
    x.setKey (XK_Control_L, true);
    x.setKey (XK_Shift_L, true);
    x.pressKey (XK_c);
    x.setKey (XK_Shift_L, false);
    x.setKey (XK_Control_L, false);
}

Window nativeWindow (MainWindow& window)
{
    auto* peer = window.getPeer();
    return peer != nullptr ? (Window) peer->getNativeHandle() : 0;
}

// The window with its frame and some of the screen around it.
void shootAround (XClient& x, MainWindow& window, const juce::String& name)
{
    const auto screen = x.capture (x.rootWindow());
    if (! screen.isValid())
        return;
    const auto area = window.getScreenBounds().expanded (40).getIntersection (screen.getBounds());
    writePng (screen.getClippedImage (area),
              juce::File (VEXMOOR_APP_PATH).getParentDirectory().getChildFile ("tests/compact-images"), name);
}
} // namespace

TEST (CompactRoundTripOnScreen, RoundTripsKeepTheFullBoundsTheKeyboardAndATitle)
{
    XClient x;
    if (! x.canClick())
        VXM_SKIP_OR_FAIL_IN_CI ("no X display with the XTest extension");

    RunningApp running;
    auto& window = *running.window();
    running.choose ("FULL CONTROL");
    auto* main = window.getMainComponent();
    ASSERT_NE (main, nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return window.getWelcomeScreen() == nullptr; }, 3000));
    pumpMessages (300);
    // Read once the window manager has framed and placed the window.
    const auto full = window.getBounds();
    const auto onScreen = x.screenPosition (nativeWindow (window));
    EXPECT_EQ (onScreen, full.getPosition());

    // Switches with the chord; where the keys went nowhere, the switch is
    // made directly so the bounds are still followed.
    auto switchTo = [&] (bool compact, const juce::String& when)
    {
        pressCompactChord (x);
        const bool byKeyboard = pumpMessagesUntil ([&] { return main->isCompactMode() == compact; }, 2000);
        EXPECT_TRUE (byKeyboard) << "Ctrl+Shift+C did nothing " << when;
        if (! byKeyboard)
            main->setCompactMode (compact);
        // Time for the window manager to map and place the new native window.
        pumpMessages (700);
    };

    for (int trip = 1; trip <= 5; ++trip)
    {
        const juce::String when ("on trip " + juce::String (trip));
        const bool cream = trip == 5;
        if (cream)
            HalvaneLookAndFeel::setTheme (UiTheme::creamWhite);

        switchTo (true, when + " into the compact player");
        EXPECT_TRUE (window.isAlwaysOnTop());
        EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (full.getX(), full.getY(), 470, 278)) << when;
        EXPECT_EQ (x.screenPosition (nativeWindow (window)), full.getPosition()) << when;
        EXPECT_EQ (window.getName(), "") << "no title inside the program";
        EXPECT_EQ (x.textProperty (nativeWindow (window), "_NET_WM_VISIBLE_NAME"), "Vexmoor") << when;
        // TOP off and on again makes two more native windows: each stays put,
        // titled, and the chord that follows still finds the keyboard.
        if (trip == 2)
            for (const bool on : { false, true })
            {
                main->getCompactPlayer()->alwaysOnTopButton.triggerClick();
                pumpMessages (700);
                EXPECT_EQ (window.isAlwaysOnTop(), on);
                EXPECT_EQ (x.screenPosition (nativeWindow (window)), full.getPosition()) << "TOP " << (int) on;
                EXPECT_EQ (x.textProperty (nativeWindow (window), "_NET_WM_VISIBLE_NAME"), "Vexmoor");
            }
        if (trip >= 4)
            shootAround (x, window, juce::String ("round-trip-compact-") + (cream ? "cream" : "dark"));

        switchTo (false, when + " back to full control");
        EXPECT_FALSE (window.isAlwaysOnTop());
        EXPECT_EQ (window.getBounds(), full) << when;
        EXPECT_EQ (x.screenPosition (nativeWindow (window)), full.getPosition()) << when;
        EXPECT_EQ (x.textProperty (nativeWindow (window), "_NET_WM_VISIBLE_NAME"), "Vexmoor") << when;
        if (trip >= 4)
            shootAround (x, window, juce::String ("round-trip-full-") + (cream ? "cream" : "dark"));
    }
}
