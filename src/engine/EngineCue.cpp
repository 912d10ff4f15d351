#include "engine/AudioEngine.h"

// What the cue-mode selector, the deck CUE buttons and the cue-device picker
// ask of the engine.

bool AudioEngine::setCueMode (int mode)
{
    const int m = juce::jlimit (0, 2, mode);
    cueMode.store (m);
    splitMode.store (m == 1);
    return m == 2 && ! cueOutput.isOpen();
}

void AudioEngine::setCueDeck (int deck, bool on)
{
    const int d = juce::jlimit (0, 1, deck);
    cueDeck[d].store (on);
    cueDeck[1 - d].store (false);
}

juce::StringArray AudioEngine::getCueDeviceNames()
{
    return cueOutput.getOutputDeviceNames();
}

juce::String AudioEngine::openCueDevice (const juce::String& outputDeviceName)
{
    return cueOutput.openDevice (outputDeviceName);
}
