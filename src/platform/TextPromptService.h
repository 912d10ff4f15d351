#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vxm::platform
{
// Asks for one line of text in a small modal box that never blocks the
// message thread. The program shows a JUCE alert window with a text field;
// tests put a fake in its place with ScopedTextPromptService and answer it.
class TextPromptService
{
public:
    struct Prompt
    {
        juce::String title, message;
        juce::String initialText;
        juce::String fieldName = "name";
        juce::String okButton = "OK", cancelButton = "Cancel";
        // How the look-and-feel draws the buttons; empty and transparent: its own way.
        juce::String buttonComponentId;
        juce::Colour buttonTextColour = juce::Colours::transparentBlack;
    };

    // accepted is true for the OK button (or Return) with the field's text.
    using Callback = std::function<void (bool accepted, const juce::String& text)>;

    virtual ~TextPromptService() = default;

    // Shows the box and returns at once.
    virtual void prompt (const Prompt&, Callback) = 0;

    // The service in use: the one a test installed, else JUCE's alert window.
    static TextPromptService& current();
};

// Installs a service for the scope, for tests.
class ScopedTextPromptService
{
public:
    explicit ScopedTextPromptService (TextPromptService&);
    ~ScopedTextPromptService();

    ScopedTextPromptService (const ScopedTextPromptService&) = delete;
    ScopedTextPromptService& operator= (const ScopedTextPromptService&) = delete;

private:
    TextPromptService* previous;
};
} // namespace vxm::platform
