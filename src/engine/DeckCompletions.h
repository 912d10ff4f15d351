#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class AudioEngine;

namespace vxm
{
// The deck step of the shell's 100 ms timer (message thread): takes the flags
// the audio thread raised when a stop, a stop before a queued load or a
// spin-back ended, and finishes each (rewind, restart from 0, and a queued
// load started on the player's worker). A queued load that decodes plays and
// goes to the deck's onDeckFileLoaded hook; one that fails changes nothing,
// and onLoadFailed (deck, file) is told instead.
using DeckLoadFailed = std::function<void (int deck, const juce::File& file)>;
void completeDeckOperations (AudioEngine& engine, DeckLoadFailed onLoadFailed = {});
} // namespace vxm
