#include "app/MainWindow.h"

#include "app/AudioStartup.h"
#include "persistence/SettingsFile.h"
#include "platform/WindowTitle.h"

juce::Point<int> MainWindow::initialSize (const juce::Array<juce::Displays::Display>& displays)
{
    for (const auto& display : displays)
        if (display.isMain)
        {
            const auto work = display.userArea;
            const int w = (int) ((float) work.getWidth() * 0.9f);
            const int h = (int) ((float) work.getHeight() * 0.9f);
            return { juce::jmin (w, 1440), juce::jmin (h, 800) };
        }
    return { 1280, 720 };
}

int MainWindow::compactHeight (const MainComponent::CompactLayout& layout) noexcept
{
    if (! layout.hasPlayer)
        return compactMinHeight;
    return compactMinHeight + (layout.crossoverPadsShown ? 117 : 0) + (layout.playlistShown ? 240 : 0);
}

MainWindow::MainWindow (const juce::String& name)
    : juce::DocumentWindow (name, juce::Colour (0xff000000), juce::DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar (true);
    setResizable (true, false);
    savedTitle = name;

    const auto size = initialSize (juce::Desktop::getInstance().getDisplays().displays);
    const int w = size.x, h = size.y;
    // The full window can never be made smaller than it starts.
    setResizeLimits (w, h, maxWidth, maxHeight);
    fullMinimumSize = size;

    mainComponent = std::make_unique<MainComponent>();
    mainComponent->onCompactModeChanged = [this] (bool compact) { compactModeChanged (compact); };
    mainComponent->onQuitRequested = [this] { requestQuit(); };
    mainComponent->setSize (w, h);
    mainComponent->resized();

    centreWithSize (w, h);

    welcomeHost = std::make_unique<juce::Component>();
    welcomeHost->setSize (w, h);
    setContentNonOwned (welcomeHost.get(), false);

    // Linux has no call that raises a whole process: bringing the window to
    // the front with the keyboard focus is what the performer needs.
    setVisible (true);
    toFront (true);

    welcomeScreen = std::make_unique<WelcomeScreen>();
    welcomeScreen->setSize (w, h);
    welcomeScreen->onChoice = [this] (bool compact) { modeChosen (compact); };
    welcomeHost->addAndMakeVisible (*welcomeScreen);
    welcomeScreen->setBounds (0, 0, w, h);

    juce::Desktop::getInstance().getAnimator().fadeIn (welcomeScreen.get(), welcomeFadeInMs);
}

void MainWindow::userTriedToCloseWindow()
{
    requestQuit();
}

void MainWindow::closeButtonPressed()
{
    requestQuit();
}

bool MainWindow::keyPressed (const juce::KeyPress& key)
{
    const auto held = key.getModifiers().getRawFlags() & juce::ModifierKeys::allKeyboardModifiers;
    if (held == juce::ModifierKeys::commandModifier && MainComponent::normaliseKeyCode (key.getKeyCode()) == 'q')
    {
        requestQuit();
        return true;
    }
    return juce::DocumentWindow::keyPressed (key);
}

void MainWindow::focusGained (FocusChangeType)
{
    if (mainComponent != nullptr && mainComponent->isShowing())
        mainComponent->grabKeyboardFocus();
}

void MainWindow::moved()
{
    juce::DocumentWindow::moved();

    // The window manager places a new native window off by its frame, as the
    // window cannot allow for a frame it does not know yet; once it knows it,
    // the window goes back where it was. Until then a move would land off by
    // the frame again.
    auto* peer = getPeer();
    if (! heldTopLeft.has_value() || peer == nullptr || ! peer->getFrameSizeIfPresent())
        return;
    if (getPosition() != *heldTopLeft)
        setTopLeftPosition (*heldTopLeft);
}

