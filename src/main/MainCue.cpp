#include "main/MainComponent.h"

#include "platform/DialogService.h"

// The cue-mode combo, the cue device picker and the CUE DEV caption.

namespace
{
constexpr int longestWholeName = 14;
constexpr int shortenedLength = 12;
} // namespace

juce::String MainComponent::cueDeviceCaption (const juce::String& deviceName)
{
    if (deviceName.length() <= longestWholeName)
        return deviceName;
    return deviceName.substring (0, shortenedLength) + "..";
}

void MainComponent::cueModeChanged()
{
    const int id = cueModeCombo.getSelectedId();
    if (id < 1 || id > 3)
        return;
    // Changing the mode never closes a device opened earlier.
    if (engine.setCueMode (id - 1))
        showCueDevicePicker();
}

void MainComponent::showCueDevicePicker()
{
    using Dialogs = vxm::platform::DialogService;
    const auto names = engine.getCueDeviceNames();
    if (names.isEmpty())
    {
        Dialogs::current().show (Dialogs::message (juce::MessageBoxIconType::InfoIcon, "No Devices",
                                                   "No additional audio output devices found."),
                                 {});
        return;
    }

    juce::PopupMenu menu;
    for (int i = 0; i < names.size(); ++i)
        menu.addItem (i + 1, names[i]);

    // CUE DEV has no place in the header: the menu then opens at the pointer.
    auto options = juce::PopupMenu::Options();
    if (cueDeviceButton.isShowing() && ! cueDeviceButton.getBounds().isEmpty())
        options = options.withTargetComponent (&cueDeviceButton);
    else
        options = options.withMousePosition();

    juce::Component::SafePointer<MainComponent> safe (this);
    menu.showMenuAsync (options, [safe, names] (int id)
    {
        if (safe != nullptr)
            safe->cueDeviceChosen (id, names);
    });
}

void MainComponent::cueDeviceChosen (int id, const juce::StringArray& names)
{
    if (id < 1 || id > names.size())
        return;

    // The cue opens at the engine's rate; its resampler bridges any other.
    const auto& name = names[id - 1];
    const auto error = engine.openCueDevice (name);
    if (error.isNotEmpty())
    {
        using Dialogs = vxm::platform::DialogService;
        Dialogs::current().show (Dialogs::message (juce::MessageBoxIconType::WarningIcon, "Device Error",
                                                   "Could not open: " + name),
                                 {});
        return;
    }

    const auto caption = cueDeviceCaption (name);
    if (cueDeviceButton.getButtonText() != caption)
    {
        cueDeviceButton.setButtonText (caption);
        cueDeviceButton.repaint();
    }
}
