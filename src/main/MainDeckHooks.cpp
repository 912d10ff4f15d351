#include "main/MainComponent.h"

#include "platform/DialogService.h"

#include <cmath>

// The deck panels' microphone, volume and selection hooks, and the engine's
// microphone-refusal hook.

const juce::String MainComponent::microphoneAlertTitle ("Microphone access is off");
const juce::String MainComponent::microphoneAlertText (
    "Vexmoor can't use the mic or line input because microphone access is turned off.\n\n"
    "Check that your user may use the audio input device (on most systems, membership of the \"audio\" group) "
    "and that no other program holds it, then arm the input again.");

void MainComponent::wireDeckHooks()
{
    juce::Component::SafePointer<MainComponent> safe (this);
    for (int d = 0; d < 2; ++d)
    {
        auto& panel = d == 0 ? *deck1Panel : *deck2Panel;
        panel.isMicOn = [safe] { return safe != nullptr && safe->engine.inputs.micOn.load(); };
        panel.isMicMuted = [safe] { return safe != nullptr && safe->engine.inputs.micMute.load(); };
        panel.onMicToggle = [safe] (bool on)
        {
            if (safe != nullptr)
                safe->engine.setMicEnabled (on);
        };
        panel.onMicMute = [safe] (bool on)
        {
            // The music keeps playing.
            if (safe != nullptr)
                safe->engine.inputs.micMute.store (on);
        };
        panel.onSelected = [safe, d]
        {
            if (safe != nullptr)
                safe->selectDeck (d);
        };
    }

    // Deck 1's level also sets the radio stream's; deck 2's is its own business.
    deck1Panel->onVolumeChanged = [safe] (float v)
    {
        if (safe == nullptr)
            return;
        // NaN reads as silence rather than reaching the audio thread.
        safe->engine.radioVolume.store (std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f);
    };

    engine.onInputDeviceEvent = [safe]
    {
        // The refusal may come from another thread; the box is shown on the message thread.
        juce::MessageManager::callAsync ([safe]
        {
            if (safe != nullptr)
                safe->showMicrophoneAlert();
        });
    };
}

void MainComponent::selectDeck (int deck)
{
    activeDeck = juce::jlimit (0, 1, deck);
    deck1Panel->selected = activeDeck == 0;
    deck2Panel->selected = activeDeck == 1;
    deck1Panel->repaint();
    deck2Panel->repaint();
}

void MainComponent::showMicrophoneAlert()
{
    using Dialogs = vxm::platform::DialogService;
    Dialogs::current().show (Dialogs::message (juce::MessageBoxIconType::WarningIcon, microphoneAlertTitle,
                                               microphoneAlertText),
                             {});
}