void MainWindow::holdPlacement()
{
    heldTopLeft = getPosition();
    const int number = ++placement;
    juce::Component::SafePointer<MainWindow> safe (this);
    juce::Timer::callAfterDelay (placementHoldMs, [safe, number]
    {
        if (safe != nullptr && safe->placement == number)
            safe->heldTopLeft.reset();
    });
}

void MainWindow::setName (const juce::String& name)
{
    juce::DocumentWindow::setName (name);
    vxm::platform::showWindowTitle (*this, savedTitle);
}

void MainWindow::addToDesktop (int windowStyleFlags, void* nativeWindowToAttachTo)
{
    // Switching always-on-top (entering or leaving compact mode, the compact
    // player's TOP) comes here with a new native window on Linux.
    juce::DocumentWindow::addToDesktop (windowStyleFlags, nativeWindowToAttachTo);
    vxm::platform::showWindowTitle (*this, savedTitle);
    holdPlacement();
}

void MainWindow::requestQuit()
{
    auto quit = [safe = juce::Component::SafePointer<MainWindow> (this)]
    {
        if (safe != nullptr && safe->quitApplication)
            safe->quitApplication();
    };

    // Before the mode choice there is no session to save.
    if (welcomeScreen != nullptr || mainComponent == nullptr)
    {
        quit();
        return;
    }

    // One prompt at a time; the main component quits at once while it has
    // no way to save a session.
    mainComponent->promptSaveSessionThenQuit (quit);
}

void MainWindow::modeChosen (bool compact)
{
    // A second card press before the first was handled changes nothing.
    if (welcomeHost == nullptr)
        return;

    if (compact)
    {
        setResizeLimits (compactWidth, compactMinHeight, maxWidth, maxHeight);
        setBounds (getX(), getY(), compactWidth, compactMinHeight);
        mainComponent->setBounds (mainComponent->getX(), mainComponent->getY(), compactWidth, compactMinHeight);
    }

    setContentNonOwned (mainComponent.get(), false);
    welcomeHost.reset();

    // Opened after the click has been handled, so the chooser goes at once.
    juce::Component::SafePointer<MainWindow> safe (this);
    juce::MessageManager::callAsync ([safe, compact]
    {
        if (safe == nullptr || safe->mainComponent == nullptr)
            return;
        const auto settings = vxm::settings::read();
        startEngineAudio (safe->mainComponent->getEngine(), settings.get());
        if (compact)
            safe->mainComponent->setCompactMode (true);
    });

    welcomeScreen->setVisible (false);

    juce::Timer::callAfterDelay (welcomeDeleteDelayMs, [safe]
    {
        if (safe == nullptr)
            return;
        safe->welcomeScreen.reset();
        if (safe->mainComponent != nullptr && safe->mainComponent->isShowing())
            safe->mainComponent->grabKeyboardFocus();
    });
}

void MainWindow::compactModeChanged (bool compact)
{
    // Always-on-top comes after the bounds: on Linux it makes a new native
    // window, which is then made at its final size (a window resized at once
    // after it was made is framed at the old size, and that size comes back).
    // The new window comes to the front with the keyboard focus.
    if (compact)
    {
        if (getWidth() > compactWidth || getHeight() > compactMinHeight)
            savedFullBounds = getBounds();
        else if (savedFullBounds.getWidth() <= 0 || savedFullBounds.getHeight() <= 0)
            savedFullBounds = { getX(), getY(), fullMinimumSize.x, fullMinimumSize.y };

        setResizeLimits (compactWidth, compactMinHeight, maxWidth, maxHeight);
        setBounds (getX(), getY(), compactWidth, compactHeight (mainComponent->getCompactLayout()));
        setAlwaysOnTop (true);
        setName ({});
    }
    else
    {
        setResizeLimits (fullMinimumSize.x, fullMinimumSize.y, maxWidth, maxHeight);
        if (savedFullBounds.getWidth() > 0 && savedFullBounds.getHeight() > 0)
            setBounds (savedFullBounds);
        setAlwaysOnTop (false);
        setName (savedTitle);
    }
    toFront (true);
}
