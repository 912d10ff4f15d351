#include "engine/AudioEngine.h"

// Deck 1 in radio mode. Minimal form: silence.

void AudioEngine::renderRadioDeck (juce::AudioBuffer<float>& buffer, int start, int n) noexcept
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, start, n);
    radioDisplayLevel.store (0.0f);
}
