#pragma once

#include "dsp/AudioFilePlayer.h"

#include <juce_events/juce_events.h>

// Driving a file player offline: blocks rendered by hand, the message loop
// pumped for its timer and load completions.
namespace vxm::test
{
// Runs the message loop (timers, posted completions) for about ms.
inline void pumpMessages (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// Runs the message loop until done() holds or maxMs have passed; a loaded
// machine can delay the player's timer well past its period.
template <typename Predicate>
inline bool pumpMessagesUntil (Predicate done, int maxMs = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) maxMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pumpMessages (5);
    }
    return true;
}

// Renders numSamples through the player in blocks of blockSize.
inline juce::AudioBuffer<float> renderPlayer (AudioFilePlayer& player, int numSamples, int blockSize = 256)
{
    juce::AudioBuffer<float> all (2, numSamples);
    juce::AudioBuffer<float> block (2, blockSize);
    for (int done = 0; done < numSamples; done += blockSize)
    {
        const int n = juce::jmin (blockSize, numSamples - done);
        block.clear();
        player.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, n));
        for (int ch = 0; ch < 2; ++ch)
            all.copyFrom (ch, done, block, ch, 0, n);
    }
    return all;
}

// A signal that is a constant level: every step in the output is the player's.
inline juce::AudioBuffer<float> makeLevel (int numSamples, float value)
{
    juce::AudioBuffer<float> b (2, numSamples);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, numSamples);
    return b;
}
} // namespace vxm::test
