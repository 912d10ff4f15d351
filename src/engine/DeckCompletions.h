#pragma once

class AudioEngine;

namespace vxm
{
// The deck step of the shell's 100 ms timer (message thread): takes the flags
// the audio thread raised when a stop, a stop before a queued load or a
// spin-back ended, and finishes each (rewind, load and play, restart from 0).
void completeDeckOperations (AudioEngine& engine);
} // namespace vxm
