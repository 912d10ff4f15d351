#pragma once

class AudioEngine;
namespace juce { class XmlElement; }

// The deferred audio start, run once the performer has chosen a mode: opens
// the engine's device manager with 0 inputs and 2 outputs, the default device
// and the stored sample rate and buffer size when set, and hands the engine to
// its source player.
void startEngineAudio (AudioEngine& engine, const juce::XmlElement* settings);
