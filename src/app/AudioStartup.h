#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

class AudioEngine;

// The device setup asked for at start: the default output device with 2
// channels and the device's own rate and buffer size, replaced by the stored
// "audioOutputDevice", "audioSampleRate" and "audioBufferSize" where those are
// usable. Null settings give the plain default.
juce::AudioDeviceManager::AudioDeviceSetup audioSetupFromSettings (const juce::XmlElement* settings);

// The deferred audio start, run once the performer has chosen a mode: opens
// the engine's device manager with 0 inputs and 2 outputs from the stored
// setup (falling back to the default device when the stored one cannot be
// opened), hands the engine to its source player and has the engine watch
// the output from then on. Never shows an error: with no device at all the
// program still runs.
void startEngineAudio (AudioEngine& engine, const juce::XmlElement* settings);
