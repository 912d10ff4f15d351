/*
 * Shows message boxes through whichever DialogService is current, so callers need not know what
 * answers them. current() picks the installed service, or a shared AlertWindowDialogs when there
 * is none, and ScopedDialogService swaps the installed one for its own lifetime.
 */
#include "platform/DialogService.h"

namespace vxm::platform
{
namespace
{
// Not owned: an installed service must outlive its ScopedDialogService.
DialogService* installed = nullptr;

class AlertWindowDialogs final : public DialogService
{
public:
    void show (const Box& box, Callback callback) override
    {
        auto options = juce::MessageBoxOptions()
                           .withIconType (box.icon)
                           .withTitle (box.title)
                           .withMessage (box.message)
                           .withAssociatedComponent (box.associated);
        for (const auto& b : box.buttons)
            options = options.withButton (b);
        if (box.buttons.isEmpty())
            options = options.withButton ("OK");

        // The callback is copied into the lambda, since show has returned by the time the answer
        // comes.
        juce::AlertWindow::showAsync (options, [callback] (int result)
        {
            if (callback)
                callback (result);
        });
    }
};
} // namespace

int DialogService::resultForButton (int index, int numButtons) noexcept
{
    // Three buttons give 1, 2, 0 and two give 1, 0. An index out of range gives 0, the same as a
    // dismissed box.
    if (numButtons <= 1 || index < 0 || index >= numButtons - 1)
        return 0;
    return index + 1;
}

DialogService::Box DialogService::okCancel (juce::MessageBoxIconType icon, const juce::String& title,
                                            const juce::String& text, const juce::String& ok,
                                            const juce::String& cancel)
{
    Box box;
    box.icon = icon;
    box.title = title;
    box.message = text;
    box.buttons = { ok, cancel };
    return box;
}

DialogService::Box DialogService::message (juce::MessageBoxIconType icon, const juce::String& title,
                                           const juce::String& text, const juce::String& button)
{
    Box box;
    box.icon = icon;
    box.title = title;
    box.message = text;
    box.buttons = { button };
    return box;
}

DialogService& DialogService::current()
{
    if (installed != nullptr)
        return *installed;
    static AlertWindowDialogs alerts;
    return alerts;
}

ScopedDialogService::ScopedDialogService (DialogService& service)
    : previous (installed)
{
    installed = &service;
}

ScopedDialogService::~ScopedDialogService()
{
    // Putting the previous pointer back lets scopes nest, provided they end in reverse order.
    installed = previous;
}
} // namespace vxm::platform
