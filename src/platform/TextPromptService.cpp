/*
 * Asks for a line of text in a JUCE alert window without blocking, and lets a scoped object put
 * another service in its place. current() gives the service in `installed`, or else a shared alert
 * service created on first use. Scopes restore the pointer they found, so nested ones must end in
 * reverse order.
 */
#include "platform/TextPromptService.h"

namespace vxm::platform
{
namespace
{
// Not owned: an installed service must outlive its scope.
TextPromptService* installed = nullptr;

class AlertWindowPrompts final : public TextPromptService
{
public:
    void prompt (const Prompt& p, Callback callback) override
    {
        auto* box = new juce::AlertWindow (p.title, p.message, juce::MessageBoxIconType::NoIcon, nullptr);
        box->addTextEditor (p.fieldName, p.initialText, {}, false);
        // The button's number becomes the modal result; any result but 1 is reported as not
        // accepted.
        box->addButton (p.okButton, 1, juce::KeyPress (juce::KeyPress::returnKey));
        box->addButton (p.cancelButton, 0, juce::KeyPress (juce::KeyPress::escapeKey));
        for (auto* c : box->getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (c))
            {
                if (p.buttonComponentId.isNotEmpty())
                    b->setComponentID (p.buttonComponentId);
                if (! p.buttonTextColour.isTransparent())
                {
                    b->setColour (juce::TextButton::textColourOffId, p.buttonTextColour);
                    b->setColour (juce::TextButton::textColourOnId, p.buttonTextColour);
                }
            }

        // The box is deleted after its callback has run, so the text is still there.
        juce::Component::SafePointer<juce::AlertWindow> safe (box);
        // Copied, because p may be gone by the time the box closes.
        const auto field = p.fieldName;
        box->enterModalState (true, juce::ModalCallbackFunction::create ([safe, field, callback] (int result)
        {
            const auto text = safe != nullptr ? safe->getTextEditorContents (field) : juce::String();
            if (callback)
                callback (result == 1, text);
        }), true);
    }
};
} // namespace

TextPromptService& TextPromptService::current()
{
    if (installed != nullptr)
        return *installed;
    static AlertWindowPrompts alerts;
    return alerts;
}

ScopedTextPromptService::ScopedTextPromptService (TextPromptService& service)
    : previous (installed)
{
    installed = &service;
}

ScopedTextPromptService::~ScopedTextPromptService()
{
    installed = previous;
}
} // namespace vxm::platform
