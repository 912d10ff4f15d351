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

    if (keyMap != nullptr && keyMap->keyLearnArmed)
    {
        // Armed without a parameter: nothing to assign, so learning ends and
        // the key does what it would have done.
        if (keyMap->keyLearnTarget.isEmpty())
        {
            keyMap->keyLearnArmed = false;
        }
        else
        {
            const auto parameter = keyMap->keyLearnTarget;
            for (auto it = keyMap->keyMappings.begin(); it != keyMap->keyMappings.end();)
                it = it->second == parameter ? keyMap->keyMappings.erase (it) : std::next (it);

            const int normalised = normaliseKeyCode (code);
            keyMap->keyMappings[normalised] = parameter;
            // The learning press is not a new press for the key polling.
            keyMap->keyDownStates[normalised] = juce::KeyPress::isKeyCurrentlyDown (code);
            keyMap->keyLearnArmed = false;
            keyMap->keyLearnTarget.clear();
            keyMap->startKeyPolling();
            if (keyMap->onKeyLearned)
                keyMap->onKeyLearned (parameter, normalised);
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
    return keyMap != nullptr && keyMap->keyMappings.count (normaliseKeyCode (code)) > 0;
}
