/*
 * Builds two slide-out drawers on first use, one for the master section and one shared by MIC and
 * LINE, and opens, switches and closes them. A mouse listener registered on the whole desktop
 * closes an open drawer when a press lands outside it and stamps the time. The two opening methods
 * compare that stamp with the clock first, so that the click which closed a drawer doesn't reopen
 * it. The listener list and its file-wide count change together in the add and remove methods.
 * Button lights follow the drawer's state and are set without notification, so they trigger no
 * further open or close.
 */
#include "main/MainComponent.h"
#include "panels/mixer/ExtInputPanel.h"

#include <algorithm>

namespace
{
// Our main components' global mouse listeners on the desktop (message thread).
int globalListenerCount = 0;

constexpr int masterDrawerWidth = 502;
constexpr int masterContentHeight = 600;
} // namespace

juce::uint32 MainComponent::nowMs() const
{
    return msClock ? msClock() : juce::Time::getMillisecondCounter();
}

// The count spans every MainComponent alive, as it belongs to the file and not to an instance.
int MainComponent::liveGlobalMouseListeners() noexcept
{
    return globalListenerCount;
}

void MainComponent::addGlobalMouseListener (juce::MouseListener& listener)
{
    // A second add of the same listener is ignored, so one remove always undoes it and the count
    // matches the list.
    if (std::find (globalMouseListeners.begin(), globalMouseListeners.end(), &listener) != globalMouseListeners.end())
        return;
    juce::Desktop::getInstance().addGlobalMouseListener (&listener);
    globalMouseListeners.push_back (&listener);
    ++globalListenerCount;
}

void MainComponent::removeGlobalMouseListener (juce::MouseListener& listener)
{
    const auto it = std::find (globalMouseListeners.begin(), globalMouseListeners.end(), &listener);
    if (it == globalMouseListeners.end())
        return;
    juce::Desktop::getInstance().removeGlobalMouseListener (&listener);
    globalMouseListeners.erase (it);
    --globalListenerCount;
}

// The list is cleared only after the loop; calling removeGlobalMouseListener here would erase
// entries from the vector being walked.
void MainComponent::removeGlobalMouseListeners()
{
    for (auto* listener : globalMouseListeners)
    {
        juce::Desktop::getInstance().removeGlobalMouseListener (listener);
        --globalListenerCount;
    }
    globalMouseListeners.clear();
}

void MainComponent::ensureDismissListener()
{
    if (drawerDismissListener != nullptr)
        return;
    drawerDismissListener = std::make_unique<DrawerDismissListener> (*this);
    addGlobalMouseListener (*drawerDismissListener);
}

SettingsDrawer& MainComponent::makeDrawer (std::unique_ptr<SettingsDrawer>& drawer, juce::Component& content,
                                           int height)
{
    drawer = std::make_unique<SettingsDrawer>();
    // The drawer gets the same clock as this class, because pressedAt subtracts the drawer's
    // openedAtMs from nowMs().
    drawer->setClock ([this] { return nowMs(); });
    drawer->setContent (&content, height);
    return *drawer;
}

void MainComponent::toggleMasterDrawer()
{
    ensureDismissListener();

    const auto now = nowMs();
    // The click that has just dismissed a drawer does not open one again.
    if (now - lastDrawerDismissMs < drawerGuardMs)
    {
        // The guard swallows one click only. A drawer dismissed at 1000 ms and a click at 1100
        // differ by 100; if that is under drawerGuardMs the click is dropped, and clearing the
        // stamp lets the next one through.
        lastDrawerDismissMs = 0;
        return;
    }

    if (masterDrawer == nullptr)
    {
        masterDrawerContent = makeMasterDrawerContent ? makeMasterDrawerContent() : nullptr;
        // With no factory set, or one that returns null, a blank component stands in, so the
        // dereference below is valid.
        if (masterDrawerContent == nullptr)
            masterDrawerContent = std::make_unique<juce::Component>();

        // Null when the content is of another type; the gain update below then skips it.
        limiterPanelView = dynamic_cast<MasterLimiterPanel*> (masterDrawerContent.get());

        auto& drawer = makeDrawer (masterDrawer, *masterDrawerContent, masterContentHeight);
        drawer.setTitle ("MASTER / LIMITER");
        drawer.setDrawerWidth (masterDrawerWidth);
        drawer.setFitHeightToContent (true);
        drawer.setShowAutoHide (false);
        drawer.setShowHeader (false);
        drawer.onClose = [this] { masterButton.setToggleState (false, juce::dontSendNotification); };
        addAndMakeVisible (drawer);
        markButtonsRecursively (drawer);
    }

    // MIDI or a session may have moved the master gain meanwhile.
    if (limiterPanelView != nullptr)
        limiterPanelView->masterSlider.setValue (engine.masterVolume.load(), juce::dontSendNotification);

    if (masterDrawer->isOpen())
        masterDrawer->closeDrawer();
    else
        masterDrawer->openDrawer();
}

