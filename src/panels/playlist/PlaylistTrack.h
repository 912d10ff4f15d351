#pragma once

#include <juce_core/juce_core.h>

// One entry of the playlist, held by value and copied freely.
struct PlaylistTrack
{
    juce::String path;         // full path: the entry's identity, compared exactly
    juce::String name;         // file name without extension
    juce::String durationText; // "m:ss"; "..." while measured; "--:--" when unreadable
    juce::String bpmText;      // "..." while analysed, "--" for none, else an integer
    juce::String keyText;      // "..." while analysed, "--" for none, else a key name
    float bpm = 0.0f;          // 0: none
    double durationSeconds = 0.0;
    juce::int32 keyIndex = 0;  // 0..11 major, 12..23 minor
    bool onDeck = false;
    bool deckPlaying = false;
    bool played = false;       // loaded to a deck at least once
    juce::int32 deck = -1;     // 0 deck 1, 1 deck 2, -1 none
    bool pausedOnDeck = false;
    bool unplayable = false;   // AUTO could not load it; cleared when a load of it works
};
