#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vxm::platform
{
// Asynchronous message boxes; the message thread never waits for an answer.
// The program shows JUCE's alert windows; tests put a fake in its place with
// ScopedDialogService and answer by button.
class DialogService
{
public:
    struct Box
    {
        juce::MessageBoxIconType icon = juce::MessageBoxIconType::NoIcon;
        juce::String title, message;
        juce::StringArray buttons;                // one to three, left to right
        juce::Component* associated = nullptr;    // none: the desktop
    };

    // Receives the answer as JUCE numbers it: the first of two or three
    // buttons gives 1, the second of three 2, the last button 0; a box with
    // one button and a dismissed box give 0.
    using Callback = std::function<void (int result)>;

    virtual ~DialogService() = default;

    // Shows the box and returns at once.
    virtual void show (const Box&, Callback) = 0;

    // The answer that pressing button index (0-based) of a box gives.
    static int resultForButton (int index, int numButtons) noexcept;

    // The usual boxes.
    static Box okCancel (juce::MessageBoxIconType, const juce::String& title, const juce::String& message,
                         const juce::String& ok, const juce::String& cancel);
    static Box message (juce::MessageBoxIconType, const juce::String& title, const juce::String& message,
                        const juce::String& button = "OK");

    // The service in use: the one a test installed, else JUCE's alert windows.
    static DialogService& current();
};

// Installs a service for the scope, for tests.
class ScopedDialogService
{
public:
    explicit ScopedDialogService (DialogService&);
    ~ScopedDialogService();

    ScopedDialogService (const ScopedDialogService&) = delete;
    ScopedDialogService& operator= (const ScopedDialogService&) = delete;

private:
    DialogService* previous;
};
} // namespace vxm::platform
