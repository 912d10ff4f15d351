#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>

// The computer keys the mapper drives: which key sets which parameter, what
// each key looked like at the last poll, and a pending key assignment. The
// main component's key handler reads and edits these; message thread only.
struct MidiKeyTables
{
    virtual ~MidiKeyTables() = default;

    bool keyLearnArmed = false;
    juce::String keyLearnTarget;
    std::map<int, juce::String> keyMappings;   // letters in lower case
    std::map<int, bool> keyDownStates;         // a code missing here counts as up

    // Starts the key polling unless it runs.
    virtual void startKeyPolling() {}
    std::function<void (const juce::String& parameter, int keyCode)> onKeyLearned;
};
