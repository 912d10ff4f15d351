#include "main/MainComponent.h"

namespace
{
// Modifier keys a shortcut is judged by (mouse buttons are not part of it).
int keyFlags (const juce::ModifierKeys& mods) noexcept
{
    return mods.getRawFlags() & juce::ModifierKeys::allKeyboardModifiers;
}
} // namespace

int MainComponent::normaliseKeyCode (int code) noexcept
{
    return code >= 'A' && code <= 'Z' ? code - 'A' + 'a' : code;
}

bool MainComponent::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const int code = key.getKeyCode();
    const int held = keyFlags (key.getModifiers());
    const bool lowerC = code == 'c'
                     || (code >= 0 && code <= 255 && juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) code) == 'c');

    // The system quit command comes before everything, as a menu-bar shortcut would.
    if (held == juce::ModifierKeys::commandModifier && normaliseKeyCode (code) == 'q' && onQuitRequested)
    {
        onQuitRequested();
        return true;
    }

    auto& keys = midiMapper;
    if (keys.keyLearnArmed)
    {
        // Armed without a parameter: nothing to assign, so learning ends and
        // the key does what it would have done.
        if (keys.keyLearnTarget.isEmpty())
        {
            keys.keyLearnArmed = false;
        }
        else
        {
            // Every key, Escape included, becomes the assignment.
            keys.completeKeyLearn (code);
            return true;
        }
    }

    if (held == (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::commandModifier) && lowerC)
    {
        setCompactMode (! compactMode);
        return true;
    }

    // Assigned keys drive their parameters through the mapper's polling; here
    // they are only kept from the rest of the application.
    return keys.keyMappings.count (normaliseKeyCode (code)) > 0;
}