void MainComponent::openSettingsDrawer (int mode, const juce::String& title, int height)
{
    ensureDismissListener();

    const auto now = nowMs();
    if (now - lastDrawerDismissMs < drawerGuardMs)
    {
        lastDrawerDismissMs = 0;
        return;
    }

    // 1 is MIC and 2 is LINE; 0 becomes 1 and 5 becomes 2.
    mode = juce::jlimit (1, 2, mode);

    if (extInputDrawer == nullptr)
    {
        extInputContent = makeExtInputDrawerContent ? makeExtInputDrawerContent() : nullptr;
        if (extInputContent == nullptr)
            extInputContent = std::make_unique<juce::Component>();

        auto& drawer = makeDrawer (extInputDrawer, *extInputContent, height);
        drawer.setShowHeader (false);
        drawer.onClose = [this] { showExtInputDrawerState(); };
        addAndMakeVisible (drawer);
        markButtonsRecursively (drawer);
    }

    // Asking for the mode already showing closes the drawer. Asking for the other one while it is
    // open falls through and swaps the content in place.
    if (extInputDrawer->isOpen() && extInputDrawerMode == mode)
    {
        // MIC and LINE go off when the slide-out ends.
        extInputDrawer->closeDrawer();
        extInButton.setToggleState (false, juce::dontSendNotification);
        return;
    }

    extInputDrawerMode = mode;
    if (switchExtInputMode)
        switchExtInputMode (*extInputContent, mode);
    extInputContent->resized();
    extInputContent->repaint();
    extInputDrawer->setTitle (title);
    // The height is set on each opening because makeDrawer saw only the first one's: a drawer
    // built for MIC at 720 needs 820 for LINE.
    extInputDrawer->setContentHeight (height);
    extInputDrawer->resized();

    extInputDrawer->openDrawer();

    extInButton.setToggleState (true, juce::dontSendNotification);
    micButton.setToggleState (mode == 1, juce::dontSendNotification);
    lineButton.setToggleState (mode == 2, juce::dontSendNotification);
}

void MainComponent::wireExtInputDrawer()
{
    makeExtInputDrawerContent = [this] { return std::make_unique<ExtInputPanel> (engine); };
    switchExtInputMode = [] (juce::Component& content, int mode)
    {
        if (auto* panel = dynamic_cast<ExtInputPanel*> (&content))
        {
            // An interface plugged in since the last opening shows up.
            panel->refreshDeviceList();
            panel->setMode (mode);
        }
    };

    const auto open = [this] (int mode)
    {
        if (mode == 1)
            openSettingsDrawer (1, "MIC SETTINGS", 720);
        else
            openSettingsDrawer (2, "LINE SETTINGS", 820);
        // Also a press the guard dropped leaves the buttons as the drawer is.
        showExtInputDrawerState();
    };
    micButton.onClick = [open] { open (1); };
    lineButton.onClick = [open] { open (2); };
    // EXT IN has no mode of its own and asks for MIC, so it closes the drawer only if MIC is
    // showing.
    extInButton.onClick = [open] { open (1); };
    for (auto* deck : { deck1Panel.get(), deck2Panel.get() })
    {
        deck->onMicSettings = [open] { open (1); };
        deck->onLineSettings = [open] { open (2); };
    }
}

// Derives every light from the drawer itself, so at most one of MIC and LINE is lit, and none
// before the drawer exists.
void MainComponent::showExtInputDrawerState()
{
    const bool open = extInputDrawer != nullptr && extInputDrawer->isOpen();
    const bool mic = open && extInputDrawerMode == 1, line = open && extInputDrawerMode == 2;
    extInButton.setToggleState (open, juce::dontSendNotification);
    micButton.setToggleState (mic, juce::dontSendNotification);
    lineButton.setToggleState (line, juce::dontSendNotification);
    for (auto* deck : { deck1Panel.get(), deck2Panel.get() })
    {
        deck->micSettingsButton.setToggleState (mic, juce::dontSendNotification);
        deck->lineSettingsButton.setToggleState (line, juce::dontSendNotification);
    }
}

void MainComponent::DrawerDismissListener::mouseDown (const juce::MouseEvent& e)
{
    pressedAt (e.getScreenPosition());
}

void MainComponent::DrawerDismissListener::pressedAt (juce::Point<int> screenPosition)
{
    // While learning, clicks pick controls, also outside a drawer.
    if (owner.midiLearnActive || owner.keyAssignActive)
        return;

    const auto now = owner.nowMs();
    for (auto* drawer : { owner.extInputDrawer.get(), owner.masterDrawer.get() })
    {
        // A drawer the same click has just opened stays open.
        if (drawer == nullptr || ! drawer->isOpen() || now - drawer->openedAtMs < drawerGuardMs)
            continue;
        // Compared in screen coordinates, since the press may come from any component on the
        // desktop.
        if (! drawer->getScreenBounds().contains (screenPosition))
        {
            drawer->closeDrawer();
            // This stamp is what toggleMasterDrawer and openSettingsDrawer test when the same
            // click reaches their button.
            owner.lastDrawerDismissMs = now;
        }
    }
}
