#include "engine/AudioEngine.h"

// Microphone and line-input stages of the callback. Minimal form: the input
// buffers are cleared and nothing is added to the mix.

void AudioEngine::readInputs (int) noexcept
{
    for (auto* b : { &inputs.micBuffer, &inputs.micStemBuffer, &inputs.line1Buffer, &inputs.line2Buffer })
        b->clear();
}

void AudioEngine::addLinesToDeck1 (juce::AudioBuffer<float>&, int, int) noexcept
{
}

void AudioEngine::finishMicrophone (juce::AudioBuffer<float>&, int, int) noexcept
{
}
