#pragma once

#include <juce_core/juce_core.h>

namespace vxm
{
// Settings, mappings, pads and presets live here.
inline juce::File appDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Vexmoor");
}

// Sessions, the recent-sessions list and the last session live here.
inline juce::File documentsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Vexmoor");
}

// Writes text to a temporary sibling and renames it over the target, so a
// crash never leaves a half-written file. Returns false when nothing changed,
// with why, when given, saying what stood in the way ("the folder ... is
// read-only", "the disk is full").
bool writeFileAtomically (const juce::File& target, const juce::String& text, juce::String* why = nullptr);

// What a system error number means for a write into folder, in those words.
juce::String describeWriteError (int error, const juce::File& folder);
} // namespace vxm
