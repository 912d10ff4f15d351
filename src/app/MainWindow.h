#pragma once

#include "app/WelcomeScreen.h"
#include "main/MainComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

// The one window: shows the mode chooser first, then the main component in
// the full layout or as the compact player.
class MainWindow : public juce::DocumentWindow
{
public:
    explicit MainWindow (const juce::String& name);

    void userTriedToCloseWindow() override;
    void closeButtonPressed() override;
    // Ctrl+Q wherever the main component does not take it first (the mode chooser).
    bool keyPressed (const juce::KeyPress&) override;
    // The focus a new native window gets goes on to the main component, whose
    // keys (Ctrl+Shift+C among them) would otherwise go nowhere.
    void focusGained (FocusChangeType) override;
    // Puts a new native window back where it was made once the window
    // manager has placed it off by its frame.
    void moved() override;

    // The window manager's title follows the name, and comes back on every
    // new native window, whose position is then held.
    void setName (const juce::String&) override;
    using juce::DocumentWindow::addToDesktop;
    void addToDesktop (int windowStyleFlags, void* nativeWindowToAttachTo = nullptr) override;

    // Every quit request comes here. While the chooser still exists the
    // application quits at once.
    void requestQuit();

    // Ends the application's message loop; tests replace it.
    std::function<void()> quitApplication = [] { juce::JUCEApplicationBase::quit(); };

    static constexpr int compactWidth = 470;
    static constexpr int compactMinHeight = 278;
    static constexpr int maxWidth = 3840;
    static constexpr int maxHeight = 2160;
    static constexpr int welcomeFadeInMs = 800;
    static constexpr int welcomeDeleteDelayMs = 650;
    static constexpr int placementHoldMs = 1500;

    // 90 % of the main display's work area, at most 1440 x 800; 1280 x 720
    // when no display is marked main.
    static juce::Point<int> initialSize (const juce::Array<juce::Displays::Display>& displays);

    // The compact window's height for the compact player's shown sections.
    static int compactHeight (const MainComponent::CompactLayout&) noexcept;

    MainComponent* getMainComponent() const noexcept { return mainComponent.get(); }
    WelcomeScreen* getWelcomeScreen() const noexcept { return welcomeScreen.get(); }
    juce::Point<int> getFullMinimumSize() const noexcept { return fullMinimumSize; }
    juce::Rectangle<int> getSavedFullBounds() const noexcept { return savedFullBounds; }

private:
    void modeChosen (bool compact);
    void compactModeChanged (bool compact);
    void holdPlacement();

    std::unique_ptr<MainComponent> mainComponent;
    std::unique_ptr<WelcomeScreen> welcomeScreen;
    std::unique_ptr<juce::Component> welcomeHost;
    juce::Point<int> fullMinimumSize { 1280, 720 };
    juce::Rectangle<int> savedFullBounds;
    juce::String savedTitle;
    // Where a new native window belongs, held for a while after it is made
    // until the window manager has framed and placed it; the placement number
    // keeps an old hold's end from ending a newer one.
    std::optional<juce::Point<int>> heldTopLeft;
    int placement = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
